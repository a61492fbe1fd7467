/*
 * Checks how typed console text turns into tokens. A test feeds whole lines, pulls tokens one at a
 * time, and compares their kind and values with the message keys looked up and the text caught
 * from the screen. The scanner works on globals such as tokenBuffer, Scanner, InputState and
 * CommandStatus, so a result depends on what ran before. Table tests therefore restart the scanner
 * between rows, and a mode is set before the text it should affect is scanned. Later tests write
 * tokens back as text and scan that again, split file names, and check that a pending token is not
 * read twice.
 */
#include "kernel/scanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/input_sources.h"
#include "kernel/options.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

using fixture::Next;
using fixture::Word;

// Scans console lines given as one string (lines separated by '\n'). Message keys are
// recorded; prompts and output are caught in memory.
class ScannerTest : public ::testing::Test {
  protected:
    // The start is split in two so that Reset can repeat the scanner part alone between the rows
    // of a table.
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::StartScannerUnits();
    }
    // BreakFlag is a global that outlives the fixture, so it is put back to 0 for whatever test
    // runs next.
    void TearDown() override { BreakFlag.store(0); }

    // A fresh scanner for the next case of a table.
    void Reset() {
        // The recorded keys and the screen are cleared after the restart, so anything the restart
        // itself recorded or wrote is dropped too, and FirstError() and Screen() speak for the
        // next row only.
        fixture::StartScannerUnits();
        messages_.looked_up.clear();
        screen_.clear();
    }

    void Feed(const std::string& text) { console_.Feed(text); }

    // The kinds of tokens up to and including the first end of line (or failure).
    std::vector<int> KindsToEndOfLine() {
        // The bound of 100 keeps a scanner that never ends the line from hanging the test; the
        // result then simply lacks the closing TokEndLine and the comparison fails. On return the
        // last token is still in tokenBuffer.
        std::vector<int> kinds;
        for (int i = 0; i < 100; ++i) {
            int k = Next().kind;
            kinds.push_back(k);
            if (k == TokEndLine || k == TokReadFailed) break;
        }
        return kinds;
    }

    std::string Screen() { return screen_.str(); }
    // Empty when no key was looked up, which is why the tables use "" in their error column to
    // mean no message.
    std::string FirstError() const { return messages_.First(); }

    // These members are built in this order before SetUp runs and destroyed in reverse after
    // TearDown, so the captures span the start of the units.
    fixture::ScreenCapture screen_;
    fixture::ConsoleInput console_{true};
    fixture::MessageKeys messages_;
};

TEST_F(ScannerTest, NumbersIntegersRealsAndWords) {
    // The integer and real columns are compared only for number tokens and the word column only
    // for TokWord; in the other rows they are not checked.
    struct Case {
        const char* typed;
        int kind;
        int integer;
        double real;
        const char* word;
    };
    // For a real, integer holds the whole part as typed, before the exponent: 1.5E+3 gives integer
    // 1 and real 1500. It is 0 once the whole part passes 32767, as for 32768. An exponent needs
    // its sign, so 1.5E3 is invalid, while digits running into letters, as in 12X, make a word in
    // upper case.
    const Case cases[] = {
        {"32767", TokInteger, 32767, 32767, ""}, {"32768", TokReal, 0, 32768, ""},
        {"1.5E+3", TokReal, 1, 1500, ""},        {"1.5E3", TokInvalid, 1, 1.5, ""},
        {"2.5E-2", TokReal, 2, 0.025, ""},       {".5", TokReal, 0, 0.5, ""},
        {"12X", TokWord, 12, 12, "12X"},         {"12x", TokWord, 12, 12, "12X"},
        {"1990Q", TokWord, 1990, 1990, "1990Q"}, {"1990Q3X", TokWord, 1990, 1990, "1990Q3X"},
        {"12X:", TokInvalid, 12, 12, "12X"},     {"1.5X", TokWord, 1, 1.5, "1.5X"},
    };
    for (const Case& c : cases) {
        Reset();
        Feed(std::string(c.typed) + "\n");
        // Next() returns a reference to the one shared token, so these checks must be done before
        // the Next() further down overwrites it.
        token_type& t = Next();
        EXPECT_EQ(t.kind, c.kind) << c.typed;
        if (c.kind == TokInteger || c.kind == TokReal) {
            EXPECT_EQ(t.integer, c.integer) << c.typed;
            EXPECT_DOUBLE_EQ(t.real, c.real) << c.typed;
        }
        if (c.kind == TokWord) {
            EXPECT_EQ(Word(), c.word) << c.typed;
        }
        EXPECT_EQ(Next().kind, TokEndLine) << c.typed << ": the whole text is one token";
        // This holds for the malformed rows as well: 1.5E3 and 12X: come back as TokInvalid
        // without a message, unlike a stray "{", which looks up SURPRISE.
        EXPECT_TRUE(messages_.looked_up.empty()) << c.typed << " " << FirstError();
    }
}

TEST_F(ScannerTest, RealAboveLimitIsMassiveAndBecomesTheLimit) {
    // The limit is passed once through an exponent and once through plain digits. Either way the
    // token stays a TokReal whose value is cut to 1.0e38, so a caller sees a usable number along
    // with the message.
    for (const char* typed : {"1.0E+39", "1000000000000000000000000000000000000000000"}) {
        Reset();
        Feed(std::string(typed) + "\n");
        EXPECT_EQ(Next().kind, TokReal) << typed;
        EXPECT_DOUBLE_EQ(tokenBuffer.real, 1.0e38) << typed;
        EXPECT_EQ(FirstError(), "MASSIVE") << typed;
    }
}

// The double a correctly rounding reader gives for the text (the engine's exponent needs a
// sign; strtod reads it either way).
double NearestDouble(const std::string& text) {
    // strtod takes its decimal point from the C locale, so the comparison needs one that uses ".".
    // errno is not looked at: a value too small for a double, such as 1.0E-400, is compared by
    // what strtod returns.
    return std::strtod(text.c_str(), nullptr);
}

