// The model dialogs headless against the real engine, on a model of four equations that form
// one simultaneous block: what the user does, the exact command texts each window composes,
// and what the engine holds afterwards (the model's equations and LIST objects, its settings,
// the solution series against an independent solution of the same model).
#include "frontend/dialogs/models/model_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using Texts = std::vector<std::string>;

// C, T and Y are simultaneous; I reads last year's Y. G is the one exogenous variable. Each
// equation bears its variable's name, as TRACE takes a variable from the equation list.
constexpr const char* Data[] = {
    "SET FREQUENCY ANNUAL;",
    "SET PERIOD 2000 2005;",
    "SERIES G = 10, 11, 12, 13, 14, 15;",
    "SERIES I = 5, 5, 6, 6, 7, 7;",
    "SERIES Y = 60, 62, 64, 66, 68, 70;",
    "SERIES C = 45, 46, 47, 48, 49, 50;",
    "SERIES T = 12, 12, 13, 13, 14, 14;",
    "SERIES YGOAL = 61, 64, 66, 68, 70, 72;",
    "SET EQUATION AUTOFIT NO;",
    "EQUATION <CONSTANT NO> C C = (10 + 0.6 * (Y - T));",
    "EQUATION <CONSTANT NO> T T = (0.1 * Y + 0.0005 * Y * Y);",
    "EQUATION <CONSTANT NO> Y Y = (C + I + G);",
    "EQUATION <CONSTANT NO> I I = (2 + 0.1 * Y[-1]);",
};

// Lower case on purpose of comparison: the windows send this text as typed, while the engine
// answers with "C,T,Y,I", so sent texts and stored models are compared in different case.
constexpr const char* Equations = "c,t,y,i";

// Each test starts with the windows registered and the engine loaded with Data, which defines no
// model. Tests that need SMALL.V1 call DefineModel; the others build a model through ModelEdit or
// check what happens without one. The usual course is to show a window, queue the expected message
// boxes and modal handlers on driver_ before the click that raises them, then compare Commands()
// with the texts sent and read the engine's state back through the helpers below.
class ModelDialogsTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal assertion in the base SetUp merely returns from that function, so without this
        // check the lines below would go on with an environment that may not have been set up.
        if (HasFatalFailure()) return;
        RegisterModelDialogs(*env_);
        // The array order matters: frequency and period go first, because the six values of each
        // series fill the years 2000 to 2005.
        for (const char* command : Data)
            Engine(command);
    }
    // The fixture model SMALL.V1 defined and compiled, made current, solved from 2001.
    void DefineModel() {
        // MODEL takes its equations by name, so Data must have been sent before. Compilation is
        // left to the explicit COMPILE, which follows SET MODEL because it names no model itself.
        Engine("MODEL <VERSION=V1 AUTO NO> SMALL 'Small model' = C, T, Y, I;");
        Engine("SET MODEL MODNAME SMALL.V1;");
        Engine("COMPILE;");
        Engine("SET PERIOD 2001 2005;");
    }
    // The tests pick fields by number, such as 13 of Solve, which follows Exosave, and 1 of Goal,
    // which follows Search.
    SettingsList Settings(const std::string& word) { return ReadSettingsList(session_, word); }
    // Selection 1 gives the equations included in the solve, 2 the excluded ones, and 6 is used
    // for the list a saved model holds. A failed call returns "status N" rather than an empty
    // text, so a comparison with "" cannot pass because of a failure.
    std::string ModelEquations(const std::string& name, int selection) {
        std::int16_t count = 0, status = 0;
        const std::string text =
            ServerModel(session_, name, static_cast<std::uint8_t>(selection), count, status);
        return status == 0 ? text : "status " + std::to_string(status);
    }
    // Takes a full list name such as SMALL.EXOGENOUS and reports a failure in the same "status N"
    // form as ModelEquations.
    std::string ListMembers(const std::string& list) {
        std::int16_t count = 0, status = 0;
        const std::string text = ServerEnumList(session_, list, count, status);
        return status == 0 ? text : "status " + std::to_string(status);
    }
    // The values of a series over the current period, 8 decimals.
    std::vector<double> Values(const std::string& series) {
        std::int32_t frequency = 0, first = 0, last = 0;
        std::int16_t first_index = 0, last_index = 0, count = 0, status = 0;
        const std::string text = ServerCompute(session_, series, "NA", 8, 0, 0, 0, frequency, first,
                                               last, first_index, last_index, count, status);
        std::vector<double> values;
        // A failed call gives an empty vector, so the callers check the size, or that there are
        // values at all, before they use an index.
        if (status != 0) return values;
        std::istringstream in(text);
        std::string cell;
        // Cells are separated by tabs, and a trailing tab adds no extra cell. A cell that is not a
        // number becomes 0 through atof and still counts, so the size check alone does not prove
        // that the values are numbers.
        while (std::getline(in, cell, '\t'))
            values.push_back(std::atof(Trim(cell).c_str()));
        return values;
    }
    void Set(ui::Form& form, const std::string& box, bool on) {
        form.Get<ui::CheckBox>(box).SetValue(on ? 1 : 0);
    }
    // The default index of -1 is for controls addressed by name alone. The optEcho buttons share
    // one name and are told apart by index: 0 sends Echo None and 2 sends Echo All.
    void Pick(ui::Form& form, const std::string& option, int index = -1) {
        form.Get<ui::OptionButton>(option, index).SetValue(true);
    }
    bool Enabled(ui::Form& form, const std::string& control, int index = -1) {
        return form.Get(control, index).enabled();
    }
};

// ---- settings lists against the engine's own order

