// Solve, SolveConverge and SolveGoal: SOLVE on a model made current first, with the options of
// the window, the convergence criteria of its subsidiary window (sent only after that window's
// OK) and the goal search that SET GOAL gives before each solve. The engine's Exosave setting
// follows the window's box for one solve and is put back when the window unloads, unless the
// options were saved.
#include <array>
#include <memory>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/models/model_dialogs.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Returns the window only while it is loaded, and null both for an unknown name and for a form
// that exists but is not loaded. SolveOptionText, GoalText and SolveUnload use it to consult the
// subsidiary windows without bringing them up.
ui::Form* LoadedForm(const char* name) {
    ui::Form* form = ui::App().FindForm(name);
    return form != nullptr && form->loaded() ? form : nullptr;
}

// An index of 0 or more makes the button one of several under the same name, as the three
// "optEcho" buttons are; the default -1 is for a name used once. OptionOn must be given the same
// index to find the button again.
ui::OptionButton& Option(ui::Form& form, const std::string& name, const std::string& caption,
                         int left, int top, int width, ui::Control* container, int index = -1) {
    return Place<ui::OptionButton>(form, ControlKind::OptionButton, name, left, top, width, 330,
                                   caption, container, index);
}

bool OptionOn(const ui::Form& form, const std::string& name, int index = -1) {
    return form.Get<ui::OptionButton>(name, index).value();
}

// ---- SolveConverge

// The convergence boxes with their tokens and their fields of the "Solve" list, in the order
// the tokens are written.
struct ConvergeBox {
    // The three members tie one box to its two outside forms: the token is written to the engine
    // with its leading blank and "=" already in it, and the field number is where the same value
    // is read back from the settings list.
    const char* box;
    const char* token;
    int field;
};
// The order here is the token order, not the field order: Weak_ACC (field 8) comes before Accuracy
// (field 7). ConvergeMemory::texts is indexed in step with this table, so a new row is remembered
// and restored without further code, but its box must exist in DesignSolveConverge.
constexpr std::array<ConvergeBox, 7> ConvergeBoxes = {{{"txtOmega", " Omega=", 3},
                                                       {"txtLimit", " Limit=", 4},
                                                       {"txtFloor", " Floor=", 5},
                                                       {"txtWeak_ACC", " Weak_ACC=", 8},
                                                       {"txtAccuracy", " Accuracy=", 7},
                                                       {"txtAbsolute", " Absolute=", 9},
                                                       {"txtWeak_ABS", " Weak_Abs=", 10}}};

// What the window showed after its load or its last OK; Cancel puts it back.
struct ConvergeMemory {
    int continue_value = 0;
    std::array<std::string, ConvergeBoxes.size()> texts;
};

// Called at the end of Load and after OK, the two moments when the contents of the window become
// the state that Cancel goes back to.
void RememberConverge(const ui::Form& form, ConvergeMemory& memory) {
    memory.continue_value = form.Get<ui::CheckBox>("chkContinue").value();
    for (std::size_t i = 0; i < ConvergeBoxes.size(); ++i)
        memory.texts[i] = Text(form, ConvergeBoxes[i].box);
}

void RestoreConverge(ui::Form& form, const ConvergeMemory& memory) {
    form.Get<ui::CheckBox>("chkContinue").SetValue(memory.continue_value);
    for (std::size_t i = 0; i < ConvergeBoxes.size(); ++i)
        SetText(form, ConvergeBoxes[i].box, memory.texts[i]);
}

// An empty box leaves its token out altogether, so the engine is not given a name without a value.
// With the design values, the first two texts added are " Omega=0.2" and " Limit=25".
void AddConvergeTokens(const ui::Form& form, OptionText& options) {
    options.AddSwitch("Continue", IsChecked(form, "chkContinue"));
    for (const ConvergeBox& b : ConvergeBoxes) {
        const std::string text = Text(form, b.box);
        if (!text.empty()) options.Add(b.token + text);
    }
}