// Compares the representation, not the value: there is no tolerance, one unit in the last place
// counts as a difference, and 0.0 differs from -0.0.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(ScannerTest, NumbersReadAsTheNearestDoubleOfTheTypedText) {
    // A thousand zeros push the deciding digit far out. 9007199254740993 lies halfway between the
    // doubles ending in 992 and 994, and the tie goes to 992; with the zeros and a final 1 it must
    // become 994, so no digit may be dropped unseen.
    const std::string zeros(1000, '0');
    struct Case {
        std::string typed;
        int kind;
        int integer;
        const char* error;  // the message key, or "" for none
    };
    // The integer column follows the typed whole part, not the value: 123456.789E-3 is about
    // 123.46 but gives 0, because 123456 is above 32767, while 32767.999 still gives 32767.
    const Case cases[] = {
        {"57.213", TokReal, 57, ""},
        {"0.1", TokReal, 0, ""},
        {".5", TokReal, 0, ""},
        {".001", TokReal, 0, ""},
        {"1.005", TokReal, 1, ""},
        {"0.3", TokReal, 0, ""},
        {"32767", TokInteger, 32767, ""},
        {"32768", TokReal, 0, ""},
        {"32767.999", TokReal, 32767, ""},
        {"00032767", TokInteger, 32767, ""},
        {"0", TokInteger, 0, ""},
        {"0.0", TokReal, 0, ""},
        // Seventeen and more significant digits.
        {"3.14159265358979323846264338327950288", TokReal, 3, ""},
        {"0.30000000000000004440892098500626162", TokReal, 0, ""},
        {"123456789012345678901234567890", TokReal, 0, ""},
        {"1234567890123456789.0", TokReal, 0, ""},
        // Halfway between two doubles: ties go to the even one, anything beyond decides.
        {"9007199254740993", TokReal, 0, ""},
        {"9007199254740995", TokReal, 0, ""},
        {"9007199254740993.0000000000001", TokReal, 0, ""},
        {"9007199254740993." + zeros, TokReal, 0, ""},
        {"9007199254740993." + zeros + "1", TokReal, 0, ""},
        {"1." + zeros + "1", TokReal, 1, ""},
        {"0." + zeros + "57213", TokReal, 0, ""},
        // Exponents of both signs; the smallest normal and subnormal doubles.
        {"1.5E+3", TokReal, 1, ""},
        {"2.5E-2", TokReal, 2, ""},
        {"1.7E+308", TokReal, 1, "MASSIVE"},
        {"2.2250738585072011E-308", TokReal, 2, ""},
        {"2.2250738585072014E-308", TokReal, 2, ""},
        {"4.9406564584124654E-324", TokReal, 4, ""},
        {"2.4703282292062327E-324", TokReal, 2, ""},
        {"2.4703282292062328E-324", TokReal, 2, ""},
        {"1.5E-320", TokReal, 1, ""},
        {"1.0E-400", TokReal, 1, ""},
        {"0.0E+99999", TokReal, 0, ""},
        {"0.12345678901234567890E+5", TokReal, 0, ""},
        {"123456.789E-3", TokReal, 0, ""},
        // Around the limits of the short conversion: 15 and 16 significant digits, 22 and 23
        // decimals, leading zeros that do not count.
        {"1.", TokReal, 1, ""},
        {"123456789012345", TokReal, 0, ""},
        {"1234567890123456", TokReal, 0, ""},
        {"12345.6789012345", TokReal, 12345, ""},
        {"12345.67890123456", TokReal, 12345, ""},
        {"0.0000000000000000000001", TokReal, 0, ""},
        {"0.00000000000000000000001", TokReal, 0, ""},
        {"0.0000000000000000000009", TokReal, 0, ""},
        {"000000000000000000000000000000012.5", TokReal, 12, ""},
        {"1000.123", TokReal, 1000, ""},
        {"9007.199254740993", TokReal, 9007, ""},
    };
    for (const Case& c : cases) {
        Reset();
        Feed(c.typed + "\n");
        const token_type& t = Next();
        // Some rows are over a thousand characters long, so failure messages show only the first
        // 40.
        const std::string shown = c.typed.substr(0, 40);
        EXPECT_EQ(t.kind, c.kind) << shown;
        EXPECT_EQ(t.integer, c.integer) << shown;
        // 1.7E+308 fits a double but is beyond the scanner's own limit, so the MASSIVE row is
        // compared with that limit and not with strtod.
        const double expected = std::string(c.error) == "MASSIVE" ? 1.0e38 : NearestDouble(c.typed);
        EXPECT_TRUE(SameBits(t.real, expected))
            << shown << ": read " << t.real << ", nearest " << expected;
        EXPECT_EQ(FirstError(), c.error) << shown;
        EXPECT_EQ(Next().kind, TokEndLine) << shown << ": the whole text is one token";
    }
}

TEST_F(ScannerTest, RandomThreeDecimalAndLongNumbersMatchTheNearestDouble) {
    // The fixed seed makes a failure repeatable with the same standard library. The distributions
    // may turn the same random bits into other numbers in another library.
    std::mt19937_64 random(20201);
    std::uniform_int_distribution<int> whole(0, 99999);
    std::uniform_int_distribution<int> thousandths(0, 999);
    std::uniform_int_distribution<std::uint64_t> mantissa(0, 99999999999999999ULL);
    // The mantissa is written with one digit before the point, so the largest number is just under
    // 10E+37, that is 1.0e38, and no MASSIVE can occur. The low end reaches into the subnormal
    // doubles.
    std::uniform_int_distribution<int> exponent(-322, 37);  // up to the MASSIVE limit
    std::uniform_int_distribution<int> sign(0, 1);
    // Of the 40 lines, 30 hold numbers with three decimals; each fourth line, 10 in all, holds
    // long mantissas with exponents.
    for (int line = 0; line < 40; ++line) {
        std::vector<std::string> typed;
        for (int i = 0; i < 1000; ++i) {
            std::string number;
            if (line % 4 != 3) {
                // Adding 1000 and cutting the first digit keeps the leading zeros: 7 becomes
                // "1007" and then "007".
                const std::string decimals = std::to_string(1000 + thousandths(random)).substr(1);
                number = std::to_string(whole(random)) + "." + decimals;
            } else {
                // The digits get a point after the first one: 12345 with exponent -7 becomes
                // 1.2345E-7. A single digit gives a form like 5.E-7, with nothing after the point.
                // The sign is always written because the scanner requires it, and a zero exponent
                // takes either sign at random.
                const std::string digits = std::to_string(mantissa(random));
                const int e = exponent(random);
                number = digits.substr(0, 1) + "." + digits.substr(1) + "E" +
                         (e < 0 || (e == 0 && sign(random) == 1) ? "-" : "+") +
                         std::to_string(std::abs(e));
            }
            typed.push_back(number);
        }
        // A thousand numbers go into one line, each followed by a comma, so they also cross the
        // chunk edges of the line at many different places.
        std::string text;
        for (const std::string& number : typed)
            text += number + ", ";
        Reset();
        Feed(text + "\n");
        int differ = 0;
        for (const std::string& number : typed) {
            const token_type& t = Next();
            // An assertion, since after one token of the wrong kind the tokens no longer line up
            // with the numbers in typed.
            ASSERT_EQ(t.kind, TokReal) << number;
            // differ grows only on a mismatch, and only the first four of a line are printed. The
            // check after the loop still fails for any number of them.
            if (!SameBits(t.real, NearestDouble(number)) && ++differ < 5)
                ADD_FAILURE() << number << " read as " << t.real;
            ASSERT_EQ(Next().kind, TokComma);
        }
        EXPECT_EQ(differ, 0);
    }
}

