// DISPLAY, LIST, HELP, PAUSE, SPECIFY and VIEW run through whole engine sessions. Objects that
// no command writes yet (matrices, procedures, documents) are laid down by the independent
// fixture writer in the session's WORK bank.
#include "kernel/display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/object_bodies_test_util.h"
#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

// The tests drive the engine by command text: Run plays a whole session and returns what it
// showed, and each test searches that text for exact lines, blanks at line ends included. Where a
// test needs a stored object that its commands don't make, it describes it as a FixtureObject, and
// WriteWorkBank saves the set as WORK.BNK before Run is called. The LIST cases reuse the same
// sessions as tables of commands with expected text. The WrapText tests need no session and
// capture the screen directly, while the SPECIFY test reads its results back from the bank file.
struct FixtureObject {
    std::string name;
    std::uint8_t type = 0;
    int format = 3;
    std::string label;
    std::function<void(fixture::RecordWriter&)> body;
    int blocks = 4;
};

// 1 June 2020 as a record's date stamp.
constexpr std::int32_t FixtureDate = (2020 - 1980) * 512 + 6 * 32 + 1;

class DisplaySession : public fixture::SupportSessionTest {
  protected:
    // The sessions read the real SUPPORT bank that the build wrote beside the engine, so
    // that options are named and messages worded as users see them.

    // WORK.BNK holding the objects under version NULL (at most ten).
    static void WriteWorkBank(std::vector<FixtureObject> objects) {
        std::vector<fixture::RawRecord> records;
        for (FixtureObject& o : objects) {
            // The key is written twice, here for the record and again inside it, so both are built
            // from the same name and type. The callback holds its own copy of the object and
            // doesn't depend on the vector staying alive.
            records.push_back({fixture::Key(o.name, o.type),
                               [o](fixture::RecordWriter& w) {
                                   // Format mark, key, label and date come first in each record,
                                   // in this order; a body callback writes only what follows the
                                   // date.
                                   w.Mark(o.format);
                                   w.Key(fixture::Key(o.name, o.type));
                                   w.Text(o.label);
                                   w.Int32(FixtureDate);
                                   // An object without a body ends after its date, which is enough
                                   // where only the header is to be shown.
                                   if (o.body) o.body(w);
                               },
                               o.blocks});
        }
        fixture::OneVersionBank(std::move(records)).Save("WORK.BNK");
    }

    // Each cell holds row * 100 + column, so a number in the output tells where it came from:
    // 307.00 is row 3, column 7. Cell (2, 2) is the exception and holds NA, in any matrix of at
    // least two rows and two columns.
    static FixtureObject Matrix(const std::string& name, int rows, int columns,
                                const std::string& label = "") {
        return {name,
                4,
                3,
                label,
                [rows, columns](fixture::RecordWriter& w) {
                    // The two dimensions come before the cells, and the cells follow row by row
                    // with the column running fastest.
                    w.Int16(rows);
                    w.Int16(columns);
                    for (int r = 1; r <= rows; ++r)
                        for (int c = 1; c <= columns; ++c)
                            w.Real(r == 2 && c == 2 ? NA : r * 100 + c);
                },
                12};
    }

