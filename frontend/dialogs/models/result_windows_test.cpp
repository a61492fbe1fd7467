// The result windows' arithmetic and command texts, and the compare fetch against the real
// engine: the difference and percentage difference checked against values computed here from
// the exported versions, and every change tool command accepted by the engine with the values
// it leaves in the bank.
#include "frontend/dialogs/models/result_windows.h"

#include <gtest/gtest.h>
#include <cctype>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/models/model_dialogs.h"
#include "frontend/dialogs/models/result_forms.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using Texts = std::vector<std::string>;

TEST(ResultValues, ChangeMethodsOnTheBaseline) {
    struct Case {
        const char* method;
        const char* baseline;
        const char* change;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {"REPLACE", "100.00", "7", 2, "7.00"},
        {"INCREASE", "100.00", "5", 2, "105.00"},
        {"DECREASE", "100.00", "5", 2, "95.00"},
        {"TIMES", "100.00", "1.1", 2, "110.00"},
        {"TIMES", "100.00", "-0.5", 1, "-50.0"},
        {"INCREASE", "12", "0", 0, "12."},
        // A missing baseline gives a missing result: no value is invented from 0.
        {"INCREASE", "NA", "5", 2, "NA"},
        {"DECREASE", "NA", "5", 2, "NA"},
        {"TIMES", "NA", "2", 2, "NA"},
        {"REPLACE", "NA", "5", 2, "5.00"},
        // A change text counts as its leading number, and as 0 when it has none.
        {"INCREASE", "100.00", "3abc", 2, "103.00"},
        {"INCREASE", "100.00", "abc", 2, "100.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyChangeMethod(c.method, c.baseline, c.change, c.decimals), c.expected)
            << c.method << " " << c.baseline << " " << c.change;
}

TEST(ResultValues, FormatsAndFills) {
    EXPECT_EQ(FormatValue(12, 0), "12.");
    EXPECT_EQ(FormatValue(1.005, 3), "1.005");
    EXPECT_EQ(FormatValue(-0.001, 2), "0.00");
    EXPECT_EQ(CommitText("+4.5", 2), "4.50");
    EXPECT_EQ(CommitText("", 2), "0.00");
    EXPECT_EQ(MethodRow("REPLACE", {"1.00", "NA"}, 2), (Texts{"1.00", "NA"}));
    EXPECT_EQ(MethodRow("INCREASE", {"1.00", "NA"}, 2), (Texts{"0.00", "0.00"}));
    EXPECT_EQ(MethodRow("TIMES", {"1.00", "NA"}, 0), (Texts{"1.", "1."}));
}

TEST(ResultValues, NamesAndPeriods) {
    EXPECT_EQ(MixedCaseFrequency("SEMIANNUAL"), "SemiAnnual");
    EXPECT_EQ(MixedCaseFrequency("BIMONTHLY"), "BiMonthly");
    EXPECT_EQ(MixedCaseFrequency("QUARTERLY"), "Quarterly");
    EXPECT_EQ(ChangeDateText("200103", "QUARTERLY"), "2001Q03");
    EXPECT_EQ(ChangeDateText("200101", "ANNUAL"), "2001A01");
    // With the change version equal to the baseline the label is marked, the target is not.
    EXPECT_EQ(ChangeRowLabel("Y", "BASE", "BASE"), "Y.BASE (changed)");
    EXPECT_EQ(ChangeTarget("Y", "BASE"), "Y.BASE");
    EXPECT_EQ(ChangeRowLabel("Y", "BASE", "SOL"), "Y.SOL");
    EXPECT_EQ(AddFactorName("Y", ""), "Y");
    EXPECT_EQ(AddFactorName("Y", "ADD"), "Y.ADD");
}

TEST(ResultValues, GoldenCommandTexts) {
    EXPECT_EQ(TempSeriesCommand("ANNUAL", {"1.00", "NA", "-2.50", "3x"}),
              "Series <ANNUAL Number> _CHANGE._TEMP = 1.00 M -2.50 M ;");
    EXPECT_EQ(OneValueCommand("ANNUAL", "2002A01", "7.00"),
              "Series <ANNUAL 2002A01> _CHANGE._TEMP = 7.00");
    EXPECT_EQ(CopyChangeCommand("Y.SOL"), "Copy <Data Respect No> Series _CHANGE._TEMP AS Y.SOL;");
    EXPECT_EQ(AddFactorCommand("ANNUAL", "Y.ADD", "Y.BASE", "Y.SOL"),
              "Series <ANNUAL> Y.ADD=Y.BASE - Y.SOL;");
}

TEST(ResultValues, CompareStatisticsDropTwoLines) {
    EXPECT_EQ(CompareStatistics("COMPARE Y\r\nBASE against SOL\r\nMean 1\r\nMax 2"),
              "Mean 1\r\nMax 2\r\n");
    // The search starts at the third character: a leading empty line is not counted.
    EXPECT_EQ(CompareStatistics("\r\nCOMPARE Y\r\nMean 1\r\nMax 2"), "Max 2\r\n");
    EXPECT_EQ(CompareStatistics("Title\nLine two\nrest"), "rest\r\n");
    EXPECT_EQ(CompareStatistics("one line"), "\r\n");
}

class ResultEngineTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* command : {"SET FREQUENCY ANNUAL;", "SET PERIOD 2000 2004;",
                                    "SERIES Y.BASE = 100, 104, M, 110, 120;",
                                    "SERIES Y.SOL = 98.5, 106, 107, 0.5, 121.25;"})
            Engine(command);
    }
    std::vector<double> Row(const std::string& line) {
        std::vector<double> values;
        const Texts cells = SplitCells(line);
        for (std::size_t i = 1; i < cells.size(); ++i)
            values.push_back(cells[i] == "NA" ? NAN : std::atof(cells[i].c_str()));
        return values;
    }
};