TEST_F(ScannerTest, NumbersAcrossChunkEdgesReadTheSameEitherWay) {
    const std::string numbers[] = {"57.213",
                                   "9007199254740993",
                                   "2.2250738585072011E-308",
                                   "0.30000000000000004440892098500626162",
                                   "32768",
                                   "123456789012345678901234567890.125"};
    for (const bool in_place : {true, false}) {
        for (const std::string& number : numbers) {
            // The blanks slide the number over the edge of an 80-character chunk. For 57.213, 75
            // to 79 blanks put the edge inside the number; with fewer it ends before the edge, and
            // with 80 or more it starts after it.
            for (int blanks = 60; blanks <= 82; ++blanks) {
                SCOPED_TRACE(number + " after " + std::to_string(blanks) + " blanks, in place " +
                             std::to_string(in_place));
                Reset();
                // Chosen after the restart and before the line is fed, so that the whole line is
                // read in one way.
                SetInPlaceCharReadsForTest(in_place);
                Feed(std::string(static_cast<std::size_t>(blanks), ' ') + number + " X\n");
                const token_type& t = Next();
                EXPECT_TRUE(SameBits(t.real, NearestDouble(number))) << t.real;
                // The text as typed must come back whole even when its characters came from two
                // chunks.
                EXPECT_EQ(TokenTextAsTyped(), number);
                EXPECT_EQ(Next().kind, TokWord);
            }
        }
    }
    // The switch is global, so the in-place way is put back for the tests that follow.
    SetInPlaceCharReadsForTest(true);
}

TEST_F(ScannerTest, DatesInPeriodAndCalendarNotation) {
    Settings.session.frequency_kind = 2;  // QUARTERLY
    // The letter picks the kind: Q gives 2, D gives 8 and A gives 0. A single colon takes the
    // session frequency set above, and a second colon makes it a day, kind 8. Years are stored
    // less 1900, so 1990 is 90 and 2000 is 100.
    Feed("1990Q3 1990:3 1990:3:15 1990D45 2000A1\n");
    // t keeps referring to the shared token, so after each further Next() below it shows the new
    // date.
    token_type& t = Next();
    ASSERT_EQ(t.kind, TokDate);
    EXPECT_EQ(t.date.kind, 2);
    EXPECT_EQ(t.date.notation_year, 90);
    EXPECT_EQ(t.date.year, 90);
    EXPECT_EQ(t.date.period, 3);

    ASSERT_EQ(Next().kind, TokDate);
    EXPECT_EQ(t.date.kind, 2) << "the session frequency";
    EXPECT_EQ(t.date.period, 3);
    EXPECT_EQ(t.date.notation_year, 90);

    ASSERT_EQ(Next().kind, TokDate);
    EXPECT_EQ(t.date.kind, 8);
    EXPECT_EQ(t.date.month, 3);
    EXPECT_EQ(t.date.day, 15);
    // A day given as month and day leaves period and notation_year at 0, while 1990D45 fills both.
    // A reader of kind 8 has to tell the two forms apart by these fields.
    EXPECT_EQ(t.date.period, 0);
    EXPECT_EQ(t.date.notation_year, 0);

    ASSERT_EQ(Next().kind, TokDate);
    EXPECT_EQ(t.date.kind, 8);
    EXPECT_EQ(t.date.period, 45) << "a day of the year in the letter form";
    EXPECT_EQ(t.date.notation_year, 90);

    ASSERT_EQ(Next().kind, TokDate);
    EXPECT_EQ(t.date.kind, 0);
    EXPECT_EQ(t.date.year, 100);
    EXPECT_TRUE(messages_.looked_up.empty());
}

TEST_F(ScannerTest, CalendarNotationReadsYearMonthDay) {
    // With this switch on, the number after the first colon is a month instead of a period of the
    // session frequency. 1990:3 thus becomes kind 8 with month 3, and day stays 0 because none was
    // typed.
    Dates.calendar.NOTATION = true;
    Feed("1990:3 85:12:31\n");
    token_type& t = Next();
    ASSERT_EQ(t.kind, TokDate);
    EXPECT_EQ(t.date.kind, 8);
    EXPECT_EQ(t.date.year, 90);
    EXPECT_EQ(t.date.month, 3);
    EXPECT_EQ(t.date.day, 0);
    EXPECT_EQ(t.date.notation_year, 0);
    ASSERT_EQ(Next().kind, TokDate);
    EXPECT_EQ(t.date.year, 85);
    EXPECT_EQ(t.date.month, 12);
    EXPECT_EQ(t.date.day, 31);
}

TEST_F(ScannerTest, FrequencyLettersComeFromTheLoadedKeywords) {
    // Entry 2 after KwFrequencies names the frequency of kind 2, and its first letter is the one
    // accepted in a date. The entry changes after the scanner has started and still takes effect,
    // so the letters must be looked up while scanning and not kept from the start.
    Keywords.keyword_table[KwFrequencies + 2] = MakeName16("KVARTAL");
    Feed("1990K2 1990Q2\n");
    EXPECT_EQ(Next().kind, TokDate);
    EXPECT_EQ(tokenBuffer.date.kind, 2);
    EXPECT_EQ(Next().kind, TokWord) << "Q is no frequency letter any more";
}

TEST_F(ScannerTest, MinusAfterDateColonIsBadInput) {
    Feed("1990:-3\n");
    // The token is still a TokDate; only the message shows that the part after the colon was not
    // usable.
    EXPECT_EQ(Next().kind, TokDate);
    EXPECT_EQ(FirstError(), "BADINPUT");
}

