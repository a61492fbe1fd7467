// The tools' shared routines: the saved list's command, the table file, the dates of period
// codes and the numbers of a point and a comma locale.

#include "modeldrv/core/tool_routines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::GermanNumbers;
using testing::RecordingPresenter;
using testing::ScriptedEngine;

// Checks the shared routines against a scripted engine, a recording presenter, a real temporary
// folder and two locales. Most tests run a table of cases through one routine and compare the
// exact text or date it gives. The list test goes on to send the command, first with success and
// then with a scripted failure, so the order of its steps matters. The file test changes folder
// permissions and must restore them before it cleans up.
std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps CR LF as written, so the comparison sees the table's real bytes.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SaveNameList, CommandQualifiesExpandsAndQuotes) {
    ScriptedEngine engine;
    engine.globals["#BASEBANK"] = "BASE";
    engine.globals["#MODFREQ"] = "Q";
    // The list is scripted under its qualified name, so "#pair" finds members only when the tool
    // flags lead to DPLISTS.
    engine.lists["DPLISTS:PAIR"] = "INV,GOV.A";
    // These flags qualify names with DPLISTS; {true, false} in the cases below gives CHLISTS, and
    // {false, false} leaves the name bare.
    const tool_flags_type display{false, true};
    struct list_case {
        save_list_form_type form;
        const char* names;
        tool_flags_type tools;
        const char* sent;
    };
    // In the CHLISTS case "#pair" has no members scripted under that qualifier, so it drops out
    // and only C.Q is left.
    const list_case cases[] = {
        {{"MYLIST", "My list", true, true},
         "GDP,CONS",
         display,
         "LIST DPLISTS:MYLIST 'My list' = BASE:GDP.Q,BASE:CONS.Q;"},
        // Unchecked boxes send the names as typed.
        {{" #mylist ", "", false, false},
         "gdp, #pair",
         display,
         "LIST DPLISTS:MYLIST  = gdp, #pair;"},
        // A list element stands for its members; names that have a bank or version keep them.
        {{"L", "\"Quoted\"", true, false},
         "x:gdp, #pair",
         display,
         "LIST DPLISTS:L \"Quoted\" = X:GDP,BASE:INV,BASE:GOV.A;"},
        {{"L", "'Kept'", false, true}, "#pair,c", {true, false}, "LIST CHLISTS:L 'Kept' = C.Q;"},
        {{"L", "", false, false}, "A", {false, false}, "LIST L  = A;"},
    };
    for (const list_case& c : cases)
        EXPECT_EQ(SaveNameListCommand(engine, c.form, c.names, c.tools), c.sent) << c.names;

    RecordingPresenter presenter;
    RunSaveNameList(engine, presenter, {"mylist", "", false, false}, "A", display);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, "List DPLISTS:MYLIST Saved");
    // The failure is keyed on the exact command text, including the two blanks an empty label
    // leaves before the equals sign.
    engine.failing.insert("LIST DPLISTS:MYLIST  = A;");
    RunSaveNameList(engine, presenter, {"mylist", "", false, false}, "A", display);
    EXPECT_EQ(presenter.boxes.back().text, "List Command Failed");
}

TEST(TableFile, CellsByTabRowsByCrLfAndTheOldFileKeptOnFailure) {
    EXPECT_EQ(SaveFileFilter("PRI"), "PRI Files (*.PRI )|*.PRI|All Files (*.*)|*.*");
    // The empty corner cell makes the first line start with a TAB, and the empty cell in the last
    // row gives two TABs together.
    const cell_block_type block = {{"", "GDP", "CONS"}, {"2001", "1.5", "NA"}, {"2002", "", "3"}};
    EXPECT_EQ(TableFileText(block), "\tGDP\tCONS\r\n2001\t1.5\tNA\r\n2002\t\t3\r\n");

    // The process id in the folder name keeps test runs going on at the same time out of each
    // other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("simdrive_table_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "OUT.PRI";
    // The temporary stream closes at the end of this statement, so the old contents are on file
    // before the replacement starts.
    std::ofstream(file, std::ios::binary) << "old table";
    ASSERT_TRUE(WriteFileWhole(file, TableFileText(block)));
    EXPECT_EQ(ReadFile(file), TableFileText(block));
    // A folder that cannot be written keeps the old file whole and leaves nothing beside it.
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The result is held instead of checked at once, so the folder is writable again before an
    // expectation runs and the cleanup can succeed.
    const bool refused = !WriteFileWhole(file, "new");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Root ignores the permission bits, so the refusal can only be expected of an ordinary user.
    if (::geteuid() != 0) {
        EXPECT_TRUE(refused);
        EXPECT_EQ(ReadFile(file), TableFileText(block));
    }
    // A missing parent folder makes the write fail; it is not created on the way.
    EXPECT_FALSE(WriteFileWhole(folder / "missing" / "X.PRI", "x"));
    // After one successful write and two attempts meant to fail, OUT.PRI must be the only entry,
    // which shows that no partial file stays behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1);
    std::filesystem::remove_all(folder);
}

