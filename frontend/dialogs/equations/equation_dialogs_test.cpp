// The equation dialogs headless against the real engine: for each window what the user does,
// the exact command texts it composes (the engine's words, where they differ, beside them),
// and the equation read back from the engine afterwards.
#include "frontend/dialogs/equations/equation_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using Texts = std::vector<std::string>;

// Quarterly data, 1980Q1 to 1985Q4, with no exact fit.
constexpr const char* Data[] = {
    "SET FREQUENCY QUARTERLY;",
    "SET PERIOD 1980Q1 1985Q4;",
    "SERIES CONS = 10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33;",
    "SERIES INC = 12,13,15,15,17,18,18,20,21,23,22,25,26,26,28,29,31,31,33,34,35,37,37,39;",
    "SERIES R = 5,4,6,5,7,6,5,4,6,5,7,8,6,5,4,6,5,7,6,5,4,6,5,6;",
    "SERIES Z = 1,3,2,4,3,5,4,6,5,7,6,8,7,9,8,10,9,11,10,12,11,13,12,14;",
};

// Runs the equation windows against a live engine that gets the same six series and settings
// before each test. A test drives controls through the form and `driver_`, compares the recorded
// command texts from `Commands()`, then reads the stored equation back with `Read`.
// `EquationState()` is shared between windows and tests: it carries the kind the builder opens
// with and the flag that tells the fit window who called it, so it must be set before a window is
// loaded.
class EquationDialogsTest : public DialogTest {
  protected:
    // The base fixture must come first, since it provides `env_` and the engine. A fatal failure
    // there only returns from the base's own SetUp, so it has to be checked here before `env_` is
    // dereferenced. The state is then replaced by a default one, because a kind or an open-builder
    // flag left by an earlier test would change how the next window behaves.
    void SetUp() override {
        DialogTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterEquationDialogs(*env_);
        EquationState() = EquationDialogState{};
        for (const char* command : Data)
            Engine(command);
    }
    // The kind has to be stored before the form is loaded, because the window takes its caption
    // and visible frames from it. Clearing `sent_` first keeps the data commands of SetUp, and
    // those of any earlier window, out of the texts compared later.
    ui::Form& Builder(int kind) {
        sent_.clear();
        EquationState().EquationKind = kind;
        ui::Form& form = ui::App().LoadForm(EquationFormName);
        form.Show();
        return form;
    }
    // The terms stand in column 1 of the grid and rows count from 1, unlike list boxes, whose rows
    // count from 0.
    void Term(ui::Form& form, int row, const std::string& text) {
        form.Get<ui::Spread>("grdInd").SetText(1, row, text);
    }
    std::string TermAt(ui::Form& form, int row) {
        return form.Get<ui::Spread>("grdInd").GetText(1, row);
    }
    // The check is not fatal, so a failed read still returns a definition, and the test goes on to
    // fail on the fields it compares. Call `ReadEquationDefinition` directly where a failure is
    // the expected result.
    EquationDefinition Read(const std::string& name) {
        EquationDefinition def;
        EXPECT_TRUE(ReadEquationDefinition(session_, env_->ports.run, name, def)) << name;
        return def;
    }
    // The status is dropped, so a failed question shows up only through the text that comes back.
    std::string AskEngineForTest(const std::string& text) {
        std::int16_t status = 0;
        return AskEngine(*env_, text, status);
    }
    void Check(ui::Form& form, const std::string& box, bool on) {
        form.Get<ui::CheckBox>(box).SetValue(on ? 1 : 0);
    }
};

// Takes one equation through the whole cycle: defaults drawn from the dependent, the three
// commands in their order, the definition in the engine, and a second window filled from that
// definition.
TEST_F(EquationDialogsTest, BuilderDefinesNormalizesFitsAndReadsBackAnOlsEquation) {
    ui::Form& form = Builder(KindOls);
    EXPECT_EQ(form.caption, "Ordinary Least Squares Equation");
    // The fit window reads this same flag to decide whether it hands its options back or runs the
    // fit itself.
    EXPECT_TRUE(EquationState().EquationBuilderOpen);
    // The bank and the function around the name are both stripped to get the default name:
    // `log(mybank:cons)` gives CONS. The LostFocus event is raised by hand because the defaults
    // are filled in when the box is left.
    Type(form, "txtDependent", "log(mybank:cons)");
    form.Get("txtDependent").events.LostFocus();
    EXPECT_EQ(Text(form, "txtName"), "CONS") << "the name from the dependent's base";
    // The normalization is the inverse of the dependent's function, so LOG gives EXP, with two
    // question marks standing for the right-hand side. The backslash in the literal changes
    // nothing in the text; it breaks up the sequence of two question marks and a parenthesis,
    // which is a trigraph for a closing bracket.
    EXPECT_EQ(Text(form, "txtNormalize"), "CONS=EXP(?\?)");
    Type(form, "txtDependent", "LOG(CONS)");
    Type(form, "txtLabel", "Consumption");
    SetText(form, "txtName", "EQ1");
    Term(form, 1, "LOG(INC)");
    // Row 2 stays empty on purpose. The command must skip the gap and give `LOG(INC),R`, with the
    // lower-case r raised to capitals.
    Term(form, 3, "r");
    driver_->Spin(form.Get<ui::SpinButton>("spnCorrection", 0), true);
    EXPECT_EQ(Text(form, "txtCorrection", 0), "1");
    Check(form, "chkConstant", true);
    Check(form, "chkAutoFit", true);
    Click(form, "btnExecute");
    // AUTOFIT stays NO although the box is checked, because the builder sends its own FIT as the
    // last command. That leaves room for NORMALIZE between the definition and the fit. The spin
    // button's 1 arrives as the `AR=1` clause after the terms.
    EXPECT_EQ(Commands(), (Texts{"EQUATION <CONSTANT=YES SEASONAL=NO AUTOFIT=NO VERSION=NULL>  "
                                 "EQ1 'Consumption' LOG(CONS) = LOG(INC),R AR=1;",
                                 "NORMALIZE CONS=EXP(?\?)", "FIT;"}));
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().front().text;
    // A successful run minimizes the window instead of unloading it, yet the open flag is already
    // cleared, so a fit window opened now would count as called from the main window.
    EXPECT_EQ(form.window_state(), ui::WindowMinimized);
    EXPECT_FALSE(EquationState().EquationBuilderOpen);

    const EquationDefinition def = Read("EQ1");
    EXPECT_EQ(def.Method, 2);
    EXPECT_EQ(def.Lhs, "LOG(CONS)");
    // The definition separates terms with semicolons, where the command used commas.
    EXPECT_EQ(def.RhsList, "LOG(INC);R");
    EXPECT_EQ(def.Ar, "1");
    EXPECT_TRUE(def.Constant);
    // Four coefficients: LOG(INC), R, the constant and the one AR term.
    EXPECT_EQ(def.CoefficientCount, 4);

    // Retrieve fills a fresh window from the engine's dump.
    ui::App().Unload(form);
    ui::Form& again = Builder(KindOls);
    Click(again, "btnNew");
    // The name is typed in lower case and without a version; Retrieve finds the equation and puts
    // back the full `EQ1.NULL`.
    SetText(again, "txtName", "eq1");
    Click(again, "btnRetrieve");
    EXPECT_EQ(Text(again, "txtName"), "EQ1.NULL");
    EXPECT_EQ(Text(again, "txtLabel"), "Consumption");
    EXPECT_EQ(Text(again, "txtDependent"), "LOG(CONS)");
    EXPECT_EQ(Text(again, "txtNormalize"), "CONS=EXP(?\?)");
    EXPECT_EQ(TermAt(again, 1), "LOG(INC)");
    // R was entered in row 3 but comes back in row 2, because the rows are filled from the stored
    // list, which knows nothing of the gap.
    EXPECT_EQ(TermAt(again, 2), "R");
    EXPECT_EQ(Text(again, "txtCorrection", 0), "1");
    EXPECT_EQ(Text(again, "txtCorrection", 1), "");
    // After a retrieve the caption also carries the frequency and the period taken from the
    // definition, so the expected text is built from `def` rather than written out.
    EXPECT_EQ(again.caption, "Ordinary Least Squares Equation (QUARTERLY From " + def.Period1 +
                                 " to " + def.Period2 + ")");
}