TEST_F(ScannerTest, WordsAndQualifiedNames) {
    struct Case {
        const char* typed;
        int kind;
        const char* bank;
        const char* word;
        const char* version;
        int integer;
    };
    // One or two digits after the point make a TokNameNumber with the number in integer, so GDP.12
    // gives 12. Three digits, as in GDP.123, are taken as a version name instead. One bank and one
    // version are the most a name can have: a second colon or a second point makes the token
    // invalid.
    const Case cases[] = {
        {"gdp", TokWord, "", "GDP", "", 0},
        {"WORK:GDP", TokQualified, "WORK", "GDP", "", 0},
        {"GDP.V2", TokQualified, "", "GDP", "V2", 0},
        {"WORK:GDP.V2", TokQualified, "WORK", "GDP", "V2", 0},
        {"GDP.2", TokNameNumber, "", "GDP", "", 2},
        {"GDP.12", TokNameNumber, "", "GDP", "", 12},
        {"GDP.123", TokQualified, "", "GDP", "123", 0},
        {"WORK:GDP.V2.X", TokInvalid, "", "", "", 0},
        {"A:B:C", TokInvalid, "", "", "", 0},
        {"$X%_&@", TokWord, "", "$X%_&@", "", 0},
    };
    for (const Case& c : cases) {
        Reset();
        Feed(std::string(c.typed) + "\n");
        token_type& t = Next();
        EXPECT_EQ(t.kind, c.kind) << c.typed;
        // The name fields of an invalid token are not compared, so these rows promise nothing
        // about them.
        if (c.kind != TokInvalid) {
            EXPECT_EQ(std::string(TrimRightName(t.bank)), c.bank) << c.typed;
            EXPECT_EQ(Word(), c.word) << c.typed;
            EXPECT_EQ(std::string(TrimRightName(t.version)), c.version) << c.typed;
        }
        if (c.kind == TokNameNumber) {
            EXPECT_EQ(t.integer, c.integer) << c.typed;
        }
        EXPECT_EQ(Next().kind, TokEndLine) << c.typed;
    }
}

TEST_F(ScannerTest, SixteenLetterWordIsLongNameAndKeepsFifteen) {
    Feed("ABCDEFGHIJKLMNOP PRI\n");
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "ABCDEFGHIJKLMNO");
    // word_length counts the 15 letters kept, not the 16 typed.
    EXPECT_EQ(Scanner.word_length, 15);
    EXPECT_EQ(FirstError(), "LONGNAME");
    Next();
    // A short word after a long one shows that no letters of the earlier name are left behind in
    // the token.
    EXPECT_EQ(Word(), "PRI");
    EXPECT_EQ(Scanner.word_length, 3);
}

TEST_F(ScannerTest, PunctuationKinds) {
    Feed("( ) * ** + , - / = ? ?? [ ] < \\\n");
    const std::vector<int> expected = {TokLParen,   TokRParen,   TokStar,           TokPower,
                                       TokPlus,     TokComma,    TokMinus,          TokSlash,
                                       TokEquals,   TokQuestion, TokDoubleQuestion, TokLBracket,
                                       TokRBracket, TokPunct,    TokFilename,       TokEndLine};
    EXPECT_EQ(KindsToEndOfLine(), expected);
    EXPECT_TRUE(messages_.looked_up.empty());
}

TEST_F(ScannerTest, DoubleCommaIsSurprise) {
    Feed("A,,B\n");
    Next();
    EXPECT_EQ(Next().kind, TokComma);
    // The message is already there when the first comma is returned, so the scanner has looked
    // past that comma before handing it over.
    EXPECT_EQ(FirstError(), "SURPRISE");
}

TEST_F(ScannerTest, InvalidCharacterIsSurpriseAndConsumed) {
    Feed("A { B\n");
    Next();
    EXPECT_EQ(Next().kind, TokInvalid);
    EXPECT_EQ(FirstError(), "SURPRISE");
    // Going on to B matters: if the bad character stayed current, each further request would give
    // TokInvalid again and a caller reading to the end of the line would never get there.
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "B");
}

TEST_F(ScannerTest, SkipModeReportsNothing) {
    // Outside this mode the "{" would look up SURPRISE and the open quote NOQUOTE. The token kinds
    // stay the same; only the messages and the change of CommandStatus are held back.
    Scanner.skip_mode = true;
    Feed("{ 'abc\n");
    EXPECT_EQ(Next().kind, TokInvalid);
    EXPECT_EQ(Next().kind, TokQuoted);
    EXPECT_TRUE(messages_.looked_up.empty());
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(ScannerTest, GreaterThanAloneLeavesTheNextWordForTheNextToken) {
    Feed(">ABC;X\n");
    EXPECT_EQ(Next().kind, TokPunct);
    EXPECT_EQ(tokenBuffer.punctuation, '>');
    // The character after ">" is A, yet current is a blank: the scanner stops at ">" without
    // taking the next character, and the following request fetches A.
    EXPECT_EQ(Scanner.current, ' ');
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "ABC");
    EXPECT_EQ(Next().kind, TokEndCommand);
    EXPECT_EQ(TokenTextAsTyped(), ";");
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "X");
}

TEST_F(ScannerTest, RelationalModeJoinsTwoCharacterOperators) {
    SetRelationalMode(true);
    // The two characters join even with a blank between them: "< =" gives TokLessEq. "<" before A
    // stays TokLess, and the "=" after "==" is a token of its own because the pair is already
    // complete.
    Feed("< = <> < A == = >= > 3\n");
    const std::vector<int> expected = {TokLessEq,     TokNotEqual, TokLess,      TokWord,
                                       TokEqualEqual, TokEquals,   TokGreaterEq, TokGreater,
                                       TokInteger,    TokEndLine};
    EXPECT_EQ(KindsToEndOfLine(), expected);
    SetRelationalMode(false);
    Feed("<\n");
    EXPECT_EQ(Next().kind, TokPunct);
}

TEST_F(ScannerTest, WildcardModeMakesStarAndQuestionWordCharacters) {
    Feed("GDP*\n");
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "GDP");
    EXPECT_EQ(Next().kind, TokStar);
    SetWildcardMode(true);
    // The first line ended in "*", a continuation character outside wildcard mode, so no
    // end-of-line token is expected before these words.
    Feed("GDP*? *\n");
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "GDP*?");
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "*");
}

TEST_F(ScannerTest, FilenameModeReadsPathsAsOneToken) {
    SetFilenameMode(true);
    // A name of up to 15 characters stays a TokWord. The sixteen-letter one becomes a file name
    // with its case kept, where without this mode it would be cut to 15 letters with LONGNAME.
    Feed("C:\\DATA\\X.DAT ABC abcdefghijklmnop\n");
    EXPECT_EQ(Next().kind, TokFilename);
    EXPECT_EQ(TextToString(tokenBuffer.quoted), "C:\\DATA\\X.DAT");
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "ABC");
    EXPECT_EQ(Next().kind, TokFilename) << "sixteen characters make a file name";
    EXPECT_EQ(TextToString(tokenBuffer.quoted), "abcdefghijklmnop");
    SetFilenameMode(false);
    // Leaving the mode must put the character classes back. One letter, one digit, the colon and
    // the point stand for the groups the mode affects; a class left over would make later words or
    // numbers scan as paths.
    EXPECT_EQ(Scanner.modes.classes['A'], ClassWord);
    EXPECT_EQ(Scanner.modes.classes['7'], ClassNumber);
    EXPECT_EQ(Scanner.modes.classes[':'], ClassInvalid);
    EXPECT_EQ(Scanner.modes.classes['.'], ClassReal);
}