// The memory is held by a shared pointer that the OK, Cancel and Load handlers each copy, so it
// lives as long as they do. The form and the environment are captured by reference and must
// outlive the handlers.
void DesignSolveConverge(ui::Form& form, DialogEnvironment& env) {
    auto memory = std::make_shared<ConvergeMemory>();
    form.caption = "Convergence Options For Model Solve";
    form.border_style = 3;
    form.Resize(7200, 3300);
    EqCheck(form, "chkContinue", "&Continue If Period Does Not Converge", 120, 150, 5400);
    EqBox(form, "txtOmega", "Convergence Acceleration Parameter ( &Omega ):", 120, 600, 900,
          nullptr, 4200);
    auto& iterations = EqFrame(form, "fraIterations", "Iterations", 120, 1080, 2400, 1140);
    EqBox(form, "txtLimit", "Ma&ximum:", 120, 300, 900, &iterations, 1200);
    EqBox(form, "txtFloor", "Mi&nimum:", 120, 690, 900, &iterations, 1200);
    auto& criteria = EqFrame(form, "fraCriteria", "Convergence Criteria:", 2640, 1080, 4320, 1920);
    EqBox(form, "txtWeak_ACC", "&Weak Relative:", 120, 300, 900, &criteria, 2000);
    EqBox(form, "txtAccuracy", "&Relative:", 120, 690, 900, &criteria, 2000);
    EqBox(form, "txtAbsolute", "&Absolute:", 120, 1080, 900, &criteria, 2000);
    EqBox(form, "txtWeak_ABS", "Weak A&bsolute:", 120, 1470, 900, &criteria, 2000);
    // These values stand when the session has no "Solve" list; otherwise Load overwrites each box
    // whose field the list contains.
    const std::pair<const char*, const char*> defaults[] = {
        {"txtOmega", "0.2"},  {"txtLimit", "25"},     {"txtFloor", "2"},     {"txtWeak_ACC", "2"},
        {"txtAccuracy", "4"}, {"txtAbsolute", "0.1"}, {"txtWeak_ABS", "0.5"}};
    for (const auto& [box, value] : defaults)
        SetText(form, box, value);
    auto& ok = EqButton(form, "btnOK", "OK", 5760, 120);
    ok.SetDefault(true);
    auto& cancel = EqButton(form, "btnCancel", "Cancel", 5760, 600);
    cancel.SetCancel(true);
    // The window is hidden, not unloaded, because SolveOptionText reads its boxes and its tag
    // later, when the solve is started. The tag "OK" is what admits the criteria to the command.
    ok.events.Click = [&form, memory] {
        form.tag = "OK";
        form.Hide();
        RememberConverge(form, *memory);
    };
    // The tag holds the last button pressed, and the criteria are sent only while that is "OK".
    // The boxes go back to what RememberConverge last stored.
    cancel.events.Click = [&form, memory] {
        form.tag = "Cancel";
        form.Hide();
        RestoreConverge(form, *memory);
    };
    form.events.Load = [&form, &env, memory] {
        env.InitAppearance(form);
        form.help_context_id = 5900;
        const SettingsList list = ReadSettingsList(env.session, "Solve");
        if (!list.empty()) {
            form.Get<ui::CheckBox>("chkContinue").SetValue(list.Checked(6) ? 1 : 0);
            // A list shorter than the table is accepted: a box whose field number lies beyond the
            // field count keeps its design value. With 8 fields, for example, Absolute (9) and
            // Weak_ABS (10) stay at 0.1 and 0.5.
            for (const ConvergeBox& b : ConvergeBoxes)
                if (b.field <= list.FieldCount()) SetText(form, b.box, Trim(list.Text(b.field)));
        }
        // This must follow the settings, so that a Cancel before any OK returns to the loaded
        // values and not to the empty texts of a new ConvergeMemory.
        RememberConverge(form, *memory);
    };
}

// ---- SolveGoal

struct GoalMemory {
    // The selections are kept as list positions, with -1 for none, so they are meaningful only for
    // the lists as they were filled when remembered. RestoreGoal checks them against the current
    // length.
    std::string series, tolerance, multiplier, maximum;
    int target = -1, lever = -1;
    bool add = true, relative = false;
    int echo = 1;
};

// What the window keeps besides its controls: the preferred target and lever of the settings
// list, and what Cancel puts back.
struct GoalState {
    // Names are kept here, unlike the positions in GoalMemory, because the lists are refilled
    // whenever the model or the kind of lever changes, and a name can be looked up again in the
    // new list.
    std::string preferred_target, preferred_lever;
    GoalMemory memory;
};

// The position is the index of the "optEcho" button: 0 is "First Try" and gives None, 1 is "First
// and Last" and gives Some, 2 is "All Tries" and gives All. The captions in DesignSolveGoal must
// keep this order.
constexpr const char* EchoWords[] = {" Echo None", " Echo Some", " Echo All"};

// With no button on, the answer is 1, the same choice the design makes, so the result is always a
// valid index into EchoWords.
int EchoIndex(const ui::Form& form) {
    for (int i = 0; i < 3; ++i)
        if (OptionOn(form, "optEcho", i)) return i;
    return 1;
}