// The refusals come in a fixed order: name, dependent, terms. Each step below supplies just the
// missing item, so the next click gets one check further.
TEST_F(EquationDialogsTest, BuilderRefusalsAndEdgeTexts) {
    ui::Form& form = Builder(KindOls);
    Click(form, "btnNew");
    // No name, no dependent, no terms: a box each, nothing sent.
    driver_->AnswerBox(platform::AnswerOk, "Specify an equation name.");
    Click(form, "btnExecute");
    SetText(form, "txtName", "E2");
    driver_->AnswerBox(platform::AnswerOk, "Specify a Dependent variable or expression.");
    Click(form, "btnExecute");
    Type(form, "txtDependent", "CONS");
    driver_->AnswerBox(platform::AnswerOk,
                       "Specify independent variable(s) and/or special functions.");
    Click(form, "btnExecute");
    EXPECT_TRUE(Commands().empty());

    // AR terms only: a comma after the dependent; AR "0,1" adds no AR clause; Trend alone.
    struct edge_case {
        const char* ar;
        bool trend;
        const char* command;
    };
    const edge_case cases[] = {
        {"1", false,
         "EQUATION <CONSTANT=NO SEASONAL=NO AUTOFIT=NO VERSION=NULL>  E2 '' CONS, AR=1;"},
        {"0,1", true,
         "EQUATION <CONSTANT=NO SEASONAL=NO AUTOFIT=NO VERSION=NULL>  E2 '' CONS = TREND;"},
    };
    // `boxes()` also keeps the boxes that were answered, so the three refusals above are already
    // in it. The loop therefore compares with this count instead of expecting an empty list.
    const std::size_t boxes = driver_->boxes().size();
    // Both cases run in the same window, so every input that a case depends on is set again,
    // including the boxes that must be off.
    for (const edge_case& c : cases) {
        sent_.clear();
        Check(form, "chkConstant", false);
        Check(form, "chkAutoFit", false);
        Check(form, "chkTrend", c.trend);
        SetText(form, "txtName", "E2");
        Type(form, "txtDependent", "CONS");
        SetText(form, "txtCorrection", c.ar, 0);
        Click(form, "btnExecute");
        EXPECT_EQ(Commands(), Texts{c.command}) << c.ar;
        EXPECT_EQ(driver_->boxes().size(), boxes) << "the engine took " << c.command;
    }
    // A term the engine refuses: its box, and the equation stored before stays as it was.
    const std::string before = Read("E2").RhsList;
    // The successful runs above left the window minimized. Without restoring it here, the last
    // check could not tell a refused run from an earlier accepted one.
    form.SetWindowState(ui::WindowNormal);
    sent_.clear();
    Term(form, 1, "NOSUCH(Z)");
    driver_->AnswerBox(platform::AnswerOk, "Could not create specified equation.");
    Click(form, "btnExecute");
    EXPECT_EQ(Read("E2").RhsList, before);
    EXPECT_NE(form.window_state(), ui::WindowMinimized) << "a stop leaves the window open";
}

// Menu choices and modal answers are queued on the driver before the click that opens them,
// because the click does not return until the menu or dialog is done. The order of queueing and
// clicking must be kept.
TEST_F(EquationDialogsTest, TransformationMenuOnTermsAndTheDependent) {
    ui::Form& form = Builder(KindOls);
    Click(form, "btnNew");
    // The term carries a lag range to show that a function word replaces the whole term: the range
    // is dropped and only the name INC is wrapped.
    Term(form, 1, "INC FROM 1 TO 4");
    driver_->AnswerPopup("cmdFunctions", 2);  // DLOG
    driver_->RightClickCell(form.Get<ui::Spread>("grdInd"), 1, 1);
    EXPECT_EQ(TermAt(form, 1), "DLOG(INC)");
    // LAGS cancelled keeps the term; LAGS answered replaces it.
    driver_->OnModal(LagsFormName, [](ui::Form& lags) {
        EXPECT_EQ(lags.caption, "Lags For INC");
        lags.Get("btnCancel").events.Click();
    });
    // Entry 13 of the menu opens the Lags window, which the handler registered above then answers.
    driver_->AnswerPopup("cmdFunctions", 13);
    driver_->RightClickCell(form.Get<ui::Spread>("grdInd"), 1, 1);
    EXPECT_EQ(TermAt(form, 1), "DLOG(INC)");
    driver_->OnModal(LagsFormName, [](ui::Form& lags) {
        SetText(lags, "txtFrom", "0");
        SetText(lags, "txtTo", "2");
        lags.Get("btnOK").events.Click();
    });
    driver_->AnswerPopup("cmdFunctions", 13);
    driver_->RightClickCell(form.Get<ui::Spread>("grdInd"), 1, 1);
    // The name is taken from inside the function, so `DLOG(INC)` with lags 0 to 2 becomes `INC
    // FROM 0 TO 2` and the DLOG is gone.
    EXPECT_EQ(TermAt(form, 1), "INC FROM 0 TO 2");
    // A dismissed menu and an empty cell change nothing.
    driver_->AnswerPopup("mnuFunctions");
    driver_->RightClickCell(form.Get<ui::Spread>("grdInd"), 1, 1);
    EXPECT_EQ(TermAt(form, 1), "INC FROM 0 TO 2");
    // No menu answer is queued for this click, as an empty cell is not expected to open one.
    driver_->RightClickCell(form.Get<ui::Spread>("grdInd"), 1, 5);

    // The dependent box offers the five level words only.
    Type(form, "txtDependent", "cons");
    driver_->AnswerPopup("cmdFunctions", 4);  // PCH
    driver_->Mouse(form.Get("txtDependent"), 2, 0, 10, 10);
    EXPECT_EQ(Text(form, "txtDependent"), "PCH(CONS)");
    // The inverse of a percentage change needs the previous value, written `CONS.1`. With 100 in
    // the previous period and a change of 5, it gives (1 + 5 / 100) * 100 = 105. Choosing from the
    // menu refreshes this text at once, with no LostFocus needed.
    EXPECT_EQ(Text(form, "txtNormalize"), "CONS=(1 + (?\?) / 100) * CONS.1");
    EXPECT_FALSE(form.Get("cmdFunctions", 5).visible) << "CAR is no level transformation";
    // Escape clears the selected cells only.
    auto& grid = form.Get<ui::Spread>("grdInd");
    Term(form, 2, "R");
    // Selects the single cell in column 1, row 2, so that the filled row 1 shows whether Escape
    // reaches beyond the selection.
    grid.SetSelection(1, 2, 1, 2);
    int key = 27;
    grid.events.KeyDown(key, 0);
    EXPECT_EQ(TermAt(form, 2), "");
    EXPECT_EQ(TermAt(form, 1), "INC FROM 0 TO 2");

    SetText(form, "txtName", "EQT");
    Check(form, "chkAutoFit", true);
    // Sends the term as the Lags window wrote it, to prove that the engine accepts that wording
    // and stores it unchanged.
    Click(form, "btnExecute");
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().back().text;
    EXPECT_EQ(Read("EQT").RhsList, "INC FROM 0 TO 2");
}