    // Counts overlapping matches too, since the search resumes one character after the last match:
    // "aa" is found twice in "aaa".
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(DisplaySession, SeriesShowsHeaderValuesByPeriodAndItsSample) {
    const std::string out = Run("SERIES Y = 1, 2, 3;\nDISPLAY Y;\n");
    EXPECT_NE(out.find("SERIES   Y "), std::string::npos) << out;
    // The blank and line end after 3.00 are part of the match, so a fourth value on the row would
    // fail it.
    EXPECT_NE(out.find(" 1980  :      1.00       2.00       3.00 \n"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "Sample ANNUAL over    3 periods from 1980 to 1982"), 2) << out;
}

TEST_F(DisplaySession, SeriesOutsideTheSessionRangeReportsAnEmptySample) {
    WriteWorkBank({{"S", 2, 3, "", [](fixture::RecordWriter& w) {
                        w.Text("");
                        w.Int32(100);
                        w.Int32(95);
                        w.Int32(96);
                        w.Byte(8);
                        w.Real(1);
                        w.Real(2);
                    }}});
    // The fixture keeps its series under NULL, not the session default A.
    const std::string out = Run("DISPLAY S.NULL;\n");
    EXPECT_NE(out.find("The period is empty"), std::string::npos) << out;
    // A row of values has " :" after its period, as in the test above, so finding none means that
    // no row was written.
    EXPECT_EQ(out.find(" :"), std::string::npos) << out;
}

TEST_F(DisplaySession, WideMatrixIsShownInBlocksEachWithItsHeading) {
    WriteWorkBank({Matrix("M", 3, 9, "Nine columns")});
    const std::string out = Run("DISPLAY M;\n");
    // 79 columns, row labels of 4: six columns of 11 a block.
    EXPECT_EQ(Count(out, "MATRIX   M "), 1) << out;
    // The label belongs to the object's header and must not come back with the second block.
    EXPECT_EQ(Count(out, "Nine columns"), 1) << out;
    // Six columns take 4 + 6 * 11 = 70 characters and a seventh would reach 81, past the width of
    // 79. Nine columns therefore split into 1 to 6 here and 7 to 9 below.
    EXPECT_NE(out.find("              1          2          3          4          5          6 \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("              7          8          9 \n"), std::string::npos) << out;
    EXPECT_NE(out.find("   1     101.00     102.00"), std::string::npos) << out;
    // A missing value keeps its column: blanks and M.
    EXPECT_NE(out.find("   2     201.00          M     203.00"), std::string::npos) << out;
    // Each block starts its rows with the row label again, so row 3 goes straight from its label
    // to column 7.
    EXPECT_NE(out.find("   3     307.00     308.00     309.00 \n"), std::string::npos) << out;
}

TEST_F(DisplaySession, LongMatrixRepeatsItsHeadingOnEachPage) {
    WriteWorkBank({Matrix("M", 40, 2)});
    const std::string out = Run("DISPLAY M;\n");
    // Page depth 22: 17 rows under the first heading (entry and column line), then 18.
    EXPECT_EQ(Count(out, "              1          2 \n"), 3) << out;
    EXPECT_EQ(Count(out, "MATRIX   M "), 1) << out;
    // The first two pages take 17 + 18 = 35 of the 40 rows, which leaves five for the third and
    // explains the three column headings counted above.
    EXPECT_NE(out.find("  40    4001.00    4002.00 \n"), std::string::npos) << out;
}

TEST_F(DisplaySession, ProcedureShowsItsArgumentsAndTextWithoutMarks) {
    WriteWorkBank({{"P", 14, 4, "Doubles", [](fixture::RecordWriter& w) {
                        w.Byte(0);
                        w.Byte(2);
                        for (const char* key : {"FIRST", "SECOND"}) {
                            w.Byte(4);
                            w.Int16(0);
                            // The key is padded to eight characters, so "FIRST" gets three blanks.
                            // A name longer than eight would make the unsigned subtraction wrap to
                            // a huge length.
                            w.Bytes(std::string(key) + std::string(8 - std::strlen(key), ' '));
                            w.Name(key);
                            w.Byte(1);
                            w.Text("");
                            w.Byte(5);
                            w.Text("");
                        }
                        // Head skipped by a skip mark, a line mark, a block mark after IF.
                        std::string text = "\xFD   PROCEDURE P;";
                        // Zero bytes are appended as single characters, because appending a string
                        // literal stops at its first zero and would lose the rest.
                        text += '\0';
                        text += "\xFE";
                        text += '\0';
                        text += '\x02';
                        // The marks and the four blanks after them must come out as the single
                        // blank of "IF X".
                        text += "IF\xFC\x04\x01    X; TELL 'yes';";
                        text += '\0';
                        w.Text(text);
                    }}});
    const std::string out = Run("DISPLAY P;\n");
    // Label, arguments and source are matched as one run of lines, so a mark byte left anywhere
    // between them fails the test.
    EXPECT_NE(out.find("Doubles\nFIRST, SECOND;\nPROCEDURE P;\nIF X; TELL 'yes';\n"),
              std::string::npos)
        << out;
}

TEST_F(DisplaySession, HelpAndDocumentationShowTheirLines) {
    // One body serves both object types: a count of lines, then that many texts. The count must
    // agree with the texts written.
    auto lines = [](fixture::RecordWriter& w) {
        w.Int16(2);
        w.Text("first line");
        w.Text("second line");
    };
    WriteWorkBank({{"H", 24, 3, "About H", lines}, {"S", 3, 3, "", lines}});
    const std::string out = Run("DISPLAY H, S.NULL;\n");
    EXPECT_NE(out.find("About H\nfirst line\nsecond line\n"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "first line\nsecond line\n"), 2) << out;
}

TEST_F(DisplaySession, ObjectOfANewerFormatShowsItsHeaderAndIsPassedOver) {
    // Format 9 is above the 3 that RecordFormatVersion holds for type 12, while K is written at 3.
    // K stands second to show that the command goes on after passing over L.
    WriteWorkBank({{"L", 12, 9, "Later", nullptr},
                   {"K", 12, 3, "", [](fixture::RecordWriter& w) { w.Text("A,B"); }}});
    const std::string out = Run("DISPLAY L, K;\n");
    EXPECT_NE(out.find("Later\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Written by a newer version; left out: LIST   L"), std::string::npos) << out;
    EXPECT_NE(out.find("A,B\n"), std::string::npos) << out;
}

// A model shows its equations in stored order with the variable each explains; an excluded
// equation's variable is exogenized, and an equation not in the banks explains nothing.
TEST_F(DisplaySession, ModelShowsItsEquationsTheirVariablesAndHowManyAreActive) {
    struct member {
        const char* name;
        bool active;
        int number;
    };
    // The numbers run 2, 1, 3 so that showing the equations sorted by number would fail. GONE is
    // listed in the model, but no command below creates it.
    const std::vector<member> members{{"EC", true, 2}, {"EI", false, 1}, {"GONE", true, 3}};
    WriteWorkBank({{"KLEIN", 6, 3, "Klein's model", [members](fixture::RecordWriter& w) {
                        w.Byte(0);
                        w.Int16(static_cast<std::int32_t>(members.size()));
                        for (const member& m : members) {
                            w.Name(m.name);
                            w.Name("NULL");
                            w.Byte(m.active ? 1 : 0);
                            w.Int16(m.number);
                        }
                    }}});
    const std::string out = Run("EQUATION EC C = P;\nEQUATION EI I = K;\nDISPLAY KLEIN;\n");
    EXPECT_NE(out.find("Klein's model\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   2 EC              C               \n"
                       "   1 EI              I                    exogenized **\n"
                       "   3 GONE                            \n"),
              std::string::npos)
        << out;
    // The two are EC and GONE: an equation that can't be found still counts as long as it is
    // marked active.
    EXPECT_NE(out.find("The model has 3 equations, and 2 of them are not exogenized\n"),
              std::string::npos)
        << out;
}

TEST_F(DisplaySession, NameThatStandsForNothingIsReportedAndTheRestShown) {
    const std::string out = Run("LIST K = A;\nDISPLAY NOPE, K;\n");
    EXPECT_NE(out.find("    Cannot find: NOPE \n"), std::string::npos) << out;
    // The line ends on both sides demand a line holding nothing but A, so the letter inside other
    // output can't match.
    EXPECT_NE(out.find("\nA\n"), std::string::npos) << out;
}

TEST(DisplayWrap, LongTextBreaksAfterABlankNearTheEndOrAtTheWidth) {
    fixture::StartKernelUnits();
    fixture::ScreenCapture screen;
    // The blank after the 70 a's is character 71, within the last ten columns of 79, so the line
    // ends there. "bbb " and 75 c's then fill exactly 79, and the remaining 25 c's form the
    // partial line that is ended at the close.
    WrapText(std::string(70, 'a') + " bbb " + std::string(100, 'c'), 79, false);
    EXPECT_EQ(screen.str(), std::string(70, 'a') + " \nbbb " + std::string(75, 'c') + "\n" +
                                std::string(25, 'c') + "\n");
}

TEST(DisplayWrap, ProcedureSourceBreaksAfterSemicolonsOutsideQuotes) {
    fixture::StartKernelUnits();
    fixture::ScreenCapture screen;
    WrapText("TELL 'a;b'; TELL ~;X;", 79, true);
    // Neither the ";" inside quotes nor the one right after "~" ends a line. The blank after the
    // first break is kept and opens the next line, and the final ";" gives one line end, not an
    // empty line as well.
    EXPECT_EQ(screen.str(), "TELL 'a;b';\n TELL ~;X;\n");
}

// ---- LIST ---------------------------------------------------------------------------------

struct ListCase {
    const char* commands;
    const char* shown;  // the list text DISPLAY shows, or the first error key
};

class ListSession : public DisplaySession, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListSession, BuildsTheListItsExpressionNames) {
    const ListCase& c = GetParam();
    // Each case must leave a list named L, since this adds the DISPLAY of it.
    const std::string out = Run(std::string(c.commands) + "\nDISPLAY L;\n");
    // Matching the line ends as well makes "A,C" fail against a longer list such as "A,C,D".
    EXPECT_NE(out.find("\n" + std::string(c.shown) + "\n"), std::string::npos) << out;
}

// Commas bind tighter than the operators: "A, B, C - B" takes B from the whole of A, B, C, and "A,
// B * B, C" keeps what both lists share. Both "+" and SORT leave a repeated item once. Positions
// in L[2] count from 1. STRIP acts before PREFIX and SUFFIX: A1 loses its last character and then
// becomes XAY; the other order would give XA1.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ListSession,
    ::testing::Values(ListCase{"LIST L = A, B, C - B;", "A,C"},
                      ListCase{"LIST L = (A, B) + (B, C);", "A,B,C"},
                      ListCase{"LIST L = A, B * B, C;", "B"},
                      ListCase{"LIST L = A, B, C;\nLIST L[2] = X;", "A,X,C"},
                      ListCase{"LIST L = B, A, B SORT;", "A,B"}, ListCase{"LIST L = null;", "null"},
                      ListCase{"LIST L = a, 'Quoted b', /;", "A,'Quoted b',/"},
                      ListCase{"LIST L = A1, B1 PREFIX X SUFFIX Y STRIP 1;", "XAY,XBY"}));

struct ListErrorCase {
    const char* commands;
    const char* text;  // of the first error
};

class ListErrorSession : public DisplaySession,
                         public ::testing::WithParamInterface<ListErrorCase> {};

TEST_P(ListErrorSession, RefusesWithItsKey) {
    const ListErrorCase& c = GetParam();
    const std::string out = Run(std::string(c.commands) + "\n");
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
}

// Replacement needs a list that exists, a position between 1 and its length, and exactly one new
// item: position 2 of a one-item list, position 0 and the pair X, Y are all refused with the same
// message, while a list that doesn't exist has its own.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ListErrorSession,
    ::testing::Values(
        ListErrorCase{"LIST L = ;", "An item, \"(\" or an operator is expected"},
        ListErrorCase{"LIST L = (A, B;", "\")\" is missing"},
        ListErrorCase{"LIST L = A;\nLIST L[2] = X;", "The item to replace cannot be found"},
        ListErrorCase{"LIST L = A, B, C;\nLIST L[2] = X, Y;",
                      "The item to replace cannot be found"},
        ListErrorCase{"LIST L = A;\nLIST L[0] = X;", "The item to replace cannot be found"},
        ListErrorCase{"LIST NEW[1] = X;", "Cannot find: LIST   NEW"},
        ListErrorCase{"LIST L = 'ABCDEFGHIJKLMN', A SORT;", "cannot be sorted"}));