// The list filled with the members of MODEL.KIND, or the single item "NULL"; the preferred
// member selected, else the first item.
void FillGoalList(DialogEnvironment& env, ui::Form& form, const std::string& list,
                  const std::string& kind, const std::string& preferred) {
    auto& box = form.Get<ui::ListBox>(list);
    box.Clear();
    // The model name comes from the hidden box of the goal window, not from the Solve window, so
    // that box must be set before the lists can show the members of the model.
    const std::vector<std::string> members = ModelListMembers(env, Text(form, "txtNewModel"), kind);
    if (members.empty()) box.AddItem("NULL");
    for (const std::string& m : members)
        box.AddItem(m);
    // The list has at least one item by now, a member or "NULL", so falling back to position 0 is
    // valid even when the model has no members of this kind.
    const int found = box.FindItem(Trim(preferred));
    box.SetListIndex(found >= 0 ? found : 0);
}

// The lever list depends on the option: with add-factors the levers are the endogenous members,
// otherwise the exogenous ones. The option must therefore be set before this is called.
void FillLeverList(DialogEnvironment& env, ui::Form& form, const GoalState& state) {
    FillGoalList(env, form, "lstLever", OptionOn(form, "optUseAdd") ? "ENDOGENOUS" : "EXOGENOUS",
                 state.preferred_lever);
}

// Must run after the lists are filled, since it stores the positions selected in them. Load and OK
// both end with it.
void RememberGoal(const ui::Form& form, GoalMemory& m) {
    m.series = Text(form, "txtSeries");
    m.tolerance = Text(form, "txtTolerance");
    m.multiplier = Text(form, "txtMultiplier");
    m.maximum = Text(form, "txtMaximum");
    m.target = form.Get<ui::ListBox>("lstTarget").list_index();
    m.lever = form.Get<ui::ListBox>("lstLever").list_index();
    m.add = OptionOn(form, "optUseAdd");
    m.relative = OptionOn(form, "optRelative");
    m.echo = EchoIndex(form);
}

void RestoreGoal(ui::Form& form, const GoalMemory& m) {
    SetText(form, "txtSeries", m.series);
    SetText(form, "txtTolerance", m.tolerance);
    SetText(form, "txtMultiplier", m.multiplier);
    SetText(form, "txtMaximum", m.maximum);
    // The lever choice refills the lever list, so the indexes come after it.
    form.Get<ui::OptionButton>(m.add ? "optUseAdd" : "optUseSol").SetValue(true);
    // Each group is restored by turning one button on. The other buttons of the group are not
    // cleared here, which relies on option buttons in one frame excluding each other.
    form.Get<ui::OptionButton>(m.relative ? "optRelative" : "optAbsolute").SetValue(true);
    form.Get<ui::OptionButton>("optEcho", m.echo).SetValue(true);
    auto& target = form.Get<ui::ListBox>("lstTarget");
    // The list may have been refilled for another model since the position was stored. A position
    // past the end is skipped and the selection made by the refill stays; a stored -1 passes the
    // test and clears the selection.
    if (m.target < target.list_count()) target.SetListIndex(m.target);
    auto& lever = form.Get<ui::ListBox>("lstLever");
    if (m.lever < lever.list_count()) lever.SetListIndex(m.lever);
}

// Goal options are written as a word, a blank and the value, as in " Tolerance 0.1", not with the
// "=" of the solve options. Empty texts are left out, while the Echo word is written in each case.
void AddGoalTokens(const ui::Form& form, OptionText& goal) {
    goal.AddSwitch("Add", OptionOn(form, "optUseAdd"));
    goal.AddSwitch("Relative", OptionOn(form, "optRelative"));
    const auto text_token = [&goal](const char* word, const std::string& text) {
        if (!text.empty()) goal.Add(std::string(word) + text);
    };
    text_token(" Series ", Text(form, "txtSeries"));
    text_token(" Target ", SelectedItem(form, "lstTarget"));
    text_token(" Lever ", SelectedItem(form, "lstLever"));
    text_token(" Tolerance ", Text(form, "txtTolerance"));
    text_token(" Multiplier ", Text(form, "txtMultiplier"));
    text_token(" Maxtries ", Text(form, "txtMaximum"));
    goal.Add(EchoWords[EchoIndex(form)]);
}

