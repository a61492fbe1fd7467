/*
 * Feeds typed console lines through the real scanner to the option readers and checks three
 * things: the value delivered, the error key reported, and the token left for whoever reads next.
 * The fixture installs small option tables for two command classes, and the tests name those
 * options by key. Feed starts a fresh command on a new line, a reader then takes its option from
 * it, and Error tells whether the command is still good. Command status, token buffer, keyword
 * tables and calendar settings are globals shared with the readers, so a test that reads twice
 * without a new Feed continues from the state the first read left.
 */
#include "kernel/option_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banks/targets.h"
#include "kernel/console_test_util.h"
#include "kernel/input_sources.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/syntax_objects_test_util.h"

namespace quorin {
namespace {

using fixture::SyntaxOption;
using fixture::Word;

// Options that never prompt at the default PROMPT level unless they say so.
syntax_option_record Named(std::string_view key, std::string_view word, int minimum) {
    // The minimum is the fewest characters of the word that still count as the option: with 3 for
    // MISSING, "MIS" is accepted and "MI" is taken for something else.
    return SyntaxOption(key, word, minimum, std::string(word) + "?", 10);
}
syntax_option_record Positional(std::string_view key) {
    // A minimum of 0 lets the value stand in the option's place without its word, so "ANNUAL"
    // alone answers FREQ. Reading such an option by its key takes whatever suitable token comes
    // next.
    return SyntaxOption(key, key, 0, std::string(key) + "?", 10);
}

// Console lines read by the real scanner for a command of the PRINT class (the test's own
// options) and of the SERIES class (a yes/no option before the positional series name).
class OptionReaders : public ::testing::Test {
  protected:
    // The units and command tables are started before the test options are given, and the class is
    // activated last, once its options are there. Today is fixed at 17 May 2024 so that TODAY has
    // a known result.
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::StartScannerUnits();
        fixture::StartCommandTables();
        // MORE differs from the rest in its last argument, 0 instead of 10: it is the one that
        // prompts, which the tests of questions at the end of a line depend on.
        syntax_.Give(CmdPRINT,
                     {Named("COUNT", "COUNT", 2),   Named("STAR", "STAR", 2),
                      Named("SCALE", "SCALE", 2),   Named("NAME", "NAME", 2),
                      Named("KEY", "KEY", 1),       Named("TITLE", "TITLE", 1),
                      Named("OBJECT", "OBJECT", 1), Named("START", "START", 3),
                      Named("FROM", "FROM", 3),     Named("TO", "TO", 2),
                      Named("MARK", "MARK", 2),     Named("FILE", "FILE", 3),
                      Named("TYPE", "TYPE", 2),     Named("METHOD", "METHOD", 2),
                      Named("DAY", "DAY", 2),       Named("MONTH", "MONTH", 2),
                      Positional("FREQ"),           Positional("LASTDAY"),
                      Positional("FIRSTDAY"),       Positional("DAYS"),
                      Positional("ANYDATE"),        Positional("LASTMON"),
                      Positional("VALUE"),          SyntaxOption("MORE", "MORE", 4, "MORE?", 0)});
        syntax_.Give(CmdSERIES, {Named("MISSING", "MISSING", 3), Positional("NAME")});
        Activate(CmdPRINT);
        SetToday(MakeDate(2024, 5, 17));
    }

    // The command code and the active class are separate settings. The class decides which options
    // can be found, while the code can steer a default, as it does for the collapse method.
    void Activate(std::uint8_t code) {
        CommandLoop.current_code = code;
        ActivateCommandClass(code);
    }
    // The buffer is emptied so that the next read fetches a token from the new line instead of
    // reusing one left by the previous case. Clearing the looked-up keys keeps an earlier error
    // from being reported for this line. A test that wants a failed status must set it after this
    // call.
    void Feed(const std::string& line) {
        console_.Feed(line);
        InitScanner();
        tokenBuffer.kind = TokNone;
        fixture::ReadyForCommand();
        messages_.looked_up.clear();
    }
    // Status 1 means the command is still good and gives an empty string, so a table row can state
    // "no error" as "". Otherwise the result is the key of the last error, not its text.
    std::string Error() const { return CommandStatus == 1 ? "" : messages_.LastError(); }