// Retrieves an equation that has an AR term into a two-stage window, which has no place for it,
// then saves it under a new name with a metric. The AR term must vanish from the correction box
// and from the command.
TEST_F(EquationDialogsTest, TwoStageBuilderSetsTheMetricAndDropsArTerms) {
    Engine("METRIC M1 = INC, Z;");
    Engine("EQUATION <AUTOFIT=NO> ARX CONS = INC AR FROM 1 TO 1;");
    ui::Form& form = Builder(KindTwoStage);
    EXPECT_EQ(form.caption, "Two-Stage Least Squares Equation");
    EXPECT_FALSE(form.Get("fraAdditionalFunctions").enabled());
    EXPECT_TRUE(form.Get("fraTwoStageInputs").visible);
    EXPECT_FALSE(form.Get("fraGridSearch").visible);
    SetText(form, "txtName", "ARX");
    Click(form, "btnRetrieve");
    // The message is how the user learns that the retrieved equation's AR term was left out.
    EXPECT_TRUE(form.Get("lblARMAMessage").visible);
    EXPECT_EQ(Text(form, "txtCorrection", 0), "");
    SetText(form, "txtName", "TS1");
    driver_->Choose(form.Get("tbEquation"), 1);
    Type(form, "txtMetric", "m1");
    Type(form, "txtRidge", "");
    Check(form, "chkConstant", true);
    Check(form, "chkAutoFit", true);
    // Cleared after the retrieve, so that the comparison covers the Execute click alone.
    sent_.clear();
    Click(form, "btnExecute");
    // The metric has to be current before FIT runs, so SET METRIC stands between the definition
    // and the fit. An empty label is still sent as a pair of quotes, and with the plain dependent
    // CONS there is no NORMALIZE command.
    EXPECT_EQ(Commands(), (Texts{"EQUATION <CONSTANT=YES SEASONAL=NO AUTOFIT=NO VERSION=NULL>  "
                                 "TS1 '' CONS = INC;",
                                 "SET METRIC NAME M1;", "FIT;"}));
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().back().text;
    EXPECT_EQ(Read("TS1").Method, 2);
}

TEST_F(EquationDialogsTest, NonlinearBuilderSendsIncludeAndGridSearch) {
    ui::Form& form = Builder(KindNonlinear);
    EXPECT_EQ(form.caption, "Nonlinear Least Squares Equation");
    EXPECT_TRUE(form.Get("fraInclude").visible);
    Click(form, "btnNew");
    SetText(form, "txtName", "NL1");
    Type(form, "txtDependent", "CONS");
    // The apostrophe is the point of this label: between plain single quotes it would end the text
    // after "Men". The expected command uses `QuoteUserText` to build the quoted form, and the
    // read at the end proves that the engine undoes it.
    Type(form, "txtLabel", "Men's wages");
    Term(form, 1, "INC");
    SetText(form, "txtCorrection", "1,4", 0);
    driver_->Choose(form.Get("tbEquation"), 1);
    Type(form, "txtARMatrix", "ga1,ga4");
    Type(form, "txtInclude", "est");
    Check(form, "chkConstant", false);
    Check(form, "chkAutoFit", false);
    Click(form, "btnExecute");
    // With the auto-fit box off the definition is the only command. The entries `ga1,ga4` and
    // `est` leave no trace in its text.
    EXPECT_EQ(Commands(), (Texts{"EQUATION <CONSTANT=NO SEASONAL=NO AUTOFIT=NO VERSION=NULL>  "
                                 "NL1 " +
                                 QuoteUserText("Men's wages") + " CONS = INC AR=1,4;"}));
    EXPECT_EQ(Read("NL1").Ar, "1,4");
    EXPECT_EQ(Read("NL1").Label, "Men's wages") << "the label reads back as typed";
}

// ---- constraints

// Coefficients of a dumped equation as numbers.
std::vector<double> Values(const std::vector<std::string>& texts) {
    std::vector<double> values;
    for (const std::string& t : texts)
        values.push_back(LeadingValue(t));
    return values;
}

// Restricts a fitted equation twice through the window and compares the refitted coefficients with
// reference values. The second case starts from E1 as the first left it, and its result shows that
// the earlier restriction is gone: INC is 1 while R is about -0.016, no longer equal.
TEST_F(EquationDialogsTest, RestrictEqualAndSumRefitAsTheSubstitutedRegression) {
    Engine("EQUATION <AUTOFIT=NO> E1 'restricted' CONS = INC, R, Z;");
    Engine("FIT;");
    Engine("SET EQUATION EQNNAME E1;");
    // Reference: testdata/restricted_fits.py (the restriction substituted, solved exactly).
    struct restrict_case {
        const char* action;
        // Zero-based rows of the right-hand list, in the order INC, R, Z, CONSTANT.
        std::vector<int> rows;
        const char* sum;
        const char* tightness;
        const char* dialog_text;  // as the dialog composes it
        std::vector<double> coefficients;
    };
    // A command has one place per row, with M for a row left free. Equal coefficients on rows 0
    // and 1 become `1,-1,M,M`, a difference of zero, so both get 0.57803546. The sum case puts 1
    // on row 0 alone with a sum of 1, which pins the INC coefficient at exactly 1. A tightness of
    // 0 adds no clause to the text.
    const restrict_case cases[] = {
        {"Equal Coefficients",
         {0, 1},
         "0",
         "0",
         "IMPOSE; IMPOSE  1,-1,M,M; Fit;",
         {0.57803546, 0.57803546, 0.61032832, -0.85205286}},
        {"Sum Coefficients",
         {0},
         "1",
         "0",
         "IMPOSE; IMPOSE  1,M,M,M 1; Fit;",
         {1, -0.016216441, -0.30460331, -1.3339424}},
    };
    for (const restrict_case& c : cases) {
        // The window must be opened anew for each case, since a successful OK unloads it.
        ui::Form& form = Show(RestrictFormName);
        EXPECT_EQ(Text(form, "txtName"), "E1.NULL");
        auto& rows = form.Get<ui::ListBox>("lstRHS");
        // Fatal on a mismatch, because the following lines index into the list up to row 3.
        ASSERT_EQ(rows.list_count(), 4) << c.action;
        EXPECT_EQ(rows.List(3), "CONSTANT");
        EXPECT_EQ(form.Get("fraEquation").caption, "&Equation Is Stochastic");
        Choose(form, "cmbAction", c.action);
        EXPECT_EQ(form.Get("txtSum").visible, std::string(c.action) == "Sum Coefficients");
        for (int r : c.rows)
            rows.SetSelected(r, true);
        SetText(form, "txtSum", c.sum);
        SetText(form, "txtTightness", c.tightness);
        sent_.clear();
        Click(form, "btnOK");
        // The dialog's own text and the text sent differ, so the expectation is passed through the
        // same rewording. The check after the loop spells out one result in full, so an error in
        // `RestrictionWords` cannot hide on both sides.
        ASSERT_EQ(Commands(), Texts{client::RestrictionWords(c.dialog_text)}) << c.action;
        EXPECT_EQ(flags_.back(), ExecuteNoOutput);
        EXPECT_FALSE(Loaded(RestrictFormName)) << c.action << ": success unloads";
        const EquationDefinition def = Read("E1");
        std::vector<double> got = Values(def.RhsCoefficients);
        // The definition keeps the constant apart from the other coefficients. It is appended last
        // to match the row order of the window.
        got.push_back(LeadingValue(def.ConstantCoefficient));
        // The loop below indexes both lists, so the lengths must agree first. Its tolerance of
        // 6e-6 lies just above the largest rounding error of five decimals, 5e-6: 0.57803546 is
        // dumped as 0.57804, which is 4.5e-6 away.
        ASSERT_EQ(got.size(), c.coefficients.size());
        // The dump keeps five decimals.
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.coefficients[i], 6e-6) << c.action << " coefficient " << i;
    }
    EXPECT_EQ(client::RestrictionWords("IMPOSE; IMPOSE  1,-1,M,M; Fit;"),
              "IMPOSE; IMPOSE  1,-1,M,M SUM=0; Fit;");
}