TEST_F(ResultEngineTest, DifferencesMatchTheExportedVersions) {
    // Baseline minus solution (the solution comparison) and actual minus predicted share the
    // fetch; each is checked against the values computed here from the export.
    struct Case {
        const char* difference;
        const char* percent;
    };
    const Case cases[] = {{"Y.BASE-Y.SOL", "100.0 * (Y.BASE-Y.SOL) / Y.BASE"},
                          {"Y.BASE-Y.SOL", "(Y.BASE-Y.SOL) * 100.0 / Y.BASE"}};
    for (const Case& c : cases) {
        CompareFetch fetch;
        ASSERT_EQ(FetchCompare(session_, "Y.BASE", "Y.SOL", c.difference, c.percent, 4, fetch),
                  CompareFailure::None);
        const Texts lines = SplitLines(CompareGridText(fetch));
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(SplitCells(lines[0]).at(1), "200001");
        EXPECT_EQ(SplitCells(lines[3]).at(0), "DIFFERENCE");
        EXPECT_EQ(SplitCells(lines[4]).at(0), "% DIFFERENCE");
        const std::vector<double> base = Row(lines[1]), sol = Row(lines[2]);
        const std::vector<double> diff = Row(lines[3]), pct = Row(lines[4]);
        ASSERT_EQ(base.size(), 5u);
        ASSERT_EQ(diff.size(), 5u);
        ASSERT_EQ(pct.size(), 5u);
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (std::isnan(base[i])) {
                EXPECT_TRUE(std::isnan(diff[i]) && std::isnan(pct[i])) << i;
                continue;
            }
            EXPECT_NEAR(diff[i], base[i] - sol[i], 1e-4) << i;
            EXPECT_NEAR(pct[i], 100.0 * (base[i] - sol[i]) / base[i], 1e-4) << i;
        }
    }
}

TEST_F(ResultEngineTest, RefusedFetches) {
    CompareFetch fetch;
    EXPECT_EQ(FetchCompare(session_, "Y.BASE", "NOSUCH.SOL", "1", "1", 2, fetch),
              CompareFailure::TooFewLines);
    Engine("SET PERIOD 2000 2000;");
    EXPECT_EQ(FetchCompare(session_, "Y.BASE", "Y.SOL", "1", "1", 2, fetch),
              CompareFailure::TooFewColumns);
}

TEST_F(ResultEngineTest, ChangeCommandsAreAcceptedAndWriteTheBank) {
    // The temporary series from row 3, one edited value, the copy and the add factor.
    Engine(TempSeriesCommand("ANNUAL", {"100.00", "NA", "107.00", "110.00", "120.00"}));
    Engine(OneValueCommand("ANNUAL", ChangeDateText("200201", "ANNUAL"), "130.00") + ";");
    Engine(CopyChangeCommand(ChangeTarget("Y", "SOL")));
    Engine(AddFactorCommand("ANNUAL", AddFactorName("Y", "ADD"), "Y.BASE", "Y.SOL"));
    CompareFetch fetch;
    ASSERT_EQ(FetchCompare(session_, "Y.SOL", "Y.ADD", "Y.SOL", "Y.ADD", 2, fetch),
              CompareFailure::None);
    EXPECT_EQ(fetch.difference, "100.00\tNA\t130.00\t110.00\t120.00");
    EXPECT_EQ(fetch.percent, "0.00\tNA\tNA\t0.00\t0.00");
    Engine(DeleteTempCommand);
}

}  // namespace
}  // namespace quorin::frontend::dialogs

