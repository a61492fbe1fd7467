// The command texts of DUMP as text: quoted texts and the line breaker, and the texts of
// matrices, models, structures and messages. That a dump reads back as the same objects is
// shown by the end-to-end scripts dump_round_trip and dump_hostile.
#include "datacmd/dump_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/texts.h"
#include "portlib/quoted_text.h"

namespace quorin {
namespace {

// Drives the dump writers on in-memory states and compares the command text they produce with
// exact literals, so a changed blank or line end in that output fails a test. A test fills a
// dump_state_type with no file, calls a writer and reads state.text, either whole or split by
// Lines. The breaker tests call BreakTextLine directly with a break_state_type that carries the
// position from one line to the next. Nothing here reads a dump back: the expected strings stand
// for what the reader accepts.
class DumpText : public ::testing::Test {
  protected:
    // Googletest runs this before each test body, so the units are started before any writer is
    // called.
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::StartScannerUnits();
        fixture::StartCommandTables();
    }
    // A line end closes a line and does not open another one: "''\n" gives one element, while
    // ";\n\n" gives ";" and an empty one. Tests that count from the back rely on this.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The state has no file, so the whole result is still in state.text on return. The result
    // includes both quotes and the final line end.
    static std::string Quoted(std::string_view text, std::int32_t column = 1) {
        dump_state_type state;
        state.column = column;
        WriteQuotedText(state, text);
        return state.text;
    }
};

// Pins which characters get a "~" and which must not: bytes 252 to 254 are escaped but 255 is not,
// and ";", backslash, "$", ":" and "%" pass unchanged.
TEST_F(DumpText, OneEscaperServesStoreAndDump) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain text; with a semicolon", "plain text; with a semicolon"},
        {"it's \"quoted\"", "it~'s ~\"quoted~\""},
        {"!#~^|", "~!~#~~~^~|"},
        {"\xFC\xFD\xFE\xFF", "~\xFC~\xFD~\xFE\xFF"},
        {"back\\slash $ : %", "back\\slash $ : %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portlib::EscapeQuotedText(c.text, LeadByteCodePage), c.escaped) << c.text;
}

TEST_F(DumpText, QuotedTextKeepsEverythingQuotedAndEscaped) {
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"", "''\n"},
        {"Gross product", "'Gross product'\n"},
        // The label that would close its quote and run a command stays one quoted text.
        {"a; b'; SYSTEM 'x'; '", "'a; b~'; SYSTEM ~'x~'; ~''\n"},
        {"100% \"sure\" #1!", "'100% ~\"sure~\" ~#1~!'\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Quoted(c.text), c.written) << c.text;
}

// Each word's "!" is doubled to "~!" by escaping, so the 310 characters grow to 350 and the cuts
// fall at varying places relative to the pairs.
TEST_F(DumpText, LongQuotedTextIsCutIntoLinesOfAtMost72Columns) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word" + std::to_string(i) + "! ";
    const std::vector<std::string> lines = Lines(Quoted(text));
    // Stops the test here if the text was not cut, since the loop below would then check no
    // continuation at all.
    ASSERT_GT(lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 72u) << lines[i];
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].back(), '!') << lines[i];
            // An escaped "!" never ends a line: the cut comes before the pair.
            EXPECT_NE(lines[i].substr(lines[i].size() - 2), "~!") << lines[i];
        }
    }
    EXPECT_EQ(lines.back().back(), '\'');
}

// The opening quote and 70 x fill columns 1 to 71 and the "!" takes column 72, so the cut falls
// exactly before the three blanks. Only the first of them needs the "~"; the other two are then no
// longer at the start of the line.
TEST_F(DumpText, AContinuationLineKeepsItsLeadingBlank) {
    // The reader drops blanks at the start of a continued line: a blank there is escaped.
    const std::string text = std::string(70, 'x') + "   tail";
    const std::vector<std::string> lines = Lines(Quoted(text));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "'" + std::string(70, 'x') + "!");
    EXPECT_EQ(lines[1], "~   tail'");
}

// Slides one character across the line limit. With 69 x before it, the quote and the x fill 70
// columns and an escaped pair would end at 72, leaving no room for the "!", so the pair has to
// move to the next line. The ";" is the control case: it is written without an escape.
TEST_F(DumpText, EscapesAreNeverSplitAtTheEndOfALine) {
    for (char c : std::string("'\"~!#;")) {
        for (int at = 66; at <= 73; ++at) {
            const std::string text = std::string(static_cast<std::size_t>(at), 'x') + c + "tail";
            const std::vector<std::string> lines = Lines(Quoted(text));
            std::string joined;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_LE(lines[i].size(), 72u);
                std::string part = lines[i];
                if (i + 1 < lines.size()) part.pop_back();  // the "!"
                joined += part;
            }
            // Joining gives the plain escaped text back only because the sample holds no blanks; a
            // continuation line starting with a blank would carry an extra "~".
            EXPECT_EQ(joined, "'" + portlib::EscapeQuotedText(text, LeadByteCodePage) + "'")
                << c << " at " << at;
        }
    }
}