void DesignSolveGoal(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<GoalState>();
    form.caption = "Goal Search Options For Model Solve";
    form.border_style = 3;
    form.Resize(8400, 5250);
    auto& series = EqFrame(form, "fraSeries", "&Goal Series", 120, 120, 5400, 780);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtSeries", 120, 300, 3600, 330, "", &series);
    EqButton(form, "btnIndexSeries", " &Index...", 3960, 270, &series).events.Click = [&form,
                                                                                       &env] {
        // The selector is shared through the environment, so each button that opens it sets these
        // fields again before the pick. Without a pick function, or with an empty answer, the
        // series box keeps its text.
        env.selector.kind = 2;
        env.selector.bank_scope = 0;
        env.selector.flags = 12;
        const std::string name = env.pick ? env.pick(env.selector) : std::string();
        if (!name.empty()) SetText(form, "txtSeries", name);
        Focus(form, "txtSeries");
    };
    Place<ui::Label>(form, ControlKind::Label, "lblTarget", 120, 1020, 2600, 300,
                     "&Target Endogenous");
    Place<ui::ListBox>(form, ControlKind::ListBox, "lstTarget", 120, 1320, 2600, 1500);
    Place<ui::Label>(form, ControlKind::Label, "lblLever", 2880, 1020, 2600, 300, "&Lever");
    Place<ui::ListBox>(form, ControlKind::ListBox, "lstLever", 2880, 1320, 2640, 1500);
    auto& lever = EqFrame(form, "fraLever", "&Lever", 120, 2940, 2600, 1020);
    auto& use_sol = Option(form, "optUseSol", "Use &Exogenous", 120, 270, 2300, &lever);
    auto& use_add = Option(form, "optUseAdd", "Use &Addfactor ", 120, 600, 2300, &lever);
    auto& method = EqFrame(form, "fraMethod", "Covergence", 2880, 2940, 2640, 1020);
    Option(form, "optAbsolute", "A&bsolute Method", 120, 270, 2400, &method).SetValue(true);
    Option(form, "optRelative", "&Relative Method", 120, 600, 2400, &method);
    auto& criteria = EqFrame(form, "fraCriteria", "", 120, 4080, 5400, 1020);
    EqBox(form, "txtTolerance", "&Criteria:", 120, 240, 900, &criteria, 1000);
    EqBox(form, "txtMultiplier", "Initial &Multiplier:", 2160, 240, 900, &criteria, 1900);
    EqBox(form, "txtMaximum", "Iteratio&ns:", 120, 630, 900, &criteria, 1000);
    SetText(form, "txtTolerance", "0.1");
    SetText(form, "txtMultiplier", "-1.0");
    SetText(form, "txtMaximum", "10");
    auto& echo = EqFrame(form, "fraEcho", "Messages", 5640, 2940, 2600, 1380);
    const char* echo_captions[] = {"&First Try", "First an&d Last ", "All Trie&s"};
    for (int i = 0; i < 3; ++i)
        Option(form, "optEcho", echo_captions[i], 120, 270 + 330 * i, 2300, &echo, i);
    form.Get<ui::OptionButton>("optEcho", 1).SetValue(true);
    // This box is never shown. It carries the model name from the Solve window, and writing to it
    // is the signal that refills both lists through its Change event.
    auto& new_model =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtNewModel", 5640, 4440, 2600, 330);
    new_model.visible = false;
    auto& ok = EqButton(form, "btnOK", "OK", 6960, 120);
    ok.SetDefault(true);
    auto& cancel = EqButton(form, "btnCancel", "Cancel", 6960, 600);
    cancel.SetCancel(true);
    // Set before the handlers below are attached, so no member list is asked for while the model
    // box is still empty.
    use_add.SetValue(true);

    new_model.events.Change = [&form, &env, state] {
        FillGoalList(env, form, "lstTarget", "ENDOGENOUS", state->preferred_target);
        FillLeverList(env, form, *state);
    };
    // Both lever options share one action, because FillLeverList looks up for itself which of them
    // is on.
    use_add.events.Click = [&form, &env, state] { FillLeverList(env, form, *state); };
    use_sol.events.Click = [&form, &env, state] { FillLeverList(env, form, *state); };
    ok.events.Click = [&form, &env, state] {
        // A series of blanks counts as missing. The return leaves the window open with its tag and
        // memory as they were, so an incomplete goal cannot be taken as accepted.
        if (Trim(Text(form, "txtSeries")).empty()) {
            ShowMessage(env.session.message_title, "Please enter the Goal Series.");
            Focus(form, "txtSeries");
            return;
        }
        form.tag = "OK";
        form.Hide();
        RememberGoal(form, state->memory);
    };
    cancel.events.Click = [&form, state] {
        form.tag = "Cancel";
        form.Hide();
        RestoreGoal(form, state->memory);
    };
    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        form.help_context_id = 8400;
        const SettingsList list = ReadSettingsList(env.session, "Goal");
        if (!list.empty()) {
            SetText(form, "txtSeries", Trim(list.Text(2)));
            // At this point the Solve window has not yet written the model name, so the target
            // list is filled with "NULL" preferred. The real preferred target is stored just
            // after, for the refill that comes with the name.
            state->preferred_target = "NULL";
            FillGoalList(env, form, "lstTarget", "ENDOGENOUS", state->preferred_target);
            state->preferred_target = Trim(list.Text(3));
            state->preferred_lever = Trim(list.Text(5));
            // Both preferred names are stored before this choice, because the Click handler it can
            // raise fills the lever list and looks for the preferred lever.
            form.Get<ui::OptionButton>(list.Integer(4) != 0 ? "optUseAdd" : "optUseSol")
                .SetValue(true);
            if (list.Integer(6) == 1) form.Get<ui::OptionButton>("optRelative").SetValue(true);
            SetText(form, "txtTolerance", Trim(list.Text(7)));
            SetText(form, "txtMultiplier", Trim(list.Text(8)));
            SetText(form, "txtMaximum", Trim(list.Text(9)));
            const int echo = list.Integer(10);
            // A value outside 0 to 2 has no button, so it is ignored and the design choice, button
            // 1, stays on.
            if (echo >= 0 && echo < 3) form.Get<ui::OptionButton>("optEcho", echo).SetValue(true);
        }
        // Comes last so that it stores the loaded values; Cancel in a window not yet accepted then
        // returns to them.
        RememberGoal(form, state->memory);
    };
}

