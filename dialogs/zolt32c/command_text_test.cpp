// The dialogs' texts without a window: the reply routines and every composed command.
#include "dialogs/zolt32c/command_text.h"

#include <gtest/gtest.h>

#include "dialogs/zolt32c/dialog_frame.h"

namespace quorin::dialogs {
namespace {

// Pins the exact text of the commands the dialogs send, blanks and word order included, so a
// changed space in a composer shows up as a failed case. The command tests build a table of
// finished texts and expected texts and hand it to ExpectAll. Results with a size, a yes or no, or
// several fields are checked directly. The last test covers the two window-free helpers of the
// dialog frame, centring and the help file name. No test shares state with another, so they can
// run in any order.
TEST(CommandText, FieldsCountsQuotesAndNames) {
    // Asking for a field past the last one is not an error: "A,B" has fields 0 and 1, so field 3
    // is empty.
    EXPECT_EQ(ExtractField(3, "A,B", 255, ','), "");
    EXPECT_EQ(ExtractField(0, "  X  ,Y", 255, ','), "  X");
    EXPECT_EQ(ExtractField(1, "1;;0;V", 255, ';'), "");
    EXPECT_EQ(ExtractField(2, "1;;0;V", 255, ';'), "0");
    // The capacity counts a terminator, as for a C buffer: 16 keeps 15 characters, A to O.
    EXPECT_EQ(ExtractField(0, "ABCDEFGHIJKLMNOPQRST", 16, ','), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(CountCommaItems("A", ','), 1);
    // A trailing separator opens one more, empty item: two commas make three.
    EXPECT_EQ(CountCommaItems("A,B,", ','), 3);
    EXPECT_EQ(CountCommaItems("", ','), 0);
    // Only the first character decides. "'abc" has no closing quote, yet still loses its "c". A
    // lone "'" is the edge case where first and last are the same character, and gives an empty
    // text.
    const struct {
        const char* in;
        const char* out;
    } quotes[] = {{"'growth rate'", "growth rate"},
                  {"'abc", "ab"},
                  {"abc", "abc"},
                  {"\"x\"", "x"},
                  {"'", ""},
                  {"''", ""}};
    for (const auto& q : quotes) {
        std::string text = q.in;
        DropOuterQuotes(text);
        EXPECT_EQ(text, q.out) << q.in;
    }
    EXPECT_TRUE(ReplySaysCannotFind("Error: Cannot find X"));
    EXPECT_FALSE(ReplySaysCannotFind("cannot find X"));
    // The limit applies to where the phrase starts. At offset 512 it is too late, while at 511 it
    // counts even though the rest of it runs past the limit.
    EXPECT_FALSE(ReplySaysCannotFind(std::string(512, '.') + "Cannot find X"));
    EXPECT_TRUE(ReplySaysCannotFind(std::string(511, '.') + "Cannot find X"));
    // The colon is cut before the dot: "A:B:C.X.Y" becomes "C.X.Y", then "C.X". A leading dot
    // (".M1") or a colon with nothing after it ("A:") leaves the name as it was, so the result is
    // not emptied.
    const struct {
        const char* in;
        const char* out;
    } models[] = {{"WORK:M1", "M1"},          {".M1", ".M1"},     {"A:B:C.X.Y", "C.X"},
                  {"BANK:MODEL.V2", "MODEL"}, {"MODEL", "MODEL"}, {"A:", "A:"}};
    for (const auto& m : models) {
        std::string text = m.in;
        ModelBaseName(text);
        EXPECT_EQ(text, m.out) << m.in;
    }
}

struct command_case {
    std::string got;
    const char* expected;
};

// All cases share one EXPECT line, so the printed index, counted from 0, is what identifies the
// failing row. EXPECT does not stop the loop, so later rows are still checked.
void ExpectAll(const std::vector<command_case>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(CommandText, BankCommands) {
    const std::string open = OpenOptions(false, true, false);
    // With saved options the bracket goes, but Backup keeps its fixed "Data Document" and loses
    // only the Over word. A label gives the same clause with or without its own quotes, and the
    // clause's trailing blank is why a space stands before ";". With no bank, Close takes "*" and
    // Count takes "*.*".
    ExpectAll({
        {open, "Auto No Primary On Protect No"},
        {OpenCommand(open, false, "/data/us.bnk", ""),
         "Open <Auto No Primary On Protect No> \"/data/us.bnk\";"},
        {OpenCommand(open, true, "/data/us.bnk", "'US data'"), "Open \"/data/us.bnk\" 'US data' ;"},
        {OpenCommand(open, true, "us.bnk", "US data"), "Open \"us.bnk\" 'US data' ;"},
        {CloseCommand(""), "Close *;"},
        {CloseCommand("US"), "Close US;"},
        {ClearCommand("WORK"), "Clear WORK;"},
        {CountCommand(OnOff("Check", false), false, ""), "Count <Check No> *.*;"},
        {CountCommand(OnOff("Check", true), true, "US"), "Count US;"},
        {BackupCommand(OnOff("Over", true), false, "US", "/b/us.bnk"),
         "Backup <Data Document Over On> US \"/b/us.bnk\";"},
        {BackupCommand(OnOff("Over", true), true, "US", "/b/us.bnk"),
         "Backup <Data Document> US \"/b/us.bnk\";"},
    });
}

TEST(CommandText, ObjectCommands) {
    // The two flags of SaveListCommand work separately: without bank, "WORK:GDP.A" loses "WORK:",
    // and without version it loses ".A". Items made only of commas count as none and give "null",
    // like an empty text.
    ExpectAll({
        {DeleteCommand("Equation", "E1,E2"), "Delete <Data On Document No> Equation E1,E2;"},
        {RenameCommand("Series", "A,B", "X,Y"), "Rename <Data On Document No> Series A,B As X,Y;"},
        {DumpCommand("Respect No", false, "List", "L1", "/t/x.cmd"),
         "Dump <Respect No> List L1 \"/t/x.cmd\";"},
        {DumpCommand("Respect No", true, "List", "L1", "x.cmd"), "Dump List L1 \"x.cmd\";"},
        {SaveListCommand("L", "", "WORK:GDP.A,WORK:CPI", false, false), "List L = GDP,CPI;"},
        {SaveListCommand("L", "", "WORK:GDP.A,WORK:CPI", true, true),
         "List L = WORK:GDP.A,WORK:CPI;"},
        {SaveListCommand("L", "", "WORK:GDP.A,WORK:CPI", false, true), "List L = GDP.A,CPI;"},
        {SaveListCommand("L", "", "WORK:GDP.A,WORK:CPI", true, false),
         "List L = WORK:GDP,WORK:CPI;"},
        {SaveListCommand("L", "'my list'", "", true, true), "List L 'my list'  = null;"},
        {SaveListCommand("L", "", ",,", true, true), "List L = null;"},
    });
    const auto three = CopyCommands("Series", "A,B,C", "X,Y,Z", "Respect No", false);
    // ASSERT ends the test here on a wrong size, so three[1] is not read from a shorter vector.
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1], "Copy <Data On Document No Respect No> Series B As Y;");
    // One new name for several objects is a single round: the whole list is copied under "X"
    // rather than paired off.
    EXPECT_EQ(CopyCommands("Series", "A,B,C", "X", "Respect No", false),
              std::vector<std::string>{"Copy <Data On Document No Respect No> Series A,B,C As X;"});
    // Without new names the As clause is left out. The blank before ">" stays when the options are
    // saved, because the fixed words keep their bracket.
    EXPECT_EQ(CopyCommands("Series", "A,B", "", "Respect On", true),
              std::vector<std::string>{"Copy <Data On Document No > Series A,B;"});
    // Two names against three new ones can't be paired, and the caller learns this from the empty
    // vector.
    EXPECT_TRUE(CopyCommands("Series", "A,B", "X,Y,Z", "Respect No", false).empty());
}

TEST(CommandText, EditedLinesAndPrimaryBank) {
    EXPECT_EQ(SavedLine("  SERIES X = 1;   "), "  SERIES X = 1;");
    EXPECT_EQ(SavedLine("   ! a comment"), "");
    EXPECT_EQ(SavedLine("    "), "");
    EXPECT_EQ(TextLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    const std::vector<std::string> banks{"P", "WORK", "B"};
    // WORK is never opened by name. To make it primary, the command takes the primary role from
    // the other bank: target 1, index 1 gives "Open <Primary No> P". The last row shows the same
    // with WORK first in the list. Target 0 is already primary, so nothing runs.
    ExpectAll({
        {PrimaryBankCommand(banks, 2, 2), "Open <Primary> B;"},
        {PrimaryBankCommand(banks, 2, 0), "Open <Primary> P;"},
        {PrimaryBankCommand(banks, 1, 1), "Open <Primary No> P;"},
        {PrimaryBankCommand(banks, 1, 0), "Open <Primary> P;"},
        {PrimaryBankCommand(banks, 0, 0), ""},
        {PrimaryBankCommand({"WORK", "B"}, 1, 0), "Open <Primary No> B;"},
    });
}

TEST(CommandText, ModelAndEquationCommands) {
    ExpectAll({
        {ModelCommand("M", "'GDP model'", "E1,E2"), "Model <Auto No> M 'GDP model'  = E1,E2;"},
        {CompileCommand(CompileOptions(true, false), false),
         "Compile <Large No Order On Correct No>;"},
        {CompileCommand(CompileOptions(true, false), true), "Compile <Large No>;"},
        {EquationListCommand("Include", {"E1", "E2"}), "Include E1,E2;"},
        {PredictCommand(PredictOptions(true, false, "F", "0"), false, "E1,E2"),
         "Predict <Correct On Static No Version F Backtrack 0> E1,E2;"},
        {CheckOptions("5", "2", false, "A", true), "Max 5 Mean 2 Save No Version A Correct On"},
        {CheckCommand(CheckOptions("5", "2", false, "A", true), true, "E1"), "Check  E1;"},
        {CheckCommand(CheckOptions("5", "2", true, "A", false), false, "E1"),
         "Check <Max 5 Mean 2 Save On Version A Correct No> E1;"},
        {PredictCommand(PredictOptions(false, true, "F", "4"), true, "E1"), "Predict  E1;"},
    });
    const change_request e = ChangeEndogenous("GDP", "S1", "B0");
    // The four series pair in order with the four column headings: solution, baseline, their
    // difference, and that difference relative to the baseline.
    EXPECT_EQ(e.series, "GDP.S1,GDP.B0,GDP.S1-GDP.B0,(GDP.S1-GDP.B0)/GDP.B0");
    EXPECT_EQ(e.columns, "GDP.S1,GDP.B0,Difference,%Difference");
    EXPECT_EQ(e.caption, "Change Endogenous GDP");
    EXPECT_EQ(ChangeAddFactor("GDP", "AF").caption, "Change Add Factor GDP");
    EXPECT_EQ(ChangeExogenous("G", "B0").series, "G.B0");
}

TEST(CommandText, SeriesConversionCommands) {
    // An empty Smooth method falls back to Spline and drops the value "9"; Truncate drops its
    // value too. Interpolate writes the pattern series only for Pattern, gives Prorate and Repeat
    // no lineup word, and uses First when a lineup is needed but empty.
    ExpectAll({
        {CollapseCommand(CollapseWord(false), false, "Q", "", "M", "Average"),
         "Collapse <partial No> Q = M Average;"},
        {CollapseCommand(CollapseWord(true), false, "Q", "'Quarterly GDP'", "M", "Total"),
         "Collapse <Partial On> Q 'Quarterly GDP'  = M Total;"},
        {CollapseCommand(CollapseWord(true), true, "Q", "", "WORK:MM.M", "Empty"),
         "Collapse  Q = WORK:MM.M Empty;"},
        {SmoothCommand("NEW", "", "OLD", "Spline", ""), "Smooth NEW = OLD Spline;"},
        {SmoothCommand("NEW", "", "OLD", "", "9"), "Smooth NEW = OLD Spline;"},
        {SmoothCommand("NEW", "", "OLD", "Replace", "0"), "Smooth NEW = OLD Replace 0;"},
        {SmoothCommand("NEW", "", "OLD", "Pattern", "P"), "Smooth NEW = OLD Pattern P;"},
        {SmoothCommand("NEW", "x", "OLD", "Overlay", "P"), "Smooth NEW 'x'  = OLD Overlay P;"},
        {SmoothCommand("NEW", "", "OLD", "Truncate", "P"), "Smooth NEW = OLD Truncate;"},
        {InterpolateCommand("H", "", "L", "Prorate", "", "First"), "Interpolate H = L Prorate;"},
        {InterpolateCommand("H", "", "L", "Repeat", "P", "Last"), "Interpolate H = L Repeat;"},
        {InterpolateCommand("H", "", "L", "Pattern", "P", "Last"),
         "Interpolate H = L Pattern = P Last;"},
        {InterpolateCommand("H", "", "L", "LaGrange", "", "First"),
         "Interpolate H = L LaGrange First;"},
        {InterpolateCommand("H", "", "L", "Spline", "P", ""), "Interpolate H = L Spline First;"},
        {InterpolateCommand("H", "", "L", "Linear", "", "Center"),
         "Interpolate H = L Linear Center;"},
    });
    EXPECT_EQ(LineupWords("LaGrange").size(), 3u);
    EXPECT_EQ(LineupWords("Spline").size(), 4u);
    EXPECT_TRUE(LineupWords("Prorate").empty());
    EXPECT_EQ(SmoothValueCaption("Overlay"), "Overlay &Series:");
    EXPECT_EQ(SmoothValueCaption("Linear"), "");
}

TEST(DialogFrame, CentringAndHelpName) {
    const position centred = CentreDialog(1000, 800, 300, 200);
    EXPECT_EQ(centred.x, 350);
    EXPECT_EQ(centred.y, 300);
    // A dialog larger than the screen goes to 0,0, so its top left corner stays visible.
    const position large = CentreDialog(1000, 800, 1200, 900);
    EXPECT_EQ(large.x, 0);
    EXPECT_EQ(large.y, 0);
    // Each half is rounded down on its own: 1001 / 2 - 301 / 2 is 500 - 150 = 350.
    const position odd = CentreDialog(1001, 801, 301, 201);
    EXPECT_EQ(odd.x, 350);
    EXPECT_EQ(odd.y, 300);
    EXPECT_EQ(CopyHelpFileName(255), "ZOLTLIB.HLP");
    EXPECT_EQ(CopyHelpFileName(12), "ZOLTLIB.HLP");
    // The name has 11 characters and needs 12 with its terminator. One short gives an empty text,
    // not a cut name.
    EXPECT_EQ(CopyHelpFileName(11), "");
}

}  // namespace
}  // namespace quorin::dialogs
