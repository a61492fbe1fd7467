// The change tool's arithmetic and commands over a scripted engine, and the Change Series
// dialog's set-up of a series.

#include "modeldrv/core/change_tool.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "modeldrv/core/change_series.h"
#include "modeldrv/core/driver_test_util.h"
#include "modeldrv/core/pick_lists.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;
using testing::ScriptedEngine;

// A grid of `count` rows with base values shown with two decimals and the given entries.
change_grid_type Grid(int count, const std::vector<std::pair<int, std::string>>& entries = {}) {
    // Row r has the level 100 + r, so the tests below can be worked out by hand: row 1 starts at
    // 101.00. The solution starts equal to the base.
    change_grid_type grid;
    for (int r = 0; r < count; ++r) {
        change_row_type row;
        // The period is padded to two digits because EnginePeriod takes the last two characters of
        // the label: row 0 is "200101".
        row.label = "2001" + std::string(r + 1 < 10 ? "0" : "") + std::to_string(r + 1);
        row.base = std::to_string(100 + r) + ".00";
        row.solution = row.base;
        grid.rows.push_back(row);
    }
    for (const auto& [row, text] : entries)
        grid.rows[static_cast<std::size_t>(row)].entry = text;
    return grid;
}

std::vector<std::string> Entries(const change_grid_type& grid) {
    std::vector<std::string> entries;
    for (const auto& row : grid.rows)
        entries.push_back(row.entry);
    return entries;
}

// Looks for the exact text anywhere in the log, so it says nothing about order. Tests that care
// about order compare the whole list.
bool Sent(const ScriptedEngine& engine, const std::string& command) {
    return std::find(engine.sent.begin(), engine.sent.end(), command) != engine.sent.end();
}

// ---- shortcuts

struct shortcut_case {
    // The expected list covers all seven rows, so a fill that runs too far fails the case as
    // surely as one that stops short.
    const char* name;
    std::vector<std::pair<int, std::string>> entries;  // before the typing (0-based rows)
    int row;
    const char* typed;
    std::vector<std::string> expected;  // entries of rows 0..6 after it
};

TEST(ChangeEntryShortcuts, FillTheRowsBetweenTheEntries) {
    const std::vector<shortcut_case> cases = {
        {"step up",
         {{0, "100"}, {4, "200"}},
         1,
         "5+",
         {"100", "105.00", "110.00", "115.00", "200", "", ""}},
        {"step down",
         {{0, "100"}, {3, "1"}},
         1,
         "2.5-",
         {"100", "97.50", "95.00", "1", "", "", ""}},
        {"lone plus", {{0, "100"}, {3, "1"}}, 1, "+", {"100", "", "", "1", "", "", ""}},
        // The filled line meets the entry below: the step divides by the row distance.
        {"interpolate",
         {{1, "100"}, {5, "200"}},
         2,
         "@",
         {"", "100", "125.00", "150.00", "175.00", "200", ""}},
        {"interpolate below the last entry", {{1, "100"}}, 3, "@", {"", "100", "", "", "", "", ""}},
        {"copy", {{0, "7"}, {3, "1"}}, 1, "*", {"7", "7", "7", "1", "", "", ""}},
        {"copy to the end", {{4, "7"}}, 5, "*", {"", "", "", "", "7", "7", "7"}},
        {"equals", {{0, "7"}, {3, "1"}}, 2, "=", {"7", "=", "=", "1", "", "", ""}},
        {"number re-formatted", {{0, "7"}}, 2, "3", {"7", "", "3.00", "", "", "", ""}},
        {"not a number", {{0, "7"}}, 2, "abc", {"7", "", "", "", "", "", ""}},
        {"nothing above stays typed", {}, 3, "5+", {"", "", "", "5+", "", "", ""}},
    };
    // Each case starts from a new grid, since a fill would otherwise serve as anchor for the next
    // one. The base values have two decimals, which is where "105.00" gets its places.
    for (const auto& c : cases) {
        change_grid_type grid = Grid(7, c.entries);
        ApplyEntryShortcut(grid, c.row, c.typed);
        EXPECT_EQ(Entries(grid), c.expected) << c.name;
    }
}