// The equation has two regressors, a constant and an AR term, so the AR row is the last of four.
// It is listed like the others but may not be restricted.
TEST_F(EquationDialogsTest, RestrictRefusesArRowsAndBadTightness) {
    Engine("EQUATION <AUTOFIT=NO> E1 CONS = INC, R AR FROM 1 TO 1;");
    Engine("FIT;");
    Engine("SET EQUATION EQNNAME E1;");
    ui::Form& form = Show(RestrictFormName);
    auto& rows = form.Get<ui::ListBox>("lstRHS");
    ASSERT_EQ(rows.list_count(), 4);
    EXPECT_EQ(rows.List(3), "AR 1");
    Choose(form, "cmbAction", "Sum Coefficients");
    rows.SetSelected(3, true);
    driver_->AnswerBox(platform::AnswerOk, "Cannot restrict AR or MA term.");
    Click(form, "btnOK");
    // The AR row is deselected and an ordinary one chosen, so that the next refusals can come only
    // from the tightness.
    rows.SetSelected(3, false);
    rows.SetSelected(0, true);
    // A negative number and a text that is no number are refused with the same box.
    for (const char* tightness : {"-1", "abc"}) {
        SetText(form, "txtTightness", tightness);
        driver_->AnswerBox(platform::AnswerOk, "Tightness must be greater than zero.");
        Click(form, "btnOK");
    }
    Choose(form, "cmbAction", "Equal Coefficients");
    // Tightness goes back to an acceptable 0, so that the click gets as far as counting the rows:
    // one is selected and equal coefficients need two.
    SetText(form, "txtTightness", "0");
    driver_->AnswerBox(platform::AnswerOk, "Select two independent variables.");
    Click(form, "btnOK");
    // Looks for the IMPOSE word instead of expecting an empty list, so other commands among those
    // recorded would not disturb the check.
    for (const std::string& c : Commands())
        EXPECT_EQ(c.find("IMPOSE"), std::string::npos) << c;
    EXPECT_TRUE(Loaded(RestrictFormName));
}

// The grid has one row per coefficient, not per term: `INC FROM 0 TO 1` takes two rows, INC and
// INC.1, followed by R and the constant. Column 1 holds the locked names and column 2 the values
// to impose.
TEST_F(EquationDialogsTest, ImposeFixesEveryCoefficientOrRefuses) {
    Engine("EQUATION <AUTOFIT=NO> E1 CONS = INC FROM 0 TO 1, R;");
    Engine("FIT;");
    Engine("SET EQUATION EQNNAME E1;");
    ui::Form& form = Show(ImposeFormName);
    auto& grid = form.Get<ui::Spread>("grdInd");
    ASSERT_EQ(grid.max_rows(), 4);
    EXPECT_EQ(grid.GetText(1, 1), "INC");
    EXPECT_EQ(grid.GetText(1, 2), "INC.1");
    EXPECT_EQ(grid.GetText(1, 3), "R");
    EXPECT_EQ(grid.GetText(1, 4), "CONSTANT");
    EXPECT_TRUE(grid.IsLocked(1, 1));
    // One cell empty: refused, the window stays, nothing imposed.
    grid.SetText(2, 3, "");
    sent_.clear();
    driver_->AnswerBox(platform::AnswerOk,
                       "A coefficient must be specified for each term in the equation.");
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(Loaded(ImposeFormName));
    grid.SetText(2, 1, "1.50000");
    // M counts as an entry, so this row passes the check that refused the empty cell, and the
    // letter goes into the command as it stands.
    grid.SetText(2, 2, "M");
    grid.SetText(2, 3, "0.25");
    grid.SetText(2, 4, "-2");
    Click(form, "btnOK");
    // A bare IMPOSE goes out first, then the values in row order. Numbers are sent in their
    // shortest form, 1.50000 as 1.5 and 0.25 as .25. No fit follows, since the coefficients are
    // given rather than estimated.
    EXPECT_EQ(Commands(), (Texts{"IMPOSE;", "IMPOSE 1.5,M,.25,-2;"}));
    EXPECT_FALSE(Loaded(ImposeFormName));
    const EquationDefinition def = Read("E1");
    // A fitted equation reads back as 2, so this value tells imposed coefficients from estimated
    // ones.
    EXPECT_EQ(def.Method, 3);
    // The engine pads numbers to five decimals but returns the M unchanged, so the comparison is
    // on texts.
    EXPECT_EQ(def.RhsCoefficients, (Texts{"1.50000", "M", "0.25000"}));
    EXPECT_EQ(def.ConstantCoefficient, "-2.00000");
}

// Covers the identity window's handling of the delimiter, the single command it sends, and how the
// restrict window presents an equation that has nothing to estimate.
TEST_F(EquationDialogsTest, IdentityIsDefinedAndShowsAsSuchInRestrict) {
    ui::Form& form = Show(IdentityFormName);
    Type(form, "txtDependent", "cons");
    form.Get("txtDependent").events.LostFocus();
    EXPECT_EQ(Text(form, "txtName"), "CONS");
    SetText(form, "txtName", "GDPID");
    Type(form, "txtLabel", "GDP identity");
    driver_->Choose(form.Get("tbIdentity"), 1);
    Choose(form, "cmbDelimiter", "/");
    EXPECT_EQ(form.Get("lblDelimiter").caption, "Divide Ele&ments:");
    SetText(form, "txtExpression", "INC + R - Z");
    Choose(form, "cmbDelimiter", "+");
    // Choosing a delimiter rewrites the operators already in the expression, so the minus before Z
    // turns into a plus as well.
    EXPECT_EQ(Text(form, "txtExpression"), "INC + R + Z");
    SetText(form, "txtExpression", "A ** B");
    // The list already stands at plus, so the choice goes by way of the asterisk to make it a real
    // change. The double asterisk counts as one operator: the result is `A + B`, not two plus
    // signs.
    Choose(form, "cmbDelimiter", "*");
    Choose(form, "cmbDelimiter", "+");
    EXPECT_EQ(Text(form, "txtExpression"), "A + B");
    SetText(form, "txtExpression", "INC + R + Z");
    sent_.clear();
    driver_->AnswerBox(platform::AnswerOk, "Identity GDPID created successfully!");
    Click(form, "btnExecute");
    // The constant is switched off in the text and no FIT follows. The expression keeps its
    // operators, where the builder would send a list with commas.
    EXPECT_EQ(Commands(), (Texts{"EQUATION  <CONSTANT=NO SEASONAL=NO AUTOFIT=NO VERSION=NULL>  "
                                 "GDPID 'GDP identity' CONS = INC + R + Z;"}));
    EXPECT_TRUE(Loaded(IdentityFormName)) << "several identities in a row";
    // Identities read back as 1, against 2 for fitted and 3 for imposed equations.
    EXPECT_EQ(Read("GDPID").Method, 1);
    ui::App().Unload(form);

    Engine("SET EQUATION EQNNAME GDPID;");
    ui::Form& restrict = Show(RestrictFormName);
    EXPECT_EQ(restrict.Get("fraEquation").caption, "&Equation Is An Identity");
    EXPECT_EQ(restrict.Get("fraEquation").fore_color, 0x0000FFu);
    // An identity offers no rows, so there is nothing to select for a restriction.
    EXPECT_EQ(restrict.Get<ui::ListBox>("lstRHS").list_count(), 0);
}

TEST_F(EquationDialogsTest, MetricIsDefinedAndReadBack) {
    // Queued before the window is shown, because the box comes up while it opens and finds no
    // current metric.
    driver_->AnswerBox(platform::AnswerOk, "No metric set to current.");
    ui::Form& form = Show(MetricFormName);
    SetText(form, "txtName", "M1");
    SetText(form, "txtLabel", "Instruments");
    SetText(form, "txtRHSVars", "INC, Z");
    form.Get<ui::CheckBox>("chkFit").SetValue(0);
    form.Get<ui::CheckBox>("chkConstant").SetValue(1);
    form.Get<ui::CheckBox>("chkSeasonal").SetValue(0);
    SetText(form, "txtVersion", "NULL");
    Click(form, "btnOK");
    // An option that is on is written as its bare word, one that is off as the word followed by
    // No. Here only Constant is on.
    EXPECT_EQ(Commands(),
              (Texts{"Metric <Autofit No Constant Seasonal No Version=NULL> M1 'Instruments' = "
                     "INC, Z;"}));
    EXPECT_FALSE(Loaded(MetricFormName));
    // The window fills itself from the current metric, so M1 has to be made current before it is
    // opened again.
    Engine("SET METRIC NAME M1;");
    ui::Form& again = Show(MetricFormName);
    EXPECT_EQ(Text(again, "txtName"), "M1.NULL");
    EXPECT_EQ(Text(again, "txtLabel"), "Instruments");
    EXPECT_EQ(Text(again, "txtRHSVars"), "INC, Z");
}