TEST_F(ScannerTest, SavedModesComeBack) {
    scanner_modes_type saved;
    // The copy is taken before the three changes, and a single restore has to undo them all, in
    // the classes as well as in the word and delimiter sets.
    SaveScannerModes(saved);
    SetWildcardMode(true);
    SetFilenameMode(true);
    SetRelationalMode(true);
    RestoreScannerModes(saved);
    EXPECT_EQ(Scanner.modes.classes['A'], ClassWord);
    EXPECT_EQ(Scanner.modes.classes['<'], ClassPunct);
    EXPECT_FALSE(Scanner.modes.word_chars.test('*'));
    EXPECT_TRUE(Scanner.modes.delimiters.test('*'));
}

TEST_F(ScannerTest, QuotedTexts) {
    struct Case {
        const char* typed;
        const char* text;
        const char* error;
    };
    // "~" makes the next character literal and disappears, so ~! gives !, but before a backslash
    // it is kept. A lone "^" is dropped, "||" gives one bar and "|^" gives "^". The other kind of
    // quote is an ordinary character, and '' is a valid empty text.
    const Case cases[] = {
        {"'It~'s'", "It's", ""},  {"\"a'b\"", "a'b", ""}, {"'a~!b'", "a!b", ""},
        {"'a~\\b'", "a~\\b", ""}, {"'a^b'", "ab", ""},    {"'a||b'", "a|b", ""},
        {"'a|^b'", "a^b", ""},    {"''", "", ""},
    };
    for (const Case& c : cases) {
        Reset();
        Feed(std::string(c.typed) + "\n");
        EXPECT_EQ(Next().kind, TokQuoted) << c.typed;
        EXPECT_EQ(TextToString(tokenBuffer.quoted), c.text) << c.typed;
        EXPECT_EQ(FirstError(), c.error) << c.typed;
        EXPECT_EQ(Next().kind, TokEndLine) << c.typed;
    }
}

TEST_F(ScannerTest, QuoteReachingTheEndOfAConsoleLineIsNoQuote) {
    Feed("'abc\nX\n");
    // The unfinished text still comes back as TokQuoted; the message alone tells that its end is
    // missing.
    EXPECT_EQ(Next().kind, TokQuoted);
    EXPECT_EQ(FirstError(), "NOQUOTE");
    EXPECT_EQ(Next().kind, TokEndLine) << "the next line is not read for the quote";
}

TEST_F(ScannerTest, QuoteContinuesOnTheNextLineAfterTheContinuationMark) {
    Feed("'abc! comment\n   def' X\n");
    EXPECT_EQ(Next().kind, TokQuoted);
    // "!" inside the quotes drops the rest of its line, and the blanks that begin the next line
    // are skipped, so the two parts join without a gap.
    EXPECT_EQ(TextToString(tokenBuffer.quoted), "abcdef");
    // For a quoted token, punctuation holds the quote character that was used.
    EXPECT_EQ(tokenBuffer.punctuation, '\'');
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_TRUE(messages_.looked_up.empty());
    EXPECT_EQ(Screen(), " .... ");
}

TEST_F(ScannerTest, ApostropheOperatorIsPunctuation) {
    SetApostropheOperator(true);
    // Without the operator, this apostrophe would open a quoted text that reaches the end of the
    // line and looks up NOQUOTE.
    Feed("A'\n");
    Next();
    EXPECT_EQ(Next().kind, TokPunct);
    EXPECT_EQ(tokenBuffer.punctuation, '\'');
    SetApostropheOperator(false);
    EXPECT_EQ(Scanner.modes.classes['\''], ClassQuote);
}

TEST_F(ScannerTest, ConsoleLineEndsWithEndOfLineAndTheNextRequestReadsANewLine) {
    Feed("PRINT X\nY\n");
    EXPECT_EQ(KindsToEndOfLine(), (std::vector<int>{TokWord, TokWord, TokEndLine}));
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "Y");
    EXPECT_EQ(Next().kind, TokEndLine);
    EXPECT_EQ(Next().kind, TokReadFailed) << "standard input has ended";
    // The failed read also fills integer, with 1 here at the end of the input.
    EXPECT_EQ(tokenBuffer.integer, 1);
}

TEST_F(ScannerTest, LineEndingInAContinuationCharacterContinuesAfterTheDotsPrompt) {
    for (const char* mark : {"(", "*", "+", ",", "-", "/", "=", "[", "!"}) {
        Reset();
        Feed(std::string("A ") + mark + "\nB\n");
        std::vector<int> kinds = KindsToEndOfLine();
        // Stops the test before size() - 2 can wrap around on a shorter list.
        ASSERT_GE(kinds.size(), 2u) << mark;
        // B comes just before the first end of line, so the mark joined the two lines. Counting
        // from the end lets the check serve for "!" too, which leaves no token of its own.
        EXPECT_EQ(kinds[kinds.size() - 2], TokWord) << mark;
        // The end-of-line token has been scanned by now, so this also relies on that token leaving
        // the last word in place.
        EXPECT_EQ(Word(), "B") << mark;
        EXPECT_EQ(Screen(), " .... ") << mark;
    }
}

TEST_F(ScannerTest, TheCommentAfterTheContinuationMarkIsIgnored) {
    Feed("PRINT X !the rest\n  Y\n");
    EXPECT_EQ(KindsToEndOfLine(), (std::vector<int>{TokWord, TokWord, TokWord, TokEndLine}));
    EXPECT_EQ(Word(), "Y");
}

TEST_F(ScannerTest, PromptIsTheHelpTextOfTheCurrentOptionSlot) {
    // last_found selects the option slot whose help text becomes the prompt; a blank is written
    // after it.
    Keywords.last_found = 3;
    Keywords.option_slots[3].help = StringToText("COMMAND?");
    Feed("X\n");
    Next();
    EXPECT_EQ(Screen(), "COMMAND? ");
}

