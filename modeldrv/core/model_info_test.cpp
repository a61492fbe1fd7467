// The Model Information dialog's checks row by row, and its save: the procedure, the settings
// file and the register mark, with nothing written before the checks pass.

#include "modeldrv/core/model_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/session/profile_store.h"
#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;
using testing::ScriptedEngine;

// A grid that passes every check: quarterly, 2001 period 1 to 2005 period 4. The tests change
// single rows of it, so a failure can be traced to the changed row. Rows left empty here are
// optional and take their defaults in the checks.
model_info_grid_type QuarterlyGrid() {
    model_info_grid_type grid;
    // The position in this array is the row number, so the first empty text stands for the unused
    // row 0. The loop below reads ModelInfoRowCount + 1 entries, that is 24; a new row needs an
    // entry here too, or the loop reads past the end.
    const char* rows[] = {"",
                          "quarterly",
                          "2001",
                          "1",
                          "2005",
                          "4",
                          "macro",
                          "small",
                          "/data/models/Base.bnk",
                          "macbank",
                          "",
                          "",
                          "Macro Model",
                          "",
                          "yes",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          "",
                          ""};
    for (int row = 0; row <= ModelInfoRowCount; ++row)
        grid[static_cast<std::size_t>(row)] = rows[row];
    return grid;
}

// Runs the checks as if no system were open, by passing an empty Init setting. The base-bank
// question must then not come up; if it does, the callback fails the test and answers No.
model_info_check_type Check(const model_info_grid_type& grid, char point = '.') {
    return CheckModelInfo(grid, "", point, [](const std::string& question) {
        ADD_FAILURE() << "unexpected question " << question;
        return false;
    });
}

TEST(ModelInfoCheck, EachRowsTestWithItsMessageAndRow) {
    // The row to select is kept apart from the row typed into, because the two can differ: the
    // clash between minimum and maximum iterations has a message but selects row 0.
    struct row_case {
        int row;
        const char* typed;
        const char* message;  // "" when accepted
        int selected;
    };
    // Many cases stand in pairs on both sides of a limit: 1900 is refused and 1901 accepted, 2079
    // accepted and 2080 refused, seven model names accepted and eight refused. Others fail against
    // another row of the grid: last year 2000 lies before first year 2001, period 5 does not exist
    // in a quarterly year, and a minimum of 30 iterations exceeds the default maximum of 25 that
    // the empty row 20 gives.
    const row_case cases[] = {
        {1, "", "Model Frequency not specified.", 1},
        {12, " ", "Label for Model System not specified.", 12},
        {1, "X", "Invalid Model Frequency.", 1},
        {1, "Monthly", "", 0},
        {2, "1900", "Invalid First Year of Forecast.", 2},
        {2, "1901", "", 0},
        {4, "2080", "Invalid Last Year of Forecast.", 4},
        {4, "2079", "", 0},
        {4, "2000", "Invalid Last Year of Forecast.", 4},
        {3, "5", "Invalid First Period of Forecast.", 3},
        {5, "0", "Invalid Last Period of Forecast.", 5},
        {6, "A,B,C,D,E,F,G", "", 0},
        {6, "A,B,C,D,E,F,G,H", "Too many model objects.", 6},
        {7, "medium", "Invalid Model Size.", 7},
        {8, "base.bnk", "Invalid Base Bank.", 8},
        {8, "/data/it's/base.bnk", "Invalid Base Bank.", 8},
        {8, "/data/work.bnk", "The WORK bank is not a valid Base Bank.", 8},
        {8, "C:\\DATA\\Support.BNK", "The SUPPORT bank is not a valid Base Bank.", 8},
        {8, "C:\\DATA\\BASE.BNK", "", 0},
        {9, "Work", "The WORK bank is not a valid Model Bank.", 9},
        {9, "mac'bank", "Invalid Model Bank.", 9},
        {10, "/x/support.bnk", "The SUPPORT bank is not a valid Utility Bank.", 10},
        {11, "/x/\"c\".cmd", "Invalid Compilation File.", 11},
        {13, "7", "Invalid Number of Decimal Places.", 13},
        {14, "maybe", "Invalid Change Frequency Specification.", 14},
        {15, "median", "Invalid Conversion.", 15},
        {16, "cubic", "Invalid Interpolate.", 16},
        {17, "level", "Invalid Change Function.", 17},
        {18, "pch", "", 0},
        {19, "1", "", 0},
        {19, "1.5", "Invalid Convergence Accelerator.", 19},
        {19, "fast", "Invalid Convergence Accelerator.", 19},
        {20, "1", "Invalid Maximum Iterations.", 20},
        {21, "30", "Minimum iterations can not be greater than Maximum iterations.", 0},
        {22, "9", "Invalid Relative Convergence Criterion Value.", 22},
        {23, "0", "Invalid Absolute Convergence Criterion Value.", 23},
        {23, "0.0001", "", 0},
    };
    for (const row_case& c : cases) {
        // A fresh grid for each case keeps one case's bad text from causing the next one's
        // failure.
        model_info_grid_type grid = QuarterlyGrid();
        grid[static_cast<std::size_t>(c.row)] = c.typed;
        const model_info_check_type check = Check(grid);
        // The row and the typed text go into the failure output, since all cases share these two
        // lines.
        EXPECT_EQ(check.message, c.message) << c.row << " " << c.typed;
        EXPECT_EQ(check.row, c.selected) << c.row << " " << c.typed;
    }
}