TEST(ChangeEntryShortcuts, SearchStopsAtLockedRowsAndEscapeClears) {
    change_grid_type grid = Grid(6, {{0, "1"}, {4, "9"}});
    // Row 2 is locked but has no entry, which sets the two searches apart: going up stops there,
    // going down passes it.
    grid.rows[2].entry_locked = true;
    // From row 4 the search skips the empty row 3 and ends at the lock, not at the entry in row 0.
    EXPECT_EQ(FindEntryAbove(grid, 4), 2);
    EXPECT_EQ(FindEntryAbove(grid, 1), 0);
    // The search runs past the locked row 2 to the entry in row 4.
    EXPECT_EQ(FindEntryBelow(grid, 1), 4);
    // Nothing lies below row 4, so the answer is the row count, 6.
    EXPECT_EQ(FindEntryBelow(grid, 4), 6);
    EXPECT_EQ(LevelFormat(grid), 2);
    // "NA" is not a number, so the places now come from "12.5" in the next row and drop from 2 to
    // 1.
    grid.rows[0].base = "NA";
    grid.rows[1].base = "12.5";
    EXPECT_EQ(LevelFormat(grid), 1);
    // The last row is included: row 3 is within the cleared part and the "9" in row 4 survives.
    ClearEntries(grid, 0, 3);
    EXPECT_EQ(Entries(grid), (std::vector<std::string>{"", "", "", "", "9", ""}));
}