// ---- show, test, predict and fit

TEST_F(EquationDialogsTest, ShowRunsOnTheCurrentEquationOrMakesTheTypedOneCurrent) {
    Engine("EQUATION <AUTOFIT=NO> E1 CONS = INC, R;");
    Engine("FIT;");
    Engine("EQUATION <AUTOFIT=NO> E2 CONS = INC;");
    Engine("SET EQUATION EQNNAME E1;");
    ui::Form& form = Show(EqnShowFormName);
    EXPECT_EQ(form.caption, "Show Equation Information");
    EXPECT_EQ(Text(form, "txtEqnName"), "E1.NULL");
    // Every box is turned off explicitly, so the expected text does not depend on the window's
    // defaults.
    for (const char* box :
         {"chkEquation", "chkResiduals", "chkACF", "chkCovariance", "chkLags", "chkSummary"})
        Check(form, box, false);
    sent_.clear();
    Click(form, "btnOK");
    // The name in the box is still that of the current equation, so no Set Equation command goes
    // before Show.
    EXPECT_EQ(Commands(),
              Texts{"Show <Equation No Residuals No ACF No Covariance No Lags No Summary No>;"});
    EXPECT_FALSE(Loaded(EqnShowFormName));
    // Another name is made current first.
    ui::Form& again = Show(EqnShowFormName);
    SetText(again, "txtEqnName", "E2");
    Check(again, "chkEquation", true);
    Click(again, "btnOK");
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(Commands()[0], "Set Equation Name E2;");
    // Compares only the start of the text, which shows that Residuals is on by default; the
    // remaining defaults are left open.
    EXPECT_EQ(Commands()[1].rfind("Show <Equation Residuals", 0), 0u) << Commands()[1];
    ui::Form& empty = Show(EqnShowFormName);
    // The earlier window's Set Equation lasted: E2 is now the current equation, which this window
    // picks up when it opens.
    EXPECT_EQ(Text(empty, "txtEqnName"), "E2.NULL");
    SetText(empty, "txtEqnName", "");
    driver_->AnswerBox(platform::AnswerOk, "Enter an Equation Name to Show information for.");
    Click(empty, "btnOK");
    EXPECT_TRUE(Commands().empty());
}

// The freedom value has a default of 5 and does not count as a test, so OK is refused until at
// least one test is chosen.
TEST_F(EquationDialogsTest, TestSendsTheChosenTests) {
    Engine("EQUATION <AUTOFIT=NO> E1 CONS = INC, R;");
    Engine("FIT;");
    Engine("SET EQUATION EQNNAME E1;");
    ui::Form& form = Show(EqnTestFormName);
    EXPECT_EQ(Text(form, "txtFreedom"), "5");
    driver_->AnswerBox(platform::AnswerOk, "No Test parameters have been entered.");
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
    Check(form, "chkARCH", true);
    Click(form, "btnOK");
    // The yes-or-no tests are written out even when they are off.
    EXPECT_EQ(Commands(), Texts{"Test <Zero No Freedom=5> JBERA=No INFO=No BPG=No ARCH=Yes;"});
    EXPECT_FALSE(Loaded(EqnTestFormName));
    ui::Form& again = Show(EqnTestFormName);
    SetText(again, "txtARLagrange", "4");
    SetText(again, "txtChow", "1983Q1");
    Check(again, "chkJBERA", true);
    Click(again, "btnOK");
    // ARLM and CHOW take a value and appear only when their boxes are filled. ARCH is No again
    // because the window was unloaded in between and starts from its defaults.
    EXPECT_EQ(Commands(), Texts{"Test <Zero No Freedom=5> ARLM=4 CHOW=1983Q1 JBERA=Yes INFO=No "
                                "BPG=No ARCH=No;"});
    EXPECT_FALSE(Loaded(EqnTestFormName)) << "the engine ran the tests";
}