// ---- Solve

// The window's state besides its controls.
struct SolveState {
    // The model version of the "Model" list: an empty version box takes it.
    std::string model_version;
    // The engine's Exosave setting when the window loaded.
    bool exosave_at_load = false;
    // The window has changed the engine's Exosave setting and neither put it back nor saved it.
    bool exosave_changed = false;
};

// Field 13 is read a second time in ApplySolveSettings as the Exosave value to put back, so a
// change of its number has to be made in both places.
const std::array<SettingField, 4> SolveChecks = {{{11, "chkAdjust", SettingTarget::CheckBox},
                                                  {12, "chkFeedback", SettingTarget::CheckBox},
                                                  {13, "chkExoSave", SettingTarget::CheckBox},
                                                  {19, "chkUseActual", SettingTarget::CheckBox}}};
const std::array<SettingField, 3> SolveVersions = {{{16, "txtSolution", SettingTarget::Text},
                                                    {17, "txtAddFactors", SettingTarget::Text},
                                                    {18, "txtBaseline", SettingTarget::Text}}};

// "Normal" with display unchecked, "Inform" with both checked, "Impose" with display alone.
std::string IntervalWord(const ui::Form& form) {
    // The solve box needs no test here: its Click rule keeps it checked whenever display is clear.
    if (!IsChecked(form, "chkIntervalDisplay")) return "Normal";
    return IsChecked(form, "chkIntervalSolve") ? "Inform" : "Impose";
}

// Builds the text used both for saving the options and for the Solve command itself. The
// convergence criteria take part only while their window is loaded and was left with OK; otherwise
// the text does not mention them.
std::string SolveOptionText(const ui::Form& form) {
    OptionText options;
    options.AddSwitch("Adjust", IsChecked(form, "chkAdjust"));
    options.AddSwitch("Feedback", IsChecked(form, "chkFeedback"));
    options.AddSwitch("Exosave", IsChecked(form, "chkExoSave"));
    options.AddSwitch("Useactual", IsChecked(form, "chkUseActual"));
    const std::string type = SelectedItem(form, "lstSoluType");
    if (!type.empty()) options.Add(" Type=" + type);
    options.Add(" Interval=" + IntervalWord(form));
    // Only two of the three buttons are tested, and "Some" covers the third as well as the case of
    // none being on.
    const char* messages = OptionOn(form, "optShowNone")  ? "None"
                           : OptionOn(form, "optShowAll") ? "All"
                                                          : "Some";
    options.Add(std::string(" Commentary=") + messages);
    if (ui::Form* converge = LoadedForm(SolveConvergeFormName); converge && converge->tag == "OK")
        AddConvergeTokens(*converge, options);
    const std::pair<const char*, const char*> versions[] = {{"txtSolution", " Solution="},
                                                            {"txtAddFactors", " Addfactors="},
                                                            {"txtBaseline", " Baseline="}};
    // An empty version box leaves its token out. With the design values this adds " Solution=SOL"
    // and " Addfactors=ADD" but no Baseline.
    for (const auto& [box, token] : versions)
        if (!Text(form, box).empty()) options.Add(token + Text(form, box));
    return options.text();
}