TEST_F(ScannerTest, DiscardedLineMakesTheNextRequestReadANewLine) {
    Feed("A B C\nD\n");
    Next();
    // What the command reader does to drop the rest of a line after an error.
    tokenBuffer.kind = TokEndLine;
    // With the end-of-line token in place and no current character, the request below must fetch a
    // new line; otherwise B would be the next token.
    Scanner.current = 0;
    NextToken();
    EXPECT_EQ(tokenBuffer.kind, TokWord);
    EXPECT_EQ(Word(), "D");
}

TEST_F(ScannerTest, LongLinesAndEveryByteAreSafe) {
    std::string line(100000, 'A');
    line += " ";
    for (int b = 1; b < 256; ++b) {
        // A line feed would end the line early, so it is left out; the other bytes from 1 to 255
        // all go into one line.
        if (b != '\n') line.push_back(static_cast<char>(b));
    }
    line += "\nZ\n";
    Feed(line);
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(FirstError(), "LONGNAME");
    int tokens = 0;
    // The loop should end with the failed read once the input is used up. The bound of 1000 turns
    // a scanner that stops advancing into a failed check instead of a hang.
    while (tokenBuffer.kind != TokReadFailed && tokens < 1000) {
        CommandStatus = 1;
        Next();
        ++tokens;
    }
    EXPECT_LT(tokens, 1000);
}

// What the scanner leaves after each token, for comparing two ways of reading the same text.
struct ScannedToken {
    int kind = 0;
    std::int32_t integer = 0;
    double real = 0.0;
    std::string word;
    char punctuation = 0;
    std::string typed;
    // The column, the current and previous characters and the status are state that the next token
    // builds on, so the two ways must agree on them even where the tokens look alike.
    int column = 0;
    char current = 0;
    char previous = 0;
    std::uint8_t status = 0;
    // The defaulted comparison covers each member, so a field added here is compared without
    // further work, provided the loop below fills it.
    bool operator==(const ScannedToken&) const = default;
};

TEST_F(ScannerTest, CharactersReadInPlaceScanAsReadOneByOne) {
    // Gives 0.0, 37.7, 74.14 and so on: a hundred short numbers in a list that spans several
    // chunks.
    std::string numbers;
    for (int i = 0; i < 100; ++i)
        numbers += (i == 0 ? "" : ", ") + std::to_string(i * 37 % 1000) + "." +
                   std::to_string(i * 7 % 1000);
    const std::string cases[] = {
        "SERIES S000001 = " + numbers + ";\n",
        // Numbers and words across the 80-character chunks of a line.
        std::string(77, ' ') + "1.5E+3 " + std::string(75, ' ') + "2.5e-2 ABCDEFGHIJ X.1\n",
        std::string(78, ' ') + "12345.678 " + std::string(76, ' ') + "1990Q3X 12X: .5\n",
        // Tokens longer than the token text, and a long name.
        std::string(90, '7') + " " + std::string(85, '1') + ".25 " + std::string(100, 'W') + "\n",
        // Continuation, special characters, macro marks, quotes and a comment.
        "A = 1 + !\n 2 * B[-1];\n",
        "X = 1, 2 ! comment\n3, 4;\n",
        "PRINT #X ^Y |Z 'it''s' \"q\" ? ?? ** >= <> {\n",
        std::string("K = 1\xfd 2\xfe 3;\n") + "L = -4.0E-1,,5;\n",
        "A:B.C D:E:F G.1 H.VERSION 1901:3 2000M12\n",
        // Numbers of every shape next to the plain ones, and what may stand right after them.
        "1. .5 1.5E3 1.5e+3 1,2 1;2;3.5;4 12A 1.5X 1.5.6 1:2 7Q2 3M 8(9) 5-6 2]\n",
        "0.0000000000000000000001 0.00000000000000000000001 0.1234567890123456789012\n",
        "123456789012345 1234567890123456 99999999999999.9 1234567890123456.5 32767 32768\n",
        std::string(60, '0') + "12.5 0." + std::string(30, '0') + "7 00000.000\n",
        "1!x\n2#A 3'q' 4\"q\" 5\xfd 6\xfe\n",
        std::string(170, ' ') + "5 " + std::string(81, ' ') + "6.25;\n",
        // Blanks that end a line, empty lines, and lines that end at and past a chunk's edge,
        // long lines after short ones and short ones after long ones.
        "SERIES X = 1;   \n\n   \nSERIES Y = 2;\nZ\n",
        std::string(76, ' ') + "Z   \n" + std::string(120, ' ') + "\nQ \n" + std::string(79, ' ') +
            "\n" + "W" + std::string(78, ' ') + "\nV\n",
    };
    std::vector<std::string> texts(std::begin(cases), std::end(cases));
    // A number, a blank run and a comma at every place around the 80-byte chunk edge.
    for (int offset = 70; offset <= 81; ++offset) {
        texts.push_back(std::string(static_cast<std::size_t>(offset), ' ') + "1.234,5  6;\n");
        texts.push_back(std::string(static_cast<std::size_t>(offset), ' ') + "98765 ,4.5;\n");
    }
    // Numbers of about sixteen bytes, which may or may not be copied a fixed size at a time,
    // with that many bytes or fewer left in the chunk; and digit strings too long to value.
    for (int offset = 56; offset <= 68; ++offset) {
        texts.push_back(std::string(static_cast<std::size_t>(offset), ' ') +
                        "12345678901234.5,1234567890.123 123456789012345;\n");
    }
    texts.push_back(
        "123456789012.25 1234567890123.25 0000000000000001.5 12345678901234567890 "
        "1234567890123456789012345.5 99999999999999999999999 0.1234567890123456789\n");
    // Leading zeros that run across the edge, up to and past the room of the token text.
    for (int zeros : {60, 77, 78, 79, 90}) {
        // After 40 blanks even the shortest run of 60 zeros crosses the chunk edge at 80. The
        // value is 1.5 in all of these lines.
        texts.push_back(std::string(40, ' ') + std::string(static_cast<std::size_t>(zeros), '0') +
                        "1.5 2\n");
    }
    // Names of every usual length and past the longest, at every place around the chunk edge
    // and the reach of a fixed-size copy, beside a qualified name and a long token text.
    for (int offset = 56; offset <= 81; ++offset) {
        for (const std::size_t length : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 21u}) {
            // Its 21 letters equal the longest length in the list, so resize only ever shortens
            // it.
            std::string name = "aBcDeFgHiJkLmNoPqRsTu";
            name.resize(length);
            texts.push_back(std::string(static_cast<std::size_t>(offset), ' ') + name +
                            " Bank:Name1.V2 " + name + "," + name + ";\n");
        }
    }
    texts.push_back(std::string(60, 'z') + " " + std::string(30, 'y') + " x\n");
    // A number cut by the end of the line's text, and one whose next chunk holds the line end.
    texts.push_back(std::string(74, ' ') + "7 12345");
    // The blanks and "7 " fill 76 places, so 123.4 takes places 77 to 81: its last digit falls
    // into the second chunk, right before the line end.
    texts.push_back(std::string(74, ' ') + "7 123.4\n");
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The first list holds the tokens read in place, the second those read one character at a
        // time.
        std::vector<ScannedToken> ways[2];
        for (const bool in_place : {true, false}) {
            Reset();
            SetInPlaceCharReadsForTest(in_place);
            Feed(text);
            std::vector<ScannedToken>& tokens = ways[in_place ? 0 : 1];
            for (int i = 0; i < 400; ++i) {
                CommandStatus = 1;
                const token_type& t = Next();
                ScannedToken s;
                s.kind = t.kind;
                s.integer = t.integer;
                s.real = t.real;
                // The word and the other fields are recorded for each kind of token, even where
                // they have no meaning, so values left over from earlier tokens must match as
                // well.
                s.word = Word();
                s.punctuation = t.punctuation;
                s.typed = std::string(TokenTextAsTyped());
                s.column = InputState.column;
                s.current = Scanner.current;
                s.previous = Scanner.previous;
                s.status = CommandStatus;
                tokens.push_back(s);
                if (t.kind == TokReadFailed) break;
            }
            // The first message key and the screen output belong to the whole text, so they are
            // added to the last token's word and take part in the same comparison. The loop above
            // always records at least one token, so back() is valid.
            ways[in_place ? 0 : 1].back().word += "|" + messages_.First() + "|" + Screen();
        }
        // Restored before the assertion below, which would leave the test at once and carry the
        // other way of reading into later tests.
        SetInPlaceCharReadsForTest(true);
        // Equal lengths are required before the loop uses one index for both lists.
        ASSERT_EQ(ways[0].size(), ways[1].size());
        // Guards against both ways failing at the first token and so agreeing on nothing.
        EXPECT_GT(ways[0].size(), 3u);
        for (std::size_t i = 0; i < ways[0].size(); ++i)
            EXPECT_TRUE(ways[0][i] == ways[1][i])
                << "token " << i << ": " << ways[0][i].typed << " / " << ways[1][i].typed << " "
                << ways[0][i].kind << "/" << ways[1][i].kind;
    }
}