TEST(ModelInfoCheck, AnnualChangeOfAnAnnualSystemAndWhatTheRowsKeep) {
    // Row 14 still holds the "yes" of the quarterly grid, and this is what clashes with the annual
    // frequency. Both periods are set to 1 because the grid's last period, 4, belongs to a
    // quarterly year.
    model_info_grid_type grid = QuarterlyGrid();
    grid[1] = "Annual";
    grid[3] = "1";
    grid[5] = "1";
    EXPECT_EQ(Check(grid).message,
              "Annual model frequency and annual change frequency are not compatible.");
    // Answering no in row 14 removes the clash and gives channual 1; the save test below shows
    // that "yes" is stored as 2. The upper-case NO also shows that the answer is read in any case.
    grid[14] = "NO";
    const model_info_check_type check = Check(grid);
    ASSERT_TRUE(check.Accepted()) << check.message;
    const modinfo_values_type& v = check.info.values;
    EXPECT_EQ(v.frequency, "A");
    EXPECT_EQ(v.channual, 1);
    // The grid holds "macro" and "macbank"; names come back upper-cased.
    EXPECT_EQ(v.models, (std::vector<std::string>{"MACRO"}));
    EXPECT_EQ(v.model_bank, "MACBANK");
    // The defaults of the empty optional rows.
    EXPECT_EQ(v.decimals, 2);
    EXPECT_EQ(v.conversion, "AVERAGE");
    EXPECT_EQ(v.interpolation, "SPLINE");
    EXPECT_EQ(v.change_function, "CAR");
    EXPECT_EQ(v.change_method, "REPLACE");
    // The real values are compared through their stored text, which avoids an exact comparison of
    // doubles and checks the form without a leading zero, .2 and not 0.2.
    EXPECT_EQ(StoredNumberText(v.omega), ".2");
    EXPECT_EQ(v.limit, 25);
    EXPECT_EQ(v.floor, 2);
    EXPECT_EQ(v.accuracy, 4);
    EXPECT_EQ(StoredNumberText(v.absolute), ".1");
    // The folder keeps its case; the bank name is upper-cased.
    EXPECT_EQ(check.info.folder, "/data/models/");
    EXPECT_EQ(check.info.bank, "BASE");
    EXPECT_EQ(InitSetting(check.info), "OWNMOD /data/models/ BASE;");
    // A model name is cut to eight characters before .MDL is added, so LONGMODELNAME becomes
    // LONGMODE.MDL.
    EXPECT_EQ(ModelListSetting({"MACRO", "LONGMODELNAME"}), "MACRO.MDL,LONGMODE.MDL");
    // A trailing comma counts as one more, empty, name.
    grid[6] = "A,B,C,D,E,F,G,";
    EXPECT_EQ(Check(grid).message, "Too many model objects.");
}

TEST(ModelInfoCheck, ACommaLocaleReadsTheRealRows) {
    // Rows 19 and 23 are typed with a decimal comma and the checks are told so. The stored text
    // still has a point: 0,5 becomes .5.
    model_info_grid_type grid = QuarterlyGrid();
    grid[19] = "0,5";
    grid[23] = "0,01";
    const model_info_check_type check = Check(grid, ',');
    ASSERT_TRUE(check.Accepted()) << check.message;
    EXPECT_EQ(StoredNumberText(check.info.values.omega), ".5");
    EXPECT_EQ(StoredNumberText(check.info.values.absolute), ".01");
}