// Always returns a usable argument for SET GOAL: "Search No" when the box is clear, "Search" alone
// when the goal window was not accepted, and "Search" followed by its tokens after its OK.
std::string GoalText(const ui::Form& form) {
    if (!IsChecked(form, "chkUseGoal")) return "Search No";
    OptionText goal;
    goal.Add("Search");
    if (ui::Form* dialog = LoadedForm(SolveGoalFormName); dialog && dialog->tag == "OK")
        AddGoalTokens(*dialog, goal);
    return goal.text();
}

void Warn(const ui::Form& form, const std::string& text) {
    Box(text, form.caption, platform::BoxIconWarning);
}

std::string ExosaveCommand(bool on) {
    return on ? "Set Solve Exosave;" : "Set Solve Exosave No;";
}

// The order is model, Exosave, saved options, goal, solve. A failure in setting the model or
// Exosave, or in the solve, returns with the window open for another try; a failure in saving the
// options or setting the goal only warns and the solve goes on.
void SolveOk(ui::Form& form, DialogEnvironment& env, SolveState& state) {
    if (Text(form, "txtVersion").empty()) SetText(form, "txtVersion", state.model_version);
    // The engine takes any name as its current model; a model that does not exist would fail
    // only at SOLVE, after the goal and Exosave settings were changed for it.
    const std::string model = Text(form, "txtModel") + "." + Text(form, "txtVersion");
    std::int16_t count = 0, status = 0;
    ServerModel(env.session, model, 6, count, status);
    // The tests run from left to right and stop at the first failure, so Set Model is sent only
    // for a named model that the server reported with status 0 and a count other than 0.
    if (Text(form, "txtModel").empty() || status != 0 || count == 0 ||
        !Run(env, "Set Model " + model, 0)) {
        Warn(form, "Can not set the selected model as current model.");
        Focus(form, "txtModel");
        return;
    }
    const bool exosave = IsChecked(form, "chkExoSave");
    // The command is sent only when the box differs from the setting found at load. The flag is
    // raised after the engine has accepted it, so SolveUnload puts back only a change that took
    // effect.
    if (exosave != state.exosave_at_load) {
        if (!Run(env, ExosaveCommand(exosave), 0)) {
            Warn(form, "Can not set Exosave option for solve.");
            return;
        }
        state.exosave_changed = true;
    }
    std::string options = SolveOptionText(form);
    auto& save = form.Get<ui::CheckBox>("chkSaveOpts");
    // Once saved, the options are cleared so that Solve does not repeat them, and the box is
    // cleared so that a second try does not save again. If saving fails, the text is kept and goes
    // with the Solve command instead.
    if (save.value() == 1 && !options.empty()) {
        if (!Run(env, "Set Solve " + options + ";", 0)) {
            Warn(form, "Could not Set Solve Options.");
        } else {
            options.clear();
            save.SetValue(0);
            // The saved options hold the new Exosave value: nothing to put back.
            state.exosave_changed = false;
            state.exosave_at_load = exosave;
        }
    }
    // Sent even when the goal box is clear, because "Search No" is needed to turn off a search
    // left on by an earlier solve.
    if (!Run(env, "Set Goal " + GoalText(form) + ";", 0)) Warn(form, "Could not Set Goal Options.");
    CommandOptionSlots none;
    // An environment without option slots is treated as one whose slots are all at their initial
    // state.
    const std::string block =
        BuildOptionBlock(options, env.ports.slots != nullptr ? *env.ports.slots : none);
    // Collects what the engine answers, so that the warning can show its text above the general
    // message.
    std::string output;
    if (!Run(env, "Solve" + block + ";", 0, &output)) {
        Warn(form, output + "\r\nSolve command failed.");
        return;
    }
    // Unloading runs SolveUnload, which puts the Exosave setting back, so it must not happen
    // before the solve has used that setting.
    ui::App().Unload(form);
}

// Runs however the window is closed, so the engine's setting is also put back when the user gives
// up after a failed solve. The flag is cleared before the command, and a failed reset is reported
// once and not repeated.
void SolveUnload(ui::Form& form, DialogEnvironment& env, SolveState& state) {
    if (state.exosave_changed) {
        state.exosave_changed = false;
        if (!Run(env, ExosaveCommand(state.exosave_at_load), 0))
            Warn(form, "Can not reset Exosave option for solve.");
    }
    // The subsidiary windows are only hidden by their own buttons. Unloading them here keeps their
    // accepted options from counting in the next Solve window, since LoadedForm then returns null.
    for (const char* name : {SolveConvergeFormName, SolveGoalFormName})
        if (ui::Form* sub = LoadedForm(name)) ui::App().Unload(*sub);
}