    fixture::SyntaxObjects syntax_;
    fixture::ScreenCapture screen_;
    fixture::ConsoleInput console_{true};
    fixture::MessageKeys messages_;
};

// ---------------------------------------------------------------- yes/no before a name

// A yes/no option read before a positional name, as SERIES reads MISSING before the name
// of the series: the name must stay for the name.
TEST_F(OptionReaders, YesNoOptionNeverTakesTheNameThatFollows) {
    // The names are answers such as YES and OFF or beginnings of them, the words a yes/no reader
    // could most easily swallow. For "ON = 1" the absent MISSING must give false and leave ON in
    // the buffer, so that the name reader gets it and "=" follows.
    Activate(CmdSERIES);
    const char* names[] = {"Y", "N", "NO", "O", "ON", "OF", "OFF", "YES"};
    for (const char* name : names) {
        Feed(std::string(name) + " = 1\n");
        // Starts opposite to the default, so the check also proves that an absent option writes
        // its default.
        bool missing = true;
        ReadYesNoOption(MakeKey8("MISSING"), missing, false);
        EXPECT_FALSE(missing) << name;
        Name16 series = BlankName16;
        ReadName16Option(MakeKey8("NAME"), series, true);
        EXPECT_EQ(TrimRightName(series), name);
        bool equals = false;
        AcceptSymbol('=', equals);
        EXPECT_TRUE(equals) << name;
        EXPECT_EQ(CommandStatus, 1) << name;
    }
}

TEST_F(OptionReaders, ExpressionAfterTheNameKeepsItsFirstWord) {
    // Here the yes/no option is read after "=", where Y begins the expression Y*2. Taking it as an
    // answer would lose the first operand, so the test looks at the buffer and then at the star
    // behind it.
    Activate(CmdSERIES);
    Feed("X = Y*2\n");
    Name16 series = BlankName16;
    ReadName16Option(MakeKey8("NAME"), series, true);
    bool equals = false;
    AcceptSymbol('=', equals);
    ASSERT_TRUE(equals);
    bool missing = true;
    ReadYesNoOption(MakeKey8("MISSING"), missing, false);
    EXPECT_FALSE(missing);
    EXPECT_EQ(tokenBuffer.kind, TokWord);
    EXPECT_EQ(Word(), "Y");
    fixture::Next();
    EXPECT_EQ(tokenBuffer.kind, TokStar);
}

TEST_F(OptionReaders, NamedYesNoOptionTakesItsAnswer) {
    Activate(CmdSERIES);
    struct yes_no_case {
        const char* line;
        bool flag;
        const char* name;  // what the positional name then reads
    };
    // After the option word an answer is taken and the next word is the name, even when that name
    // is N. "MISS X" has no answer and counts as yes. "MI" is below the three-character minimum,
    // so it is itself read as the name and the flag stays at its default, false.
    const yes_no_case cases[] = {
        {"MISSING N X = 1\n", false, "X"}, {"MISSING NO N = 1\n", false, "N"},
        {"MIS OFF N = 1\n", false, "N"},   {"MISSING = YES X = 1\n", true, "X"},
        {"MISSING Y X = 1\n", true, "X"},  {"MISSING ON X = 1\n", true, "X"},
        {"MISS X = 1\n", true, "X"},       {"MI X = 1\n", false, "MI"},
    };
    for (const yes_no_case& c : cases) {
        Feed(c.line);
        // Begins with the opposite of the expected flag, so a reader that left the variable alone
        // would fail the row.
        bool missing = !c.flag;
        ReadYesNoOption(MakeKey8("MISSING"), missing, false);
        EXPECT_EQ(missing, c.flag) << c.line;
        Name16 series = BlankName16;
        ReadName16Option(MakeKey8("NAME"), series, true);
        EXPECT_EQ(TrimRightName(series), c.name) << c.line;
    }
}

TEST_F(OptionReaders, AnswerAtThePromptIsTaken) {
    // The empty first line puts the scanner at the end of a line, where MORE prompts and the
    // answer comes from the second line. The default passed is true, so a false result can come
    // only from the NO.
    Feed("\nNO\n");
    fixture::Next();
    ASSERT_EQ(tokenBuffer.kind, TokEndLine);
    bool more = true;
    ReadYesNoOption(MakeKey8("MORE"), more, true);
    EXPECT_FALSE(more);
    EXPECT_NE(screen_.str().find("MORE?"), std::string::npos) << screen_.str();
}

// ---------------------------------------------------------------- numbers

TEST_F(OptionReaders, IntegerValues) {
    struct integer_case {
        const char* line;
        std::int32_t maximum;
        std::int32_t value;
        const char* error;
    };
    // The range is -10 to the row's maximum and the default is 5. A lone "-" at the end of the
    // line gives -5, the default negated, without an error. "*" is accepted with 32767 as the
    // maximum, but with 100 it is SURPRISE. 101 and -11 lie one step outside the range and restore
    // 5.
    const integer_case cases[] = {
        {"COUNT 7\n", 100, 7, ""},           {"COUNT = -3\n", 100, -3, ""},
        {"COUNT -\n", 100, -5, ""},          {"COUNT *\n", 32767, 32767, ""},
        {"COUNT *\n", 100, 5, "SURPRISE"},   {"COUNT 101\n", 100, 5, "BADVALUE"},
        {"COUNT -11\n", 100, 5, "BADVALUE"}, {"\n", 100, 5, ""},
        {"COUNT X\n", 100, 5, "SURPRISE"},
    };
    for (const integer_case& c : cases) {
        Feed(c.line);
        // 0 is not the expected value of a row, so a variable the reader failed to set would show.
        std::int32_t value = 0;
        ReadIntegerOption(MakeKey8("COUNT"), value, 5, -10, c.maximum);
        EXPECT_EQ(value, c.value) << c.line;
        EXPECT_EQ(Error(), c.error) << c.line;
    }
}

TEST_F(OptionReaders, RangeErrorNamesTheOptionAndKeepsTheDefault) {
    // 500 is outside 1 to 99, so the default 12 comes back. BADVALUE has no text at first, which
    // puts the key and the option word on separate lines.
    Feed("COUNT 500\n");
    std::int32_t value = 0;
    ReadIntegerOption(MakeKey8("COUNT"), value, 12, 1, 99);
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(screen_.str().ends_with(" ** BADVALUE \nCOUNT \n")) << screen_.str();
    // With a text the option word is the insertion of the one message line.
    messages_.Give(ObjectTypeError, "BADVALUE", "Value of $ out of range");
    screen_.clear();
    Feed("COUNT 500\n");
    ReadIntegerOption(MakeKey8("COUNT"), value, 12, 1, 99);
    // The text has one space on either side of "$" and the output has two, because the inserted
    // word brings a space of its own on both sides.
    EXPECT_TRUE(screen_.str().ends_with(" ** Value of  COUNT  out of range\n")) << screen_.str();
}

TEST_F(OptionReaders, CardinalRealAndRoundedValues) {
    // With a range of 0 to 50, 40 is kept and 60 falls back to the default 3.
    Feed("COUNT 40\n");
    std::uint32_t cardinal = 0;
    ReadCardinalOption(MakeKey8("COUNT"), cardinal, 3, 0, 50);
    EXPECT_EQ(cardinal, 40u);
    Feed("COUNT 60\n");
    ReadCardinalOption(MakeKey8("COUNT"), cardinal, 3, 0, 50);
    EXPECT_EQ(cardinal, 3u);
    EXPECT_EQ(Error(), "BADVALUE");

    struct real_case {
        const char* line;
        double value;
        std::int32_t rounded;
        const char* error;
    };
    // An integer is accepted where a real is wanted. -2.7 becomes -2 and not -3, since the rounded
    // reader truncates toward zero. 11.5 is out of range for both readers, as it would still be 11
    // after truncation, above the maximum of 10.
    const real_case cases[] = {
        {"SCALE 2.5\n", 2.5, 2, ""},
        {"SCALE -2.7\n", -2.7, -2, ""},
        {"SCALE 4\n", 4.0, 4, ""},
        {"SCALE - X\n", 1.0, 1, "SURPRISE"},
        {"SCALE 11.5\n", 1.0, 1, "BADVALUE"},
        {"\n", 1.0, 1, ""},
    };
    for (const real_case& c : cases) {
        Feed(c.line);
        double real = 0;
        ReadRealOption(MakeKey8("SCALE"), real, 1.0, -10.0, 10.0);
        EXPECT_DOUBLE_EQ(real, c.value) << c.line;
        EXPECT_EQ(Error(), c.error) << c.line;
        // The line is fed again because the first reader has used up its tokens, or has failed the
        // command, after which the second would do nothing but give its default.
        Feed(c.line);
        std::int32_t rounded = 0;
        ReadRoundedOption(MakeKey8("SCALE"), rounded, 1, -10, 10);
        EXPECT_EQ(rounded, c.rounded) << c.line;
    }
}

// ---------------------------------------------------------------- names and texts

TEST_F(OptionReaders, NamesKeysAndTexts) {
    // Typed in small letters and expected in capitals: a word reaches the reader in upper case.
    Feed("NAME sales\n");
    Name16 name = BlankName16;
    ReadName16Option(MakeKey8("NAME"), name, true);
    EXPECT_EQ(TrimRightName(name), "SALES");

    Feed("\n");
    // The variable still holds SALES, so this also shows that an absent name blanks it as well as
    // reporting the error.
    ReadName16Option(MakeKey8("NAME"), name, true);
    EXPECT_TRUE(IsBlankName(name));
    EXPECT_EQ(Error(), "MISSNAME");

    // Eight characters are the most a key holds. The ninth in the next line leads to LONGKEY; the
    // key is not silently cut.
    Feed("KEY ABCDEFGH\n");
    Key8 key = BlankKey8;
    ReadName8Option(MakeKey8("KEY"), key, true);
    EXPECT_EQ(TrimRightName(key), "ABCDEFGH");
    Feed("KEY ABCDEFGHI\n");
    ReadName8Option(MakeKey8("KEY"), key, true);
    EXPECT_EQ(Error(), "LONGKEY");

    Feed("TITLE 'Net sales'\n");
    text_type text = nullptr;
    ReadTextOption(MakeKey8("TITLE"), text);
    EXPECT_EQ(TextToString(text), "Net sales");
    Feed("\n");
    // The pointer still refers to the text read before; an absent title must reset it to null.
    ReadTextOption(MakeKey8("TITLE"), text);
    EXPECT_EQ(text, nullptr);
}

TEST_F(OptionReaders, ObjectNamesWithAndWithoutBank) {
    // The colon separates the bank from the name and the period separates the name from the
    // version.
    Feed("OBJECT WORK:GDP.Q\n");
    object_name_type name;
    ReadObjectNameOption(MakeKey8("OBJECT"), name, true);
    EXPECT_EQ(TrimRightName(name.bank), "WORK");
    EXPECT_EQ(TrimRightName(name.name), "GDP");
    EXPECT_EQ(TrimRightName(name.version), "Q");
    EXPECT_EQ(name.no_bank, 0);

    Feed("OBJECT GDP\n");
    // The same variable is used again, so the bank WORK from the previous line must be replaced by
    // blanks and the no-bank flag raised.
    ReadObjectNameOption(MakeKey8("OBJECT"), name, true);
    EXPECT_EQ(TrimRightName(name.name), "GDP");
    EXPECT_TRUE(IsBlankName(name.bank));
    EXPECT_EQ(name.no_bank, 1);

    Feed("\n");
    ReadObjectNameOption(MakeKey8("OBJECT"), name, true);
    EXPECT_EQ(Error(), "MISSOBJT");
}

TEST_F(OptionReaders, ObjectBecomesATargetOfTheCommand) {
    // The object need not exist, as must_exist is false, so no bank has to hold GDP. Type 2 is the
    // code of SERIES.
    Feed("OBJECT GDP\n");
    target_node* target = nullptr;
    ReadObjectOption(MakeKey8("OBJECT"), 2, false, true, target);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->type, 2);
    // A series read as it stands needs its own period.
    EXPECT_LE(target->lag_low, 0);
    EXPECT_GE(target->lag_high, 0);