TEST_F(EquationDialogsTest, PredictChecksTheBackcastOnlyWithCorrections) {
    Engine("EQUATION <AUTOFIT=NO> E1 CONS = INC MA MAFROM 1 MATO 1;");
    Engine("FIT;");
    Engine("EQUATION <AUTOFIT=NO> E2 CONS = R;");
    Engine("FIT;");
    ui::Form& form = Show(PredictFormName);
    EXPECT_TRUE(IsChecked(form, "chkCorrect"));
    EXPECT_EQ(Text(form, "txtVersion"), "FORECAST") << "the engine's setting";
    driver_->AnswerBox(platform::AnswerOk, "Enter Equation Name(s) to Predict.");
    Click(form, "btnOK");
    Type(form, "txtNames", "e1,e2");
    // Typed key by key, so the box's filter sees the x and drops it. SetText, used further down,
    // puts the whole value in.
    Type(form, "txtBacktrack", "1x00");
    EXPECT_EQ(Text(form, "txtBacktrack"), "100") << "only digits pass";
    driver_->AnswerBox(platform::AnswerOk, "Value for Backcast periods too large.");
    // 100 periods are refused and the window stays open, so the value can be corrected to 12 and
    // OK pressed again.
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
    SetText(form, "txtBacktrack", "12");
    Click(form, "btnOK");
    // The names go out as typed, in lower case, and the backcast length is part of the text
    // because corrections are on.
    EXPECT_EQ(Commands(),
              Texts{"Predict <Correct Static No Version=FORECAST Backtrack=12> e1,e2;"});
    EXPECT_FALSE(Loaded(PredictFormName));
    // Asks the engine what it stored under that version, to prove that the prediction ran and was
    // not merely sent.
    EXPECT_NE(Objects("WORK", 2, "FORECAST").find("E1"), std::string::npos);

    ui::Form& again = Show(PredictFormName);
    Click(again, "chkCorrect");
    EXPECT_FALSE(again.Get("txtBacktrack").enabled());
    // Far larger than the 100 refused above, yet it raises no box and is missing from the command,
    // because the length counts only while corrections are on.
    SetText(again, "txtBacktrack", "500");
    Type(again, "txtNames", "e2");
    Click(again, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Predict <Correct No Static No Version=FORECAST> e2;"});
}

// The same window serves two callers, told apart by `EquationBuilderOpen`. Called from a builder,
// it leaves its options in the form's tag; called from the main window, it sends the FIT command
// itself. In both cases it is hidden on OK and stays loaded.
TEST_F(EquationDialogsTest, FitReturnsItsOptionsToABuilderOrFitsFromTheMainWindow) {
    Engine("EQUATION <AUTOFIT=NO> E1 CONS = INC, R;");
    Engine("SET EQUATION EQNNAME E1;");
    // From a builder: the option text comes back in the Tag, nothing runs.
    EquationState().EquationBuilderOpen = true;
    ui::Form& form = Show(FitFormName);
    EXPECT_EQ(form.caption, "Fit Options");
    auto& general = form.Get<ui::ListBox>("lstGeneralCalculations");
    ASSERT_EQ(general.list_count(), 6);
    driver_->Choose(form.Get("tbFitOptions"), 1);
    Choose(form, "lstGeneralCalculations", "Endogenous Variables List");
    EXPECT_TRUE(form.Get("btnIndex").visible);
    // An emptied entry is not left out of the options but written as NULL, as the `ENDO=NULL`
    // check below shows.
    Type(form, "txtGeneralValue", "");
    Choose(form, "lstGeneralCalculations", "Convergence Criteria For AR");
    EXPECT_FALSE(form.Get("btnIndex").visible);
    Type(form, "txtGeneralValue", ".01");
    Choose(form, "lstNonlinearCalculations", "Maximum Lambda Value");
    // Remembers the value so that clearing the box, moving to another entry and coming back can be
    // compared with it.
    const std::string max_lambda = Text(form, "txtNonlinearValue");
    Type(form, "txtNonlinearValue", "");
    Choose(form, "lstNonlinearCalculations", "Lambda Starting Value");
    Choose(form, "lstNonlinearCalculations", "Maximum Lambda Value");
    EXPECT_EQ(Text(form, "txtNonlinearValue"), max_lambda) << "a cleared value keeps the slot's";
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
    // Hidden rather than unloaded, since the caller still has to read the tag.
    EXPECT_FALSE(form.visible());
    EXPECT_NE(form.tag.find("ENDO=NULL"), std::string::npos) << form.tag;
    EXPECT_NE(form.tag.find("DELTARHO=.01"), std::string::npos) << form.tag;
    EXPECT_NE(form.tag.find(" NONLINEAR TRACE="), std::string::npos) << form.tag;
    // The window opened next must be a new one that reads the changed flag, so the hidden one is
    // removed first.
    ui::App().Unload(form);

    // From the main window: FIT with the options runs on the current equation.
    EquationState().EquationBuilderOpen = false;
    sent_.clear();
    std::string caption;
    // The call below shows the window modally and returns only once it is closed, so the handler
    // that presses OK is registered beforehand. It copies the caption out, to be compared after
    // the call.
    driver_->OnModal(FitFormName, [&caption](ui::Form& fit) {
        caption = fit.caption;
        fit.Get("btnOK").events.Click();
    });
    ShowFitFromMainWindow();
    EXPECT_EQ(caption, "Fit Equation");
    ui::Form* fit = ui::App().FindForm(FitFormName);
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(Commands().size(), 1u);
    // The start of the text is enough to show that the options go along. The command has a blank
    // after FIT here, while the builder's own fit has none.
    EXPECT_EQ(Commands()[0].rfind("FIT <OLS=NO ENDO=NULL WEIGHT=NULL", 0), 0u) << Commands()[0];
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().back().text;
    EXPECT_TRUE(fit->loaded()) << "hidden, not unloaded";
    EXPECT_EQ(Read("E1").Method, 2);
}

// Opens the fit options from inside the builder, accepts them, and checks that the FIT following
// the definition carries them instead of being the bare `FIT;`.
TEST_F(EquationDialogsTest, BuilderTakesTheFitOptionsIntoItsFit) {
    ui::Form& form = Builder(KindOls);
    Click(form, "btnNew");
    SetText(form, "txtName", "FO1");
    Type(form, "txtDependent", "CONS");
    Term(form, 1, "INC");
    driver_->OnModal(FitFormName, [](ui::Form& fit) {
        fit.Get<ui::CheckBox>("chkAutoShow").SetValue(0);
        fit.Get("btnOK").events.Click();
    });
    driver_->Choose(form.Get("tbEquation"), 1);
    Click(form, "btnFitOptions");
    Check(form, "chkAutoFit", true);
    // Leaves only what Execute sends, so that index 1 below is the fit and index 0 the definition.
    sent_.clear();
    Click(form, "btnExecute");
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(Commands()[1].rfind("FIT<OLS=NO ENDO=NULL", 0), 0u) << Commands()[1];
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().back().text;
    EXPECT_EQ(Read("FO1").Method, 2);
}

// ---- transformations on the engine

// The values a transformed series has in 1981Q1 to 1982Q4, "NA" for missing ones.
std::vector<std::string> Computed(ServerSession& session, const std::string& expression) {
    // The call returns these beside its text; only the status is checked.
    std::int32_t frequency = 0, first = 0, last = 0;
    std::int16_t first_index = 0, last_index = 0, count = 0, status = 0;
    const std::string text = ServerCompute(session, expression, "NA", 10, 0, 0, 0, frequency, first,
                                           last, first_index, last_index, count, status);
    EXPECT_EQ(status, 0) << expression;
    std::vector<std::string> values;
    // Only the first line of the answer is used. If there is no carriage return, `find` gives npos
    // and `substr` takes the whole text.
    const std::string row = text.substr(0, text.find('\r'));
    // Fields count from 1, so the loop runs up to and including the count.
    for (int k = 1; k <= CountFields(row, '\t'); ++k)
        values.push_back(NthField(k, row, '\t'));
    return values;
}

TEST_F(EquationDialogsTest, TransformationWordsReachTheEngineAndMatchTheirDefinitions) {
    // The series starts a year before the quarters that are compared, so the year-ago words have
    // values to look back to. The M in sixth place makes 1981Q2 missing, which tests how each word
    // spreads a gap.
    Engine("SET PERIOD 1980Q1 1982Q4;");
    Engine("SERIES X = 100, 102, 101, 105, 107, M, 110, 108, 112, 115, 113, 118;");
    // Dividing by 100 keeps EXP in a readable range: 107 becomes 1.07 and gives about 2.915.
    Engine("SERIES XS = X / 100;");
    Engine("SERIES XD = X - 106;");
    // Narrows the results to eight quarters while the values before them stay within reach: DIFFYA
    // in 1981Q1 is 107 - 100 = 7.
    Engine("SET PERIOD 1981Q1 1982Q4;");
    // Reference: testdata/transformations.py, the words' textbook definitions.
    struct word_case {
        const char* word;
        const char* series;
        const char* engine;  // the text after the word table
        std::vector<const char*> values;
    };
    // From 105 to 107, PCH is 100 * 2 / 105 = 1.905, SAR is four times that, 7.619, and CAR
    // compounds it over four quarters to 7.840. The gap in 1981Q2 costs the quarterly words that
    // quarter and the next, and the year-ago words that quarter and 1982Q2. The YTD words stay
    // missing until the year ends, then start again at 112.
    const word_case cases[] = {
        {"DIFF", "X", "DIFF(X)", {"2", "NA", "NA", "-2", "4", "3", "-2", "5"}},
        {"LOG",
         "X",
         "LOG(X)",
         {"4.67282883446", "NA", "4.70048036579", "4.68213122712", "4.7184988713", "4.74493212836",
          "4.72738781871", "4.77068462447"}},
        {"DLOG",
         "X",
         "DLOG(X)",
         {"0.0188684843044", "NA", "NA", "-0.0183491386682", "0.0363676441709", "0.0264332570682",
          "-0.0175443096509", "0.0432968057533"}},
        {"EXP",
         "XS",
         "EXP(XS)",
         {"2.91537949998", "NA", "3.00416602395", "2.94467955107", "3.06485420329", "3.15819290969",
          "3.09565650012", "3.25437420289"}},
        {"PCH",
         "X",
         "DOT(X)",
         {"1.90476190476", "NA", "NA", "-1.81818181818", "3.7037037037", "2.67857142857",
          "-1.73913043478", "4.42477876106"}},
        {"CAR",
         "X",
         "ZCAR(X)",
         {"7.83951213743", "NA", "NA", "-7.07677344444", "15.6583703553", "11.1525091118",
          "-6.77714216287", "18.9088709016"}},
        {"DIFFYA", "X", "ADIFF(X)", {"7", "NA", "9", "3", "5", "NA", "3", "10"}},
        {"DLOGYA",
         "X",
         "ADLOG(X)",
         {"0.0676586484738", "NA", "0.0853598489512", "0.0281708769667", "0.0456700368332", "NA",
          "0.0269074529199", "0.0885533973414"}},
        {"PCHYA",
         "X",
         "ADOT(X)",
         {"7", "NA", "8.91089108911", "2.85714285714", "4.67289719626", "NA", "2.72727272727",
          "9.25925925926"}},
        {"SAR",
         "X",
         "ZSAR(X)",
         {"7.61904761905", "NA", "NA", "-7.27272727273", "14.8148148148", "10.7142857143",
          "-6.95652173913", "17.6991150442"}},
        // 1982Q1 is a year's first quarter: the missing 1981Q2 is not among its periods.
        {"YTDMEAN",
         "X",
         "YTDMEAN(X)",
         {"107", "NA", "NA", "NA", "112", "113.5", "113.333333333", "114.5"}},
        {"YTDSUM", "X", "YTDSUM(X)", {"107", "NA", "NA", "NA", "112", "227", "340", "458"}},
        {"ABS", "XD", "ABS(XD)", {"1", "NA", "4", "2", "6", "9", "7", "12"}},
    };
    for (const word_case& c : cases) {
        // Two steps are checked apart: the dialog writes its own word around the series, then
        // `ApplyDialogWords` turns it into the engine's word, so PCH(X) becomes DOT(X). A failure
        // therefore shows which step went wrong.
        const std::string dialog = ApplyTransformation(c.series, c.word, nullptr);
        EXPECT_EQ(dialog, std::string(c.word) + "(" + c.series + ")");
        const std::string sent = client::ApplyDialogWords(dialog);
        EXPECT_EQ(sent, c.engine) << c.word;
        const std::vector<std::string> got = Computed(session_, sent);
        ASSERT_EQ(got.size(), c.values.size()) << c.word;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Made a string first, because comparing two character pointers would compare
            // addresses.
            if (std::string(c.values[i]) == "NA") {
                EXPECT_EQ(got[i], "NA") << c.word << " period " << i;
            } else {
                const double want = LeadingValue(c.values[i]);
                // The tolerance is relative for large values and absolute below 1: 458 may be off
                // by 4.6e-5, while 0.0189 may be off by 1e-7.
                EXPECT_NEAR(LeadingValue(got[i]), want, 1e-7 * std::max(1.0, std::abs(want)))
                    << c.word << " period " << i << ": " << got[i];
            }
        }
    }
}