namespace quorin::frontend::dialogs {
namespace {

// The small simultaneous model of the model dialogs, solved into the version SOL, with the
// data version as baseline.
constexpr const char* ModelData[] = {
    "SET FREQUENCY ANNUAL;",
    "SET PERIOD 2000 2005;",
    "SERIES G = 10, 11, 12, 13, 14, 15;",
    "SERIES I = 5, 5, 6, 6, 7, 7;",
    "SERIES Y = 60, 62, 64, 66, 68, 70;",
    "SERIES C = 45, 46, 47, 48, 49, 50;",
    "SERIES T = 12, 12, 13, 13, 14, 14;",
    "SET EQUATION AUTOFIT NO;",
    "EQUATION <CONSTANT NO> C C = (10 + 0.6 * (Y - T));",
    "EQUATION <CONSTANT NO> T T = (0.1 * Y + 0.0005 * Y * Y);",
    "EQUATION <CONSTANT NO> Y Y = (C + I + G);",
    "EQUATION <CONSTANT NO> I I = (2 + 0.1 * Y[-1]);",
    "MODEL <VERSION=V1 AUTO NO> SMALL 'Small model' = C, T, Y, I;",
    "SET MODEL MODNAME SMALL.V1;",
    "COMPILE;",
    "SET PERIOD 2001 2005;",
    "SOLVE;",
};

class ResultWindowTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterModelDialogs(*env_);
        RegisterResultWindows(*env_, ResultWindowPorts{});
        for (const char* command : ModelData)
            Engine(command);
    }
    std::string Ask(const std::string& what) {
        std::int16_t status = 0;
        return AskEngine(*env_, what, status);
    }
};

// Rows 3 and 4 of a filled compare grid (two places) against values computed here from an
// export of the two versions with eight places.
void ExpectDifferenceRows(ServerSession& session, const ui::Grid& grid) {
    ASSERT_EQ(grid.rows(), 5);
    EXPECT_EQ(grid.TextMatrix(3, 0), "DIFFERENCE");
    EXPECT_EQ(grid.TextMatrix(4, 0), "% DIFFERENCE");
    std::int16_t status = 0;
    std::int32_t f = 0, p1 = 0, p2 = 0;
    const std::string table =
        ServerExport(session, grid.TextMatrix(1, 0) + "," + grid.TextMatrix(2, 0), "NA", 8, 232, 0,
                     0, 0, f, p1, p2, status);
    ASSERT_EQ(status, 0);
    const Texts lines = SplitLines(table);
    ASSERT_EQ(lines.size(), 3u);
    const Texts first = SplitCells(lines[1]), second = SplitCells(lines[2]);
    ASSERT_EQ(static_cast<int>(first.size()), grid.cols());
    for (int c = 1; c < grid.cols(); ++c) {
        const double a = std::atof(first[c].c_str()), b = std::atof(second[c].c_str());
        EXPECT_NEAR(std::atof(grid.TextMatrix(3, c).c_str()), a - b, 0.0051) << c;
        EXPECT_NEAR(std::atof(grid.TextMatrix(4, c).c_str()), 100.0 * (a - b) / a, 0.0051) << c;
    }
}