    Feed("\n");
    // The target from the first read is still in the variable; on failure it must become null, so
    // that a caller cannot go on with the old one.
    ReadObjectOption(MakeKey8("OBJECT"), 2, false, true, target);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(Error(), "MISSOBJT");
}

TEST_F(OptionReaders, CharactersAndObjectTypes) {
    // One character is taken whether it is a letter or punctuation. "XY" is too long and gives the
    // default "#" instead of its first letter.
    const std::pair<const char*, char> chars[] = {
        {"MARK X\n", 'X'}, {"MARK /\n", '/'}, {"MARK (\n", '('}, {"MARK XY\n", '#'}, {"\n", '#'}};
    for (const auto& [line, expected] : chars) {
        Feed(line);
        char c = 0;
        ReadCharOption(MakeKey8("MARK"), c, '#');
        EXPECT_EQ(c, expected) << line;
    }
    // Type words must be typed in full, so "SER" gives the default. 99 serves as that default
    // because it lies outside the type codes 0 to 30.
    const std::pair<const char*, int> types[] = {
        {"TYPE SERIES\n", 2}, {"TYPE LIST\n", 12}, {"TYPE SER\n", 99}, {"\n", 99}};
    for (const auto& [line, expected] : types) {
        Feed(line);
        std::uint8_t type = 0;
        ReadObjectTypeOption(MakeKey8("TYPE"), type, 99);
        EXPECT_EQ(type, expected) << line;
    }
}