// ---- lags and cointegration

TEST_F(EquationDialogsTest, LagsWritesTheTermOrRefuses) {
    struct lags_case {
        const char* tag;
        const char* from;
        const char* to;
        const char* degree;
        const char* shaping;
        const char* sum;
        const char* sum_weight;
        bool near;
        const char* result;  // "" for a refusal
        const char* box;
    };
    // The first case keeps only the inner name GDP and drops both the function and the old range.
    // The second raises a start of -2 to 0 and shortens 0.5 to .5. The third shows that SUM brings
    // its own WEIGHT. The last three are refused, one for each kind of bad input.
    const lags_case cases[] = {
        {"DLOG(GDP) FROM 1 TO 4", "1", "4", "", "", "", "", false, "GDP FROM 1 TO 4", ""},
        {"gdp", "-2", "3", "2", "0.5", "", "", true, "GDP FROM 0 TO 3 DEGREE=2 NEAR WEIGHT=.5", ""},
        {"GDP", "1", "1", "", "", "1", "2", false, "GDP FROM 1 TO 1 SUM=1 WEIGHT=2", ""},
        {"GDP", "3", "1", "", "", "", "", false, "",
         "Starting lag value must be less than or equal to ending lag value."},
        {"GDP", "1", "2", "x", "", "", "", false, "", "Invalid Degree value."},
        {"GDP", "1", "2", "", "-1", "", "", false, "", "Invalid Shaping Weight value."},
    };
    for (const lags_case& c : cases) {
        std::string caption;
        // Runs inside `AskLagRange`, so everything it captures must outlive that call, which the
        // loop's locals do.
        driver_->OnModal(LagsFormName, [&](ui::Form& lags) {
            caption = lags.caption;
            SetText(lags, "txtFrom", c.from);
            SetText(lags, "txtTo", c.to);
            SetText(lags, "txtDegree", c.degree);
            SetText(lags, "txtShapingWeight", c.shaping);
            SetText(lags, "txtCoefficientSum", c.sum);
            SetText(lags, "txtSumWeight", c.sum_weight);
            lags.Get<ui::CheckBox>("chkNear").SetValue(c.near ? 1 : 0);
            if (*c.box != 0) driver_->AnswerBox(platform::AnswerOk, c.box);
            lags.Get("btnOK").events.Click();
            // A refusal leaves the window up, and the modal call would not return while it stays
            // there. Cancelling ends it and gives the empty result expected for these cases.
            if (lags.visible()) lags.Get("btnCancel").events.Click();
        });
        EXPECT_EQ(AskLagRange(c.tag), c.result) << c.tag;
        // The caption names the series without its lag range, so the tag is cut at the first
        // blank. For a tag with no blank, `find` returns npos and the whole tag is used.
        EXPECT_EQ(caption, "Lags For " + InnermostArgument(std::string(c.tag).substr(
                                             0, std::string(c.tag).find(' '))));
    }
}

// Goes through the refusals in turn, correcting one input after each, and then checks the single
// command that holds every setting of the window.
TEST_F(EquationDialogsTest, EngranSendsOneCommandAndShowsTheEngineAnswer) {
    ui::Form& form = Show(EngranFormName);
    EXPECT_EQ(form.caption, "Engle-Granger 2-Step Cointegration");
    driver_->AnswerBox(platform::AnswerOk, "Select series to use for cointegration.");
    Click(form, "btnExecute");
    Type(form, "txtSeries", "gdp,cons");
    // Splits the typed names into list rows, in capitals, from which the dependent and the
    // deterministic series are then marked.
    Click(form, "btnSeries");
    auto& series = form.Get<ui::ListBox>("lstSeries");
    ASSERT_EQ(series.list_count(), 2);
    // Marked deterministic, the dependent is refused; marked twice, the name is plain again.
    series.SetListIndex(1);
    series.events.DblClick();
    EXPECT_EQ(series.List(1), "CONS              (Deterministic)");
    driver_->AnswerBox(platform::AnswerOk, "Dependent variable cannot be deterministic.");
    Click(form, "btnExecute");
    series.events.DblClick();
    EXPECT_EQ(series.List(1), "CONS");
    // The selection was set from code, so the event is raised by hand to make the row the
    // dependent variable and update the label.
    series.events.Click();
    EXPECT_EQ(form.Get("lblDepVar").caption, "The dependent variable is CONS.");
    // STEP1 is already the name of the cointegration equation, as `CIEQ=STEP1` in the command
    // below shows, so giving it to the second equation must be refused.
    SetText(form, "txtECM", "STEP1");
    driver_->AnswerBox(platform::AnswerOk,
                       "The Cointegration and Error Correcting Model equations cannot have the "
                       "same name.");
    Click(form, "btnExecute");
    SetText(form, "txtECM", "STEP2");
    EXPECT_TRUE(Commands().empty());
    Click(form, "btnExecute");
    EXPECT_EQ(Commands(),
              Texts{"ENGRAN <EXECUTE ECHO=NO> GDP,CONS LHS=CONS CIEQ=STEP1 ECMEQ=STEP2  ITORD=3  "
                    "ITLAGS=0  ITOPT=IS KPSSLAGS=0 CIRHS=NONE CIOPT=IS CIEQLAB=\"Cointegrating "
                    "Equation\"  CITLAGS=0  CITOPT=S ECMRHS=NONE ECMOPT=IS ECMEQLAB=\"ECM "
                    "Equation\"  TESTI1=YES RUNKPSS=NO RUNCI=AUTO TESTCI=AUTO RUNECM=AUTO "
                    "PERCENT=5;"});
    // The three boxes are the refusals answered above, so the count proves that the run itself
    // added none.
    EXPECT_EQ(driver_->boxes().size(), 3u) << "the engine's answer has no box of its own";
    EXPECT_EQ(form.window_state(), ui::WindowMinimized);
}

// ---- the reader's file transfer