TEST_F(ScannerTest, ColumnAndTokenTextShowWhereTheErrorWas) {
    Feed("PRINT {\n");
    Next();
    EXPECT_EQ(Next().kind, TokInvalid);
    // "{" is the seventh character of the line, and the column stands one further.
    EXPECT_EQ(InputState.column, 8);
    EXPECT_EQ(TokenTextAsTyped(), "{");

    Reset();
    CommandLoop.command_ended = 0;
    ClientConsole.prompts = false;
    Feed("PRINT ABCDEFGHIJKLMNOPQ X\n");
    Next();
    Next();
    // The listing is 26 characters wide: six dashes for "PRINT ", 17 stars under the letters of
    // the long name as typed, not just the 15 kept, and three dashes for the blank, the X and the
    // closing blank.
    EXPECT_EQ(Screen(),
              "--------------------------\n"
              "PRINT ABCDEFGHIJKLMNOPQ X \n"
              "------*****************---\n"
              " ** LONGNAME \n");
}

TEST_F(ScannerTest, MacroMarkWithoutExpansionIsMacroText) {
    InputState.macro_off = true;
    // With expansion off the mark is kept as text. A mark before a parenthesis takes all up to the
    // closing one, blanks included, as a single token.
    Feed("#X #(A B) C\n");
    EXPECT_EQ(Next().kind, TokMacroText);
    EXPECT_EQ(TokenTextAsTyped(), "#X");
    EXPECT_EQ(Next().kind, TokMacroText);
    EXPECT_EQ(TokenTextAsTyped(), "#(A B)");
    EXPECT_EQ(Next().kind, TokWord);
}

TEST_F(ScannerTest, MacroTextKeptInACaptureRunsOnFromAWord) {
    SetInputCapture(true);
    // The first token begins as a word and takes in the marks and the letters after them up to the
    // blank. The last one opens a parenthesis that is never closed and still comes back as macro
    // text, but with NOASSIGN.
    Feed("A^#B^C D #(X\n");
    EXPECT_EQ(Next().kind, TokMacroText);
    EXPECT_EQ(TokenTextAsTyped(), "A^#B^C");
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Next().kind, TokMacroText);
    EXPECT_EQ(FirstError(), "NOASSIGN");
}

TEST_F(ScannerTest, AppendTokenTextRebuildsTheCommand) {
    Feed("X+Y 'it~'s' A-B (C D) E[1] F;\n");
    // Marks that no token is pending, so the copy begins by reading the first token of the command
    // instead of writing out a stale one.
    tokenBuffer.kind = TokNone;
    text_cursor cursor;
    NextStringChunk(cursor);
    // The first chunk stands for the whole text, so it is taken before copying moves the cursor
    // on.
    text_type text = cursor.chunk;
    CopyRestOfCommand(cursor);
    // Blanks are written only where they matter: between two words, before "(" when one was typed,
    // and before a minus. The quote inside the text gets its "~" back, and the closing ";" is not
    // copied.
    EXPECT_EQ(TextToString(text), "X+Y'it~'s'A -B (C D)E[1] F");
    EXPECT_EQ(tokenBuffer.kind, TokEndCommand) << "the end of the command stays pending";
}