TEST_F(OptionReaders, FileNames) {
    // The folder keeps its closing slash, and the name and extension keep their small letters,
    // unlike an ordinary word. The default extension is filled in only when none is typed, as for
    // "report". Quotes allow a space in the name.
    Feed("FILE data/sales.prn\n");
    filename file;
    ReadFilenameOption(MakeKey8("FILE"), file, MakeKey8("CMD"), true);
    EXPECT_EQ(file.directory, "data/");
    EXPECT_EQ(file.name, "sales");
    EXPECT_EQ(TrimRightName(file.extension), "prn");

    Feed("FILE report\n");
    ReadFilenameOption(MakeKey8("FILE"), file, MakeKey8("CMD"), true);
    EXPECT_EQ(file.name, "report");
    EXPECT_EQ(TrimRightName(file.extension), "CMD");

    Feed("FILE \"my file.txt\"\n");
    ReadFilenameOption(MakeKey8("FILE"), file, MakeKey8("CMD"), true);
    EXPECT_EQ(file.name, "my file");
    EXPECT_TRUE(file.quoted);
}

TEST_F(OptionReaders, AbsentFileNameLeavesTheTokenToBeReadNormally) {
    // Without the word FILE the option is absent, but 12.5 has by then been scanned as a possible
    // file name. It must be scanned again as a number: the next token has to be the real 12.5 and
    // not the X after it.
    Feed("12.5 X\n");
    filename file;
    ReadFilenameOption(MakeKey8("FILE"), file, MakeKey8("CMD"), false);
    EXPECT_TRUE(file.name.empty());
    EXPECT_EQ(file.key, MakeKey8("FILE"));
    EXPECT_EQ(CommandStatus, 1);
    NextToken();
    EXPECT_EQ(tokenBuffer.kind, TokReal);
    EXPECT_DOUBLE_EQ(tokenBuffer.real, 12.5);

    Feed("\n");
    ReadFilenameOption(MakeKey8("FILE"), file, MakeKey8("CMD"), true);
    EXPECT_EQ(Error(), "MISSFILE");
}