TEST_F(EquationDialogsTest, AnEngineElsewhereSendsTheDumpIntoAScratchFileOfItsOwn) {
    Engine("EQUATION <AUTOFIT=NO> LONGNAME1 'first' CONS = INC;");
    Engine("EQUATION <AUTOFIT=NO> LONGNAME2 'second' CONS = R;");
    // Two names alike in their first eight characters share the engine's file in turn.
    EXPECT_EQ(Read("LONGNAME1").Label, "first");
    // Read after the other equation, so a dump left over from the first read would show here as
    // the label "first".
    EXPECT_EQ(Read("LONGNAME2").Label, "second");
    EXPECT_FALSE(std::filesystem::exists(EquationDumpPath(session_, "LONGNAME")))
        << "the file read is deleted";
    // The same through the transfer an engine on another machine needs.
    const std::int16_t type = session_.server_type;
    // Pretends that the engine runs elsewhere, which forces the read through the transfer. The old
    // value is put back before the checks, so that later engine calls work as usual.
    session_.server_type = 1;
    const EquationDefinition remote = Read("LONGNAME2");
    session_.server_type = type;
    EXPECT_EQ(remote.Label, "second");
    EXPECT_EQ(remote.RhsList, "R");
    // The transfer must leave none of its scratch files behind, so the whole temporary directory
    // is searched for the prefix they share.
    for (const auto& entry : std::filesystem::directory_iterator(TempDirectory()))
        EXPECT_EQ(entry.path().filename().string().rfind("quoreq", 0), std::string::npos)
            << "scratch file left: " << entry.path();
    // Calls the reader directly, because `Read` would report these expected failures as errors. An
    // unknown name and a blank one both give false.
    EquationDefinition none;
    EXPECT_FALSE(ReadEquationDefinition(session_, env_->ports.run, "NOSUCH", none));
    EXPECT_FALSE(ReadEquationDefinition(session_, env_->ports.run, "  ", none));
}

TEST_F(EquationDialogsTest, AChangeOfKindReloadsTheBuilder) {
    ShowEquationBuilder(KindOls);
    ui::Form* form = ui::App().FindForm(EquationFormName);
    ASSERT_NE(form, nullptr);
    // The label marks this particular window: it survives a restore and is lost when the form is
    // loaded again.
    SetText(*form, "txtLabel", "kept");
    form->SetWindowState(ui::WindowMinimized);
    ShowEquationBuilder(KindOls);
    EXPECT_EQ(Text(*form, "txtLabel"), "kept") << "the same kind restores the window";
    EXPECT_EQ(form->window_state(), ui::WindowNormal);
    ShowEquationBuilder(KindTwoStage);
    // The form is looked up again because the change of kind unloads the old one, so the earlier
    // pointer may no longer be used.
    form = ui::App().FindForm(EquationFormName);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->caption, "Two-Stage Least Squares Equation");
    EXPECT_EQ(Text(*form, "txtLabel"), "") << "another kind starts afresh";
    ui::App().Unload(*form);
    EXPECT_FALSE(EquationState().EquationBuilderOpen);
}

// Complements the restriction cases with a tightness of 0: a positive value adds its own clause
// after the sum. The three places are INC, R and the constant.
TEST_F(EquationDialogsTest, RestrictWithTightnessIsAcceptedByTheEngine) {
    Engine("EQUATION <AUTOFIT=NO> E1 CONS = INC, R;");
    Engine("FIT;");
    Engine("SET EQUATION EQNNAME E1;");
    ui::Form& form = Show(RestrictFormName);
    Choose(form, "cmbAction", "Sum Coefficients");
    form.Get<ui::ListBox>("lstRHS").SetSelected(0, true);
    SetText(form, "txtSum", "1");
    SetText(form, "txtTightness", "5");
    sent_.clear();
    Click(form, "btnOK");
    // As composed: «IMPOSE; IMPOSE 1,M,M 1 Tightness 5; Fit;».
    EXPECT_EQ(Commands(), Texts{"IMPOSE; IMPOSE  1,M,M SUM=1 Tightness 5; Fit;"});
    EXPECT_FALSE(Loaded(RestrictFormName)) << "the engine took it";
}

TEST_F(EquationDialogsTest, IndexButtonsPutTheChosenNamesInPlace) {
    std::vector<SelectorRequest> asked;
    std::string answer;
    // Stands in for the selection window. It records what each button asks for and returns
    // whatever `answer` holds at that moment, so `answer` must be set before each click. Both
    // locals are captured by reference and must outlive the windows' use of them.
    env_->pick = [&](SelectorRequest& request) {
        asked.push_back(request);
        return answer;
    };
    ui::Form& form = Builder(KindOls);
    Click(form, "btnNew");
    // Terms: the bank dropped, a version kept only when it is not the current one.
    answer =
        "mybank:inc.v1,r,WORK:Z." + UpperCase(Trim(AskEngineForTest("current series version")));
    // An old term in row 2 shows that the chosen names replace the grid's content from row 1 on,
    // instead of being added after it.
    Term(form, 2, "OLD");
    Click(form, "btnIndependent");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().kind, 2);
    EXPECT_EQ(asked.back().flags, SelectorWithBank | SelectorWithVersion);
    EXPECT_EQ(TermAt(form, 1), "INC.V1");
    EXPECT_EQ(TermAt(form, 2), "R");
    // Z came with the version that is current, so its version is dropped, while INC keeps its V1.
    EXPECT_EQ(TermAt(form, 3), "Z");
    // The dependent: bank dropped, version kept, then the dependent-variable rule.
    answer = "mybank:cons.v2";
    Click(form, "btnDependent");
    EXPECT_EQ(asked.back().flags, SelectorWithBank | SelectorWithVersion | SelectorSingle);
    EXPECT_EQ(Text(form, "txtDependent"), "CONS.V2");
    // The button also runs the rule for the default name, which drops the version that the
    // dependent itself keeps.
    EXPECT_EQ(Text(form, "txtName"), "CONS");
    ui::App().Unload(form);

    ui::Form& identity = Show(IdentityFormName);
    driver_->Choose(identity.Get("tbIdentity"), 1);
    Choose(identity, "cmbDelimiter", "/");
    answer = "b:gdp.v,cons,inv";
    Click(identity, "btnExpression");
    // In an identity both bank and version are dropped, and the names are joined with the
    // delimiter chosen above.
    EXPECT_EQ(Text(identity, "txtExpression"), "GDP / CONS / INV");
    SetText(identity, "txtExpression", "A -");
    Click(identity, "chkAppendElements");
    Choose(identity, "cmbDelimiter", "+");
    // Set a second time because the change of delimiter just before rewrites operators in the box,
    // and the trailing minus is needed for the check.
    SetText(identity, "txtExpression", "A -");
    answer = "x";
    Click(identity, "btnExpression");
    EXPECT_EQ(Text(identity, "txtExpression"), "A - X") << "after an operator only a blank";
    ui::App().Unload(identity);

    ui::Form& predict = Show(PredictFormName);
    answer = "MYBANK:EQ1.V,EQ2";
    Click(predict, "btnIndex");
    EXPECT_EQ(asked.back().flags, 6);
    // Here the names are put in as a list in lower case, with bank and version kept.
    EXPECT_EQ(Text(predict, "txtNames"), "mybank:eq1.v,eq2");
}

TEST_F(EquationDialogsTest, PeriodsPerYearFollowsTheFrequency) {
    struct frequency_case {
        const char* frequency;
        int periods;
    };
    for (const frequency_case& c : {frequency_case{"ANNUAL", 1}, frequency_case{"QUARTERLY", 4},
                                    frequency_case{"MONTHLY", 12}}) {
        Engine(std::string("SET FREQUENCY ") + c.frequency + ";");
        EXPECT_EQ(PeriodsPerYear(session_, env_->ports.run), c.periods) << c.frequency;
        std::int16_t status = 0;
        // Assigning from the helper variable must fail, which proves that `PeriodsPerYear` cleaned
        // up after itself on the engine.
        ServerAssign(session_, "#__NOBS__", status);
        EXPECT_NE(status, 0) << "the local variables are removed";
    }
}

}  // namespace
}  // namespace quorin::frontend::dialogs