TEST(ModelInfoCheck, AnotherBaseBankOfTheOpenSystemAsksFirst) {
    model_info_grid_type grid = QuarterlyGrid();
    std::vector<std::string> asked;
    bool answer = false;
    // The callback captures by reference, so setting answer to true further down changes the reply
    // without a new callback.
    const auto ask = [&](const std::string& question) {
        asked.push_back(question);
        return answer;
    };
    // The grid says Base.bnk and the open system's Init says BASE. They count as the same bank, so
    // nothing is asked.
    EXPECT_TRUE(CheckModelInfo(grid, "OWNMOD /data/models/ BASE;", '.', ask).Accepted());
    EXPECT_TRUE(asked.empty());
    const model_info_check_type stopped =
        CheckModelInfo(grid, "OWNMOD '/data/old models/' OLD;", '.', ask);
    // A No is reported through the stopped flag, which by itself keeps Accepted() false.
    EXPECT_TRUE(stopped.stopped);
    ASSERT_EQ(asked.size(), 1u);
    // The question quotes the new bank as it was typed, and the open system's bank from its Init
    // text with the blanks taken out, so '/data/old models/' OLD appears as '/data/oldmodels/'OLD.
    EXPECT_NE(asked[0].find("(/data/models/Base.bnk)"), std::string::npos);
    EXPECT_NE(asked[0].find("('/data/oldmodels/'OLD)"), std::string::npos);
    answer = true;
    EXPECT_TRUE(CheckModelInfo(grid, "OWNMOD '/data/old models/' OLD;", '.', ask).Accepted());
}

class ModelInfoSaveTest : public testing::SettingsFolderTest {};

// Follows one successful save from start to end: the commands sent, the keys in the settings file,
// the mark in the register and the closing box. With nothing registered, the first free ID is MD1.
TEST_F(ModelInfoSaveTest, ANewSystemGetsItsProcedureSettingsAndMark) {
    ScriptedEngine engine;
    RecordingPresenter presenter;
    ModelRegister model_register(settings_);
    model_register.Load();
    current_model_system_type current;
    model_info_grid_type grid = QuarterlyGrid();
    // An empty row 19 takes the default, which is why Omega is expected as .2 below.
    grid[19] = "";
    const model_info_save_type saved =
        SaveModelSystem(engine, presenter, model_register, current, "", grid, '.');
    ASSERT_EQ(saved.result, 0);
    EXPECT_EQ(saved.id, "MD1");
    // The order matters: the base bank has to be open before the procedure can be stored in it,
    // and it is closed last.
    ASSERT_EQ(engine.sent.size(), 3u);
    EXPECT_EQ(engine.sent[0], "OPEN <PRIMARY=YES PROTECT=NO MULTIPLE=NO> /data/models/BASE;");
    // rfind with position 0 tests whether the text begins with PROCEDURE; the body is left
    // unchecked here.
    EXPECT_EQ(engine.sent[1].rfind("PROCEDURE", 0), 0u) << engine.sent[1];
    EXPECT_EQ(engine.sent[2], "CLOSE BASE;");
    const std::string file = ModelSettingsPath("MD1");
    int missing = 0;
    // The default "?" tells a missing key from a key stored with an empty value.
    const auto value = [&](const char* key) {
        return frontend::IniReadString(file, "MD1", key, "?", missing);
    };
    EXPECT_EQ(value("Label"), "Macro Model");
    EXPECT_EQ(value("Init"), "OWNMOD /data/models/ BASE;");
    EXPECT_EQ(value("List"), "MACRO.MDL");
    EXPECT_EQ(value("Frequency"), "Q");
    EXPECT_EQ(value("Channual"), "2");
    EXPECT_EQ(value("Omega"), ".2");
    EXPECT_EQ(value("Absolute"), ".1");
    EXPECT_EQ(value("ModelObjects"), "MACRO");
    // ReadValue upper-cases what it reads, so this holds for a mark written as True as well.
    EXPECT_EQ(model_register.ReadValue("MD1"), "TRUE");
    EXPECT_EQ(presenter.boxes.back().text, "MODINFO procedure created successfully!");
}