// ---------------------------------------------------------------- dates

TEST_F(OptionReaders, DatesAsFirstOrLastDays) {
    struct date_case {
        const char* line;
        bool first;
        int year, month, day;
        const char* error;
    };
    // The fallback, 4 July 1970, is neither the first nor the last day of a period, so it cannot
    // be confused with a computed date. 1990Q2 read as a last day is 30 June. 29 February 1990 is
    // refused because 1990 is no leap year. An offset counts in the unit of the date, so 1990 - 1
    // is the year 1989, whose last day is 31 December.
    const date_case cases[] = {
        {"START 1990\n", true, 1990, 1, 1, ""},
        {"START 1990\n", false, 1990, 12, 31, ""},
        {"START 90\n", true, 1990, 1, 1, ""},
        {"START 1990Q2\n", false, 1990, 6, 30, ""},
        {"START 1990:2:29\n", true, 1970, 7, 4, "BADDATE"},
        {"START TODAY\n", true, 2024, 5, 17, ""},
        {"START 1990 + 2\n", true, 1992, 1, 1, ""},
        {"START 1990 - 1\n", false, 1989, 12, 31, ""},
        {"START 0\n", true, 1970, 7, 4, "BADDATE"},
        {"\n", true, 1970, 7, 4, ""},
    };
    const period_date_type fallback = MakeDate(1970, 7, 4);
    for (const date_case& c : cases) {
        Feed(c.line);
        period_date_type date;
        ReadDateOption(MakeKey8("START"), date, fallback, c.first);
        period_date_type whole = date;
        // A date given as a period may come back with day 0. It is completed here to its first or
        // last day so that rows can be compared by calendar day; a full date such as TODAY is left
        // as it is.
        if (whole.day == 0) CompleteDate(whole, c.first);
        // Years are stored less 1900, so 1990 is held as 90.
        EXPECT_EQ(whole.year + 1900, c.year) << c.line;
        EXPECT_EQ(whole.month, c.month) << c.line;
        EXPECT_EQ(whole.day, c.day) << c.line;
        EXPECT_EQ(Error(), c.error) << c.line;
    }
}