TEST_F(ResultWindowTest, SolutionComparison) {
    ui::Form& tool = ui::App().LoadForm(CompareToolFormName);
    tool.caption = CompareSoluCaption;
    driver_->OnModal(CompareSoluFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(Text(dialog, "txtModel"), "SMALL");
        EXPECT_EQ(Text(dialog, "txtBaseline"), "A");
        EXPECT_EQ(Text(dialog, "txtSolution"), "SOL");
        Type(dialog, "txtBaseline", "");
        driver_->AnswerBox(platform::AnswerOk, "Baseline Version Name is required.");
        Click(dialog, "btnOK");
        Type(dialog, "txtBaseline", "A");
        Choose(dialog, "cboSeries", "Y");
        Click(dialog, "btnOK");
    });
    tool.Show();
    ASSERT_TRUE(Loaded(CompareToolFormName));
    const auto& grid = tool.Get<ui::Grid>("MyGrid");
    EXPECT_EQ(grid.cols(), 6);
    EXPECT_EQ(grid.TextMatrix(0, 0), "Model:SMALL.V1");
    EXPECT_EQ(grid.TextMatrix(0, 1), "200101");
    EXPECT_EQ(grid.TextMatrix(1, 0), "Y.A");
    EXPECT_EQ(grid.TextMatrix(2, 0), "Y.SOL");
    ExpectDifferenceRows(session_, grid);
    const std::string stats = tool.Get("lblCompareOutput").caption;
    EXPECT_NE(stats.find("RMSE"), std::string::npos) << stats;
    EXPECT_EQ(stats.substr(stats.size() - 2), "\r\n");
    EXPECT_EQ(Commands(),
              (Texts{"Set Solve Baseline A;", "Set Solve Solution SOL;", "Compare Y;"}));
    EXPECT_EQ(CompareChart(tool).SetCount(), 2);
    EXPECT_EQ(CompareChart(tool).PointCount(), 5);

    // A cancelled Next keeps the comparison; a series the solution lacks is refused.
    driver_->OnModal(CompareSoluFormName, [this](ui::Form& dialog) {
        auto& list = dialog.Get<ui::ComboBox>("cboSeries");
        list.AddItem("G");
        Choose(dialog, "cboSeries", "G");
        driver_->AnswerBox(platform::AnswerOk,
                           "Requested Series Not Found.  Please Re-Solve the Model.");
        Click(dialog, "btnOK");
        Click(dialog, "btnCancel");
    });
    Click(tool, "btnNext");
    EXPECT_EQ(grid.TextMatrix(1, 0), "Y.A");
    driver_->Close(tool);
    EXPECT_FALSE(Loaded(CompareSoluFormName));
}

TEST_F(ResultWindowTest, FirstCancelClosesTheWindow) {
    ui::Form& tool = ui::App().LoadForm(CompareToolFormName);
    tool.caption = CompareActPredCaption;
    driver_->OnModal(CompareActPredFormName,
                     [this](ui::Form& dialog) { Click(dialog, "btnCancel"); });
    tool.Show();
    EXPECT_FALSE(Loaded(CompareToolFormName));
}

TEST_F(ResultWindowTest, ActualAgainstPredicted) {
    Engine("SET PERIOD 2000 2005;");
    Engine("SERIES X = 1, 3, 2, 5, 4, 6;");
    Engine("SERIES W = 2.5, 6.1, 4.4, 10.2, 8.1, 12.9;");
    Engine("EQUATION W W = X;");
    Engine("SET EQUATION EQNNAME W;");
    Engine("FIT;");
    Engine("SET SOLVE BASELINE B0;");
    Engine("SET SOLVE SOLUTION S0;");
    ui::Form& tool = ui::App().LoadForm(CompareToolFormName);
    tool.caption = CompareActPredCaption;
    driver_->OnModal(CompareActPredFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(Text(dialog, "txtSolution"), "PREDICT");
        SetText(dialog, "txtSeries", "w");
        SetText(dialog, "txtBaseline", "a");
        Click(dialog, "btnOK");
    });
    tool.Show();
    ASSERT_TRUE(Loaded(CompareToolFormName));
    const auto& grid = tool.Get<ui::Grid>("MyGrid");
    EXPECT_EQ(grid.TextMatrix(0, 0), "");
    EXPECT_EQ(grid.TextMatrix(1, 0), "W.A");
    EXPECT_EQ(grid.TextMatrix(2, 0), "W.PREDICT");
    ExpectDifferenceRows(session_, grid);
    EXPECT_EQ(Ask("CURRENT SOLVE BASELINE"), "A");
    driver_->Close(tool);
    // The engine's solve versions as they were when the window opened.
    EXPECT_EQ(Ask("CURRENT SOLVE BASELINE"), "B0");
    EXPECT_EQ(Ask("CURRENT SOLVE SOLUTION"), "S0");
}