// The four saves share one register and one engine, and the later ones build on the earlier: MD1
// stays registered throughout, so a further new system would get MD2.
TEST_F(ModelInfoSaveTest, NothingIsSentOrWrittenBeforeTheChecksAndTheLabelPass) {
    Register("MD1", "Macro Model", {});
    ScriptedEngine engine;
    RecordingPresenter presenter;
    ModelRegister model_register(settings_);
    model_register.Load();
    current_model_system_type current;
    model_info_grid_type grid = QuarterlyGrid();
    // A label in use by another system: refused before the base bank is touched.
    model_info_save_type saved =
        SaveModelSystem(engine, presenter, model_register, current, "", grid, '.');
    EXPECT_EQ(saved.result, 1);
    EXPECT_TRUE(engine.sent.empty());
    EXPECT_EQ(presenter.boxes.back().text,
              "The label, 'Macro Model', is already in use.  Please specify another model "
              "system label.");
    // The same system picked with Edit keeps its label.
    saved = SaveModelSystem(engine, presenter, model_register, current, "MD1", grid, '.');
    EXPECT_EQ(saved.result, 0);
    EXPECT_EQ(saved.id, "MD1");
    // A refused base bank opening writes nothing.
    engine.sent.clear();
    // A new label gets this save past the label check, so that it reaches the opening of the bank.
    grid[12] = "Other Model";
    // The text must match the opening command exactly, or the engine would let it through and the
    // test would miss the refusal.
    engine.failing.insert("OPEN <PRIMARY=YES PROTECT=NO MULTIPLE=NO> /data/models/BASE;");
    saved = SaveModelSystem(engine, presenter, model_register, current, "", grid, '.');
    EXPECT_EQ(saved.result, 1);
    EXPECT_EQ(saved.row, 8);
    // MD2 is the ID this save would have taken; an empty value shows that it was not marked.
    EXPECT_EQ(model_register.ReadValue("MD2"), "");
    EXPECT_EQ(presenter.boxes.back().text, "Could not OPEN Base Bank.  Check specification.");
    // A failed check: a beep, the box, nothing sent.
    engine.sent.clear();
    // Clearing the sent commands first makes the empty check below speak for this save alone. The
    // refusal of the opening is still set up, but the bad year stops the save before it.
    grid[2] = "1900";
    saved = SaveModelSystem(engine, presenter, model_register, current, "", grid, '.');
    EXPECT_EQ(saved.row, 2);
    EXPECT_TRUE(engine.sent.empty());
    EXPECT_EQ(presenter.boxes.back().text, "Invalid First Year of Forecast.");
}

TEST(ModelInfoRerun, TheSessionTextsOfTheOpenSystem) {
    // The folder contains a blank, so the expected texts have it in double quotes, both alone and
    // joined with the bank name.
    model_info_type info;
    info.folder = "/data/my models/";
    info.bank = "BASE";
    // MODINFO has to run before the ASSIGN commands, because they copy globals such as #CHFFY and
    // #CHLFP that this procedure sets.
    EXPECT_EQ(RerunModInfoCommand(info),
              "OPEN <PRI=NO PROTECT=NO> \"/data/my models/BASE\";BASE:MODINFO;"
              "ASSIGN <GLOBAL> DPBANK BASE;ASSIGN <GLOBAL> DPPATH \"/data/my models/\";"
              "ASSIGN <GLOBAL> BASEBANK BASE;ASSIGN <GLOBAL> BASEPATH \"/data/my models/\";"
              "ASSIGN <GLOBAL> DPFY  #CHFFY;ASSIGN <GLOBAL> DPFP  #CHFFP;"
              "ASSIGN <GLOBAL> DPLY  #CHLFY;ASSIGN <GLOBAL> DPLP  #CHLFP;"
              "ASSIGN <GLOBAL> CHFDY #CHFFY;ASSIGN <GLOBAL> CHFDP #CHFFP;"
              "ASSIGN <GLOBAL> RESFY #CHFFY;ASSIGN <GLOBAL> RESFP #CHFFP;"
              "DRIVER:SOLVEOPT;DRIVER:MAKEALLSTOCH;");
    EXPECT_EQ(CopyModInfoCommand(info),
              "COPY PROCEDURE BASE:MODINFO AS MYSIM:MODINFO;OPEN <PRIMARY PROTECT=NO> MYSIM;");
}

}  // namespace
}  // namespace quorin::modeldrv