TEST_F(ModelDialogsTest, SettingsListsPutEachEngineFieldIntoItsControl) {
    DefineModel();
    // The settings go in before the window is shown, since their way into the controls at loading
    // is what is tested. The numbers differ from those the solve test sees in an untouched engine,
    // such as omega 0.3 against 0.20 and floor 3 against 2, so a control left at its usual value
    // fails.
    Engine(
        "SET SOLVE TYPE STATIC OMEGA 0.3 LIMIT 40 FLOOR 3 CONTINUE YES ACCURACY 6 WEAK_ACC 3"
        " ABSOLUTE 0.2 WEAK_ABS 0.6 ADJUST YES FEEDBACK YES EXOSAVE YES INTERVAL IMPOSE"
        " CHAT ALL SOLUTION S2 ADDFACTO A2 BASELINE B2 USEACT YES;");
    // G_ADD NO makes the lever an exogenous variable instead of an equation's add factor, which is
    // why G can be the lever here. The multiplier of -2 also checks that a sign survives the way
    // into the box.
    Engine(
        "SET GOAL G_SEARCH YES G_SERIES YGOAL G_TARGET Y G_ADD NO G_LEVER G G_REL YES"
        " G_TOL 0.5 G_MUL -2 G_MAX 7 G_ECHO G_ALL;");
    ui::Form& solve = Show(SolveFormName);
    EXPECT_EQ(SelectedItem(solve, "lstSoluType"), "Static");
    for (const char* box : {"chkAdjust", "chkFeedback", "chkExoSave", "chkUseActual", "chkUseGoal"})
        EXPECT_TRUE(IsChecked(solve, box)) << box;
    // One engine word is spread over two boxes: IMPOSE stands for display on and solve off.
    EXPECT_TRUE(IsChecked(solve, "chkIntervalDisplay"));
    EXPECT_FALSE(IsChecked(solve, "chkIntervalSolve")) << "IMPOSE";
    EXPECT_TRUE(solve.Get<ui::OptionButton>("optShowAll").value());
    EXPECT_EQ(Text(solve, "txtSolution"), "S2");
    EXPECT_EQ(Text(solve, "txtAddFactors"), "A2");
    EXPECT_EQ(Text(solve, "txtBaseline"), "B2");
    EXPECT_EQ(Text(solve, "txtModel"), "SMALL");
    EXPECT_EQ(Text(solve, "txtVersion"), "V1");
    // The button follows chkUseGoal, which G_SEARCH YES has checked.
    EXPECT_TRUE(Enabled(solve, "btnGoal"));

    // Loaded but not shown: the controls are filled at loading, so they can be read without a
    // modal window to answer.
    ui::Form& converge = ui::App().LoadForm(SolveConvergeFormName);
    EXPECT_TRUE(IsChecked(converge, "chkContinue"));
    // The boxes are compared as numbers, because the engine may write a value with other decimals,
    // as in 0.30 for 0.3.
    const std::map<std::string, double> numbers = {
        {"txtOmega", 0.3},  {"txtLimit", 40},     {"txtFloor", 3},     {"txtAccuracy", 6},
        {"txtWeak_ACC", 3}, {"txtAbsolute", 0.2}, {"txtWeak_ABS", 0.6}};
    for (const auto& [box, value] : numbers)
        EXPECT_DOUBLE_EQ(std::atof(Text(converge, box).c_str()), value) << box;

    ui::Form& goal = ui::App().LoadForm(SolveGoalFormName);
    // Set by hand because the window was loaded directly. When btnGoal opens it, the Index test
    // finds SMALL already in this box. The target and the lever read below are names from this
    // model's lists.
    SetText(goal, "txtNewModel", "SMALL");
    EXPECT_EQ(Text(goal, "txtSeries"), "YGOAL");
    EXPECT_EQ(SelectedItem(goal, "lstTarget"), "Y");
    EXPECT_TRUE(goal.Get<ui::OptionButton>("optUseSol").value()) << "G_ADD NO";
    EXPECT_EQ(SelectedItem(goal, "lstLever"), "G") << "from the exogenous list";
    EXPECT_TRUE(goal.Get<ui::OptionButton>("optRelative").value());
    EXPECT_DOUBLE_EQ(std::atof(Text(goal, "txtTolerance").c_str()), 0.5);
    EXPECT_DOUBLE_EQ(std::atof(Text(goal, "txtMultiplier").c_str()), -2);
    EXPECT_EQ(std::atoi(Text(goal, "txtMaximum").c_str()), 7);
    EXPECT_TRUE(goal.Get<ui::OptionButton>("optEcho", 2).value());
    // Unloading the solve window must take its two option windows along; one left behind could
    // bring old edits into the next solve.
    ui::App().Unload(solve);
    EXPECT_FALSE(Loaded(SolveGoalFormName)) << "unloaded with Solve";
    EXPECT_FALSE(Loaded(SolveConvergeFormName));

    // AUTO NO must show as a cleared chkCompile, while ORDER and CORRECT have boxes of their own.
    Engine(
        "SET COMPILE ORDER YES CORRECT YES; SET MODEL AUTO NO; SET CHECK MAX 1.5 MEAN 0.5"
        " SAVE NO VERSION CHK2 CORRECT YES; SET TRACE DISTANCE 4;");
    ui::Form& edit = Show(ModelEditFormName);
    EXPECT_FALSE(IsChecked(edit, "chkCompile"));
    EXPECT_TRUE(IsChecked(edit, "chkOrder"));
    EXPECT_TRUE(IsChecked(edit, "chkCorrectAR"));
    EXPECT_EQ(Text(edit, "txtName"), "SMALL");
    EXPECT_EQ(Text(edit, "txtVersion"), "V1");
    ui::App().Unload(edit);
    ui::Form& check = Show(CheckFormName);
    EXPECT_DOUBLE_EQ(std::atof(Text(check, "txtMax").c_str()), 1.5);
    EXPECT_DOUBLE_EQ(std::atof(Text(check, "txtMean").c_str()), 0.5);
    EXPECT_FALSE(IsChecked(check, "chkSaveResi"));
    // SAVE NO disables the version box without emptying it, so the stored CHK2 is still shown.
    EXPECT_FALSE(Enabled(check, "txtVersion"));
    EXPECT_EQ(Text(check, "txtVersion"), "CHK2");
    EXPECT_TRUE(IsChecked(check, "chkCorrect"));
    ui::App().Unload(check);
    ui::Form& trace = Show(TraceFormName);
    EXPECT_EQ(Text(trace, "txtDistance"), "4");
    ui::App().Unload(trace);
}

// ---- the dialogs' words against the engine's options