// W fitted on X: its residual display, with ACTUAL = PREDICT + RESIDUAL at the shown places.
TEST_F(ResultWindowTest, ResidualDisplayOfAFittedEquation) {
    Engine("SET PERIOD 2000 2005;");
    Engine("SERIES X = 1, 3, 2, 5, 4, 6;");
    Engine("SERIES W = 2.5, 6.1, 4.4, 10.2, 8.1, 12.9;");
    Engine("EQUATION W W = X;");
    Engine("SET EQUATION EQNNAME W;");
    Engine("FIT;");
    ui::Form& form = ui::App().LoadForm(EqnResiDisplayFormName);
    form.Show();
    ASSERT_TRUE(Loaded(EqnResiDisplayFormName));
    const auto& grid = form.Get<ui::Grid>("MyGrid");
    ASSERT_EQ(grid.rows(), 4) << grid.Clip();
    EXPECT_EQ(grid.TextMatrix(0, 1), "200001");
    EXPECT_EQ(grid.TextMatrix(0, 0), "Annual");
    EXPECT_EQ(grid.TextMatrix(1, 0), "ACTUAL");
    EXPECT_EQ(grid.TextMatrix(2, 0), "PREDICT");
    EXPECT_EQ(grid.TextMatrix(3, 0), "RESIDUAL");
    EXPECT_EQ(form.Get("lblEquationName").caption, "W");
    EXPECT_FALSE(form.Get("btnGraph", 2).enabled());
    for (int c = 1; c < grid.cols(); ++c) {
        const double sum =
            std::atof(grid.TextMatrix(2, c).c_str()) + std::atof(grid.TextMatrix(3, c).c_str());
        EXPECT_NEAR(std::atof(grid.TextMatrix(1, c).c_str()), sum, 0.0101) << c;
    }
    EXPECT_EQ(CompareChart(form).SetCount(), 1);
    EXPECT_EQ(CompareChart(form).Kind(), chart::ChartKind::bar);
    driver_->Click(form.Get("btnGraph", 0));
    driver_->Click(form.Get("btnGraph", 1));
    EXPECT_EQ(CompareChart(form).SetCount(), 2);
    EXPECT_EQ(CompareChart(form).Kind(), chart::ChartKind::line);
    Click(form, "btnClose");
    EXPECT_FALSE(Loaded(EqnResiDisplayFormName));
}

TEST_F(ResultWindowTest, ResidualDisplayRefusesAnEquationNotFitted) {
    // C was given with its coefficients and no constant: an identity. The selector that
    // follows is cancelled, which closes the display.
    Engine("SET EQUATION EQNNAME C;");
    env_->pick = [](SelectorRequest&) { return std::string(); };
    driver_->AnswerBox(platform::AnswerOk, "Current Equation C is an Identity.");
    ui::Form& form = ui::App().LoadForm(EqnResiDisplayFormName);
    form.Show();
    EXPECT_FALSE(Loaded(EqnResiDisplayFormName));
}

class ChangeToolTest : public ResultWindowTest {
  protected:
    // The tool opened on a series of the solved model with the method and versions given.
    ui::Form& Open(const std::string& series, const std::string& method,
                   const std::string& baseline, const std::string& change, bool add_factor,
                   const std::string& transform = "DIFF") {
        driver_->OnModal(ChangeSoluFormName, [=, this](ui::Form& dialog) {
            EXPECT_EQ(Text(dialog, "txtModel"), "SMALL");
            if (add_factor) driver_->Click(dialog.Get("optAddF"));
            Choose(dialog, "cboSeries", series);
            Choose(dialog, "cboChange", method);
            Choose(dialog, "cboTransform", transform);
            Type(dialog, "txtBaseline", baseline);
            Type(dialog, "txtSolution", change);
            Click(dialog, "btnOK");
        });
        ui::Form& tool = ui::App().LoadForm(ChangeToolFormName);
        tool.Show();
        return tool;
    }
    // Types a change value into column `col` and commits it with Enter.
    void Edit(ui::Form& tool, int col, const std::string& value) {
        driver_->ClickCell(tool.Get<ui::Grid>("MyGrid"), 5, col);
        Type(tool, "txtCellValue", value);
        driver_->Keys(tool, "{ENTER}");
    }
    std::vector<double> Values(const std::string& series) {
        std::int32_t f = 0, a = 0, b = 0;
        std::int16_t i1 = 0, i2 = 0, count = 0, status = 0;
        std::string text =
            ServerCompute(session_, series, "NA", 4, 0, 0, 0, f, a, b, i1, i2, count, status);
        std::vector<double> values;
        if (status != 0) return values;
        for (const std::string& cell : SplitCells(DropTrailingNewline(text)))
            values.push_back(cell == "NA" ? NAN : std::atof(cell.c_str()));
        return values;
    }
};