TEST_F(OptionReaders, SignWithoutANumberAfterADateIsInvalid) {
    // The date itself was read, so found is true. The sign without a number shows in the token
    // kind, which the caller has to look at before relying on the date.
    Feed("START 1990 + X\n");
    period_date_type date;
    bool found = false;
    ReadDateValue(MakeKey8("START"), date, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(tokenBuffer.kind, TokInvalid);
}

TEST_F(OptionReaders, PeriodRanges) {
    Feed("FROM 1990 TO 1995\n");
    period_date_type from;
    period_date_type to;
    ReadPeriodRangeOption(MakeKey8("FROM"), MakeKey8("TO"), from, to);
    EXPECT_EQ(from.year, 90);
    EXPECT_EQ(from.month, 1);
    EXPECT_EQ(to.year, 95);
    EXPECT_EQ(to.month, 12);
    EXPECT_EQ(to.day, 31);

    Feed("FROM 1990\n");  // the to date is the from date's last day
    // Both variables still hold the first range. The missing TO must replace 1995 with the last
    // day of 1990 and not keep the old end.
    ReadPeriodRangeOption(MakeKey8("FROM"), MakeKey8("TO"), from, to);
    EXPECT_EQ(from.day, 1);
    EXPECT_EQ(to.year, 90);
    EXPECT_EQ(to.month, 12);
    EXPECT_EQ(to.day, 31);

    Feed("\n");
    // No range at all is allowed: both dates become the null date, recognised here by year 0, and
    // the command goes on.
    ReadPeriodRangeOption(MakeKey8("FROM"), MakeKey8("TO"), from, to);
    EXPECT_EQ(from.year, 0);
    EXPECT_EQ(to.year, 0);
    EXPECT_EQ(CommandStatus, 1);
}

// ---------------------------------------------------------------- keyword values

TEST_F(OptionReaders, CollapseMethodsNeedThreeLetters) {
    struct method_case {
        const char* line;
        int method;
        bool consumed;
    };
    // Three letters are needed to tell the methods apart: MIN and MAX are enough, MA is not. A
    // word that is no method gives EMPTY without being consumed, so the caller can still report it
    // or read it as something else.
    const method_case cases[] = {
        {"METHOD TOT\n", CollapseTOTAL, true},     {"METHOD MIN\n", CollapseMINIMUM, true},
        {"METHOD MAX\n", CollapseMAXIMUM, true},   {"METHOD MA\n", CollapseEMPTY, false},
        {"METHOD SPREAD\n", CollapseSPREAD, true}, {"METHOD XYZ\n", CollapseEMPTY, false},
    };
    // Only the code is changed and the class stays PRINT, because METHOD is an option of that
    // class and would not be found under SERIES.
    CommandLoop.current_code = CmdSERIES;  // not PRINT: the default is EMPTY
    for (const method_case& c : cases) {
        Feed(c.line);
        // 99 is no method code, so a method that was never written would be noticed.
        std::uint8_t method = 99;
        ReadCollapseOption(MakeKey8("METHOD"), method);
        EXPECT_EQ(method, c.method) << c.line;
        EXPECT_EQ(tokenBuffer.kind == TokNone, c.consumed) << c.line;
    }
}

TEST_F(OptionReaders, PrintCollapsesByTheConvertSetting) {
    // The command code is still PRINT from the set-up, which makes the absent option take this
    // setting instead of EMPTY.
    Dates.calendar.COLLAPSE = CollapseAVERAGE;
    Feed("\n");
    std::uint8_t method = 0;
    ReadCollapseOption(MakeKey8("METHOD"), method);
    EXPECT_EQ(method, CollapseAVERAGE);
}

TEST_F(OptionReaders, AmbiguousKeywordIsAbbrev) {
    // MINOR and MINIMUM now both begin with MIN, so three letters no longer decide between them
    // and the reader must report that instead of picking the first.
    Keywords.keyword_table[KwCollapse + 1] = MakeName16("MINOR");  // in place of TOTAL
    Feed("METHOD MIN\n");
    std::uint8_t method = 0;
    ReadCollapseOption(MakeKey8("METHOD"), method);
    EXPECT_EQ(Error(), "ABBREV");
}

TEST_F(OptionReaders, InterpolationWeekdayAndMonthWords) {
    Feed("METHOD LIN\n");
    std::uint8_t method = 0;
    ReadInterpolateOption(MakeKey8("METHOD"), method);
    EXPECT_EQ(method, InterpolLINEAR);
    Feed("METHOD REP\n");
    ReadInterpolateOption(MakeKey8("METHOD"), method);
    EXPECT_EQ(method, InterpolREPEAT);

    Feed("DAY WED\n");
    std::uint8_t day = 0;
    ReadWeekdayOption(MakeKey8("DAY"), day, true);
    // Weekdays count from SUNDAY as 0, so WED is 3.
    EXPECT_EQ(day, 3);
    Dates.calendar.WEEKEND = 4;
    Feed("\n");
    ReadWeekdayOption(MakeKey8("DAY"), day, false);
    EXPECT_EQ(day, 4);
    // There is no new Feed: the scanner is still at the end of the empty line, and the same absent
    // day is now an error because it is required.
    ReadWeekdayOption(MakeKey8("DAY"), day, true);
    EXPECT_EQ(Error(), "MISSDAY");

    // MAR is not a possible start month and gives the same result as an empty line, the calendar's
    // setting, which is 2 here.
    const std::pair<const char*, int> months[] = {
        {"MONTH JAN\n", 1}, {"MONTH FEB\n", 2}, {"MONTH MAR\n", 2}, {"\n", 2}};
    for (const auto& [line, expected] : months) {
        Feed(line);
        std::uint8_t month = 0;
        ReadBimonthStartOption(MakeKey8("MONTH"), month);
        EXPECT_EQ(month, expected) << line;
    }
}

// ---------------------------------------------------------------- day lists and frequencies

TEST_F(OptionReaders, DayLists) {
    struct days_case {
        const char* line;
        weekday_mask_type days;
        const char* error;
    };
    // The mask starts with SUNDAY at index 0. A range may run over the end of the week: FRIDAY -
    // MONDAY sets 5, 6, 0 and 1. Ranges and single days can be mixed when commas separate them.
    // One day alone is too few, and a "-" without a second day is MISSDAY.
    const days_case cases[] = {
        {"MONDAY - FRIDAY\n", {0, 1, 1, 1, 1, 1, 0}, ""},
        {"FRIDAY - MONDAY\n", {1, 1, 0, 0, 0, 1, 1}, ""},
        {"MON, WED, FRI\n", {0, 1, 0, 1, 0, 1, 0}, ""},
        {"SUN-TUE, SAT\n", {1, 1, 1, 0, 0, 0, 1}, ""},
        {"MONDAY TUESDAY\n", {}, "NOCOMMA"},
        {"MONDAY\n", {}, "BADLIVE"},
        {"MONDAY -\n", {}, "MISSDAY"},
    };
    for (const days_case& c : cases) {
        Feed(c.line);
        weekday_mask_type days{};
        ReadDaysOption(MakeKey8("FIRSTDAY"), MakeKey8("LASTDAY"), MakeKey8("DAYS"), days, false);
        EXPECT_EQ(Error(), c.error) << c.line;
        // The mask is compared only for rows without an error; what it holds after a failure is
        // left open.
        if (*c.error == 0) {
            EXPECT_EQ(days, c.days) << c.line;
        }
    }
    // All seven days are set so that the mask can come only from this setting, not from a Monday
    // to Friday default.
    Dates.calendar.LIVEDAYS = {1, 1, 1, 1, 1, 1, 1};
    Feed("\n");
    weekday_mask_type days{};
    ReadDaysOption(MakeKey8("FIRSTDAY"), MakeKey8("LASTDAY"), MakeKey8("DAYS"), days, false);
    EXPECT_EQ(days, Dates.calendar.LIVEDAYS);
    ReadDaysOption(MakeKey8("FIRSTDAY"), MakeKey8("LASTDAY"), MakeKey8("DAYS"), days, true);
    EXPECT_EQ(Error(), "MISSDAY");
}

TEST_F(OptionReaders, Frequencies) {
    struct frequency_case {
        const char* line;
        std::int32_t code;
        const char* error;
    };
    // Weekly and daily codes are 400 plus the day mask read as a binary number, SUNDAY weighing 64
    // and SATURDAY 1. MONDAY - FRIDAY is 32+16+8+4+2 = 62, giving 462; FRIDAY - MONDAY is
    // 64+32+2+1 = 99, giving 499. WEEKLY MONDAY is 432, and plain WEEKLY gives 402, which is
    // FRIDAY. For LUNAR, 1901:1:1 is day 0, so 1901:1:3 gives 902, while day 56 starts a cycle
    // again and gives 900. A periodic count is its own code, from 1 to 99.
    const frequency_case cases[] = {
        {"ANNUAL\n", 100, ""},
        {"Q\n", 200, ""},
        {"MONTHLY\n", 300, ""},
        {"SEMI\n", 600, ""},
        {"TENDAY\n", 800, ""},
        {"12\n", 12, ""},
        {"0\n", -1, "BADFREQ"},
        {"100\n", -1, "BADFREQ"},
        {"WEEKLY\n", 402, ""},
        {"WEEKLY MONDAY\n", 432, ""},
        {"DAILY\n", 462, ""},
        {"DAILY MONDAY - FRIDAY\n", 462, ""},
        {"DAILY FRIDAY - MONDAY\n", 499, ""},
        {"LUNAR 1901:2:26\n", 900, ""},  // day number 56
        {"LUNAR 1901:1:3\n", 902, ""},
        {"BIMONTHLY JAN\n", 701, ""},
        {"BIMONTHLY\n", 700, ""},
        {"PERIODIC 7\n", 7, ""},
        {"PERIODIC\n", -1, "BADFREQ"},
        {"XYZ\n", -1, ""},
    };
    for (const frequency_case& c : cases) {
        Feed(c.line);
        std::int32_t code = 0;
        // The default -1 is no frequency code. It also comes back without an error for XYZ, since
        // an unknown word counts as an absent frequency.
        ReadFrequencyOption(code, -1);
        EXPECT_EQ(code, c.code) << c.line;
        EXPECT_EQ(Error(), c.error) << c.line;
    }
    // With integers refused, the 12 must stay in the buffer as an integer and not become a
    // periodic frequency.
    Feed("12\n");
    std::int32_t code = 0;
    ReadFrequencyWord(code, -1, false);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(tokenBuffer.kind, TokInteger);
}

// ---------------------------------------------------------------- classes and lists

TEST_F(OptionReaders, CommandClassWords) {
    struct class_case {
        const char* line;
        bool required;
        int code;
        const char* error;
    };
    // CmdEXEC stands for "no class found". An unknown word is an error only when a class is
    // required, but QUERY and SET are refused in either case. "S" could begin SERIES or SET, so it
    // is CONFUSE even when the option is not required.
    const class_case cases[] = {
        {"GLOBAL\n", true, ClassGLOBAL, ""},   {"CALENDAR\n", true, ClassCALENDAR, ""},
        {"PRINT\n", true, CmdPRINT, ""},       {"QUERY\n", true, CmdEXEC, "OPTINVAL"},
        {"SET\n", false, CmdEXEC, "OPTINVAL"}, {"XYZ\n", true, CmdEXEC, "OPTION"},
        {"XYZ\n", false, CmdEXEC, ""},         {"S\n", false, CmdEXEC, "CONFUSE"},
    };
    for (const class_case& c : cases) {
        Feed(c.line);
        std::uint8_t code = 0;
        ReadCommandClassOption(MakeKey8("TARGET"), code, c.required);
        EXPECT_EQ(code, c.code) << c.line;
        EXPECT_EQ(Error(), c.error) << c.line;
        // Only rows that found a class are checked further: the class must be active and its word
        // used up. An unknown optional word activates nothing, so it is left out.
        if (*c.error == 0 && c.code != CmdEXEC) {
            EXPECT_EQ(Keywords.current_class, c.code) << c.line;
            EXPECT_EQ(tokenBuffer.kind, TokNone) << c.line;
        }
    }
}

// Reads a list item: the word, leaving the token after it.
void ReadItem() {
    // The first call fetches the item and the second the comma, word or line end behind it, which
    // is the token MoreItems decides by.
    fixture::Next();
    fixture::Next();
}

TEST_F(OptionReaders, MoreItemsAfterCommasUpToTheLimit) {
    // Three items are allowed and three are given. At the limit the end of the line ends the list
    // without a question, although MORE would prompt there.
    Feed("A, B, C\n");
    ReadItem();
    EXPECT_EQ(MoreItems(MakeKey8("MORE"), 1, 3), 0);
    ReadItem();
    EXPECT_EQ(MoreItems(MakeKey8("MORE"), 2, 3), 0);
    ReadItem();
    EXPECT_EQ(MoreItems(MakeKey8("MORE"), 3, 3), 1);  // the end of the line, at the limit
    EXPECT_EQ(CommandStatus, 1);

    // The limit is one item, so the comma announcing a second is the error, before B has been
    // read.
    Feed("A, B\n");
    ReadItem();
    EXPECT_EQ(MoreItems(MakeKey8("MORE"), 1, 1), 1);
    EXPECT_EQ(Error(), "TOOMANY");

    // Without a comma the list ends quietly, and B must remain in the buffer for the next reader.
    Feed("A B\n");
    ReadItem();
    EXPECT_EQ(MoreItems(MakeKey8("MORE"), 1, 5), 1);
    EXPECT_EQ(Word(), "B");
}

TEST_F(OptionReaders, MoreItemsAtTheEndOfALineAsksTheYesNoOption) {
    // Note the opposite senses: the answer YES returns 0, to read on, and NO returns 1, the end of
    // the list. The item must be followed by the end of the line, or the question would not be
    // asked.
    Feed("A\nYES\n");
    ReadItem();
    ASSERT_EQ(tokenBuffer.kind, TokEndLine);
    EXPECT_EQ(MoreItems(MakeKey8("MORE"), 1, 5), 0);

    Feed("A\nNO\n");
    ReadItem();
    EXPECT_EQ(MoreItems(MakeKey8("MORE"), 1, 5), 1);
}

TEST_F(OptionReaders, NothingHappensOnceTheCommandFailed) {
    // The line holds a good COUNT and NAME, so a reader that still looked at it would return 7 and
    // X. Outputs are nevertheless set, to the default or to blanks, so callers never see stale
    // values such as KEEP. MoreItems returns 1, which lets a list loop end. No message may be
    // looked up, even for the required name and file.
    Feed("COUNT 7 NAME X\n");
    CommandStatus = 0;
    std::int32_t value = 0;
    ReadIntegerOption(MakeKey8("COUNT"), value, 5, 0, 10);
    EXPECT_EQ(value, 5);
    Name16 name = MakeName16("KEEP");
    ReadName16Option(MakeKey8("NAME"), name, true);
    EXPECT_TRUE(IsBlankName(name));
    std::int32_t code = 0;
    ReadFrequencyOption(code, 300);
    EXPECT_EQ(code, 300);
    filename file;
    ReadFilenameOption(MakeKey8("FILE"), file, MakeKey8("CMD"), true);
    EXPECT_TRUE(file.name.empty());
    EXPECT_EQ(MoreItems(MakeKey8("MORE"), 1, 5), 1);
    EXPECT_TRUE(messages_.looked_up.empty());
}

}  // namespace
}  // namespace quorin