TEST_F(DisplaySession, ListFileHoldsAnItemALine) {
    Run("LIST LISTFILE=items = A, \"b,c\", D;\n");
    std::ifstream in("items.LST");
    // The extra parentheses keep this from being parsed as the declaration of a function. The
    // whole file is compared, so the quoted item must keep both its quotes and its comma on one
    // line.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "A\n\"b,c\"\nD\n");
}

// ---- HELP, VIEW, PAUSE, SPECIFY -----------------------------------------------------------

TEST_F(DisplaySession, HelpCopiesTheSubjectsFileOrSaysThereIsNone) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // session opens it.
    std::ofstream("TOPIC.HLP") << "Topic help\n  second line\n";
    const std::string out = Run("HELP TOPIC;\nHELP OTHER;\n");
    EXPECT_NE(out.find("Topic help\n  second line\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    No help is available for: OTHER\n"), std::string::npos) << out;
}

TEST_F(DisplaySession, HelpWithoutSubjectLooksForHelpOfHelp) {
    std::ofstream("HELP.HLP") << "General help\n";
    EXPECT_NE(Run("HELP;\n").find("General help\n"), std::string::npos);
}

TEST_F(DisplaySession, ViewCopiesAWindowOfRowsAndColumns) {
    std::ofstream("notes.txt") << "line one\nline two\nthird\nfourth\n";
    const std::string out =
        Run("VIEW notes FIRSTROW=2 LASTROW=3 FIRSTCOL=6 LASTCOL=8;\nVIEW notes;\nVIEW missing;\n");
    // Columns 6 to 8 of "line two" are "two"; "third" has only five characters, so its row comes
    // out as an empty line. The full copy from the second VIEW follows at once.
    EXPECT_NE(out.find("two\n\nline one\nline two\nthird\nfourth\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" ** The file cannot be found or opened"), std::string::npos) << out;
}

TEST_F(DisplaySession, PauseOnAConsoleThatIsNoTerminalLeavesTheNextLineToBeACommand) {
    // Had PAUSE taken the next line as its answer, LIST would never run and DISPLAY would have no
    // L to show.
    const std::string out = Run("PAUSE;\nLIST L = A;\nDISPLAY L;\n");
    EXPECT_NE(out.find("\nA\n"), std::string::npos) << out;
}

TEST_F(DisplaySession, SpecifyWritesErrorTextsAndSyntaxUnderTheLanguage) {
    Run("SPECIFY ERROR MYERR 'My own text';\n"
        "SPECIFY SYNTAX MYCMD 'Options' PROGRAM K1 USER WORD1 LENGTH 2 PROMPT 'help' LEVEL 3,\n"
        "  PROGRAM K2;\n");
    fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
    const std::int32_t error = fixture::FindObject(bank, "MYERR", 22, "ENGLISH");
    // A position that isn't positive stops the test here, before a reader is set on it.
    ASSERT_GT(error, 0);
    fixture::RecordReader e(bank, error);
    e.Byte();
    e.Byte();
    e.Key();
    EXPECT_EQ(e.Text(), "My own text");

    const std::int32_t syntax = fixture::FindObject(bank, "MYCMD", 20, "ENGLISH");
    ASSERT_GT(syntax, 0);
    fixture::RecordReader s(bank, syntax);
    // This is the format that RecordFormatVersion holds for type 20.
    EXPECT_EQ(s.Byte(), 4);
    s.Byte();
    s.Key();
    EXPECT_EQ(s.Text(), "Options");
    // The date stamp is read only to step over it, as it changes with the day of the run.
    s.Int32();
    // Two programs follow. Each starts with its key padded to eight characters, then a user word
    // padded to sixteen, a length, a prompt and a level.
    EXPECT_EQ(s.Int16(), 2);
    EXPECT_EQ(s.Bytes(8), "K1      ");
    EXPECT_EQ(s.Bytes(16), "WORD1           ");
    EXPECT_EQ(s.Byte(), 2);
    EXPECT_EQ(s.Text(), "help");
    EXPECT_EQ(s.Byte(), 3);
    // K2 is found only if K1's entry has exactly the fields read above; one more or one fewer
    // would shift it.
    EXPECT_EQ(s.Bytes(8), "K2      ");
    ASSERT_TRUE(s.ok);
}

}  // namespace
}  // namespace quorin