// Each of the three lists may be empty on its own, and the controls it would set then keep their
// design values. The solution types must already be in their list, as they are selected by
// position.
void ApplySolveSettings(ui::Form& form, DialogEnvironment& env, SolveState& state) {
    const SettingsList solve = ReadSettingsList(env.session, "Solve");
    if (!solve.empty()) {
        const int type = solve.Integer(1);
        if (type >= 0 && type < 3) form.Get<ui::ComboBox>("lstSoluType").SetListIndex(type);
        ApplySettingsList(form, solve, SolveChecks);
        state.exosave_at_load = solve.Integer(13) != 0;
        // The boxes start with solve checked and display clear, which is "Normal". A value of 0
        // clears solve, whose Click rule checks display, giving "Impose"; 1 checks display as
        // well, giving "Inform"; other values leave "Normal".
        const int interval = solve.Integer(14);
        if (interval == 0) form.Get<ui::CheckBox>("chkIntervalSolve").SetValue(0);
        if (interval == 1) form.Get<ui::CheckBox>("chkIntervalDisplay").SetValue(1);
        const int chat = solve.Integer(15);
        form.Get<ui::OptionButton>(chat == 0   ? "optShowNone"
                                   : chat == 2 ? "optShowAll"
                                               : "optShowSome")
            .SetValue(true);
        for (const SettingField& f : SolveVersions)
            SetText(form, f.control, Trim(solve.Text(f.field)));
    }
    const SettingsList model = ReadSettingsList(env.session, "Model");
    if (!model.empty()) {
        // Kept apart from the box because the user may clear the box; SolveOk then fills it from
        // here.
        state.model_version = Trim(model.Text(2));
        SetText(form, "txtVersion", state.model_version);
        SetText(form, "txtModel", Trim(model.Text(3)));
    }
    const SettingsList goal = ReadSettingsList(env.session, "Goal");
    // The Click handler of this box also enables the goal button, so the button follows the loaded
    // setting.
    if (!goal.empty()) form.Get<ui::CheckBox>("chkUseGoal").SetValue(goal.Checked(1) ? 1 : 0);
}