// A text copied from a command scans back to the same tokens, and copying the copy gives it
// again: a function call keeps its "(" next to the word, and the blank a "]" keeps before
// a "-" is written once.
TEST_F(ScannerTest, CopiedTextReadsBackAndCopiesToItself) {
    const struct {
        const char* typed;
        const char* copied;
    } cases[] = {
        {"LOG(Y)+LAG(2, X)", "LOG(Y)+LAG(2,X)"},
        {"LOG (Y)", "LOG (Y)"},
        {"X[-1] - 1", "X[ -1] -1"},
        {"X[-1]-1", "X[ -1] -1"},
        {"A-B", "A -B"},
        {"2*(A+B)", "2*(A+B)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string text = c.typed;
        // The first round copies the typed form and the second copies the result of the first.
        // X[-1]-1 becomes X[ -1] -1 and must then stay as it is, so repeated copying cannot pile
        // up blanks.
        for (int round = 0; round < 2; ++round) {
            Reset();
            Feed(text + ";\n");
            tokenBuffer.kind = TokNone;
            text_cursor cursor;
            NextStringChunk(cursor);
            text_type copy = cursor.chunk;
            CopyRestOfCommand(cursor);
            text = TextToString(copy);
            EXPECT_EQ(text, c.copied) << "round " << round;
        }
    }
}

TEST_F(ScannerTest, QuotedTextWrittenBackKeepsItsSpecialCharacters) {
    Feed("'a~!b||c~~'\n");
    Next();
    text_cursor cursor;
    NextStringChunk(cursor);
    text_type text = cursor.chunk;
    AppendTokenText(cursor, TokNone);
    std::string written = TextToString(text);
    // The typed "||" is written back as "~|", so the written form may differ from the typed one
    // while it still reads as the same text.
    EXPECT_EQ(written, "'a~!b~|c~~'");
    // Scanning it again gives the same text.
    Feed(written + "\n");
    Next();
    EXPECT_EQ(TextToString(tokenBuffer.quoted), "a!b|c~");
}

TEST_F(ScannerTest, TokenToFilenameSplitsTheName) {
    SetFilenameMode(true);
    Feed("C:\\DATA\\MYBANK.BNK 'my file' sub/name\n");
    Next();
    filename name;
    // DAT is used only when the name has no extension of its own: MYBANK.BNK keeps BNK, while "my
    // file" gets DAT.
    TokenToFilename(name, MakeKey8("DAT"));
    // Splitting the name uses up the token, so the next request reads on.
    EXPECT_EQ(tokenBuffer.kind, TokNone);
    EXPECT_EQ(name.drive, 'C');
    EXPECT_EQ(name.directory, "\\DATA\\");
    EXPECT_EQ(name.name, "MYBANK");
    EXPECT_EQ(name.extension, MakeName16("BNK"));
    // The key is always eight characters: the name in upper case, filled up with "_". A blank in
    // the name also becomes "_", so "my file" gives MY_FILE_.
    EXPECT_EQ(name.key, MakeKey8("MYBANK__"));
    EXPECT_FALSE(name.quoted);

    Next();
    TokenToFilename(name, MakeKey8("DAT"));
    EXPECT_EQ(name.name, "my file");
    EXPECT_EQ(name.extension, MakeName16("DAT"));
    EXPECT_EQ(name.key, MakeKey8("MY_FILE_"));
    EXPECT_TRUE(name.quoted);

    Next();
    TokenToFilename(name, MakeKey8("DAT"));
    // The directory keeps its closing separator, and a forward slash separates as well as a
    // backslash. The same variable is used for all three names, so the directory must be set anew
    // each time.
    EXPECT_EQ(name.directory, "sub/");
    EXPECT_EQ(name.name, "name");
}

TEST_F(ScannerTest, ReportBadArgumentWritesTheToken) {
    Feed("'the text'\n");
    Next();
    ReportBadArgument();
    EXPECT_EQ(FirstError(), "BADARG");
    EXPECT_NE(Screen().find("the text"), std::string::npos);
}

TEST_F(ScannerTest, TokenInReadsOnlyWhenNoTokenIsPending) {
    Feed("A 1\n");
    tokenBuffer.kind = TokNone;
    EXPECT_TRUE(TokenIn(KindSet({TokWord})));
    // The word is still pending, so this second question must not read on; the count of one token
    // below proves it.
    EXPECT_TRUE(TokenIn(KindSet({TokWord, TokInteger})));
    EXPECT_EQ(Scanner.token_count, 1u);
    tokenBuffer.kind = TokNone;
    EXPECT_FALSE(TokenIn(KindSet({TokWord})));
    // A token of another kind is not thrown away: it stays pending so the caller can try something
    // else with it.
    EXPECT_EQ(tokenBuffer.kind, TokInteger);
}

TEST_F(ScannerTest, EnsureTokenReadsOnlyWhenNoTokenIsPending) {
    Feed("A 1\n");
    tokenBuffer.kind = TokNone;
    EnsureToken();
    // The second call must change nothing, since A is still pending.
    EnsureToken();
    EXPECT_EQ(tokenBuffer.kind, TokWord);
    EXPECT_EQ(Scanner.token_count, 1u);
    tokenBuffer.kind = TokNone;
    EnsureToken();
    EXPECT_EQ(tokenBuffer.kind, TokInteger);
}

TEST_F(ScannerTest, AtLineOrCommandEndAfterTheLineTheCommandOrAFailedRead) {
    struct Case {
        const char* typed;
        int tokens_before;  // read and consumed first
        bool at_end;
    };
    const Case cases[] = {
        {"A\n", 0, false},    {"A\n", 1, true},      {"A;\n", 1, true},
        {"A, B\n", 1, false}, {"A = B\n", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Reset();
        Feed(c.typed);
        tokenBuffer.kind = TokNone;
        for (int i = 0; i < c.tokens_before; ++i) {
            NextToken();
            // Setting the kind to TokNone is how a caller marks a token as used; without it the
            // check below would look at this token again instead of reading the next one.
            tokenBuffer.kind = TokNone;
        }
        EXPECT_EQ(AtLineOrCommandEnd(), c.at_end);
        // The token looked at stays pending for the caller.
        EXPECT_NE(tokenBuffer.kind, TokNone);
    }
    // A pending failed read counts as the end.
    tokenBuffer.kind = TokReadFailed;
    EXPECT_TRUE(AtLineOrCommandEnd());
}

// A number typed with an exponent but no sign is told how it is written; anything else is
// no such number.
TEST(SignedExponentText, WritesTheNumberWithItsSignAndPoint) {
    // A missing sign is written as "+", and a number without a point gets ".0", so 1E3 becomes
    // 1.0E+3; a point that is there stays as typed, as does the case of the E. The result is empty
    // when there are no digits before or after the E, when the sign is already there, or when
    // other characters are mixed in.
    const std::pair<const char*, const char*> cases[] = {
        {"1.5E3", "1.5E+3"}, {"0.0001575E0", "0.0001575E+0"},
        {"1E3", "1.0E+3"},   {".5e2", ".5e+2"},
        {"12.E4", "12.E+4"}, {"E3", ""},
        {"1E", ""},          {"1.5E+3", ""},
        {"X1E3", ""},        {"1.2.3E4", ""},
        {"1E3X", ""},        {".E3", ""},
    };
    for (const auto& [typed, written] : cases)
        EXPECT_EQ(SignedExponentText(typed), written) << typed;
}

}  // namespace
}  // namespace quorin