// Every option word the windows send, saved through Save Command Options: the engine takes
// each (in its own word where the two differ) and the value lands on the option's own field.
TEST_F(ModelDialogsTest, EveryWordSentLandsOnItsOwnOption) {
    DefineModel();
    ui::Form& solve = Show(SolveFormName);
    // With chkSaveOpts checked the options go out in SET commands, which change the engine's
    // settings, instead of inside the angle brackets of a single SOLVE. That is what lets this
    // test read them back afterwards.
    for (const char* box : {"chkAdjust", "chkFeedback", "chkUseActual", "chkSaveOpts"})
        Set(solve, box, true);
    Choose(solve, "lstSoluType", "Forecast");
    Set(solve, "chkIntervalDisplay", true);
    Pick(solve, "optShowAll");
    SetText(solve, "txtSolution", "S3");
    SetText(solve, "txtAddFactors", "A3");
    SetText(solve, "txtBaseline", "B3");
    // The handler is registered before the click because the window is modal: the click on
    // btnConvergence comes back after the handler has filled the boxes and pressed OK.
    driver_->OnModal(SolveConvergeFormName, [this](ui::Form& converge) {
        Set(converge, "chkContinue", true);
        const std::pair<const char*, const char*> values[] = {
            {"txtOmega", "0.4"},   {"txtLimit", "30"},   {"txtFloor", "4"},
            {"txtWeak_ACC", "1"},  {"txtAccuracy", "5"}, {"txtAbsolute", "0.3"},
            {"txtWeak_ABS", "0.7"}};
        for (const auto& [box, value] : values)
            SetText(converge, box, value);
        Click(converge, "btnOK");
    });
    Click(solve, "btnConvergence");
    // This enables btnGoal, so it has to come before the click on that button.
    Set(solve, "chkUseGoal", true);
    driver_->OnModal(SolveGoalFormName, [this](ui::Form& goal) {
        SetText(goal, "txtSeries", "YGOAL");
        Choose(goal, "lstTarget", "T");
        // No button for the kind of lever is picked, so the window stays on add factors. That is
        // why C, an equation of the model, can be the lever and why the command below says Add.
        Choose(goal, "lstLever", "C");
        Pick(goal, "optRelative");
        SetText(goal, "txtTolerance", "0.25");
        SetText(goal, "txtMultiplier", "-3");
        SetText(goal, "txtMaximum", "12");
        Pick(goal, "optEcho", 0);
        Click(goal, "btnOK");
    });
    Click(solve, "btnGoal");
    // An add-factor lever with FEEDBACK is refused by SOLVE, after the settings were saved.
    driver_->AnswerBox(platform::AnswerOk, "Solve command failed.");
    Click(solve, "btnOK");
    const Texts commands = Commands();
    // Index 0 is the command that makes the model current, so the two SET texts are at 1 and 2.
    // The assertion ends the test before a short list could be read past its end.
    ASSERT_GE(commands.size(), 3u);
    // The windows' words, and the engine's words the client table turns them into.
    const std::string set_solve =
        "Set Solve Adjust Feedback Exosave No Useactual Type=Forecast Interval=Inform "
        "Commentary=All Continue Omega=0.4 Limit=30 Floor=4 Weak_ACC=1 Accuracy=5 Absolute=0.3 "
        "Weak_Abs=0.7 Solution=S3 Addfactors=A3 Baseline=B3;";
    EXPECT_EQ(commands[1], set_solve);
    // Three words change and the rest pass through: Useactual becomes USEACT, Commentary becomes
    // CHAT and Addfactors becomes ADDFACTO.
    EXPECT_EQ(client::ApplyDialogWords(set_solve),
              "Set Solve Adjust Feedback Exosave No USEACT Type=Forecast Interval=Inform "
              "CHAT=All Continue Omega=0.4 Limit=30 Floor=4 Weak_ACC=1 Accuracy=5 Absolute=0.3 "
              "Weak_Abs=0.7 Solution=S3 ADDFACTO=A3 Baseline=B3;");
    const std::string set_goal =
        "Set Goal Search Add Relative Series YGOAL Target T Lever C "
        "Tolerance 0.25 Multiplier -3 Maxtries 12 Echo None;";
    EXPECT_EQ(commands[2], set_goal);
    // Here each option word changes, including the None after Echo, while the values YGOAL, T and
    // C stay as they are.
    EXPECT_EQ(client::ApplyDialogWords(set_goal),
              "Set Goal G_SEARCH G_ADD G_REL G_SERIES YGOAL G_TARGET T G_LEVER C G_TOL 0.25 "
              "G_MUL -3 G_MAX 12 G_ECHO G_NONE;");
    const SettingsList solve_list = Settings("Solve");
    // Pairs of a field number and its expected value: field 3 is omega at 0.4, 4 the limit at 30,
    // 6 Weak_ACC at 1 and 7 Accuracy at 5. The seven convergence numbers all differ, so two of
    // them landing in each other's fields would fail.
    const std::vector<std::pair<int, double>> solve_fields = {
        {1, 1},    {3, 0.4}, {4, 30}, {5, 4},  {6, 1},  {7, 5},  {8, 1}, {9, 0.3},
        {10, 0.7}, {11, 1},  {12, 1}, {13, 0}, {14, 1}, {15, 2}, {19, 1}};
    for (const auto& [field, value] : solve_fields)
        EXPECT_DOUBLE_EQ(std::atof(solve_list.Text(field).c_str()), value) << "Solve " << field;
    EXPECT_EQ(Trim(solve_list.Text(16)), "S3");
    EXPECT_EQ(Trim(solve_list.Text(17)), "A3");
    EXPECT_EQ(Trim(solve_list.Text(18)), "B3");
    const SettingsList goal_list = Settings("Goal");
    // Fields 7 to 10 hold the tolerance, the multiplier, the number of tries and the echo choice,
    // where None reads as 0. The texts in fields 2, 3 and 5 are checked separately below.
    const std::vector<std::pair<int, double>> goal_fields = {{1, 1},  {4, 1},  {6, 1}, {7, 0.25},
                                                             {8, -3}, {9, 12}, {10, 0}};
    for (const auto& [field, value] : goal_fields)
        EXPECT_DOUBLE_EQ(std::atof(goal_list.Text(field).c_str()), value) << "Goal " << field;
    // Searched for instead of compared, so the field may carry more than the bare series name.
    EXPECT_NE(goal_list.Text(2).find("YGOAL"), std::string::npos) << goal_list.text();
    EXPECT_EQ(Trim(goal_list.Text(3)), "T");
    EXPECT_EQ(Trim(goal_list.Text(5)), "C");
    // Unloaded by hand, because the refused solve has left the window open.
    ui::App().Unload(solve);

    // MODEL's and COMPILE's options.
    ui::Form& edit = Show(ModelEditFormName);
    Set(edit, "chkOrder", true);
    Set(edit, "chkCorrectAR", true);
    Set(edit, "chkSaveOpts", true);
    SetText(edit, "txtVersion", "V4");
    // The name and the equations were not typed here: the window fills them from the current
    // model, SMALL.V1. Of the two btnExecute buttons, index 1 saves and compiles, while index 0
    // saves alone.
    driver_->Click(edit.Get("btnExecute", 1));
    // Third in line, after the SET MODEL with the saved options and the MODEL command itself.
    // Using at() makes a shorter list fail with an exception instead of an invalid read.
    EXPECT_EQ(Commands().at(2), "Set Compile Large No Order Correct;");
    EXPECT_EQ(Settings("Model").Integer(1), 1);
    EXPECT_EQ(Trim(Settings("Model").Text(2)), "V4");
    const SettingsList compile = Settings("Compile");
    EXPECT_EQ(compile.Integer(1), 0) << "Large No";
    EXPECT_EQ(compile.Integer(2), 1);
    EXPECT_EQ(compile.Integer(3), 1);

    // CHECK's and TRACE's.
    ui::Form& check = Show(CheckFormName);
    SetText(check, "txtEquations", "c");
    Set(check, "chkCorrect", true);
    SetText(check, "txtMax", "2.5");
    SetText(check, "txtMean", "1.5");
    SetText(check, "txtVersion", "CK");
    Set(check, "chkSaveOpts", true);
    Click(check, "btnOK");
    // The SET comes first, before the CHECK that uses it. The list holds what this window has
    // sent, not the commands of the windows shown earlier in the test.
    EXPECT_EQ(Commands().front(), "Set Check Save Correct Max=2.5 Mean=1.5 Version=CK;");
    const SettingsList check_list = Settings("Check");
    EXPECT_DOUBLE_EQ(std::atof(check_list.Text(1).c_str()), 2.5);
    EXPECT_DOUBLE_EQ(std::atof(check_list.Text(2).c_str()), 1.5);
    EXPECT_EQ(check_list.Integer(3), 1);
    EXPECT_EQ(Trim(check_list.Text(4)), "CK");
    EXPECT_EQ(check_list.Integer(5), 1);
    ui::Form& trace = Show(TraceFormName);
    SetText(trace, "txtDistance", "5");
    Set(trace, "chkSaveOpts", true);
    Click(trace, "btnOK");
    EXPECT_EQ(Commands().front(), "Set Trace Distance=5;");
    EXPECT_EQ(Settings("Trace").Integer(1), 5);
}

// ---- the Index buttons