// The two answers differ wherever an escape can rescue the character: a carriage return or a ";"
// is fine between quotes but not outside them. Only the line feed fails both, as no escape can
// keep it on one command line.
TEST_F(DumpText, TextsOutsideQuotesMustHoldNothingTheReaderActsOn) {
    const struct {
        std::string text;
        bool unquoted;
        bool quoted;
    } cases[] = {
        {"A,B,C", true, true},        {"100*(X/X[ -1] -1)+BASE", true, true},
        {"A;SYSTEM", false, true},    {"A'B", false, true},
        {"A!B", false, true},         {"A#B", false, true},
        {"A\xFD", false, true},       {"A\rB", false, true},
        {"line\nfeed", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextCarriesUnquoted(c.text), c.unquoted) << c.text;
        EXPECT_EQ(TextCarriesQuoted(c.text), c.quoted) << c.text;
    }
}

// The room is 73 - column, so column 4 leaves 69 characters and column 1 leaves 72. In the third
// case the "*" is character 71 of 74 and is the last break that fits, but a line may not end in
// it, so the line stops at character 70.
TEST_F(DumpText, BreakerCutsAfterBreakCharactersAndNeverEndsInAStar) {
    const struct {
        std::string text;
        std::int32_t column;
        std::string breaks;
        std::string first_line;
    } cases[] = {
        // Cut after the last comma that fits (72 columns from column 4).
        {std::string(60, 'A') + "," + std::string(20, 'B'), 4, ",", std::string(60, 'A') + ","},
        // No break character: cut hard at the limit.
        {std::string(100, 'A'), 1, ",", std::string(72, 'A')},
        // A "*" in the last position but one ends the line before it.
        {std::string(60, 'A') + "+" + std::string(9, 'B') + "*C+D", 1, "+*",
         std::string(60, 'A') + "+" + std::string(9, 'B')},
        // A quoted string keeps its ";" and is not cut at breaks inside it.
        {"A+'x;y,z'+" + std::string(80, 'B'), 1, "+,", "A+'x;y,z'+"},
    };
    for (const auto& c : cases) {
        break_rules_type rules;
        // The rules hold only a view of the break characters; the table entry owns them and
        // outlives the call.
        rules.breaks = c.breaks;
        break_state_type at;
        EXPECT_EQ(BreakTextLine(c.text, c.column, rules, at), c.first_line) << c.text;
    }
}

// The quote opens at character 71 of a 72-character line, so the 13-character string cannot fit
// behind the 70 A. It fits on a line of its own, so it moves there whole instead of being cut with
// "!".
TEST_F(DumpText, AnOpeningQuoteAtTheEndOfALineGivesNoEmptyLine) {
    break_rules_type rules;
    rules.breaks = ",";
    break_state_type at;
    const std::string text = std::string(70, 'A') + "'quoted text'";
    const std::string first = BreakTextLine(text, 1, rules, at);
    EXPECT_EQ(first, std::string(70, 'A'));
    // The same state is passed again, because its cursor, now at 70, is what makes this call go on
    // where the first one stopped.
    const std::string second = BreakTextLine(text, 1, rules, at);
    EXPECT_EQ(second, "'quoted text'");
    EXPECT_EQ(at.cursor, text.size());
}

// Names of 7 characters plus a comma take 8 columns, so 8 names (64) fit in the 69 columns left
// after the three leading ones and a ninth does not. The 30 names therefore come out as lines of
// 8, 8, 8 and 6.
TEST_F(DumpText, ListOfThirtyNamesBreaksAfterCommas) {
    std::string list;
    for (int i = 1; i <= 30; ++i) {
        if (i > 1) list += ',';
        list += "NAME" + std::to_string(100 + i);
    }
    dump_state_type state;
    WriteListText(state, MakeName16("L"), MakeName16("NULL"), "", list);
    const std::vector<std::string> lines = Lines(state.text);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "LIST L.NULL ");
    std::string joined;
    // Leaves out the header in front and the ";" and empty line at the end. The last list line
    // ends in the "0" of NAME130, the others in a comma. Adding to i instead of subtracting from
    // the unsigned size avoids wrapping.
    for (std::size_t i = 1; i + 2 < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 73u);
        EXPECT_EQ(lines[i].back(), i + 3 < lines.size() ? ',' : '0') << lines[i];
        // Drops the three leading columns, which are not part of the list.
        joined += lines[i].substr(3);
    }
    EXPECT_EQ(joined, list);
    EXPECT_EQ(lines[lines.size() - 2], ";");
    EXPECT_EQ(lines.back(), "");
}