TEST_F(ChangeToolTest, EachMethodUpdatesTheRowsAndTheTemporarySeries) {
    struct Case {
        const char* method;
        const char* entry;
    };
    const Case cases[] = {
        {"REPLACE", "50"}, {"INCREASE", "5"}, {"DECREASE", "2.5"}, {"TIMES", "1.1"}};
    for (const Case& c : cases) {
        ui::Form& tool = Open("C", c.method, "A", "SOL", false);
        ASSERT_TRUE(Loaded(ChangeToolFormName)) << c.method;
        auto& grid = tool.Get<ui::Grid>("MyGrid");
        EXPECT_EQ(grid.TextMatrix(0, 0), "Model:SMALL.V1");
        EXPECT_EQ(grid.TextMatrix(1, 0), "C.A");
        EXPECT_EQ(grid.TextMatrix(3, 0), "C.SOL");
        EXPECT_EQ(grid.TextMatrix(5, 0), std::string(c.method) + " Values");
        const std::string baseline = grid.TextMatrix(1, 2);
        Edit(tool, 2, c.entry);
        const std::string expected = ApplyChangeMethod(c.method, baseline, c.entry, 2);
        EXPECT_EQ(grid.TextMatrix(5, 2), CommitText(c.entry, 2)) << c.method;
        EXPECT_EQ(grid.TextMatrix(3, 2), expected) << c.method;
        EXPECT_NE(grid.TextMatrix(4, 2), "") << c.method;
        EXPECT_TRUE(tool.Get("btnUpdate").enabled());
        const std::vector<double> temp = Values(ChangeTempName);
        ASSERT_GE(temp.size(), 2u);
        EXPECT_NEAR(temp[1], std::atof(expected.c_str()), 1e-6) << c.method;
        // Close without updating: the temporary series and the scratch object go.
        driver_->AnswerBox(platform::AnswerNo, "Do you want to Update/Create");
        Click(tool, "btnClose");
        EXPECT_FALSE(Loaded(ChangeToolFormName));
        EXPECT_TRUE(Values(ChangeTempName).empty()) << c.method;
    }
}

TEST_F(ChangeToolTest, UpdateCopiesAndResolvesWithFeedback) {
    ui::Form& tool = Open("C", "REPLACE", "A", "SOL", false);
    ASSERT_TRUE(Loaded(ChangeToolFormName));
    Edit(tool, 1, "50");
    tool.Get<ui::CheckBox>("chk3dFeedback").SetValue(1);
    sent_.clear();
    driver_->AnswerBox(platform::AnswerOk, "Series C.SOL Updated/Created.");
    Click(tool, "btnUpdate");
    EXPECT_EQ(Commands(), (Texts{"Copy <Data Respect No> Series _CHANGE._TEMP AS C.SOL;",
                                 "Solve <Feedback>;"}));
    EXPECT_FALSE(tool.Get("btnUpdate").enabled());
    Click(tool, "btnClose");
}

TEST_F(ChangeToolTest, UpdateWritesTheCopyAndTheAddFactorReadBackFromTheBank) {
    // The tool read C.SOL to fill its grid; the copy over it is what the bank gives back.
    ui::Form& tool = Open("C", "REPLACE", "A", "SOL", false);
    ASSERT_TRUE(Loaded(ChangeToolFormName));
    Edit(tool, 1, "50");
    tool.Get<ui::CheckBox>("chk3dFeedback").SetValue(0);
    const std::vector<double> before = Values("C.SOL"), baseline = Values("C.A");
    driver_->AnswerBox(platform::AnswerOk, "Add Factor Series was created.");
    Click(tool, "btnUpdate");
    const std::vector<double> after = Values("C.SOL"), add = Values("C.ADD");
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(add.size(), before.size());
    EXPECT_NEAR(after[0], 50.0, 1e-9);
    // The other periods are the grid's, to its two places.
    for (std::size_t i = 1; i < after.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 0.005) << i;
    for (std::size_t i = 0; i < add.size(); ++i)
        EXPECT_NEAR(add[i], baseline[i] - after[i], 1e-4) << i;
    Click(tool, "btnClose");
}