TEST_F(ModelDialogsTest, IndexButtonsAskTheSelectorForTheirKindAndSplitTheName) {
    DefineModel();
    SelectorRequest asked;
    std::string answer;
    // Stands in for the selector window: it records the request and returns a prepared answer,
    // where an empty one means Cancel. Both variables are captured by reference, so assigning to
    // answer between clicks changes the next reply, and they must live as long as the function is
    // used.
    env_->pick = [&asked, &answer](SelectorRequest& request) {
        asked = request;
        return answer;
    };
    // One row per button: the window, the kind and flags it must ask the selector for, the
    // prepared answer, and what the box must hold afterwards.
    struct index_case {
        const char* form;
        const char* button;
        int kind;
        int flags;
        const char* answer;
        const char* box;
        const char* box_after;
    };
    // Models are asked for with kind 6 and equations with kind 8. A model answer loses its bank
    // and its version, so WORK:SMALL.V1 leaves SMALL in the name box. An equation answer keeps all
    // its parts but is put in lower case, so WORK:C.NULL becomes work:c.null.
    const index_case cases[] = {
        {SolveFormName, "btnIndexModel", 6, 12, "SMALL.V1", "txtModel", "SMALL"},
        {ModelEditFormName, "btnIndexModel", 6, 14, "SMALL.V1", "txtName", "SMALL"},
        {ExogenizeFormName, "btnIndexModel", 6, 14, "WORK:SMALL.V1", "txtModel", "SMALL"},
        {TraceFormName, "btnIndexModel", 6, 14, "WORK:SMALL.V1", "txtModel", "SMALL"},
        {ModelEditFormName, "btnIndexEqn", 8, 4, "WORK:C.NULL,WORK:Y.NULL", "txtEquations",
         "work:c.null,work:y.null"},
        {CheckFormName, "btnIndex", 8, 4, "C.NULL", "txtEquations", "c.null"},
    };
    for (const index_case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.button);
        ui::Form& form = Show(c.form);
        answer = c.answer;
        Click(form, c.button);
        EXPECT_EQ(asked.kind, c.kind);
        EXPECT_EQ(asked.bank_scope, 0);
        EXPECT_EQ(asked.flags, c.flags);
        EXPECT_EQ(Text(form, c.box), c.box_after);
        // The rows for equations are left out here because their answer goes whole into
        // txtEquations, version included.
        if (std::string(c.box) != "txtEquations") {
            EXPECT_EQ(Text(form, "txtVersion"), "V1");
        }
        // Cancel in the selector leaves the box as it was.
        answer.clear();
        Click(form, c.button);
        EXPECT_EQ(Text(form, c.box), c.box_after);
        ui::App().Unload(form);
    }
    ui::Form& solve = Show(SolveFormName);
    // Needed before the click on btnGoal, which is disabled while goal search is off.
    Set(solve, "chkUseGoal", true);
    answer = "ygoal";
    driver_->OnModal(SolveGoalFormName, [this, &asked](ui::Form& goal) {
        // Remembered before the first edit, since this is the state Cancel must bring back.
        const std::string series = Text(goal, "txtSeries");
        const std::string lever = SelectedItem(goal, "lstLever");
        Click(goal, "btnIndexSeries");
        EXPECT_EQ(asked.kind, 2);
        EXPECT_EQ(asked.flags, 12);
        EXPECT_EQ(Text(goal, "txtSeries"), "ygoal");
        EXPECT_EQ(Text(goal, "txtNewModel"), "SMALL");
        // Switches the lever list to the exogenous variables, where G is found, so it has to
        // precede the choice of G.
        Pick(goal, "optUseSol");
        Choose(goal, "lstLever", "G");
        // Cancel puts back what the window showed when it loaded.
        Click(goal, "btnCancel");
        // The window is still loaded after Cancel, so its tag, which tells how it was closed, and
        // its restored controls can be read here.
        EXPECT_EQ(goal.tag, "Cancel");
        EXPECT_EQ(Text(goal, "txtSeries"), series);
        EXPECT_TRUE(goal.Get<ui::OptionButton>("optUseAdd").value());
        EXPECT_EQ(SelectedItem(goal, "lstLever"), lever);
    });
    Click(solve, "btnGoal");
}

// ---- ModelEdit

TEST_F(ModelDialogsTest, ModelEditSavesCompilesAndFillsTheModelsLists) {
    ui::Form& form = Show(ModelEditFormName);
    EXPECT_EQ(form.caption, "Edit A Model Definition");
    // No model is current yet, so the window opens without a name and there is nothing to
    // retrieve. The button that saves alone is off because chkCompile is checked.
    EXPECT_FALSE(Enabled(form, "btnRetrieve"));
    EXPECT_FALSE(Enabled(form, "btnExecute", 0));
    EXPECT_TRUE(form.Get<ui::CommandButton>("btnExecute", 1).is_default());
    // Refusals: nothing is sent.
    driver_->AnswerBox(platform::AnswerOk, "Enter a Name for the Model.");
    // The refusals come one at a time: first the empty name, then, at the next attempt, the empty
    // equation list. Each one moves the focus to the box that has to be filled.
    driver_->Click(form.Get("btnExecute", 1));
    EXPECT_EQ(form.active_control(), &form.Get("txtName"));
    Type(form, "txtName", "small.v1");
    EXPECT_TRUE(Enabled(form, "btnRetrieve"));
    // The split happens when the focus leaves the name box, so the test types the text and then
    // moves on to another control.
    driver_->Focus(form.Get("txtLabel"));
    EXPECT_EQ(Text(form, "txtName"), "small");
    EXPECT_EQ(Text(form, "txtVersion"), "v1");
    driver_->AnswerBox(platform::AnswerOk, "Enter Equation Names for the Model.");
    driver_->Click(form.Get("btnExecute", 1));
    EXPECT_EQ(form.active_control(), &form.Get("txtEquations"));
    EXPECT_TRUE(Commands().empty());
    ASSERT_EQ(driver_->boxes().size(), 2u);
    // The mask keeps the icon bits of the box style, so the comparison does not depend on which
    // buttons the box has.
    EXPECT_EQ(driver_->boxes()[1].style & 0xF0, platform::BoxIconError);

    SetText(form, "txtLabel", "Small model");
    SetText(form, "txtEquations", Equations);
    driver_->Click(form.Get("btnExecute", 1));
    // Without Save Command Options the options travel in angle brackets and apply to these
    // commands alone. SET MODEL has to come before COMPILE, which works on the current model.
    EXPECT_EQ(Commands(), (Texts{"Model <version = v1 AutoCompile No> small 'Small model'=" +
                                     std::string(Equations) + ";",
                                 "Set Model small.v1", "Compile <Large No Order No Correct No>;"}));
    EXPECT_FALSE(Loaded(ModelEditFormName));
    EXPECT_EQ(ModelEquations("SMALL.V1", 6), "C,T,Y,I");
    EXPECT_EQ(ListMembers("SMALL.ENDOGENOUS"), "C,T,Y,I");
    // G is the one name the four equations read without an equation of its own, so COMPILE lists
    // it as exogenous.
    EXPECT_EQ(ListMembers("SMALL.EXOGENOUS"), "G");

    // Opened again on the current model: its equations and label come back.
    ui::Form& again = Show(ModelEditFormName);
    EXPECT_EQ(Text(again, "txtName"), "SMALL");
    EXPECT_EQ(Text(again, "txtVersion"), "V1");
    EXPECT_EQ(Text(again, "txtEquations"), "C,T,Y,I");
    EXPECT_EQ(Text(again, "txtLabel"), "Small model");
    // Save only, with a label of blanks (no label clause), under a new version.
    Set(again, "chkCompile", false);
    EXPECT_TRUE(Enabled(again, "btnExecute", 0));
    EXPECT_FALSE(Enabled(again, "btnExecute", 1));
    EXPECT_FALSE(Enabled(again, "chkOrder"));
    SetText(again, "txtVersion", "V2");
    SetText(again, "txtLabel", "   ");
    SetText(again, "txtEquations", "c,t,y");
    driver_->AnswerBox(platform::AnswerOk,
                       "Model SMALL was saved.  It\r\nmust be compiled before solving.");
    driver_->Click(again.Get("btnExecute", 0));
    // A plain save ends with MODEL. No SET MODEL or COMPILE follows, which is why the box reminds
    // the user to compile.
    EXPECT_EQ(Commands(), (Texts{"Model <version = V2 AutoCompile No> SMALL=c,t,y;"}));
    EXPECT_EQ(driver_->boxes().back().style & 0xF0, platform::BoxIconInformation);
    EXPECT_FALSE(Loaded(ModelEditFormName));
    EXPECT_EQ(ModelEquations("SMALL.V2", 6), "C,T,Y");

    // Save Command Options: the settings first, then the commands without them.
    ui::Form& saved = Show(ModelEditFormName);
    // The window opens filled from the current model, so btnNew empties it before the third
    // version is typed.
    Click(saved, "btnNew");
    EXPECT_EQ(Text(saved, "txtName"), "");
    EXPECT_EQ(Text(saved, "txtEquations"), "");
    SetText(saved, "txtName", "SMALL");
    SetText(saved, "txtVersion", "V3");
    SetText(saved, "txtEquations", Equations);
    Set(saved, "chkSaveOpts", true);
    driver_->Click(saved.Get("btnExecute", 1));
    // The version goes into the saved settings, so the MODEL command no longer carries it.
    // AutoCompile Yes is saved because chkCompile is on, yet MODEL still says AutoCompile No,
    // since the window sends its own COMPILE at the end.
    EXPECT_EQ(Commands(), (Texts{"Set Model AutoCompile Yes version = V3;",
                                 "Model <AutoCompile No> SMALL=" + std::string(Equations) + ";",
                                 "Set Compile Large No Order No Correct No;", "Set Model SMALL.V3",
                                 "Compile;"}));
    EXPECT_FALSE(Loaded(ModelEditFormName));
    EXPECT_EQ(Trim(Settings("Model").Text(2)), "V3");
    EXPECT_EQ(ModelEquations("SMALL.V3", 6), "C,T,Y,I");
    // The count covers the whole test: two refusals and the notice after the plain save. The two
    // saves that compiled raised no box.
    EXPECT_TRUE(driver_->boxes().size() == 3u);
}