// Values are taken row after row, so the NA at index 7 is row 2, column 2; it is written as
// 1.0E+15 without padding to the width. A row goes on to a new line after five elements, and "||"
// joins the rows.
TEST_F(DumpText, MatrixRowsWithAMissingElementAndALabel) {
    dump_state_type state;
    std::vector<double> values{1, 2, 3, 4, 5, 6, 7, NA, 9, 10, 11, 12};
    WriteMatrixText(state, MakeName16("M"), MakeName16("NULL"), "", 2, 6, values);
    EXPECT_EQ(state.text,
              "MATRIX M.NULL  = \n"
              "   [       1.00,       2.00,       3.00,       4.00,       5.00, \n"
              "           6.00 ] || \n"
              "   [       7.00, 1.0E+15,       9.00,      10.00,      11.00, \n"
              "          12.00 ];\n\n");
    // A quoted label ends its own line, so the "=" moves to a line after it instead of following
    // the name.
    dump_state_type labelled;
    WriteMatrixText(labelled, MakeName16("M"), MakeName16("NULL"), "a label", 1, 1, {2.5});
    EXPECT_EQ(labelled.text, "MATRIX M.NULL \n'a label'\n   =  \n   [       2.50 ];\n\n");
}

// A and D share number 1 and must keep their given order, which an unstable sort could swap. Both
// carry false, the inactive mark, so they appear in the model and again in EXCLUDE.
TEST_F(DumpText, ModelEntriesComeInSequenceOrderAndExcludedOnesAgain) {
    dump_state_type state;
    std::vector<model_member_type> entries{{MakeName16("C"), MakeName16("NULL"), true, 3},
                                           {MakeName16("A"), MakeName16("NULL"), false, 1},
                                           {MakeName16("B"), MakeName16("V2"), true, 2},
                                           {MakeName16("D"), MakeName16("NULL"), false, 1}};
    WriteModelText(state, MakeName16("MOD"), MakeName16("NULL"), "", entries);
    EXPECT_EQ(state.text,
              "MODEL MOD.NULL \n"
              " = A.NULL ,\nD.NULL ,\nB.V2 ,\nC.NULL ;\n\n"
              "EXCLUDE A.NULL ,\nD.NULL ;\n\n");
    // With no members there is no inactive one either, so no EXCLUDE command may follow.
    dump_state_type empty;
    WriteModelText(empty, MakeName16("MOD"), MakeName16("NULL"), "", {});
    EXPECT_EQ(empty.text, "MODEL MOD.NULL \n = ;\n\n");
}

// Each part of a field has its own line: the blank-padded name, the label, the length as three
// digits (7 gives 007) and the format. An empty label still writes '' so that the following parts
// keep their places. A comma separates fields and ";" ends the last.
TEST_F(DumpText, StructureFieldsAsTheDialogsReadThem) {
    dump_state_type state;
    WriteStructureText(state, MakeName16("SERIES"),
                       {{MakeName16("UNIT"), "Unit", 7, 'A'}, {MakeName16("RATE"), "", 12, 'R'}});
    EXPECT_EQ(state.text,
              "STRUCTURE SERIES \n"
              "  UNIT           \n  'Unit'\n  007\n  A\n  ,\n"
              "  RATE           \n  ''\n  012\n  R\n;\n\n");
}

// A backslash in the text ends an output line, which is then continued with "!". The second line
// starts with a blank and so gets "~ ". The 70 x are cut into 61 and 9, earlier than the 72-column
// limit would require.
TEST_F(DumpText, MessageLinesAndLongLinesAreContinued) {
    dump_state_type state;
    const std::string long_line(70, 'x');
    WriteMessageText(state, MakeName16("HELLO"), MakeName16("ENGLISH"),
                     "first\\ second 'x'\\" + long_line);
    EXPECT_EQ(state.text,
              "SPECIFY MSG HELLO.ENGLISH !\n"
              "    'first\\!\n"
              "~ second ~'x~'\\!\n" +
                  std::string(61, 'x') + "!\n" + std::string(9, 'x') + "';\n\n");
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// A name is written bare: it must read back as itself and nothing else.
TEST(DumpNames, OnlyNamesThatReadBackAsThemselvesAreCarried) {
    // This test uses no fixture, so it has to set up the character tables itself before the first
    // name check.
    InitCharTables();
    struct name_case {
        std::string name;
        bool name_ok;
        bool version_ok;
    };
    // A version accepts everything a name does, plus a leading digit and the blank. The zero byte
    // needs the explicit length 4, or the string would end at "GD" and pass as a good name.
    // "MYDATA1=0;X" shows the danger of bare writing: its ";" would end the command and start
    // another.
    const name_case cases[] = {
        {"GDP", true, true},
        {"$%&@_Z9", true, true},
        {"123456789012345", false, true},
        {"", false, true},
        {"1ABC", false, true},
        {"gdp", false, false},
        {"A B", false, false},
        {"MYDATA1=0;X", false, false},
        {"P.Q", false, false},
        {std::string("GD\0P", 4), false, false},
        {"\x01X", false, false},
        {"#X", false, false},
        {"~X", false, false},
        {"!X", false, false},
        {"'X", false, false},
        {"X\xFC", false, false},
    };
    for (const name_case& c : cases) {
        EXPECT_EQ(NameCarried(MakeName16(c.name)), c.name_ok) << c.name;
        EXPECT_EQ(VersionCarried(MakeName16(c.name)), c.version_ok) << c.name;
    }
}

}  // namespace
}  // namespace quorin