TEST_F(ChangeToolTest, AddFactorAndTheChangedBaselineTarget) {
    // The change version equals the baseline: the label is marked, the target is the series.
    ui::Form& tool = Open("C", "INCREASE", "A", "A", false);
    ASSERT_TRUE(Loaded(ChangeToolFormName));
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    EXPECT_EQ(grid.TextMatrix(3, 0), "C.A (changed)");
    Edit(tool, 1, "1");
    sent_.clear();
    driver_->AnswerBox(platform::AnswerOk, "Add Factor Series was created.");
    Click(tool, "btnUpdate");
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(Commands()[0], "Copy <Data Respect No> Series _CHANGE._TEMP AS C.A;");
    // The add factor is the engine's add-factor version of the series, never the series.
    EXPECT_EQ(Commands()[1], "Series <ANNUAL> C.ADD=C.A - C.A;");
    Click(tool, "btnClose");
}

TEST_F(ChangeToolTest, TheDialogsTransformationWordsReachTheEngineInItsWords) {
    // CAR is the dialog's word for the engine's ZCAR: the transformed rows are computed.
    ui::Form& tool = Open("C", "REPLACE", "A", "SOL", false, "CAR");
    ASSERT_TRUE(Loaded(ChangeToolFormName));
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    const std::string transformed = grid.TextMatrix(4, 2);
    EXPECT_FALSE(transformed.empty());
    EXPECT_TRUE(transformed == "NA" || std::isdigit(static_cast<unsigned char>(
                                           transformed[transformed[0] == '-' ? 1 : 0])))
        << transformed;
    Click(tool, "btnClose");
}

TEST_F(ChangeToolTest, ResetRebuildsTheTemporarySeries) {
    ui::Form& tool = Open("C", "REPLACE", "A", "SOL", false);
    ASSERT_TRUE(Loaded(ChangeToolFormName));
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    Edit(tool, 1, "99");
    Click(tool, "btnReset");
    EXPECT_EQ(grid.TextMatrix(3, 1), grid.TextMatrix(1, 1));
    EXPECT_FALSE(tool.Get("btnUpdate").enabled());
    // A later edit elsewhere and Update carry no trace of the reset edit.
    Edit(tool, 2, "77");
    driver_->AnswerBox(platform::AnswerOk, "Updated/Created.");
    sent_.clear();
    Click(tool, "btnUpdate");
    EXPECT_EQ(Commands().at(0), "Copy <Data Respect No> Series _CHANGE._TEMP AS C.SOL;");
    const std::vector<double> copied = Values(ChangeTempName);
    EXPECT_NEAR(copied.at(0), std::atof(grid.TextMatrix(1, 1).c_str()), 0.006);
    EXPECT_NEAR(copied.at(1), 77.0, 1e-6);
    Click(tool, "btnClose");
}

TEST_F(ChangeToolTest, EditsAfterACancelledNextStillApply) {
    ui::Form& tool = Open("C", "REPLACE", "A", "SOL", false);
    ASSERT_TRUE(Loaded(ChangeToolFormName));
    driver_->OnModal(ChangeSoluFormName, [this](ui::Form& dialog) { Click(dialog, "btnCancel"); });
    Click(tool, "btnNext");
    Edit(tool, 1, "42");
    EXPECT_EQ(tool.Get<ui::Grid>("MyGrid").TextMatrix(3, 1), "42.00");
    EXPECT_NEAR(Values(ChangeTempName).at(0), 42.0, 1e-6);
    driver_->AnswerBox(platform::AnswerNo);
    Click(tool, "btnClose");
}