// Two failures that must leave the window open for another try: a MODEL the engine refuses and a
// retrieval of a model that does not exist.
TEST_F(ModelDialogsTest, ModelEditReportsWhatTheEngineRefuses) {
    ui::Form& form = Show(ModelEditFormName);
    SetText(form, "txtName", "BAD");
    SetText(form, "txtEquations", "NOSUCH");
    driver_->AnswerBox(platform::AnswerOk, "Could not create Model.");
    driver_->Click(form.Get("btnExecute", 1));
    // NOSUCH is not an equation, so MODEL fails. If SET MODEL and COMPILE followed all the same,
    // they would act on a model that was never created.
    ASSERT_EQ(Commands().size(), 1u) << "nothing after the failed MODEL";
    EXPECT_TRUE(Loaded(ModelEditFormName));
    EXPECT_EQ(driver_->boxes().back().style & 0xF0, platform::BoxIconWarning);
    // A missing model retrieved by name.
    SetText(form, "txtName", "NOSUCH");
    driver_->AnswerBox(platform::AnswerOk, "Model NOSUCH.NULL Not Found.");
    // No version was typed, and the message shows NULL in its place. The equations box is emptied
    // as well, so the text entered earlier is not mistaken for the contents of the missing model.
    Click(form, "btnRetrieve");
    EXPECT_EQ(Text(form, "txtEquations"), "");
    EXPECT_FALSE(Enabled(form, "btnRetrieve"));
    // A typed blank never reaches the name.
    driver_->Type(form.Get("txtName"), " ");
    EXPECT_EQ(Text(form, "txtName"), "NOSUCH");
    EXPECT_GE(driver_->beeps(), 1);
}

// ---- Exogenize and Endogenize

TEST_F(ModelDialogsTest, ExogenizeAndEndogenizeMoveEquationsBetweenTheLists) {
    DefineModel();
    struct move_case {
        const char* form;
        const char* caption;
        const char* pick;
        const char* command;
        const char* included_after;
        const char* excluded_after;
        // The model's LIST objects, which the next COMPILE writes.
        const char* endogenous_after;
        const char* exogenous_after;
    };
    const move_case cases[] = {
        {ExogenizeFormName, "Exogenize (Exclude) Model Equations", "T", "Exclude T;", "C,Y,I", "T",
         "C,Y,I", "G,T"},
        {EndogenizeFormName, "Endogenize (Include) Model Equations", "T", "Include T;", "C,T,Y,I",
         "", "C,T,Y,I", "G"},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.form);
        ui::Form& form = Show(c.form);
        EXPECT_EQ(form.caption, c.caption);
        EXPECT_EQ(Text(form, "txtModel"), "SMALL");
        EXPECT_EQ(Text(form, "txtVersion"), "V1");
        EXPECT_EQ(form.Get("lblLabelText").caption, "Small model");
        driver_->AnswerBox(platform::AnswerOk, "Select Equations to");
        // OK with nothing selected is refused before any command goes out, and the focus moves to
        // the list.
        Click(form, "btnOK");
        EXPECT_EQ(form.active_control(), &form.Get("lstEqns"));
        // The choice in the list is copied into txtEquations, whose names then appear in the
        // command.
        Choose(form, "lstEqns", c.pick);
        EXPECT_EQ(Text(form, "txtEquations"), c.pick);
        Click(form, "btnOK");
        EXPECT_EQ(Commands(), (Texts{"Set Model SMALL.V1;", c.command}));
        EXPECT_FALSE(Loaded(c.form));
        // The included and excluded equations change as soon as the command has run, so they are
        // read before the COMPILE below.
        EXPECT_EQ(ModelEquations("SMALL.V1", 1), c.included_after);
        EXPECT_EQ(ModelEquations("SMALL.V1", 2), c.excluded_after);
        Engine("COMPILE;");
        EXPECT_EQ(ListMembers("SMALL.ENDOGENOUS"), c.endogenous_after);
        EXPECT_EQ(ListMembers("SMALL.EXOGENOUS"), c.exogenous_after);
    }

    // Several chosen, joined in list order; an empty set of excluded equations.
    driver_->AnswerBox(platform::AnswerOk,
                       "Model SMALL.V1 does not contain any Exogenous variables to Endogenize.");
    // The box comes up while the window is opening, so its answer had to be queued before this
    // call. The window still opens, with an empty list.
    ui::Form& endo = Show(EndogenizeFormName);
    EXPECT_EQ(endo.Get<ui::ListBox>("lstEqns").list_count(), 0);
    ui::App().Unload(endo);
    ui::Form& exo = Show(ExogenizeFormName);
    auto& list = exo.Get<ui::ListBox>("lstEqns");
    list.SetSelected(list.FindItem("I"), true);
    list.SetSelected(list.FindItem("C"), true);
    EXPECT_EQ(Text(exo, "txtEquations"), "C,I");
    // Another name typed, split and retrieved.
    Type(exo, "txtModel", "NOSUCH.V9");
    driver_->Focus(exo.Get("lstEqns"));
    EXPECT_EQ(Text(exo, "txtModel"), "NOSUCH");
    EXPECT_EQ(Text(exo, "txtVersion"), "V9");
    driver_->AnswerBox(platform::AnswerOk, "Error occurred retrieving Model.");
    Click(exo, "btnRetrieve");
    // A failed retrieval empties the list, so the equations of SMALL cannot be chosen under the
    // name NOSUCH.
    EXPECT_EQ(list.list_count(), 0);
    EXPECT_TRUE(Commands().empty());
}