void DesignSolve(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<SolveState>();
    form.caption = "Solve Model";
    form.border_style = 3;
    form.Resize(8400, 5250);
    // The pattern is shared by the Load and Unload handlers, which call its Begin and End, so it
    // has to live beyond this function.
    auto pattern = AddPatternButtons(form, env, DialogSetup("Solve", form.caption), 6960, 120);
    auto& model = EqFrame(form, "fraModel", "Model", 120, 120, 6600, 780);
    EqBox(form, "txtModel", "Na&me:", 120, 300, 1800, &model, 700);
    EqBox(form, "txtVersion", "Ve&rsion:", 2760, 300, 1200, &model, 900);
    EqButton(form, "btnIndexModel", "&Index...", 5160, 270, &model, 1200);
    RefuseBlanks(form, "txtModel");
    EqCheck(form, "chkAdjust", "Adjust &Using Add-Factors", 120, 1020, 3300);
    EqCheck(form, "chkFeedback", "Use &Feedback", 120, 1350, 3300);
    EqCheck(form, "chkExoSave", "Save E&xogenous Values", 120, 1680, 3300);
    EqCheck(form, "chkUseActual", "&Exclude Endogenous With Data", 120, 2010, 3300);
    Place<ui::Label>(form, ControlKind::Label, "lblSoluType", 3600, 1050, 1500, 300,
                     "Solution T&ype:");
    auto& type =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstSoluType", 5160, 1020, 1560, 330);
    type.style = 2;
    auto& interval = EqFrame(form, "fraInterval", "Insufficient Data", 3600, 1440, 3120, 1020);
    auto& display =
        EqCheck(form, "chkIntervalDisplay", "Dis&play Variables", 120, 270, 2800, &interval);
    auto& solve = EqCheck(form, "chkIntervalSolve", "Sol&ve Model", 120, 600, 2800, &interval);
    solve.SetValue(1);
    auto& messages = EqFrame(form, "fraMessages", "Messages", 120, 2460, 3300, 1380);
    Option(form, "optShowNone", "&None", 120, 270, 3000, &messages);
    Option(form, "optShowAll", "&All", 120, 600, 3000, &messages);
    Option(form, "optShowSome", "I&terations", 120, 930, 3000, &messages).SetValue(true);
    auto& versions = EqFrame(form, "fraVersions", "Versions", 3600, 2580, 3120, 1500);
    EqBox(form, "txtSolution", "&Solution:", 120, 270, 1400, &versions, 1500);
    EqBox(form, "txtAddFactors", "A&dd Factors:", 120, 660, 1400, &versions, 1500);
    EqBox(form, "txtBaseline", "&Baseline:", 120, 1050, 1400, &versions, 1500);
    SetText(form, "txtSolution", "SOL");
    SetText(form, "txtAddFactors", "ADD");
    auto& use_goal = EqCheck(form, "chkUseGoal", "Use Goal Searc&h", 120, 4020, 2400);
    auto& goal = EqButton(form, "btnGoal", " Goa&l...", 2640, 3990);
    // Matches the goal box, which starts clear; from then on the button follows that box.
    goal.SetEnabled(false);
    auto& converge = EqButton(form, "btnConvergence", "&Converge...", 3960, 3990);
    EqCheck(form, "chkSaveOpts", "Save Command &Options", 120, 4500, 3300);

    // The two boxes of insufficient data are never both clear.
    display.events.Click = [&form] {
        // Checking the other box can raise that box's own Click, but its test then finds it
        // checked and does nothing, so the two handlers do not call each other without end.
        if (!IsChecked(form, "chkIntervalDisplay"))
            form.Get<ui::CheckBox>("chkIntervalSolve").SetValue(1);
    };
    solve.events.Click = [&form] {
        if (!IsChecked(form, "chkIntervalSolve"))
            form.Get<ui::CheckBox>("chkIntervalDisplay").SetValue(1);
    };
    use_goal.events.Click = [&form] {
        form.Get("btnGoal").SetEnabled(IsChecked(form, "chkUseGoal"));
    };
    // The name can change by typing, by the index and by the settings list, and SplitModelBox is
    // run after each of them, so that SolveOk finds name and version in their own boxes when it
    // joins them with a dot.
    form.Get("txtModel").events.LostFocus = [&form] {
        SplitModelBox(form, "txtModel", "txtVersion");
    };
    form.Get("btnIndexModel").events.Click = [&form, &env] {
        env.selector.kind = 6;
        env.selector.bank_scope = 0;
        env.selector.flags = 12;
        const std::string name = env.pick ? env.pick(env.selector) : std::string();
        if (!name.empty()) SetText(form, "txtModel", name);
        Focus(form, "txtModel");
        SplitModelBox(form, "txtModel", "txtVersion");
    };
    goal.events.Click = [&form] {
        // Loading comes first, so that the preferred target and lever are known when the model
        // name is written and its Change event fills the lists. A window that is still loaded from
        // before keeps its entries.
        ui::Form& dialog = ui::App().LoadForm(SolveGoalFormName);
        SetText(dialog, "txtNewModel", Text(form, "txtModel"));
        if (IsChecked(form, "chkUseGoal")) dialog.Show(true);
    };
    converge.events.Click = [] { ui::App().LoadForm(SolveConvergeFormName).Show(true); };
    form.Get("btnOK").events.Click = [&form, &env, state] { SolveOk(form, env, *state); };
    form.events.Unload = [&form, &env, pattern, state](bool&) {
        pattern->End();
        SolveUnload(form, env, *state);
    };
    form.events.Load = [&form, &env, pattern, state] {
        env.InitAppearance(form);
        form.help_context_id = 5900;
        pattern->Begin();
        auto& list = form.Get<ui::ComboBox>("lstSoluType");
        list.Clear();
        // ApplySolveSettings selects by position, so this order is the meaning of field 1: 0 is
        // Dynamic, 1 Forecast and 2 Static. The list is filled before the settings are applied for
        // that reason.
        for (const char* item : {"Dynamic", "Forecast", "Static"})
            list.AddItem(item);
        ApplySolveSettings(form, env, *state);
        SplitModelBox(form, "txtModel", "txtVersion");
    };
}

}  // namespace

// The three builders keep a reference to the environment, so it must outlive the registered forms.
// The subsidiary windows are found by these same names, so all three have to be registered before
// Solve is used.
void RegisterSolveForms(DialogEnvironment& env) {
    ui::App().RegisterForm(SolveFormName, [&env](ui::Form& form) { DesignSolve(form, env); });
    ui::App().RegisterForm(SolveConvergeFormName,
                           [&env](ui::Form& form) { DesignSolveConverge(form, env); });
    ui::App().RegisterForm(SolveGoalFormName,
                           [&env](ui::Form& form) { DesignSolveGoal(form, env); });
}

}  // namespace quorin::frontend::dialogs