TEST_F(ChangeToolTest, KeysOfTheGridAndTheEditBox) {
    ui::Form& tool = Open("C", "REPLACE", "A", "SOL", false);
    ASSERT_TRUE(Loaded(ChangeToolFormName));
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    auto& box = tool.Get<ui::TextBox>("txtCellValue");
    auto focused = [&tool](const char* name) { return tool.active_control() == &tool.Get(name); };
    // A digit typed on the change row starts an edit, copied into the cell as it is typed;
    // Enter commits it and gives the grid the focus back.
    driver_->ClickCell(grid, 5, 2);
    driver_->Keys(tool, "5");
    EXPECT_TRUE(focused("txtCellValue"));
    driver_->Keys(tool, "0");
    EXPECT_EQ(grid.TextMatrix(5, 2), "50");
    driver_->Keys(tool, "{ENTER}");
    EXPECT_TRUE(focused("MyGrid"));
    EXPECT_EQ(grid.TextMatrix(3, 2), "50.00");
    // Escape in the edit box puts the committed text back; the tool stays open.
    driver_->Keys(tool, "7");
    EXPECT_EQ(grid.TextMatrix(5, 2), "7");
    driver_->Keys(tool, "{ESC}");
    ASSERT_TRUE(Loaded(ChangeToolFormName));
    EXPECT_EQ(grid.TextMatrix(5, 2), "50.00");
    EXPECT_EQ(box.text(), "50.00");
    EXPECT_TRUE(focused("MyGrid"));
    // A sign only at the first position; other characters beep and are dropped.
    int beeps = driver_->beeps();
    driver_->Keys(tool, "-1-x");
    EXPECT_EQ(box.text(), "-1");
    EXPECT_EQ(driver_->beeps(), beeps + 2);
    // Right at the end commits and moves one cell.
    driver_->Keys(tool, "{RIGHT}");
    EXPECT_EQ(grid.TextMatrix(3, 2), "-1.00");
    EXPECT_EQ(grid.col(), 3);
    EXPECT_TRUE(focused("MyGrid"));
    EXPECT_EQ(box.text(), grid.TextMatrix(5, 3));
    // An arrow key in the grid moves the edit box off the change row; Delete there beeps.
    driver_->Keys(tool, "{UP}");
    EXPECT_EQ(grid.row(), 4);
    EXPECT_FALSE(box.enabled());
    beeps = driver_->beeps();
    driver_->Keys(tool, "{DEL}");
    EXPECT_EQ(driver_->beeps(), beeps + 1);
    EXPECT_TRUE(focused("MyGrid"));
    // Delete on the change row empties the edit box; Escape takes the value back.
    driver_->Keys(tool, "{DOWN}");
    EXPECT_TRUE(box.enabled());
    driver_->Keys(tool, "{DEL}");
    EXPECT_TRUE(focused("txtCellValue"));
    EXPECT_EQ(box.text(), "");
    driver_->Keys(tool, "{ESC}");
    EXPECT_EQ(box.text(), grid.TextMatrix(5, 3));
    // Up in the edit box commits and moves to the row above.
    driver_->Keys(tool, "{DEL}");
    driver_->Keys(tool, "8{UP}");
    EXPECT_EQ(grid.TextMatrix(3, 3), "8.00");
    EXPECT_EQ(grid.row(), 4);
    EXPECT_NEAR(Values(ChangeTempName).at(2), 8.0, 1e-6);
    driver_->AnswerBox(platform::AnswerNo);
    Click(tool, "btnClose");
    EXPECT_FALSE(Loaded(ChangeToolFormName));
}

TEST_F(ChangeToolTest, MouseKeepsTheLayoutAndTheCell) {
    ui::Form& tool = Open("C", "REPLACE", "A", "SOL", false);
    ASSERT_TRUE(Loaded(ChangeToolFormName));
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    // A dragged label column comes back first, then each row height in turn.
    grid.SetColWidth(0, 500);
    grid.SetRowHeight(2, 600);
    driver_->Mouse(grid, ui::LeftButton, 0, 0, 0);
    EXPECT_EQ(grid.ColWidth(0), 1740);
    EXPECT_EQ(grid.RowHeight(2), 600);
    driver_->Mouse(grid, ui::LeftButton, 0, 0, 0);
    EXPECT_EQ(grid.RowHeight(2), 225);
    // A whole column selected, as a click on its header makes it: the previous cell returns.
    driver_->ClickCell(grid, 5, 2);
    driver_->ClickCell(grid, 5, 4);
    grid.SetRowSel(1);
    driver_->Mouse(grid, ui::LeftButton, 0, 0, 0);
    EXPECT_EQ(grid.row(), 5);
    EXPECT_EQ(grid.col(), 2);
    EXPECT_EQ(grid.row_sel(), 5);
    EXPECT_EQ(grid.col_sel(), 2);
    Click(tool, "btnClose");
}

TEST_F(ChangeToolTest, CancelAtOpeningClosesWithoutTouchingTheEngine) {
    driver_->OnModal(ChangeSoluFormName, [this](ui::Form& dialog) { Click(dialog, "btnCancel"); });
    sent_.clear();
    ui::App().LoadForm(ChangeToolFormName).Show();
    EXPECT_FALSE(Loaded(ChangeToolFormName));
    EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace quorin::frontend::dialogs