// ---- Check and Trace

TEST_F(ModelDialogsTest, CheckAndTraceRunOnTheModel) {
    DefineModel();
    ui::Form& check = Show(CheckFormName);
    EXPECT_EQ(check.caption, "Check Accuracy Of Equations");
    driver_->AnswerBox(platform::AnswerOk, "Please enter Equation(s) to Check.");
    Click(check, "btnOK");
    EXPECT_TRUE(Commands().empty());
    SetText(check, "txtEquations", "c,y");
    // With saving off the version box is disabled, but its text is still sent, as the
    // Version=CHECK below shows.
    Set(check, "chkSaveResi", false);
    EXPECT_FALSE(Enabled(check, "txtVersion"));
    Click(check, "btnOK");
    ASSERT_EQ(Commands().size(), 1u);
    const std::string sent = Commands()[0];
    // The 25 characters end right after "Correct No". The text between them and the version is
    // left open, because the limits in it come from the engine's settings.
    EXPECT_EQ(sent.substr(0, 25), "Check <Save No Correct No");
    EXPECT_NE(sent.find(" Version=CHECK> c,y;"), std::string::npos) << sent;
    EXPECT_FALSE(Loaded(CheckFormName));
    // Saved residuals under the version typed.
    ui::Form& again = Show(CheckFormName);
    SetText(again, "txtEquations", "c");
    SetText(again, "txtMax", "");
    SetText(again, "txtMean", "");
    SetText(again, "txtVersion", "CHK");
    Click(again, "btnOK");
    // Empty Max and Mean boxes leave their options out altogether. A checked box sends the bare
    // word Save, a cleared one sends Save No.
    EXPECT_EQ(Commands(), (Texts{"Check <Save Correct No Version=CHK> c;"}));
    // The residuals are stored as a series named after the equation, with the typed version:
    // C.CHK.
    EXPECT_FALSE(Values("C.CHK").empty());

    ui::Form& trace = Show(TraceFormName);
    EXPECT_EQ(trace.caption, "Trace Causal Variables");
    EXPECT_EQ(Text(trace, "txtModel"), "SMALL");
    EXPECT_EQ(Text(trace, "txtVersion"), "V1");
    EXPECT_EQ(trace.Get("lblLabelText").caption, "") << "left empty";
    auto& variables = trace.Get<ui::ComboBox>("lstEqns");
    // One entry for each equation of the model. G is not offered, since it has no equation to
    // trace.
    EXPECT_EQ(variables.list_count(), 4);
    Choose(trace, "lstEqns", "Y");
    SetText(trace, "txtDistance", "3");
    Click(trace, "btnOK");
    // TRACE names a variable but no model, so the window makes its model current first.
    EXPECT_EQ(Commands(), (Texts{"Set Model SMALL.V1;", "Trace <Distance=3> Y;"}));
    EXPECT_FALSE(Loaded(TraceFormName));
}

// Runs on Data alone, without DefineModel. The window must open even so, offer the single entry
// NULL, and refuse OK with the focus on the model box, where a name can be typed.
TEST_F(ModelDialogsTest, TraceWithoutACurrentModelOffersOnlyNull) {
    driver_->AnswerBox(platform::AnswerOk, "No model is defined as the current model.");
    ui::Form& trace = Show(TraceFormName);
    auto& variables = trace.Get<ui::ComboBox>("lstEqns");
    ASSERT_EQ(variables.list_count(), 1);
    EXPECT_EQ(SelectedItem(trace, "lstEqns"), "NULL");
    driver_->AnswerBox(platform::AnswerOk, "No Endogenous Variables exist to Trace.");
    Click(trace, "btnOK");
    EXPECT_EQ(trace.active_control(), &trace.Get("txtModel"));
    EXPECT_TRUE(Commands().empty());
    // Retrieve without a name.
    SetText(trace, "txtModel", "");
    driver_->AnswerBox(platform::AnswerOk, "Please enter a valid Model Name.");
    Click(trace, "btnRetrieve");
}

// ---- Solve

// The reference solution of tools/fixtures/gen_model_dialog_solution.py: type, then per year
// C, T, Y, I.
std::map<std::string, std::vector<std::vector<double>>> ReferenceSolution() {
    // A file that cannot be opened gives an empty table and no error here; the size check in the
    // solve test turns that into a failure.
    std::ifstream in(std::string(QUORIN_MODELS_TESTDATA) + "/small_model_solution.txt");
    std::map<std::string, std::vector<std::vector<double>>> table;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string type;
        int year = 0;
        double c = 0, t = 0, y = 0, i = 0;
        fields >> type >> year >> c >> t >> y >> i;
        // The year is read but not stored, so the rows must stand in the file by rising year: row
        // 0 is taken as 2001 and row 4 as 2005.
        table[type].push_back({c, t, y, i});
    }
    return table;
}