TEST(DateCells, PeriodCodesBecomeTheDateTheirPeriodStarts) {
    struct date_case {
        const char* text;
        const char* letter;
        date_cell_outcome outcome;
        civil_date_type date;
    };
    // The T rows cover the three starting days: period 5 gives 4 / 3, so February and day 11,
    // while periods 3 and 36 divide by 3 and start on day 21. D has no periods a year and fails,
    // and monthly 13 runs past December.
    const date_case cases[] = {
        {"200103", "Q", date_cell_outcome::dated, {2001, 7, 1}},
        {"199705", "T", date_cell_outcome::dated, {1997, 2, 11}},
        {"199703", "T", date_cell_outcome::dated, {1997, 1, 21}},
        {"199736", "T", date_cell_outcome::dated, {1997, 12, 21}},
        {"200012", "M", date_cell_outcome::dated, {2000, 12, 1}},
        {"199701", "A", date_cell_outcome::dated, {1997, 1, 1}},
        {"200102", "S", date_cell_outcome::dated, {2001, 7, 1}},
        {"200106", "B", date_cell_outcome::dated, {2001, 11, 1}},
        {"", "Q", date_cell_outcome::left_alone, {}},
        {"Base", "Q", date_cell_outcome::left_alone, {}},
        {"200103", "D", date_cell_outcome::failed, {}},
        {"200113", "M", date_cell_outcome::failed, {}},
    };
    for (const date_case& c : cases) {
        civil_date_type date;
        EXPECT_EQ(PeriodCodeDate(c.text, PeriodsPerYear(c.letter), date), c.outcome) << c.text;
        // Only a dated outcome promises a full date; a failed one may already have set the year.
        if (c.outcome != date_cell_outcome::dated) continue;
        EXPECT_EQ(date.year, c.date.year) << c.text;
        EXPECT_EQ(date.month, c.date.month) << c.text;
        EXPECT_EQ(date.day, c.date.day) << c.text;
    }
}

TEST(ToolTexts, TabsCharactersAndExpressions) {
    EXPECT_EQ(TabsToLineBreaks("1\t2\t"), "1\r\n2\r\n");
    EXPECT_EQ(LastCharPosition("a\\b\\c", '\\', true), 4);
    // The same text gives 1 or 4 depending on case: an exact 'a' matches only the first letter, a
    // loose one also the final 'A'.
    EXPECT_EQ(LastCharPosition("abcA", 'a', true), 1);
    EXPECT_EQ(LastCharPosition("abcA", 'a', false), 4);
    EXPECT_EQ(LastCharPosition("", 'a', false), 0);
    EXPECT_EQ(LastCharPosition("ab", 'z', false), 0);
    // Code 300 is clamped to 255 and so matches the \xff byte at position 2.
    EXPECT_EQ(LastCharPosition("a\xff", 300, true), 2);
    EXPECT_TRUE(HasExpressionChars("LOG(GDP)"));
    EXPECT_TRUE(HasExpressionChars("A\\B"));
    // The colon and point of a qualified series name do not make it an expression.
    EXPECT_FALSE(HasExpressionChars("MYSIM:GDP.Q"));
}

TEST(LocaleNumbers, PointLocaleChangesNothing) {
    // The checks below hold only in a point locale, so the test stops here if the process runs in
    // another.
    ASSERT_TRUE(IsDotDecimalLocale());
    for (const char* yes : {"12.", ".5", "12.5", "-.5", "7"})
        EXPECT_TRUE(IsDotNumber(yes)) << yes;
    // "12.x" fails on its right half and "x.5" on its left; "NA" and the empty text have no point
    // and are read whole.
    for (const char* no : {"12.x", "x.5", "NA", ""})
        EXPECT_FALSE(IsDotNumber(no)) << no;
    EXPECT_EQ(LocalizeNumberText("1234.5", 2), "1234.5");
    // Parsing drops the trailing zero and the stored form drops the leading one, so "0.20" becomes
    // ".2".
    EXPECT_EQ(LocalNumberToDotText("0.20"), ".2");
    EXPECT_EQ(LocalNumberToDotText("x"), "");
    EXPECT_EQ(FormatDecimals(2345.5, 2), "2345.50");
    EXPECT_EQ(FormatDecimals(2345.5, 0), "2346");
}

TEST(LocaleNumbers, CommaLocaleShowsTheEnginesNumbersWithItsSeparator) {
    GermanNumbers german;
    // A machine without the German locale skips the test, since its expectations need a comma
    // separator.
    if (!german.active) GTEST_SKIP() << "no de_DE locale";
    EXPECT_FALSE(IsDotDecimalLocale());
    EXPECT_EQ(LocalizeNumberText("2345.5", 2), "2345,50");
    EXPECT_EQ(LocalizeNumberText("1234.5", 2), "1234,50");
    // The blanks are trimmed and nothing need follow the point, so " 12. " reads as 12 and is
    // shown with one place.
    EXPECT_EQ(LocalizeNumberText(" 12. ", 1), "12,0");
    EXPECT_EQ(LocalizeNumberText("NA", 2), "NA");
    // With no places asked for, a period code keeps its six digits and gains no grouping
    // separator.
    EXPECT_EQ(LocalizeNumberText("200103", 0), "200103");
    EXPECT_EQ(LocalNumberToDotText("0,2"), ".2");
    // The text uses a point although the locale uses a comma; it passes because "12" and "5" are
    // read separately.
    EXPECT_TRUE(IsDotNumber("12.5"));
    EXPECT_FALSE(IsDotNumber("12.x"));
}

}  // namespace
}  // namespace quorin::modeldrv