TEST(ChangeBackTransforms, PerFunctionAndFrequency) {
    struct row {
        const char* function;
        const char* view;
        const char* model;
        const char* expected;
    };
    // The view matters for CAR and PCHYA alone; DIFF and PCH keep one prefix each. REPLACE stands
    // for the level methods, whose empty prefix keeps the engine from being asked.
    const std::vector<row> rows = {
        {"CAR", "A", "Q", "APCH("},      {"CAR", "M", "M", "AMCAR("},
        {"CAR", "Q", "Q", "AQCAR("},     {"DIFF", "Q", "Q", "ALDIFF("},
        {"DIFF", "A", "Q", "ALDIFF("},   {"PCH", "Q", "Q", "APCH("},
        {"PCHYA", "A", "Q", "APCH("},    {"PCHYA", "M", "M", "AMPCHYA("},
        {"PCHYA", "Q", "Q", "AQPCHYA("}, {"REPLACE", "Q", "Q", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(BackTransformPrefix(r.function, r.view, r.model), r.expected)
            << r.function << " " << r.view << " " << r.model;
    EXPECT_EQ(ChangeMethodIndex("TIMES"), 3);
    // An unknown name gives the same index as REPLACE.
    EXPECT_EQ(ChangeMethodIndex("SQUARE"), 0);
    EXPECT_EQ(ChangeFunctionIndex("PCHYA"), 3);
}

// ---- Change

class ChangeToolTest : public ::testing::Test {
  protected:
    // Sets up a quarterly stochastic series with four rows. The tests change single fields of it,
    // so the range, the view's periods and the row count have to be kept in step.
    ChangeToolTest() {
        engine.globals["#MODFREQ"] = "Q";
        tool.grid = Grid(4);
        tool.baseline = "BASE:Y.Q";
        tool.decimals = 2;
        // Periods 400 to 403 match the four rows of the grid, so row r is asked for as period 400
        // + r.
        tool.range = {102, 400, 403};
        view.ViewFrequency = "Q";
        view.ModelFrequency = "Q";
        view.FirstPeriod = "2001Q01";
        view.LastPeriod = "2001Q04";
        view.SeriesName = "Y";
        view.SolutionSeries = "MYSIM:Y.Q";
        view.ChangeKind = "Stochastic";
        // Answers are looked up by the full expression. Both function columns need one, or the
        // recompute at the end of ApplyChanges would put up a message box.
        engine.computes["PCH(BASE:Y.Q)"] = "1.00\t2.00\t3.00\t4.00\r\n";
        engine.computes["PCH(WORK:_CHANGE._TEMP)"] = "1.50\t2.50\t3.50\t4.50\r\n";
        // Index 2 is PCH, which is why the expressions above start with it.
        tool.function = 2;
    }
    ScriptedEngine engine;
    RecordingPresenter presenter;
    change_tool_state_type tool;
    series_view_state_type view;
};

TEST_F(ChangeToolTest, EachMethodSendsItsRowCommand) {
    struct row {
        int method;
        const char* entry;
        const char* command;
    };
    // Row 1 holds 101.00, so the commands follow by hand: 101 + 5 = 106, 101 - 0.5 = 100.5 and 101
    // * 2 = 202. Method 6 is PCH, whose level comes from the scripted answer to APCH(3).
    const std::vector<row> rows = {
        {0, "50", "Series <QUARTERLY 2001Q02> WORK:_CHANGE._TEMP = 50;"},
        {1, "5", "Series <QUARTERLY 2001Q02> WORK:_CHANGE._TEMP = 106;"},
        {2, "0.5", "Series <QUARTERLY 2001Q02> WORK:_CHANGE._TEMP = 100.5;"},
        {3, "2", "Series <QUARTERLY 2001Q02> WORK:_CHANGE._TEMP = 202;"},
        {6, "3", "Series <QUARTERLY 2001Q02> WORK:_CHANGE._TEMP = 104.09;"},
    };
    engine.computes["APCH(3)"] = "104.09\r\n";
    for (const auto& r : rows) {
        // The log is emptied for each method because the checks below count commands and expect
        // the row's command first.
        engine.sent.clear();
        tool.grid = Grid(4, {{1, r.entry}});
        tool.method = r.method;
        EXPECT_TRUE(ApplyChanges(engine, presenter, tool, view)) << r.entry;
        // Rows without an entry are left alone.
        ASSERT_FALSE(engine.sent.empty());
        // The grid shows two decimals, but the command carries the plain number: 50.00 goes out as
        // 50.
        EXPECT_EQ(engine.sent[0], r.command) << r.method;
        EXPECT_TRUE(tool.update_enabled);
        // The four level methods send the whole column once more, the function methods not.
        ASSERT_EQ(engine.sent.size(), r.method <= 3 ? 2U : 1U) << r.method;
        // The column holds the new 50 between the untouched levels of the other rows.
        if (r.method == 0) {
            EXPECT_EQ(engine.sent[1],
                      "Series <QUARTERLY 2001Q01 2001Q04> WORK:_CHANGE._TEMP = 100,50,102,103;");
        }
        // An applied entry is gone from the grid, so a second Change would not apply it again.
        EXPECT_EQ(tool.grid.rows[1].entry, "");
    }
    EXPECT_TRUE(presenter.boxes.empty());
    // The function columns come back from the engine after the change.
    EXPECT_EQ(tool.grid.rows[3].solution_function, "4.50");
    EXPECT_EQ(tool.grid.function_header, "  PCH");
}

TEST_F(ChangeToolTest, LoneEqualsRecomputesWithoutEnablingUpdate) {
    tool.grid = Grid(3, {{0, "="}});
    // The "=" works from this shown function value. It is formatted to 2.00 and sent as 2, which
    // gives the APCH(2) scripted below.
    tool.grid.rows[0].solution_function = "2";
    engine.computes["APCH(2)"] = "99.50\r\n";
    // The level changes, yet the result is false, because a lone "=" does not count as a change by
    // the user.
    EXPECT_FALSE(ApplyChanges(engine, presenter, tool, view));
    EXPECT_FALSE(tool.update_enabled);
    EXPECT_EQ(tool.grid.rows[0].solution, "99.50");
    EXPECT_TRUE(Sent(engine, "Series <QUARTERLY 2001Q01> WORK:_CHANGE._TEMP = 99.5;"));
    // The logged read ends in the frequency and the two periods; 400 twice shows that the first
    // row alone was asked for.
    EXPECT_NE(
        std::find(engine.reads.begin(), engine.reads.end(), "compute APCH(2) NA 2 102 400 400"),
        engine.reads.end());
}

TEST_F(ChangeToolTest, PchRowsAreAppliedTopToBottomWithoutTheColumn) {
    tool.grid = Grid(4, {{1, "2"}, {2, "3"}});
    tool.method = 6;
    // The answers follow the growth arithmetic: 101 * 1.02 = 103.02, and 103.02 * 1.03 = 106.11
    // after rounding. The second builds on the new level of row 1, not on its old 101.00.
    engine.computes["APCH(2)"] = "103.02\r\n";
    engine.computes["APCH(3)"] = "106.11\r\n";
    EXPECT_TRUE(ApplyChanges(engine, presenter, tool, view));
    const std::vector<std::string> expected = {
        "Series <QUARTERLY 2001Q02> WORK:_CHANGE._TEMP = 103.02;",
        "Series <QUARTERLY 2001Q03> WORK:_CHANGE._TEMP = 106.11;"};
    // Comparing the whole log also proves that no column command follows for a function method.
    EXPECT_EQ(engine.sent, expected);
    // Each back-transform is asked for its own period, after the row above was sent.
    EXPECT_NE(
        std::find(engine.reads.begin(), engine.reads.end(), "compute APCH(3) NA 2 102 402 402"),
        engine.reads.end());
}

TEST_F(ChangeToolTest, BadEntriesAndRefusedRowsChangeNothing) {
    // The first part has an entry that is no number: the run stops before a command is sent for
    // the row, and its level stays at 101.00.
    tool.grid = Grid(3, {{1, "abc"}});
    tool.method = 1;
    EXPECT_FALSE(ApplyChanges(engine, presenter, tool, view));
    EXPECT_EQ(presenter.boxes.back().text, "Error Calculating INCREASE Values");
    EXPECT_EQ(tool.grid.rows[1].solution, "101.00");
    EXPECT_FALSE(tool.update_enabled);

    tool.grid = Grid(3, {{1, "5"}});
    // Here the entry is good but the engine refuses the row command. The grid had already moved to
    // 106.00 and must come back to 101.00.
    engine.failing.insert("Series <QUARTERLY 2001Q02> WORK:_CHANGE._TEMP = 106;");
    EXPECT_FALSE(ApplyChanges(engine, presenter, tool, view));
    EXPECT_EQ(presenter.boxes.back().text, "Error Calculating INCREASE Values");
    EXPECT_EQ(tool.grid.rows[1].solution, "101.00");
    EXPECT_FALSE(tool.update_enabled);

    // With this answer gone the working copy's column is refused while the baseline's still works;
    // one refusal is enough to fail the recompute.
    engine.computes.erase("PCH(WORK:_CHANGE._TEMP)");
    EXPECT_FALSE(RecomputeFunctionColumns(engine, presenter, tool));
    EXPECT_EQ(presenter.boxes.back().text, "Cannot Create Function Data");
}

// ---- Update, Reset, Close

TEST_F(ChangeToolTest, UpdateSendsTheCommandsOfEachKind) {
    struct row {
        const char* kind;
        const char* view_frequency;
        bool exclude;
        const char* command;
    };
    // The two annual rows show that the view's frequency wins over the kind: Stochastic and Add
    // Factor both go to DEANNUAL and differ in the closing word.
    const std::vector<row> rows = {
        {"Stochastic", "Q", true, "PUTCHSTF Y YES 1 NO;"},
        {"Add Factor", "Q", false, "PUTCHSTF Y NO 0 YES;"},
        {"Exogenous", "Q", false,
         "IF ('#SIZE'=='LARGE'); LIST WORK:CHEXOG.LOAD = #WORK:CHEXOG.LOAD + Y; END;"},
        {"Stochastic", "A", false, "DEANNUAL Y NO;"},
        {"Add Factor", "A", false, "DEANNUAL Y YES;"},
    };
    for (const auto& r : rows) {
        engine.sent.clear();
        view.ChangeKind = r.kind;
        view.ViewFrequency = r.view_frequency;
        // Both options are set together, so the first row gives "YES 1" and the others "NO 0".
        tool.exclude = tool.original = r.exclude;
        tool.update_enabled = true;
        EXPECT_TRUE(UpdateChange(engine, presenter, tool, view));
        // The order is part of the check: the working copy is stored first, then the driver's step
        // for the kind, and the old-series copy is made last from the updated solution.
        const std::vector<std::string> expected = {
            "Copy <#CHFFY|:|#CHFFP #CHLFY|:|#CHLFP Data Respect Yes Databank Modify=Update> "
            "Series WORK:_CHANGE._TEMP AS MYSIM:Y.Q;",
            r.command, "DELETE WORK:OLDSERIES.*;",
            "SERIES <#CHFFY|:#CHFFP #CHLFY|:#CHLFP> WORK:OLDSERIES.#MODFREQ = MYSIM:Y.#MODFREQ;"};
        EXPECT_EQ(engine.sent, expected) << r.kind;
        EXPECT_FALSE(tool.update_enabled);
        EXPECT_EQ(presenter.boxes.back().text, "Series Y Updated");
    }
    // These two flags are what CloseChange goes by later.
    EXPECT_TRUE(tool.any_update);
    EXPECT_TRUE(tool.delete_temp_on_close);
}

TEST_F(ChangeToolTest, UpdateFailuresKeepUpdateEnabled) {
    tool.update_enabled = true;
    // Both options are off and the kind is Stochastic, so this is the exact text UpdateChange will
    // send.
    engine.failing.insert("PUTCHSTF Y NO 0 NO;");
    // The driver reports its own failure unless the interpolation broke.
    engine.globals["#INTERPERR"] = "0";
    EXPECT_FALSE(UpdateChange(engine, presenter, tool, view));
    // The update failed, but with "0" in the global the tool adds no box of its own.
    EXPECT_TRUE(presenter.boxes.empty());
    engine.globals["#INTERPERR"] = "1";
    EXPECT_FALSE(UpdateChange(engine, presenter, tool, view));
    EXPECT_EQ(presenter.boxes.back().text, "Error Updating Y\r\nUpdate Failed");
    // The copy runs before the driver's procedure, so its message now appears although PUTCHSTF is
    // still set to fail as well.
    engine.failing.insert(
        "Copy <#CHFFY|:|#CHFFP #CHLFY|:|#CHLFP Data Respect Yes Databank Modify=Update> Series "
        "WORK:_CHANGE._TEMP AS MYSIM:Y.Q;");
    EXPECT_FALSE(UpdateChange(engine, presenter, tool, view));
    EXPECT_EQ(presenter.boxes.back().text, "Error Updating Y\r\nCopy Failed");
    // Three failed tries later the flag is as it was set at the start, so the user could press
    // Update again.
    EXPECT_TRUE(tool.update_enabled);
    EXPECT_FALSE(tool.any_update);
}

TEST_F(ChangeToolTest, ResetReadsTheSolutionBackAndKeepsEntries) {
    tool.grid = Grid(3, {{2, "7"}});
    // Differs from the exported 100, so the check below proves that the cell was really read back.
    tool.grid.rows[0].solution = "1.00";
    tool.update_enabled = true;
    // Three lines for three rows, with the line breaks that the reset has to strip from each
    // value.
    engine.exports["WORK:_CHANGE._TEMP"] = "100\r\n101\r\n102\r\n";
    EXPECT_TRUE(ResetChange(engine, presenter, tool, view));
    EXPECT_EQ(engine.sent, (std::vector<std::string>{
                               "Delete <Data> Series WORK:_CHANGE._TEMP;Compress Work;",
                               "Copy <Data Respect No> Series MYSIM:Y.Q As WORK:_CHANGE._TEMP;"}));
    // The exported text has no decimals and none are added, although the tool is set to 2.
    EXPECT_EQ(tool.grid.rows[0].solution, "100");
    // The reset replaces levels, not typed entries that are still waiting.
    EXPECT_EQ(tool.grid.rows[2].entry, "7");
    EXPECT_FALSE(tool.update_enabled);

    // The working copy can still be made again, but reading it back now fails, which is the second
    // way a reset can end.
    engine.exports.clear();
    EXPECT_FALSE(ResetChange(engine, presenter, tool, view));
    EXPECT_EQ(presenter.boxes.back().text, "Cannot Reset Solution Data");
    engine.failing.insert("Copy <Data Respect No> Series MYSIM:Y.Q As WORK:_CHANGE._TEMP;");
    // A result of 2 shows that the delete went through and the copy was refused.
    EXPECT_EQ(RecreateTempSeries(engine, presenter, "MYSIM:Y.Q"), 2);
    EXPECT_EQ(presenter.boxes.back().text, "Error Creating Temporary Series");
}

TEST_F(ChangeToolTest, CloseTellsTheDriverWhetherAnythingChanged) {
    // Nothing was updated, so there is no delete and the driver gets NO.
    CloseChange(engine, presenter, tool);
    EXPECT_EQ(engine.sent, std::vector<std::string>{"CHSERSTOP NO;"});
    engine.sent.clear();
    tool.any_update = tool.delete_temp_on_close = true;
    CloseChange(engine, presenter, tool);
    // The delete goes out before the driver is told of the end.
    EXPECT_EQ(engine.sent, (std::vector<std::string>{"Delete <Data> Series WORK:_CHANGE._TEMP;",
                                                     "CHSERSTOP YES;"}));
    // The flag is taken down, so another close would not delete again.
    EXPECT_FALSE(tool.delete_temp_on_close);
}

TEST(ChangeGraph, DataAndTitle) {
    change_grid_type grid = Grid(2);
    // Unreadable on purpose: it has to come out as 0 and not shorten the line.
    grid.rows[1].solution = "NA";
    grid.rows[0].base_function = "1.5";
    // The first line is the base column and the second the solution, whose "NA" shows as 0.
    // Trailing zeros of the grid texts are gone: 100.00 becomes 100.
    EXPECT_EQ(ChangeGraphData(grid, true), "100\t101\r\n100\t0\r\n");
    // Three of the four function cells are empty and count as 0, so both lines still have two
    // values.
    EXPECT_EQ(ChangeGraphData(grid, false), "1.5\t0\r\n0\t0\r\n");
    EXPECT_EQ(ChangeGraphTitle("Y", "PCH", false), "PCH(Y)");
    EXPECT_EQ(ChangeGraphTitle("Y", "PCH", true), "Y");
}

// ---- the Change Series dialog

class ChangeSeriesTest : public ChangeToolTest {
  protected:
    ChangeSeriesTest() {
        // Assigning the whole map drops the globals of the base fixture, so #MODFREQ has to be
        // listed again.
        engine.globals = {{"#BASEBANK", "BASE"}, {"#MODFREQ", "Q"},    {"#CHANNUAL", "1"},
                          {"#CHDECI", "2"},      {"#CHTRMETH", "pch"}, {"#CHCHMETH", "increase"},
                          {"#CHFDY", "2000"},    {"#CHFDP", "1"},      {"#CHLFY", "2001"},
                          {"#CHLFP", "4"},       {"#CHFFY", "2001"},   {"#CHFFP", "1"},
                          {"#OVERPER", " 1 "}};
        // All four names get the same data, so the series are told apart by name and by list
        // membership. The baseline export has labels, the solution export has values alone and
        // starts with "NA".
        for (const char* name : {"Y", "C", "I", "G"}) {
            const std::string n = name;
            engine.exports["BASE:" + n + ".Q"] = "200101\t10\r\n200102\t11\r\n200103\t12\r\n";
            engine.exports["MYSIM:" + n + ".Q"] = "NA\r\n11.5\r\n12.5\r\n";
            engine.computes["PCH(BASE:" + n + ".Q)"] = "NA\t10\t9.09\r\n";
            engine.computes["PCH(MYSIM:" + n + ".Q)"] = "NA\tNA\t8.7\r\n";
        }
        engine.lists["CHLISTS:PAIR"] = "C,I";
    }
    // The membership test of the series in the list answers "1".
    void Member(const std::string& list, const std::string& series) {
        // This text must match the command of the set-up character for character, as membership is
        // looked up by the whole command.
        const std::string command = "LIST WORK:_CHANGE_ = #WORK:" + list + " * " + series + ";";
        member_of_[command] = true;
    }
    bool SetUpNextSeriesWithLists(change_series_form_type& form) {
        // The wrapper lives for one call, but it passes everything on to the fixture's engine, so
        // commands still show up in the shared log.
        ListAwareEngine aware(engine, member_of_);
        const bool ok = SetUpNextSeries(aware, presenter, form, tool, view);
        return ok;
    }
    // The scripted engine with TELL answering from the last membership LIST sent.
    class ListAwareEngine : public DriverEngine {
      public:
        // Keeps references to both arguments; the fixture owns them and outlives the wrapper.
        ListAwareEngine(ScriptedEngine& inner, const std::map<std::string, bool>& members)
            : inner_(inner), members_(members) {}
        exchange_outcome_type Execute(const std::string& command) override {
            auto outcome = inner_.Execute(command);
            // Finding the prefix at position 0 means the command starts with it. The outcome is
            // kept for the TELL that follows, so each membership test has to be asked before the
            // next LIST is sent.
            if (command.rfind("LIST WORK:_CHANGE_", 0) == 0)
                last_member_ = members_.count(command) != 0;
            // A series that was not registered through Member answers "0".
            if (command == "TELL '#_CHANGE_[0]';") outcome.output = last_member_ ? "1" : "0";
            return outcome;
        }
        bool ReadGlobal(const std::string& e, std::string& v) override {
            return inner_.ReadGlobal(e, v);
        }
        bool EnumList(const std::string& l, std::string& m) override {
            return inner_.EnumList(l, m);
        }
        bool ExportRange(const std::string& n, const std::string& m, int d, int f,
                         period_range_type& r, std::string& t) override {
            return inner_.ExportRange(n, m, d, f, r, t);
        }
        bool Compute(const std::string& e, const std::string& m, int d, const period_range_type& r,
                     std::string& t) override {
            return inner_.Compute(e, m, d, r, t);
        }
        bool Busy() const override { return false; }

      private:
        ScriptedEngine& inner_;
        const std::map<std::string, bool>& members_;
        bool last_member_ = false;
    };
    std::map<std::string, bool> member_of_;
};

TEST_F(ChangeSeriesTest, ASeriesFillsTheGrid) {
    Member("_STOCHASTIC_", "Y");
    change_series_form_type form;
    // Typed in lower case; the caption and the view further down show it in upper case.
    form.series_text = "y";
    // Deliberately the wrong kind: the membership lists decide, and the form comes back as
    // stochastic.
    form.kind = change_kind::exogenous;
    ASSERT_TRUE(SetUpNextSeriesWithLists(form));
    EXPECT_EQ(form.kind, change_kind::stochastic);
    EXPECT_EQ(tool.caption, "Change Stochastic Y");
    EXPECT_EQ(tool.kind_button, "&AddFactors");
    EXPECT_TRUE(tool.exclude_shown);
    EXPECT_FALSE(tool.exclude);
    EXPECT_EQ(view.SolutionSeries, "MYSIM:Y.Q");
    EXPECT_EQ(view.SeriesName, "Y");
    EXPECT_EQ(view.FirstPeriod, "2001Q01");
    // The last period follows from the three exported baseline rows, not from #CHLFP, which is 4.
    EXPECT_EQ(view.LastPeriod, "2001Q03");
    // The global says "increase" in lower case, yet its place in the method list is found.
    EXPECT_EQ(tool.method, 1);
    EXPECT_EQ(tool.grid.method_header, "INCREASE");
    ASSERT_EQ(tool.grid.rows.size(), 3U);
    // The overlap row and the leading row without a solution take no entry; the latter shows
    // the baseline.
    EXPECT_TRUE(tool.grid.rows[0].overlap);
    // The solution export has "NA" here, so the 10 can only be the baseline's value.
    EXPECT_EQ(tool.grid.rows[0].solution, "10");
    EXPECT_TRUE(tool.grid.rows[0].entry_locked);
    EXPECT_FALSE(tool.grid.rows[1].entry_locked);
    EXPECT_EQ(tool.grid.rows[2].base_function, "9.09");
    EXPECT_EQ(form.series_text, "");
    EXPECT_EQ(form.first_grid_cell, "10");
    EXPECT_TRUE(Sent(engine, "SET PERIOD 2000:1 2001:4;"));
    // With #CHANNUAL 1 nothing is collapsed.
    for (const auto& command : engine.sent)
        EXPECT_EQ(command.find("COLLAPSE"), std::string::npos);
    // The one series has been used up, so there is nothing to go on with.
    EXPECT_FALSE(PrepareAutomaticOk(form));
}

TEST_F(ChangeSeriesTest, AListIsWorkedThroughAndTheKindSwitches) {
    Member("_EXOGENOUS_", "G");
    Member("_STOCHASTIC_", "C");
    Member("_STOCHASTIC_", "I");
    change_series_form_type form;
    // A single name mixed with a list: #PAIR stands for C and I, which makes the three series
    // counted below.
    form.series_text = "G,#PAIR";
    ASSERT_TRUE(SetUpNextSeriesWithLists(form));
    EXPECT_EQ(view.ChangeKind, "Exogenous");
    // G is exogenous, and for that kind there is no add-factor button.
    EXPECT_EQ(tool.kind_button, "");
    EXPECT_EQ(form.series_count, 3);
    const std::vector<std::string> next = {"C", "I"};
    for (const auto& name : next) {
        // The two calls go in pairs: the first readies the form for the next series, the second
        // loads it.
        ASSERT_TRUE(PrepareAutomaticOk(form));
        ASSERT_TRUE(SetUpNextSeriesWithLists(form));
        EXPECT_EQ(view.SeriesName, name);
        EXPECT_EQ(view.ChangeKind, "Stochastic");
    }
    // All three series are done, so without a switch request there is no next one.
    EXPECT_FALSE(PrepareAutomaticOk(form));
    // The add-factor switch reloads the same series as its add factor.
    engine.exports["WORK:BASE.ADD"] = engine.exports["BASE:I.Q"];
    // The add factor is read from its own pair of work series, which need exports and function
    // values just as the plain series do.
    engine.exports["WORK:SOLU.ADD"] = engine.exports["MYSIM:I.Q"];
    engine.computes["PCH(WORK:BASE.ADD)"] = "1\t2\t3";
    engine.computes["PCH(WORK:SOLU.ADD)"] = "1\t2\t3";
    // The request alone makes the next call succeed, although the list has been worked through.
    form.switch_kind_request = true;
    ASSERT_TRUE(PrepareAutomaticOk(form));
    EXPECT_EQ(form.kind, change_kind::add_factor);
    ASSERT_TRUE(SetUpNextSeriesWithLists(form));
    EXPECT_EQ(view.SeriesName, "I");
    EXPECT_EQ(view.ChangeKind, "Add Factor");
    EXPECT_EQ(tool.kind_button, "&Stochastic");
    EXPECT_EQ(view.SolutionSeries, "WORK:SOLU.ADD");
    EXPECT_TRUE(Sent(engine, "GETADDFACTORS I;"));
}

TEST_F(ChangeSeriesTest, RefusalsKeepThePreviousSeries) {
    Member("_STOCHASTIC_", "Y");
    change_series_form_type form;
    form.series_text = "Y";
    ASSERT_TRUE(SetUpNextSeriesWithLists(form));
    // Taken from the good set-up of Y, to compare with after the refusals.
    const auto rows = tool.grid.rows.size();

    // X is in none of the membership lists, so the set-up turns it away with this message.
    form.series_text = "X";
    EXPECT_FALSE(SetUpNextSeriesWithLists(form));
    EXPECT_EQ(presenter.boxes.back().text, "X is an Identity or not found");
    EXPECT_EQ(view.SeriesName, "Y");

    form.series_text = " ";
    EXPECT_FALSE(SetUpNextSeriesWithLists(form));
    EXPECT_EQ(presenter.boxes.back().text, "No Series Specified");

    Member("_STOCHASTIC_", "C");
    // C passes the membership test, but its baseline now has a single row, and the refusal comes
    // at a later stage than for X.
    engine.exports["BASE:C.Q"] = "200101\t10\r\n";
    form.series_text = "C";
    EXPECT_FALSE(SetUpNextSeriesWithLists(form));
    EXPECT_EQ(presenter.boxes.back().text, "Cannot Find C");
    EXPECT_EQ(view.SeriesName, "Y");
    // Neither the view nor the grid was touched by the refused series, so the user can go on with
    // Y.
    EXPECT_EQ(tool.grid.rows.size(), rows);
}

TEST_F(ChangeSeriesTest, AnAnnualChangeCollapsesBothSeries) {
    Member("_STOCHASTIC_", "Y");
    // With "0" here the series are collapsed to years before they are shown; the base fixture's
    // "1" leaves them as they are.
    engine.globals["#CHANNUAL"] = "0";
    // One row for each year, with period 01. The results of the collapse are scripted, because the
    // engine here does no calculating.
    engine.exports["WORK:BASE.A"] = "200101\t40\r\n200201\t44\r\n";
    engine.exports["WORK:SOLU.A"] = "41\r\n45\r\n";
    engine.computes["PCH(WORK:BASE.A)"] = "NA\t10";
    engine.computes["PCH(WORK:SOLU.A)"] = "NA\t9.76";
    change_series_form_type form;
    form.series_text = "Y";
    ASSERT_TRUE(SetUpNextSeriesWithLists(form));
    // The dialogs' "CALCULATIONS MISSING" reaches the engine as its CALCULATE G_MAX.
    EXPECT_TRUE(Sent(engine,
                     "COLLAPSE  <ANNUAL #CHFDY-1 #CHLFY  CALCULATE G_MAX 3 DATABANK MODIFY "
                     "REPLACE PARTIAL>  WORK:BASE.A = BASE:Y.Q #CHCONV ;"));
    EXPECT_TRUE(Sent(engine,
                     "COLLAPSE  <ANNUAL #CHFDY-1 #CHLFY  CALCULATE G_MAX 3 DATABANK MODIFY "
                     "REPLACE PARTIAL>  WORK:SOLU.A = MYSIM:Y.Q #CHCONV ;"));
    EXPECT_EQ(view.ViewFrequency, "A");
    // The label has the same form as for quarters, with the letter A and period 01.
    EXPECT_EQ(view.FirstPeriod, "2001A01");
    // Changes are made to the collapsed series and not to MYSIM directly, which is why
    // UpdateChange has to send DEANNUAL for an annual view.
    EXPECT_EQ(view.SolutionSeries, "WORK:SOLU.A");
    EXPECT_NE(AnnualCollapseOptions("M").find("CALCULATIONS MISSING 11"), std::string::npos);
}

TEST(ChangePickLists, ListsThenSeriesAndTheIndexViewer) {
    ScriptedEngine engine;
    engine.globals = {{"#BASEBANK", "BASE"}, {"#MODFREQ", "Q"}};
    // The first answer names the frequency under which lists are stored, and that "Q" is part of
    // the key of the second.
    engine.bank_names["0 CHLISTS "] = "Q";
    engine.bank_names["12 CHLISTS Q"] = "PAIR, TRIO";
    engine.lists["_EXOGENOUS_"] = "G,T";
    const auto change = LoadChangePickList(engine, "_EXOGENOUS_");
    // Lists come before series and carry their bank and frequency, so a picked item can be told
    // from a plain series name.
    EXPECT_EQ(change.items,
              (std::vector<std::string>{"#CHLISTS:PAIR.Q", "#CHLISTS:TRIO.Q", "G", "T"}));
    EXPECT_EQ(change.message, "");
    const auto empty = LoadChangePickList(engine, "_STOCHASTIC_");
    // A list the engine does not know is reported by name; compare the empty list below, which is
    // found but has its own message.
    EXPECT_EQ(empty.message, "Cannot Find _STOCHASTIC_");

    engine.lists["_ENDOGENOUS_"] = "";
    EXPECT_EQ(LoadSeriesPickList(engine, false).message, "Model contains no endogenous series.");

    // The C++ literal holds one backslash. The viewer turns it into a line break and shows the
    // text in upper case.
    engine.index_texts["BASE:Y.Q"] = "Output\\real";
    EXPECT_EQ(SeriesIndexViewerText(engine, "Y"), "OUTPUT\r\nREAL");
    // Without an index text the viewer falls back to the full name of the series.
    EXPECT_EQ(SeriesIndexViewerText(engine, "Z"), "BASE:Z.Q");
}

}  // namespace
}  // namespace quorin::modeldrv