// Solves the model once per solution type, each time with other choices for short data and
// messages. The exact SOLVE text is checked for all three types, but the values for Dynamic and
// Static alone, because Forecast has no reference rows.
TEST_F(ModelDialogsTest, SolveEachTypeMatchesAnIndependentSolution) {
    DefineModel();
    const auto reference = ReferenceSolution();
    // The file must hold exactly the two types DYNAMIC and STATIC. Stopping here also keeps the
    // at() below from throwing on an empty table.
    ASSERT_EQ(reference.size(), 2u);
    struct type_case {
        const char* type;
        const char* display_solve;  // the two insufficient-data boxes
        const char* messages;
        const char* interval;
        const char* commentary;
        const char* reference;
    };
    // The two digits set chkIntervalDisplay and then chkIntervalSolve: 01 sends Normal, 11 Inform
    // and 10 Impose. There is no row with 00, as the window does not allow both boxes to be clear.
    const type_case cases[] = {
        {"Dynamic", "01", "optShowNone", "Normal", "None", "DYNAMIC"},
        {"Static", "11", "optShowAll", "Inform", "All", "STATIC"},
        {"Forecast", "10", "optShowSome", "Impose", "Some", nullptr},
    };
    int run = 0;
    for (const type_case& c : cases) {
        SCOPED_TRACE(c.type);
        ui::Form& form = Show(SolveFormName);
        EXPECT_EQ(form.caption, "Solve Model");
        Choose(form, "lstSoluType", c.type);
        // With the display box set first, "10" never passes through both boxes being clear, which
        // would make the window check one by itself.
        Set(form, "chkIntervalDisplay", c.display_solve[0] == '1');
        Set(form, "chkIntervalSolve", c.display_solve[1] == '1');
        Pick(form, c.messages);
        // Each run writes under its own version, R1 to R3, so a run that stored nothing cannot
        // pass on the values of an earlier one.
        const std::string version = "R" + std::to_string(++run);
        SetText(form, "txtSolution", version);
        // Tight criteria through the convergence window.
        driver_->OnModal(SolveConvergeFormName, [this](ui::Form& converge) {
            SetText(converge, "txtAccuracy", "8");
            SetText(converge, "txtAbsolute", "0");
            SetText(converge, "txtLimit", "200");
            Click(converge, "btnOK");
        });
        Click(form, "btnConvergence");
        Click(form, "btnOK");
        // The convergence options from Continue to Weak_Abs are in the text because that window
        // was closed with OK. Boxes the test left alone bring the engine's value, such as
        // Omega=0.20. Goal search is switched off by a command of its own, so a goal set earlier
        // cannot steer this solve.
        EXPECT_EQ(Commands(),
                  (Texts{"Set Model SMALL.V1", "Set Goal Search No;",
                         std::string("Solve <Adjust No Feedback No Exosave No Useactual No Type=") +
                             c.type + " Interval=" + c.interval + " Commentary=" + c.commentary +
                             " Continue No Omega=0.20 Limit=200 Floor=2 Weak_ACC=2 Accuracy=8"
                             " Absolute=0 Weak_Abs=0.50 Solution=" +
                             version + " Addfactors=ADD Baseline=A>;"}))
            << "the goal before the solve";
        EXPECT_FALSE(Loaded(SolveFormName));
        EXPECT_TRUE(driver_->boxes().empty());
        // The same order as the columns of the reference rows, so v serves as the index for both.
        const char* names[] = {"C", "T", "Y", "I"};
        for (int v = 0; v < 4; ++v) {
            const std::vector<double> solved = Values(std::string(names[v]) + "." + version);
            ASSERT_EQ(solved.size(), 5u) << names[v];
            // Skipped after the size check, so a Forecast solve must still have produced five
            // values for each variable.
            if (c.reference == nullptr) continue;
            const auto& rows = reference.at(c.reference);
            for (std::size_t k = 0; k < 5; ++k) {
                const double want = rows[k][static_cast<std::size_t>(v)];
                // The tolerance is relative: a value of 50 may be off by 0.00025. A reference
                // value of 0 would demand an exact match.
                EXPECT_NEAR(solved[k], want, 5e-6 * std::fabs(want)) << names[v] << " " << 2001 + k;
            }
        }
    }
}

// Four windows in turn work on one engine setting, field 13 of Solve: a failed solve, a successful
// one, one with saved options, and one that clears the box while the setting is on. Without Save
// Command Options a change lasts as long as the window, and unloading it puts the old value back.
TEST_F(ModelDialogsTest, SolveSetsExosaveForOneSolveAndPutsItBack) {
    DefineModel();
    // The steps below need the setting off at the start, because it is the difference between the
    // box and the engine that makes the window send SET SOLVE EXOSAVE.
    ASSERT_EQ(Settings("Solve").Integer(13), 0);
    // Checked while the engine's setting is off: on for the solve, off again at the close box.
    ui::Form& form = Show(SolveFormName);
    Set(form, "chkExoSave", true);
    // A baseline version that does not exist makes SOLVE itself fail, after the setting has
    // already been changed.
    SetText(form, "txtBaseline", "NOSUCH");
    driver_->AnswerBox(platform::AnswerOk, "Solve command failed.");
    Click(form, "btnOK");
    EXPECT_EQ(Commands().at(1), "Set Solve Exosave;");
    EXPECT_TRUE(Loaded(SolveFormName)) << "a failed solve keeps the window";
    // The engine still has the changed value at this point; the window restores it when it closes,
    // not when the solve fails.
    EXPECT_EQ(Settings("Solve").Integer(13), 1);
    // Empties the log, so that the comparison below sees just what closing the window sends.
    sent_.clear();
    driver_->Close(form);
    EXPECT_FALSE(Loaded(SolveFormName));
    EXPECT_EQ(Commands(), (Texts{"Set Solve Exosave No;"}));
    EXPECT_EQ(Settings("Solve").Integer(13), 0);

    // A successful solve: restored at the unload that follows it.
    ui::Form& solved = Show(SolveFormName);
    Set(solved, "chkExoSave", true);
    Click(solved, "btnOK");
    // The restoring command comes last, after the SOLVE that needed the setting. Sent any earlier,
    // it would have kept G.SOL from being written.
    EXPECT_EQ(Commands().back(), "Set Solve Exosave No;");
    EXPECT_EQ(Commands().at(1), "Set Solve Exosave;");
    EXPECT_EQ(Settings("Solve").Integer(13), 0);
    EXPECT_EQ(Values("G.SOL").size(), 5u) << "the exogenous series written with the solution";

    // Saved options keep it.
    ui::Form& saved = Show(SolveFormName);
    Set(saved, "chkExoSave", true);
    Set(saved, "chkSaveOpts", true);
    Click(saved, "btnOK");
    const Texts commands = Commands();
    // The exact count matters, because the check on index 4 below also shows that nothing follows
    // it.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[2],
              "Set Solve Adjust No Feedback No Exosave Useactual No Type=Dynamic Interval=Normal "
              "Commentary=Some Solution=SOL Addfactors=ADD Baseline=A;");
    // SOLVE is the last of the five commands, so no Exosave No comes after it. It has no options
    // of its own, as they were saved just before.
    EXPECT_EQ(commands[4], "Solve;");
    EXPECT_EQ(Settings("Solve").Integer(13), 1);

    // Unchecked while the engine's setting is on: off for one Cancel-ended window too.
    ui::Form& off = Show(SolveFormName);
    // The box starts checked because the previous window saved the setting as on.
    EXPECT_TRUE(IsChecked(off, "chkExoSave"));
    Set(off, "chkExoSave", false);
    Click(off, "btnOK");
    EXPECT_EQ(Commands().at(1), "Set Solve Exosave No;");
    // The value to restore is now on, so the last command has no No.
    EXPECT_EQ(Commands().back(), "Set Solve Exosave;");
    EXPECT_EQ(Settings("Solve").Integer(13), 1);
}

// The options of the two extra windows reach the commands after those windows were closed with OK.
// The test covers a cancelled convergence window, a goal search whose window was never opened, and
// a goal window that first refuses and then accepts.
TEST_F(ModelDialogsTest, ConvergenceAndGoalOptionsGoOnlyAfterTheirOk) {
    DefineModel();
    ui::Form& form = Show(SolveFormName);
    // Opened and cancelled: its edits are put back and no token goes.
    driver_->OnModal(SolveConvergeFormName, [this](ui::Form& converge) {
        SetText(converge, "txtOmega", "0.5");
        Set(converge, "chkContinue", true);
        Click(converge, "btnCancel");
    });
    Click(form, "btnConvergence");
    // The pointer is used without a check: the cancelled window is hidden but stays loaded as long
    // as the solve window is open.
    ui::Form& converge = *ui::App().FindForm(SolveConvergeFormName);
    EXPECT_EQ(converge.tag, "Cancel");
    EXPECT_FALSE(IsChecked(converge, "chkContinue"));
    // Goal search checked without its window: "Search" alone, on the engine's goal.
    Engine("SET GOAL G_ADD NO G_SERIES YGOAL G_TARGET Y G_LEVER G G_ECHO G_NONE;");
    EXPECT_FALSE(Enabled(form, "btnGoal"));
    Set(form, "chkUseGoal", true);
    EXPECT_TRUE(Enabled(form, "btnGoal"));
    SetText(form, "txtSolution", "GS1");
    Click(form, "btnOK");
    Texts commands = Commands();
    ASSERT_EQ(commands.size(), 3u);
    // The goal window was not opened, so its options are left out and the engine's own goal, set
    // just above, applies.
    EXPECT_EQ(commands[1], "Set Goal Search;");
    // Omega was edited but then cancelled, so the SOLVE text has no convergence options and the
    // engine's values hold.
    EXPECT_EQ(commands[2].find("Omega"), std::string::npos);
    EXPECT_EQ(Settings("Goal").Integer(1), 1);

    // The goal window: refuses an empty goal series; its tokens after OK.
    Engine("SET GOAL G_SEARCH NO G_ECHO G_NONE;");
    ui::Form& again = Show(SolveFormName);
    // The first solve left goal search on in the engine. It was switched off just above, so the
    // box starts clear and the window can be tested from there.
    EXPECT_FALSE(IsChecked(again, "chkUseGoal"));
    Set(again, "chkUseGoal", true);
    driver_->AnswerBox(platform::AnswerOk, "Please enter the Goal Series.");
    driver_->OnModal(SolveGoalFormName, [this](ui::Form& goal) {
        EXPECT_EQ(goal.caption, "Goal Search Options For Model Solve");
        SetText(goal, "txtSeries", "");
        // This OK raises the queued box and must leave the window open. The handler then goes on
        // in the same window and ends it with the second OK.
        Click(goal, "btnOK");
        EXPECT_TRUE(goal.visible()) << "kept open";
        EXPECT_EQ(goal.active_control(), &goal.Get("txtSeries"));
        SetText(goal, "txtSeries", "YGOAL");
        EXPECT_EQ(goal.Get<ui::ListBox>("lstTarget").list_count(), 4);
        Choose(goal, "lstTarget", "Y");
        // Changes the lever list from the model's equations to its exogenous variables, so it has
        // to come before the choice of G.
        Pick(goal, "optUseSol");
        EXPECT_EQ(goal.Get<ui::ListBox>("lstLever").list_count(), 1) << "G alone";
        Choose(goal, "lstLever", "G");
        Pick(goal, "optEcho", 2);
        Click(goal, "btnOK");
    });
    Click(again, "btnGoal");
    EXPECT_EQ(driver_->boxes().back().title, "QUORIN Windows") << "the program's box";
    SetText(again, "txtSolution", "GS2");
    Click(again, "btnOK");
    commands = Commands();
    ASSERT_EQ(commands.size(), 3u);
    // After OK the whole set of goal options is sent, with the engine's values for the boxes left
    // alone, such as Maxtries 10. Picking optUseSol is what turns Add into Add No.
    EXPECT_EQ(commands[1],
              "Set Goal Search Add No Relative No Series YGOAL Target Y Lever G Tolerance 0.10 "
              "Multiplier -1.00 Maxtries 10 Echo All;");
    EXPECT_FALSE(Loaded(SolveFormName));
    // The goal met: Y.GS2 on YGOAL, G moved.
    const std::vector<double> y = Values("Y.GS2");
    const std::vector<double> goal = Values("YGOAL");
    ASSERT_EQ(y.size(), 5u);
    ASSERT_EQ(goal.size(), 5u);
    // The allowed distance of 0.1 is the Tolerance 0.10 sent above, taken as an absolute distance
    // because the command says Relative No. The five years run from 2001, matching the current
    // period.
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(y[k], goal[k], 0.1) << 2001 + k;
}

// Options the engine refuses and a model it does not know must leave the solve settings untouched
// and the window open. The whole settings text is compared with a copy taken before the first
// window.
TEST_F(ModelDialogsTest, SolveRefusalsLeaveTheSettingsAsTheyWere) {
    DefineModel();
    const std::string before = Settings("Solve").text();
    // Convergence values the engine refuses: its text and the failure line, the window stays.
    ui::Form& form = Show(SolveFormName);
    driver_->OnModal(SolveConvergeFormName, [this](ui::Form& converge) {
        SetText(converge, "txtOmega", "abc");
        Click(converge, "btnOK");
    });
    Click(form, "btnConvergence");
    // Saved options go out in a SET SOLVE of their own, so the bad value is aimed at the stored
    // settings and not just at one solve.
    Set(form, "chkSaveOpts", true);
    driver_->AnswerBox(platform::AnswerOk, "Could not Set Solve Options.");
    driver_->AnswerBox(platform::AnswerOk, "Solve command failed.");
    Click(form, "btnOK");
    EXPECT_TRUE(Loaded(SolveFormName));
    EXPECT_EQ(Settings("Solve").text(), before);
    // The last box joins two texts: the engine's explanation, then the failure line after a line
    // break.
    EXPECT_NE(driver_->boxes().back().text.find("\r\nSolve command failed."), std::string::npos);
    EXPECT_NE(driver_->boxes().back().text.find("expected"), std::string::npos)
        << "the engine's text first: " << driver_->boxes().back().text;
    driver_->OnModal(SolveConvergeFormName, [this](ui::Form& converge) {
        // "abc" fails because it is not a number. 5 is a number, but the engine does not accept it
        // as omega, so this takes a different refusal.
        SetText(converge, "txtOmega", "5");
        Click(converge, "btnOK");
    });
    Click(form, "btnConvergence");
    driver_->AnswerBox(platform::AnswerOk, "Could not Set Solve Options.");
    driver_->AnswerBox(platform::AnswerOk, "out of range");
    Click(form, "btnOK");
    EXPECT_EQ(Settings("Solve").text(), before);
    // A model that does not exist: nothing is sent.
    SetText(form, "txtModel", "NOSUCH");
    // Drops what the two refused attempts sent, so that the check below speaks for the unknown
    // model alone.
    sent_.clear();
    driver_->AnswerBox(platform::AnswerOk, "Can not set the selected model as current model.");
    Click(form, "btnOK");
    // The unknown name is caught before the first command, so not even a SET MODEL is logged.
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(form.active_control(), &form.Get("txtModel"));
    EXPECT_TRUE(Loaded(SolveFormName));
    EXPECT_EQ(Settings("Solve").text(), before);
    // Split rule: a typed version, then a name alone keeps it.
    Type(form, "txtModel", "SMALL.V7");
    // Leaving the box triggers the split. The second round types a name without a dot, which
    // SplitModelBox leaves alone, so V7 stays.
    driver_->Focus(form.Get("txtSolution"));
    EXPECT_EQ(Text(form, "txtModel"), "SMALL");
    EXPECT_EQ(Text(form, "txtVersion"), "V7");
    Type(form, "txtModel", "OTHER");
    driver_->Focus(form.Get("txtSolution"));
    EXPECT_EQ(Text(form, "txtVersion"), "V7");
    // The insufficient-data boxes are never both clear.
    Set(form, "chkIntervalSolve", false);
    EXPECT_TRUE(IsChecked(form, "chkIntervalDisplay"));
    Set(form, "chkIntervalDisplay", false);
    EXPECT_TRUE(IsChecked(form, "chkIntervalSolve"));
}

}  // namespace
}  // namespace quorin::frontend::dialogs
