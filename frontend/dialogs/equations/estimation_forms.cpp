// The system estimation windows: Estimate (ESTIMATE of several equations at once by one of
// four methods, on the command dialog pattern), Pool (a pooled regression over a list of
// equations, which stays open and keeps its own general options) and Var (a vector
// autoregression from equations or series, with lags, exogenous series and priors, sent as
// SET VAR and VAR). The engine estimates; the windows only compose and run the commands.
#include <array>
#include <cmath>
#include <memory>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Every frame lying on a tab strip is enabled only while its tab is shown.
void EnableTabFrames(ui::Form& form, const std::string& strip) {
    // Only frames placed directly on the strip are touched. Frames nested inside them, such as
    // fra2Stage, keep the state SelectMethod gave them.
    auto& tabs = form.Get<ui::TabStrip>(strip);
    for (ui::Control* c : form.Controls())
        if (c->kind() == ControlKind::Frame && c->container() == &tabs)
            c->SetEnabled(c->tab_page == tabs.tab());
}

// The frames are enabled here explicitly, so the result does not depend on whether SetTab raises
// Click. Extra work done in a strip's own Click handler, as on tbVar, has to be repeated by the
// caller; VarNew and VarExecute do so.
void ShowTab(ui::Form& form, const std::string& strip, int tab) {
    form.Get<ui::TabStrip>(strip).SetTab(tab);
    EnableTabFrames(form, strip);
}

ui::TabStrip& Tabs(ui::Form& form, const std::string& name, int width, int height,
                   std::vector<std::string> captions) {
    auto& tabs = Place<ui::TabStrip>(form, ControlKind::TabStrip, name, 120, 120, width, height);
    tabs.tabs = std::move(captions);
    // The name is captured by value because the parameter is only a reference that ends with this
    // call, while the handler runs later. The form is captured by reference and must outlive its
    // strip.
    tabs.events.Click = [&form, name] { EnableTabFrames(form, name); };
    return tabs;
}

// A number typed by the user as the engine is sent it: the leading number, shortest form.
std::string NumberText(const std::string& text) {
    return ShortestDecimal(LeadingValue(Trim(text)));
}

// The name without bank and version: the text after the first ':' and before the first '.'.
std::string BareName(const std::string& name) {
    // For example "A.B:GDP.2" gives "GDP". The bank is cut first, so a '.' before the ':' cannot
    // end the name early. Without a ':' nothing is cut in front, and without a '.' find returns
    // npos and substr keeps the rest whole.
    std::string text = name;
    if (const std::size_t colon = text.find(':'); colon != std::string::npos)
        text.erase(0, colon + 1);
    return text.substr(0, text.find('.'));
}

// ---- Estimate

constexpr std::array<const char*, 4> MethodItems = {"OLS", "Two Stage", "Three Stage", "Unrelated"};
// Runs parallel to MethodItems: the index of the chosen list item picks the word sent after
// Method=. A method must be added or moved in both arrays, and SelectMethod's index tests must be
// checked with it.
constexpr std::array<const char*, 4> MethodWords = {"OLS", "TWO", "THREE", "SURE"};

// Ties numbered entries of the saved "Estimate" settings to controls by name, so renaming a
// control in DesignEstimate means renaming it here too. The method is kept as a list index, not as
// its word, and so depends on the order of MethodItems.
constexpr SettingField EstimateSettings[] = {
    {1, "lstMethod", SettingTarget::ListIndex},  {2, "txtEqnVers1", SettingTarget::Text},
    {3, "txtEqnVers2", SettingTarget::Text},     {4, "txtEqnVers3", SettingTarget::Text},
    {5, "chkSeries1", SettingTarget::CheckBox},  {6, "chkSeries2", SettingTarget::CheckBox},
    {7, "chkSeries3", SettingTarget::CheckBox},  {8, "chkStats1", SettingTarget::CheckBox},
    {9, "chkStats2", SettingTarget::CheckBox},   {10, "chkStats3", SettingTarget::CheckBox},
    {11, "chkCoeffs1", SettingTarget::CheckBox}, {12, "chkCoeffs2", SettingTarget::CheckBox},
    {13, "chkCoeffs3", SettingTarget::CheckBox}, {14, "txtRetain", SettingTarget::Text},
    {15, "txtLimit", SettingTarget::Text},       {16, "txtAccuracy", SettingTarget::Text},
    {17, "txtTolerate", SettingTarget::Text},    {18, "chkTrace", SettingTarget::CheckBox},
};

// Shared by the window's handlers. The method is empty until SelectMethod first runs, which Load
// sees to before the user can press OK.
struct EstimateState {
    std::string method;
};

// Builds the option text from the controls and the chosen method word. Every option after the
// first carries its own leading blank. With the design defaults and Two Stage chosen, it begins
// "Method=TWO Eqver1=OLS Eqver2=TWO Eqver3=THREE".
std::string EstimateOptions(const ui::Form& form, const EstimateState& state) {
    OptionText options;
    options.Add("Method=" + state.method);
    // All three stages are read whatever the method, so a stage disabled by SelectMethod still
    // sends its version. An empty box leaves its Eqver option out.
    for (int stage = 1; stage <= 3; ++stage) {
        const std::string version = Text(form, "txtEqnVers" + std::to_string(stage));
        if (!version.empty()) options.Add(" Eqver" + std::to_string(stage) + "=" + version);
    }
    for (const char* word : {"Series", "Stats", "Coeffs"})
        for (int stage = 1; stage <= 3; ++stage) {
            // One key serves both as the option word and as the end of the check box name:
            // "Series2" is sent as Series2 and read from chkSeries2. The order sent is Series1 to
            // Series3, then Stats1 to Stats3, then Coeffs1 to Coeffs3.
            const std::string key = word + std::to_string(stage);
            options.AddSwitch(" " + key, IsChecked(form, "chk" + key));
        }
    options.Add(" Retain=" + Text(form, "txtRetain"));
    options.Add(" Limit=" + Text(form, "txtLimit"));
    options.Add(" Accuracy=" + Text(form, "txtAccuracy"));
    options.Add(" Tolerate=" + Text(form, "txtTolerate"));
    options.AddSwitch(" Trace", IsChecked(form, "chkTrace"));
    return options.text();
}

// Turns the list choice into the method word and enables the storage controls of the stages that
// go with it. With no item chosen it returns early, and both the word and the controls stay as
// they were.
void SelectMethod(ui::Form& form, EstimateState& state) {
    const int i = form.Get<ui::ListBox>("lstMethod").list_index();
    if (i < 0 || i >= static_cast<int>(MethodWords.size())) return;
    state.method = MethodWords[static_cast<std::size_t>(i)];
    // Index 0 (OLS) leaves only the first stage enabled, index 1 (TWO) adds the second, and
    // indexes 2 and 3 (THREE and SURE) enable all three.
    const bool second = i != 0;
    const bool third = i >= 2;
    for (const char* name :
         {"fra2Stage", "txtEqnVers2", "lblEqnVers2", "chkSeries2", "chkStats2", "chkCoeffs2"})
        form.Get(name).SetEnabled(second);
    for (const char* name :
         {"fra3Stage", "txtEqnVers3", "lblEqnVers3", "chkSeries3", "chkStats3", "chkCoeffs3"})
        form.Get(name).SetEnabled(third);
}

void DesignEstimate(ui::Form& form, DialogEnvironment& env) {
    // The handlers below hold copies of this pointer, so the state lives as long as they do, well
    // after this function returns. The form and the environment are held by reference and must
    // outlive the handlers.
    auto state = std::make_shared<EstimateState>();
    form.caption = "Estimate Equations";
    form.border_style = 3;
    form.Resize(9000, 5400);
    // The OK button comes from this call, so it must run before btnOK is looked up by name below.
    auto pattern = AddPatternButtons(form, env, DialogSetup("Estimate", form.caption), 7560, 240);
    auto& tabs = Tabs(form, "tbEstimate", 7200, 4680, {"&Input", "&Storage", "&Options"});

    // The three tab frames share one rectangle. The last argument is the zero-based tab that a
    // frame belongs to, and EnableTabFrames compares it with the strip's current tab.
    auto& input = EqFrame(form, "fraInput", "", 240, 480, 6960, 4080, &tabs, 0);
    Place<ui::Label>(form, ControlKind::Label, "lblMethod", 120, 300, 1500, 300,
                     "&Method:", &input);
    auto& methods = Place<ui::ListBox>(form, ControlKind::ListBox, "lstMethod", 1680, 300, 2400,
                                       1140, "", &input);
    for (const char* item : MethodItems)
        methods.AddItem(item);
    EqBox(form, "txtEquations", "&Equation(s):", 120, 1680, 5040, &input, 1560);
    EqButton(form, "btnIndex", "I&ndex...", 5400, 2100, &input);

    auto& storage = EqFrame(form, "fraStorage", "", 240, 480, 6960, 4080, &tabs, 1);
    const char* stage_names[] = {"1st Stage", "2nd Stage", "3rd Stage"};
    // The control names end in or contain the stage number, which is how EstimateOptions,
    // SelectMethod and EstimateSettings find them. The frame tops come to 240, 1500 and 2760; each
    // frame is 1200 high, so 60 is left between them and the last ends at 3960, inside the 4080 of
    // the storage frame.
    for (int stage = 1; stage <= 3; ++stage) {
        const std::string n = std::to_string(stage);
        auto& frame = EqFrame(form, "fra" + n + "Stage", stage_names[stage - 1], 120,
                              240 + (stage - 1) * 1260, 6720, 1200, &storage);
        EqBox(form, "txtEqnVers" + n, "Equation Ve&rsion:", 120, 270, 1500, &frame, 1560);
        EqCheck(form, "chkSeries" + n, "&Predicted And Residual Series:", 3360, 240, 3240, &frame);
        EqCheck(form, "chkStats" + n, "Regression Statistics &Matrix:", 3360, 540, 3240, &frame);
        EqCheck(form, "chkCoeffs" + n, "&Coefficient And T-Value Matrices:", 3360, 840, 3240,
                &frame);
    }

    auto& options = EqFrame(form, "fraOptions", "", 240, 480, 6960, 4080, &tabs, 2);
    EqBox(form, "txtRetain", "Post-Sample Obser- vations To &Retain:", 120, 300, 900, &options,
          3600);
    EqBox(form, "txtLimit", "&Limit Iterations To:", 120, 720, 900, &options, 3600);
    EqBox(form, "txtAccuracy", "Required Acc&uracy For Convergence:", 120, 1140, 900, &options,
          3600);
    EqBox(form, "txtTolerate", "Ma&ximum Missing Values Permitted:", 120, 1560, 900, &options,
          3600);
    EqCheck(form, "chkTrace", "&Display Status Messages", 120, 2040, 3600, &options);
    EqCheck(form, "chkSaveOpts", "Sa&ve Command Options", 120, 2460, 3600, &options);
    // These values are set at design time, before Load applies the saved settings, so they stand
    // wherever the settings supply nothing.
    SetText(form, "txtEqnVers1", "OLS");
    SetText(form, "txtEqnVers2", "TWO");
    SetText(form, "txtEqnVers3", "THREE");
    SetText(form, "txtRetain", "0");
    SetText(form, "txtLimit", "99");
    SetText(form, "txtAccuracy", "6");
    SetText(form, "txtTolerate", "0");

    methods.events.Click = [&form, state] { SelectMethod(form, *state); };
    form.Get("btnIndex").events.Click = [&form, &env] {
        // The selector belongs to the environment and other windows fill it too, so all three
        // fields are set again on each click and not once at design time.
        env.selector.kind = 8;
        env.selector.bank_scope = 0;
        env.selector.flags = 4;
        FillNamesFromSelector(form, "txtEquations", env.selector, env.pick);
    };
    form.Get("btnOK").events.Click = [&form, pattern, state] {
        const std::string equations = Text(form, "txtEquations");
        // The blank that separates the equations from what precedes them is added only when there
        // are equations, so an empty box adds nothing at all.
        pattern->Ok(form, EstimateOptions(form, *state), equations.empty() ? "" : " " + equations);
    };
    form.events.Load = [&form, &env, pattern, state] {
        env.InitAppearance(form);
        form.help_context_id = 2700;
        pattern->Begin();
        ApplySettingsList(form, ReadSettingsList(env.session, "Estimate"), EstimateSettings);
        // Without an answer from the engine no method is chosen: OLS, so Method= has a word.
        auto& list = form.Get<ui::ListBox>("lstMethod");
        if (list.list_index() < 0) list.SetListIndex(0);
        // Called directly so that the method word and the stage controls agree with the list,
        // whether its index came from the settings or from the fallback above.
        SelectMethod(form, *state);
        ShowTab(form, "tbEstimate", 0);
    };
}

// ---- Pool

constexpr const char* PoolCaption = "Pooled Cross-Section Regression";
// A shorter title for the minimised window; the Resize handler swaps the two.
constexpr const char* PoolMinimisedCaption = "Pooled Regression";
constexpr int ArTermLimit = 5;
// The number is written out in the text, so it must be changed together with ArTermLimit.
constexpr const char* ArLimitMessage = "A Maximum of 5 AR terms are allowed.";

// The pool name, the list names, the expression, the AR terms and the normalization are not among
// these fields, so Load does not restore them from the saved settings.
constexpr SettingField PoolSettings[] = {
    {1, "chkEquations", SettingTarget::CheckBox}, {2, "chkSeries", SettingTarget::CheckBox},
    {3, "chkStats", SettingTarget::CheckBox},     {4, "chkCoeffs", SettingTarget::CheckBox},
    {5, "chkTrace", SettingTarget::CheckBox},     {6, "txtAccuracy", SettingTarget::Text},
    {7, "txtDeltaRHO", SettingTarget::Text},      {8, "txtVersion", SettingTarget::Text},
};

// The slots are this window's own copy of the general options, kept between runs because the
// program's slots are cleared once the options have been copied. The navigating flag passes from
// KeyDown to the next Click of the AR list, so that moving with the keys does not add a term.
struct PoolState {
    CommandOptionSlots slots;
    bool navigating = false;
};

std::string PoolOptions(const ui::Form& form) {
    OptionText options;
    options.AddSwitch("Equations", IsChecked(form, "chkEquations"));
    options.AddSwitch(" Series", IsChecked(form, "chkSeries"));
    options.AddSwitch(" Stats", IsChecked(form, "chkStats"));
    options.AddSwitch(" Coeffs", IsChecked(form, "chkCoeffs"));
    options.AddSwitch(" Trace", IsChecked(form, "chkTrace"));
    // Empty boxes are left out. With the design defaults alone this adds " Accuracy=6
    // Version=NULL" and no Deltarho, since that box starts without a value.
    const struct {
        const char* box;
        const char* token;
    } texts[] = {
        {"txtAccuracy", " Accuracy="}, {"txtDeltaRHO", " Deltarho="}, {"txtVersion", " Version="}};
    for (const auto& t : texts)
        if (!Text(form, t.box).empty()) options.Add(t.token + Text(form, t.box));
    return options.text();
}

// The lag of the chosen AR item after the terms already typed; refused past five terms.
void AddArTerm(ui::Form& form) {
    // The list starts at lag 1, so the lag is the index plus one. With "1,4" in the box and "AR
    // 12" chosen (index 11), the box becomes "1,4,12".
    const int i = form.Get<ui::ListBox>("lstAR").list_index();
    if (i < 0) return;
    const std::string text = Text(form, "txtAR");
    // The blank test comes first, so an empty box counts as no terms, whatever CountFields would
    // return for it.
    if (!Trim(text).empty() && CountFields(text, ',') >= ArTermLimit) {
        Box(ArLimitMessage, form.caption, platform::BoxIconError);
        return;
    }
    SetText(form, "txtAR", (Trim(text).empty() ? "" : text + ",") + std::to_string(i + 1));
}

// Runs when txtAR loses the focus. It holds typed terms to the limit that AddArTerm keeps for
// terms taken from the list.
void CutArTerms(ui::Form& form) {
    const std::string text = Text(form, "txtAR");
    if (Trim(text).empty() || CountFields(text, ',') <= ArTermLimit) return;
    Box(ArLimitMessage, form.caption, platform::BoxIconError);
    // Each pass moves just past the next comma, and the guard above ensures that five commas
    // exist. For "1,2,3,4,5,6" the position goes 2, 4, 6, 8, 10; the text before the fifth comma,
    // nine characters long, is "1,2,3,4,5".
    std::size_t at = 0;
    for (int k = 0; k < ArTermLimit; ++k)
        at = text.find(',', at) + 1;
    SetText(form, "txtAR", text.substr(0, at - 1));
}

// Checks the entries, composes the arguments and hands them to the pattern with the options. The
// checks stop at the first failure, so one message is shown at a time and nothing is run.
void PoolEstimate(ui::Form& form, DialogEnvironment& env, PatternForm& pattern, PoolState& state) {
    // The boxes checked below all lie on the Input tab. That tab is shown first because the frames
    // of a hidden tab are disabled, and the focus must be able to go to the box at fault.
    const auto refuse = [&form, &pattern](const char* text, const char* focus) {
        ShowTab(form, "tbPool", 0);
        pattern.ShowValidationError(form, text, focus);
    };
    const std::string pool = Text(form, "txtPoolName");
    const std::string equations = Text(form, "txtEqnList");
    const std::string rhs = Text(form, "txtRHS");
    const std::string output = Text(form, "txtNormOutput");
    const std::string formula = Text(form, "txtNormalize");
    constexpr const char* NormalizationMessage =
        "A List w/ Output Variable Names AND a Formula are required for Normalization.";
    if (Trim(pool).empty()) return refuse("Please enter the Pool Name.", "txtPoolName");
    if (Trim(equations).empty())
        return refuse("Enter the List Name containing Equation Names.", "txtEqnList");
    if (Trim(rhs).empty()) return refuse("Enter the Right-Hand Side Expression.", "txtRHS");
    // The output list and the formula go together: both or neither. The focus goes to whichever of
    // the two is missing.
    if (!Trim(output).empty() && Trim(formula).empty())
        return refuse(NormalizationMessage, "txtNormalize");
    if (Trim(output).empty() && !Trim(formula).empty())
        return refuse(NormalizationMessage, "txtNormOutput");
    // For pool P1, equation list EQS, dependents DEPS, expression X1 and AR terms 1,2 the text is
    // " P1 EQS DEPS = X1 AR=1,2". Without dependents the "=" follows EQS directly.
    std::string arguments = " " + pool + " " + equations;
    const std::string dependents = Text(form, "txtDepList");
    if (!Trim(dependents).empty()) arguments += " " + dependents;
    arguments += " = " + rhs;
    const std::string ar = Text(form, "txtAR");
    if (!ar.empty()) arguments += " AR=" + ar;
    if (!Trim(output).empty()) arguments += " Normalize " + output + "=" + formula;
    // The program's slots were emptied after this window copied them, so its own options must be
    // put back before the command is run.
    if (env.ports.slots != nullptr) *env.ports.slots = state.slots;
    // The window is minimised only after a run that reports Done. On any other outcome it stays as
    // it is, with the entries ready to be corrected.
    if (pattern.Ok(form, PoolOptions(form), arguments, false) == OkOutcome::Done)
        form.SetWindowState(ui::WindowMinimized);
}

void DesignPool(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<PoolState>();
    // The pattern object is created without AddPatternButtons, because this window places its own
    // Estimate, General and Close buttons.
    auto pattern = std::make_shared<PatternForm>(env, DialogSetup("Pool", PoolCaption));
    form.caption = PoolCaption;
    form.border_style = 2;
    form.Resize(10200, 6900);
    auto& tabs = Tabs(form, "tbPool", 8400, 6240, {"&Input", "&Storage", "&Options"});

    auto& input = EqFrame(form, "fraInput", "", 240, 480, 8160, 5640, &tabs, 0);
    auto& matrices =
        EqFrame(form, "fraPoolName", "Pool Statistics Matrices", 120, 240, 7920, 780, &input);
    EqBox(form, "txtPoolName", "&Name:", 120, 300, 2400, &matrices, 900);
    EqBox(form, "txtVersion", "&Version:", 3720, 300, 1800, &matrices, 1080);
    auto& names = EqFrame(form, "fraEqnList", "Equation Names", 120, 1080, 3900, 780, &input);
    EqBox(form, "txtEqnList", "&List Name:", 120, 300, 1500, &names, 1080);
    EqButton(form, "btnEqnList", " In&dex...", 2760, 270, &names, 1020);
    auto& dependents = EqFrame(form, "fraDepList", "Dependent Variables (optional)", 4140, 1080,
                               3900, 780, &input);
    EqBox(form, "txtDepList", "Lis&t Name:", 120, 300, 1500, &dependents, 1080);
    EqButton(form, "btnDepList", " Ind&ex...", 2760, 270, &dependents, 1020);
    EqBox(form, "txtRHS", "Right-&Hand Side Expression:", 120, 2040, 5400, &input, 2520);
    auto& ar = EqFrame(form, "fraAR", "AR Elements", 120, 2520, 3900, 1800, &input);
    auto& ar_list =
        Place<ui::ListBox>(form, ControlKind::ListBox, "lstAR", 120, 300, 1320, 1380, "", &ar);
    // Items must be added in lag order from 1, because AddArTerm takes the lag from the item's
    // index and not from its caption.
    for (int lag = 1; lag <= 24; ++lag)
        ar_list.AddItem("AR  " + std::to_string(lag));
    EqBox(form, "txtAR", "&Add:", 1560, 300, 1560, &ar, 600);
    auto& normal =
        EqFrame(form, "fraNormalize", "Normalization (optional)", 120, 4380, 7920, 1140, &input);
    EqBox(form, "txtNormOutput", "List &w/ Output Variable Names:", 120, 270, 1800, &normal, 2880);
    EqButton(form, "btnNormOutput", " Inde&x...", 4920, 240, &normal, 1020);
    EqBox(form, "txtNormalize", "Normalization &Formula:", 120, 690, 4800, &normal, 2880);

    auto& storage = EqFrame(form, "fraStorage", "", 240, 480, 8160, 5640, &tabs, 1);
    EqCheck(form, "chkEquations", "&Equations", 240, 300, 4800, &storage);
    EqCheck(form, "chkSeries", "&Predicted And Residual Series", 240, 720, 4800, &storage);
    EqCheck(form, "chkStats", "&Regression Statistics Matrices", 240, 1140, 4800, &storage);
    EqCheck(form, "chkCoeffs", "&Coefficient / T-Value Matrices", 240, 1560, 4800, &storage);

    auto& options = EqFrame(form, "fraOptions", "", 240, 480, 8160, 5640, &tabs, 2);
    EqCheck(form, "chkTrace", "Dis&play Status Messages", 240, 300, 4800, &options);
    EqBox(form, "txtAccuracy", "Re&quired Convergence Accuracy:", 240, 720, 900, &options, 3600);
    EqBox(form, "txtDeltaRHO", "&Max. Change For RHO In Convergence:", 240, 1140, 900, &options,
          3600);
    EqCheck(form, "chkSaveOpts", "Sa&ve Command Options", 240, 1620, 4800, &options);
    SetText(form, "txtAccuracy", "6");
    SetText(form, "txtVersion", "NULL");

    // No default button: Enter in the AR list adds the current lag.
    EqButton(form, "btnEstimate", "&Estimate", 8760, 240);
    EqButton(form, "btnGenOptions", " &General...", 8760, 720);
    EqButton(form, "btnClose", "Close", 8760, 1200).SetCancel(true);

    // Makes one Click handler for each of the three list boxes. The box name is kept as a bare
    // pointer, so it has to be a string literal or something else that lives as long as the
    // handler.
    const auto list_index = [&form, &env](const char* box) {
        return [&form, &env, box] {
            env.selector.kind = 12;
            env.selector.bank_scope = 0;
            env.selector.flags = 14;
            // Without a pick function the name is empty, just as when nothing is picked; in both
            // cases the box keeps its text and still gets the focus.
            const std::string name = env.pick ? env.pick(env.selector) : std::string();
            if (!name.empty()) SetText(form, box, name);
            Focus(form, box);
        };
    };
    form.Get("btnEqnList").events.Click = list_index("txtEqnList");
    form.Get("btnDepList").events.Click = list_index("txtDepList");
    form.Get("btnNormOutput").events.Click = list_index("txtNormOutput");
    ar_list.events.Click = [&form, &ar_list, state] {
        // This Click came from a movement key, so the flag is used up and no term is added. The
        // next Click counts again.
        if (state->navigating) {
            state->navigating = false;
            return;
        }
        // Only a Click made while the list has the focus adds a term, so a selection set by code,
        // as in Load, does not.
        if (form.active_control() == &ar_list) AddArTerm(form);
    };
    // Runs before the list moves its selection, so the index read here is the old one. Enter adds
    // the current lag directly; the movement keys only announce that the coming Click is not a
    // choice.
    ar_list.events.KeyDown = [&form, &ar_list, state](int& key, int) {
        const int i = ar_list.list_index();
        const bool first = i <= 0;
        const bool last = i >= ar_list.list_count() - 1;
        constexpr int PageUp = 33, PageDown = 34;
        switch (key) {
            case ui::KeyReturn:
                AddArTerm(form);
                break;
            case PageUp:
            case ui::KeyHome:
            case ui::KeyLeft:
            case ui::KeyUp:
                // At the first item this key moves nothing and brings no Click. A flag set here
                // would stay on and swallow the user's next mouse click, so it is set only when
                // there is room to move; the downward keys follow the same rule at the last item.
                if (!first) state->navigating = true;
                break;
            case PageDown:
            case ui::KeyEnd:
            case ui::KeyRight:
            case ui::KeyDown:
                if (!last) state->navigating = true;
                break;
            default:
                break;
        }
    };
    form.Get("txtAR").events.LostFocus = [&form] { CutArTerms(form); };
    form.Get("btnGenOptions").events.Click = [&env, state] {
        if (env.ports.slots == nullptr) return;
        if (env.ports.show_general_options) env.ports.show_general_options(*env.ports.slots);
        // The copy must be taken before the clearing, or the chosen options are lost. Clearing the
        // program's slots keeps these options with this window until PoolEstimate puts them back.
        state->slots = *env.ports.slots;
        env.ports.slots->Clear();
    };
    form.Get("btnEstimate").events.Click = [&form, &env, pattern, state] {
        PoolEstimate(form, env, *pattern, *state);
    };
    form.Get("btnClose").events.Click = [&form] { ui::App().Unload(form); };
    form.events.Resize = [&form] {
        form.caption =
            form.window_state() == ui::WindowMinimized ? PoolMinimisedCaption : PoolCaption;
    };
    form.events.Load = [&form, &env, pattern, state] {
        env.InitAppearance(form);
        form.help_context_id = 4500;
        pattern->Begin();
        state->slots.Clear();
        ApplySettingsList(form, ReadSettingsList(env.session, "Pool"), PoolSettings);
        // An item is chosen from the start, so Enter in the list has a lag to add, at first 1. The
        // flag is reset after this, so the first real click is not ignored.
        form.Get<ui::ListBox>("lstAR").SetListIndex(0);
        state->navigating = false;
        ShowTab(form, "tbPool", 0);
    };
    form.events.Unload = [&env, pattern](bool&) {
        // The pattern's end clears the program's option slots.
        pattern->End();
        if (env.ports.slots != nullptr) env.ports.slots->Clear();
    };
}

// ---- Var

constexpr int VarGridRows = 100;
// The order is shared by four places: this list, VarState::priors, the assignment from the
// settings in VarNew and the indexes in VarOptions. A change here must be made in all of them.
constexpr std::array<const char*, 6> PriorItems = {
    "Standard Deviation Prior",  "Mean Prior",
    "Mean Prior Matrix",         "Harmonic Decay Parameter",
    "Geometric Decay Parameter", "Standard Deviation Prior Weight"};
constexpr int MeanPriorMatrix = 2;

// One text box edits six priors, so their texts are kept here and the box shows the one selected
// in the list. While filling is set, ShowPrior and the box's Change handler do nothing; while
// writing is set, leaving an Endogenous cell does not run EndogenousRule.
struct VarState {
    std::array<std::string, 6> priors;
    bool filling = false;
    bool writing = false;
};

// Column 1 holds the equation name, column 2 the endogenous expression and column 3 the
// normalization. Row 0 holds the headings, so data starts at row 1. Cells are addressed column
// first, then row.
ui::Spread& EndoGrid(ui::Form& form) {
    return form.Get<ui::Spread>("grdEndo");
}
ui::Spread& ExogGrid(ui::Form& form) {
    return form.Get<ui::Spread>("grdExog");
}

// Starts at row 1, so the headings in row 0 stay. The writing flag is always off on return,
// whatever it was before, so a caller that goes on writing cells must set it after this call.
void ClearGrid(ui::Spread& grid, VarState& state) {
    state.writing = true;
    for (int r = 1; r <= grid.max_rows(); ++r)
        for (int c = 1; c <= grid.max_cols(); ++c)
            grid.SetText(c, r, "");
    state.writing = false;
}

// Leaving an Endogenous cell: the row's equation name and normalization from the expression.
void EndogenousRule(ui::Form& form, int row) {
    ui::Spread& grid = EndoGrid(form);
    std::string endo = Trim(grid.GetText(2, row));
    if (endo.empty()) return;
    // Only a blank equation name is filled in, so a name the user typed is kept. Bank and version
    // are split off and dropped.
    if (Trim(grid.GetText(1, row)).empty()) {
        std::string bank, base, version;
        SplitObjectName(InnermostArgument(endo), bank, base, version);
        grid.SetText(1, row, base);
    }
    const std::string formula = BuildNormalizeFormula(endo);
    // When there is no '=', find returns npos and adding one wraps round to 0, so the whole
    // formula is kept. With "A=B" only "B" goes into the cell. An empty formula leaves the cell as
    // it was.
    const std::size_t equals = formula.find('=');
    if (!formula.empty()) grid.SetText(3, row, formula.substr(equals + 1));
}

// Steps 1 to 4: the rows, the lags and the exogenous series; "" when no row gives a variable.
std::string VarVariables(ui::Form& form) {
    ui::Spread& endo = EndoGrid(form);
    std::string text;
    for (int r = 1; r <= endo.max_rows(); ++r) {
        std::string equation = UpperCase(Trim(endo.GetText(1, r)));
        std::string variable = UpperCase(Trim(endo.GetText(2, r)));
        const std::string normalize = UpperCase(Trim(endo.GetText(3, r)));
        // Blank rows are skipped wherever they lie, so gaps in the grid do no harm. A row holding
        // only a normalization counts as blank.
        if (equation.empty() && variable.empty()) continue;
        // At least one of the two is present here, and each stands in for the other. A row with
        // only equation GDP gives "GDP ENDOGENOUS=GDP"; a row with only a variable takes its
        // equation name from the innermost argument.
        if (variable.empty()) variable = equation;
        if (equation.empty()) equation = InnermostArgument(variable);
        if (!text.empty()) text += ",";
        text += equation + " ENDOGENOUS=" + variable;
        if (!normalize.empty()) text += " NORMALIZE=" + normalize;
    }
    // The empty result tells VarExecute to refuse the command. Lags and exogenous series alone are
    // not enough, so they are not even read.
    if (text.empty()) return "";
    const long start = std::lround(LeadingValue(Trim(Text(form, "txtStartLag"))));
    const long end = std::lround(LeadingValue(Trim(Text(form, "txtEndLag"))));
    // The range is sent only when both ends round to a positive whole number. Lags 1 and 4 give "
    // 1 To 4", which the last line turns into upper case; a zero or negative value at either end
    // leaves the range out.
    if (start > 0 && end > 0) text += " " + std::to_string(start) + " To " + std::to_string(end);
    ui::Spread& exog = ExogGrid(form);
    std::string exogenous;
    for (int r = 1; r <= exog.max_rows(); ++r) {
        const std::string name = UpperCase(Trim(exog.GetText(1, r)));
        if (!name.empty()) exogenous += (exogenous.empty() ? "" : ",") + name;
    }
    if (!exogenous.empty()) text += " EXOGENOUS=" + exogenous;
    return UpperCase(Trim(text));
}

// Writes out the full set of options each time, including the priors when BAYESIAN=NO. The priors
// come from the state and not from the text box, which shows just one of them.
std::string VarOptions(const ui::Form& form, const VarState& state) {
    const auto yes_no = [&form](const char* box) {
        return std::string(IsChecked(form, box) ? "YES" : "NO");
    };
    const auto& decay = form.Get<ui::ComboBox>("cmbDecayMethod");
    // This prior is a name, so it is sent as text and NULL stands for a blank one; the other five
    // go through NumberText. The weighting variable is treated in the same way as the matrix.
    const std::string matrix = UpperCase(Trim(state.priors[MeanPriorMatrix]));
    const std::string weight = UpperCase(Trim(Text(form, "txtWeight")));
    std::string o = " BAYESIAN=" + yes_no("chkBayesian");
    o += " TIGHTNESS=" + NumberText(state.priors[0]);
    o += " MEAN=" + NumberText(state.priors[1]);
    o += " MVECTOR=" + (matrix.empty() ? std::string("NULL") : matrix);
    // The word is the text of the chosen item in upper case, HARMONIC or GEOMETRIC. Changing the
    // captions in the Load handler therefore changes the command.
    o += " DECAY=" + UpperCase(decay.list_index() >= 0 ? decay.List(decay.list_index()) : "");
    o += " HDECAY=" + NumberText(state.priors[3]);
    o += " GDECAY=" + NumberText(state.priors[4]);
    o += " RHSWEIGHT=" + NumberText(state.priors[5]);
    o += " WEIGHT=" + (weight.empty() ? std::string("NULL") : weight);
    o += " RETAIN=" + std::to_string(std::lround(LeadingValue(Trim(Text(form, "txtRetain")))));
    o += " SERIES=" + yes_no("chkSeries");
    o += " STATS=" + yes_no("chkStats");
    o += " COEFFS=" + yes_no("chkCoeffs");
    return UpperCase(Trim(o));
}

void ShowPrior(ui::Form& form, VarState& state) {
    const int i = form.Get<ui::ListBox>("lstBayesian").list_index();
    // The filling test matters while Load rebuilds the list, when a Click could come before the
    // priors are ready.
    if (i < 0 || state.filling) return;
    // The flag keeps the Change handler from taking this text for something the user typed.
    state.filling = true;
    SetText(form, "txtBayesian", state.priors[static_cast<std::size_t>(i)]);
    state.filling = false;
    // The Index button picks an object name, which only the matrix prior takes, so it is hidden
    // for the numeric ones.
    form.Get("btnIndex").visible = i == MeanPriorMatrix;
}

// Only the controls change; the texts in state.priors are kept when the box is unticked. Ticking
// it shows the selected prior again and sets the Index button to suit it.
void EnablePriors(ui::Form& form, VarState& state) {
    const bool on = IsChecked(form, "chkBayesian");
    for (const char* name : {"lstBayesian", "txtBayesian", "btnIndex", "lblBayesian",
                             "lblBayesianValue", "lblDecayMethod", "cmbDecayMethod"})
        form.Get(name).SetEnabled(on);
    if (on) ShowPrior(form, state);
}

void VarNew(ui::Form& form, DialogEnvironment& env, VarState& state) {
    // Without the flag, blanking txtBayesian would reach its Change handler and also wipe the
    // selected prior in the state.
    state.filling = true;
    for (ui::Control* c : form.Controls()) {
        if (c->kind() == ControlKind::TextBox) static_cast<ui::TextBox*>(c)->SetText("");
        if (c->kind() == ControlKind::CheckBox) static_cast<ui::CheckBox*>(c)->SetValue(0);
    }
    state.filling = false;
    ClearGrid(EndoGrid(form), state);
    ClearGrid(ExogGrid(form), state);
    auto& decay = form.Get<ui::ComboBox>("cmbDecayMethod");
    VarSettings s;
    if (ReadVarSettings(env.session, s)) {
        // Must follow the order of PriorItems, since the list index is used directly as the index
        // into this array.
        state.priors = {s.StdDevPrior,   s.MeanPrior,      s.MeanPriorMatrix,
                        s.HarmonicDecay, s.GeometricDecay, s.StdDevPriorWeight};
        // Only the value 1 selects Geometric, the second item. Any other number, or an empty
        // setting, gives Harmonic.
        const long method = s.DecayMethod.empty() ? 0 : LeadingWhole(s.DecayMethod);
        decay.SetListIndex(method == 1 ? 1 : 0);
        SetText(form, "txtWeight", s.Weight);
        SetText(form, "txtRetain", s.Retain);
        form.Get<ui::CheckBox>("chkBayesian").SetValue(s.Bayesian ? 1 : 0);
        form.Get<ui::CheckBox>("chkSeries").SetValue(s.SaveSeries ? 1 : 0);
        form.Get<ui::CheckBox>("chkStats").SetValue(s.SaveStats ? 1 : 0);
        form.Get<ui::CheckBox>("chkCoeffs").SetValue(s.SaveCoeffs ? 1 : 0);
        form.Get<ui::ListBox>("lstBayesian").SetListIndex(0);
    }
    // Without an answer from the engine no decay is chosen: Harmonic, so DECAY= has a word.
    if (decay.list_index() < 0) decay.SetListIndex(0);
    // Has to come after the check boxes are set, because it reads chkBayesian to decide what to
    // enable.
    EnablePriors(form, state);
    form.Get<ui::CheckBox>("chkSaveCommandOptions").SetValue(0);
    ShowTab(form, "tbVar", 0);
    // This check box sits on the strip itself and not in a frame, so EnableTabFrames passes over
    // it. It belongs to the Options tab, and with the Input tab shown it must be disabled by hand.
    form.Get("chkSaveCommandOptions").SetEnabled(false);
}

// Composes the variables first, since without them there is no command. It then builds the options
// and runs the resulting commands one after the other.
void VarExecute(ui::Form& form, DialogEnvironment& env, VarState& state) {
    const std::string variables = VarVariables(form);
    if (variables.empty()) {
        Box("Please specify Endogenous Input(s).", form.caption, platform::BoxIconInformation);
        ShowTab(form, "tbVar", 0);
        form.Get("chkSaveCommandOptions").SetEnabled(false);
        Focus(form, "grdEndo");
        return;
    }
    const std::string options = VarOptions(form, state);
    auto& save = form.Get<ui::CheckBox>("chkSaveCommandOptions");
    // With the box ticked the text is two commands, "SET VAR BAYESIAN=...;VAR EQ1 ENDOGENOUS=...",
    // and the options go into the first. Otherwise it is a single VAR with the options between
    // angle brackets.
    const std::string text = save.value() == 1 ? "SET VAR " + options + ";" + "VAR " + variables
                                               : "VAR <" + options + "> " + variables;
    // Unticked as soon as it has been read, so saving applies to this run only and must be asked
    // for again.
    save.SetValue(0);
    const int pieces = CountFields(text, ';');
    for (int k = 1; k <= pieces; ++k) {
        const std::string piece = Trim(NthField(k, text, ';'));
        if (piece.empty()) continue;
        // Splitting removed the ';', so it is put back on each piece. A failure ends the loop, so
        // VAR is not run when the SET VAR before it failed.
        if (!Run(env, piece + ";", 0)) {
            Box("VAR command failed.", form.caption, platform::BoxIconError);
            break;
        }
    }
    form.SetWindowState(ui::WindowMinimized);
}

// The transformation menu over a cell: the word picked, "" when the menu was dismissed.
std::string PickCellTransformation(ui::Form& form, bool level_only) {
    // The menu entries must be set before the menu pops up, and the pick is read only after
    // PopupMenu returns.
    if (level_only) {
        ShowLevelTransformations(form);
    } else {
        ShowAllTransformations(form);
    }
    form.PopupMenu("mnuFunctions");
    return TakeCheckedTransformation(form);
}

void DesignVar(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<VarState>();
    form.caption = "Vector Autoregression";
    form.border_style = 2;
    form.Resize(10200, 6900);
    auto& tabs = Tabs(form, "tbVar", 8400, 6240, {"&Input", "&Options"});
    // Replaces the handler that Tabs installed, so it has to call EnableTabFrames itself. It also
    // keeps the save box, which lies outside the frames, enabled on the Options tab only.
    tabs.events.Click = [&form] {
        EnableTabFrames(form, "tbVar");
        form.Get("chkSaveCommandOptions").SetEnabled(form.Get<ui::TabStrip>("tbVar").tab() == 1);
    };

    auto& endo = EqFrame(form, "fraEndo", "E&ndogenous Inputs", 240, 480, 8160, 3120, &tabs, 0);
    auto& endo_grid =
        Place<ui::Spread>(form, ControlKind::Spread, "grdEndo", 120, 270, 6360, 2700, "", &endo);
    EqButton(form, "btnEquation", "E&quation...", 6660, 270, &endo);
    EqButton(form, "btnSeries", "&Series...", 6660, 750, &endo);
    EqButton(form, "btnClear", "Clea&r", 6660, 1230, &endo);
    auto& lags = EqFrame(form, "fraLags", "Lags", 240, 3660, 2400, 1200, &tabs, 0);
    EqBox(form, "txtStartLag", "S&tart:", 120, 300, 900, &lags, 900);
    EqBox(form, "txtEndLag", "En&d:", 120, 720, 900, &lags, 900);
    auto& exog =
        EqFrame(form, "fraExogenous", "Exo&genous Inputs", 2760, 3660, 5640, 2460, &tabs, 0);
    auto& exog_grid =
        Place<ui::Spread>(form, ControlKind::Spread, "grdExog", 120, 270, 3840, 2040, "", &exog);
    EqButton(form, "btnExog", "Inde&x...", 4200, 270, &exog);

    auto& general = EqFrame(form, "fraGeneral", "General", 240, 480, 8160, 2280, &tabs, 1);
    EqCheck(form, "chkSeries", "Save Pr&edicted / Residual Series", 120, 300, 4200, &general);
    EqCheck(form, "chkStats", "Save Re&gression Statistics", 120, 660, 4200, &general);
    EqCheck(form, "chkCoeffs", "Save Coefficients && &T-Statistics", 120, 1020, 4200, &general);
    EqBox(form, "txtRetain", "Chi-Square Test O&bservations", 120, 1410, 900, &general, 3000);
    EqBox(form, "txtWeight", "Weig&hting Variable", 120, 1830, 2400, &general, 3000);
    EqButton(form, "btnWeight", "I&ndex...", 5640, 1800, &general);
    auto& bayes =
        EqFrame(form, "fraBayesian", "Bayesian Estimation", 240, 2820, 8160, 2820, &tabs, 1);
    EqCheck(form, "chkBayesian", "Use &Prior Information", 120, 300, 3600, &bayes);
    Place<ui::Label>(form, ControlKind::Label, "lblBayesian", 120, 720, 1200, 300, "&Setting",
                     &bayes);
    auto& priors = Place<ui::ListBox>(form, ControlKind::ListBox, "lstBayesian", 120, 1020, 3480,
                                      1560, "", &bayes);
    Place<ui::Label>(form, ControlKind::Label, "lblBayesianValue", 3840, 720, 1200, 300,
                     "&Variable", &bayes);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtBayesian", 3840, 1020, 2400, 330, "",
                       &bayes);
    EqButton(form, "btnIndex", "&Index...", 6360, 990, &bayes);
    Place<ui::Label>(form, ControlKind::Label, "lblDecayMethod", 3840, 1560, 1800, 300,
                     "&Decay Method", &bayes);
    auto& decay = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbDecayMethod", 3840, 1860,
                                      2400, 330, "", &bayes);
    decay.style = 2;
    EqCheck(form, "chkSaveCommandOptions", "Save Co&mmand Options", 240, 5760, 3600, &tabs);

    EqButton(form, "btnExecute", "Exec&ute", 8760, 600).SetDefault(true);
    EqButton(form, "btnNew", "Ne&w", 8760, 1080);
    EqButton(form, "btnClose", "&Close", 8760, 1560);
    // Creates the menu that PickCellTransformation pops up; its entries are filled later, in Load.
    AddTransformationMenu(form);

    // ---- events
    endo_grid.sheet_events.RightClick = [&form, &endo_grid](int, int col, int row, int, int) {
        // Only expressions in the data rows can be transformed, not the headings, the equation
        // names or the normalizations. A blank cell gets no menu.
        if (col != 2 || row < 1) return;
        const std::string text = Trim(endo_grid.GetText(col, row));
        if (text.empty()) return;
        endo_grid.SetActiveCell(col, row);
        // Endogenous cells are offered the level transformations only, while the exogenous grid
        // below passes false and offers them all.
        const std::string word = PickCellTransformation(form, true);
        if (!word.empty())
            endo_grid.SetText(col, row, ApplyTransformation(text, word, AskLagRange));
    };
    exog_grid.sheet_events.RightClick = [&form, &exog_grid](int, int col, int row, int, int) {
        if (col != 1 || row < 1) return;
        const std::string text = Trim(exog_grid.GetText(col, row));
        if (text.empty()) return;
        exog_grid.SetActiveCell(col, row);
        const std::string word = PickCellTransformation(form, false);
        if (!word.empty())
            exog_grid.SetText(col, row, ApplyTransformation(text, word, AskLagRange));
    };
    for (ui::Spread* grid : {&endo_grid, &exog_grid})
        grid->events.KeyDown = [grid](int& key, int) {
            if (key == 27) ClearGridSelection(*grid);
        };
    endo_grid.sheet_events.LeaveCell = [&form, state](int col, int row, int, int, bool&) {
        // The rule runs only when the user leaves an expression cell, and not while code is
        // writing to the grid.
        if (state->writing || col != 2 || row < 1) return;
        EndogenousRule(form, row);
    };
    form.Get("btnEquation").events.Click = [&form, &env, state] {
        const std::string names = PickObjectList(env, 8);
        if (names.empty()) return;
        ui::Spread& grid = EndoGrid(form);
        ClearGrid(grid, *state);
        // Set after ClearGrid and not before, because ClearGrid turns the flag off when it ends.
        state->writing = true;
        const int count = CountFields(names, ',');
        // Names beyond the last grid row are dropped; Load sets that limit to VarGridRows, which
        // is 100.
        for (int k = 1; k <= count && k <= grid.max_rows(); ++k) {
            // The full name, with any bank and version, is needed to read the definition, while
            // the grid shows the bare name.
            const std::string full = Trim(NthField(k, names, ','));
            grid.SetText(1, k, BareName(full));
            EquationDefinition def;
            // When the definition cannot be read, the row keeps just its equation name.
            // VarVariables then uses that name as the variable too.
            if (!ReadEquationDefinition(env.session, env.ports.run, full, def)) continue;
            grid.SetText(2, k, def.Lhs);
            const std::size_t equals = def.Normalize.find('=');
            grid.SetText(
                3, k,
                equals == std::string::npos ? def.Normalize : def.Normalize.substr(equals + 1));
        }
        state->writing = false;
    };
    form.Get("btnSeries").events.Click = [&form, &env, state] {
        const std::string names = PickObjectList(env, 2);
        if (names.empty()) return;
        ui::Spread& grid = EndoGrid(form);
        // The grid is not cleared here: the names overwrite column 2 from the first row down, and
        // the equation and normalization cells stay. With the flag set EndogenousRule does not
        // run, so a blank equation name is worked out by VarVariables when the command is built.
        state->writing = true;
        const int count = CountFields(names, ',');
        for (int k = 1; k <= count && k <= grid.max_rows(); ++k)
            grid.SetText(2, k, BareName(Trim(NthField(k, names, ','))));
        state->writing = false;
    };
    form.Get("btnClear").events.Click = [&form, state] { ClearGrid(EndoGrid(form), *state); };
    form.Get("btnExog").events.Click = [&form, &env, state] {
        const std::string names = PickObjectList(env, 2);
        if (names.empty()) return;
        ui::Spread& grid = ExogGrid(form);
        const int count = CountFields(names, ',');
        // Goes through every row and not just the picked ones, so names left from an earlier,
        // longer choice are blanked.
        for (int r = 1; r <= grid.max_rows(); ++r)
            grid.SetText(1, r, r <= count ? BareName(Trim(NthField(r, names, ','))) : "");
    };
    // Makes the Click handler for a box that takes one object name. An empty pick leaves the box
    // alone, and bank and version are dropped from the name.
    const auto pick_one = [&form, &env](int kind, const char* box) {
        return [&form, &env, kind, box] {
            const std::string name = PickOneObject(env, kind);
            if (!name.empty()) SetText(form, box, BareName(name));
        };
    };
    form.Get("btnWeight").events.Click = pick_one(2, "txtWeight");
    // The picked name reaches state.priors through the Change handler of txtBayesian, under the
    // prior selected in the list.
    form.Get("btnIndex").events.Click = pick_one(4, "txtBayesian");
    form.Get("chkBayesian").events.Click = [&form, state] { EnablePriors(form, *state); };
    priors.events.Click = [&form, state] { ShowPrior(form, *state); };
    // Stores each edit under the prior selected at that moment. This is how typed values reach
    // VarOptions, which does not read the box.
    form.Get<ui::TextBox>("txtBayesian").events.Change = [&form, state] {
        const int i = form.Get<ui::ListBox>("lstBayesian").list_index();
        if (i < 0 || state->filling) return;
        state->priors[static_cast<std::size_t>(i)] = Text(form, "txtBayesian");
    };
    form.Get("btnExecute").events.Click = [&form, &env, state] { VarExecute(form, env, *state); };
    form.Get("btnNew").events.Click = [&form, &env, state] { VarNew(form, env, *state); };
    form.Get("btnClose").events.Click = [&form] { ui::App().Unload(form); };
    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        form.help_context_id = 7150;
        // The grids are sized before any text is written, and VarNew, which walks up to max_rows
        // and max_cols, runs last.
        for (ui::Spread* grid : {&EndoGrid(form), &ExogGrid(form)}) {
            grid->SetMaxRows(VarGridRows);
        }
        ui::Spread& g = EndoGrid(form);
        g.SetMaxCols(3);
        g.SetText(1, 0, "Equation");
        g.SetText(2, 0, "Endogenous");
        g.SetText(3, 0, "Normalize");
        for (int c = 1; c <= 3; ++c)
            g.SetColWidth(c, 1920);
        ui::Spread& x = ExogGrid(form);
        x.SetMaxCols(1);
        x.SetColWidth(1, 3000);
        FillTransformationMenu(form);
        // Keeps ShowPrior quiet while the list is emptied and refilled.
        state->filling = true;
        auto& list = form.Get<ui::ListBox>("lstBayesian");
        list.Clear();
        for (const char* item : PriorItems)
            list.AddItem(item);
        state->filling = false;
        auto& decay_list = form.Get<ui::ComboBox>("cmbDecayMethod");
        // The order matters: VarNew selects by index, 0 for Harmonic and 1 for Geometric.
        decay_list.Clear();
        decay_list.AddItem("Harmonic");
        decay_list.AddItem("Geometric");
        state->priors = {};
        // Comes last because it needs the sized grids, the prior list and the decay items in
        // place. The priors were emptied just before, so they stay blank if the settings cannot be
        // read.
        VarNew(form, env, *state);
    };
}

}  // namespace

// Ties each form name to its design function. The lambdas keep a reference to the environment, so
// it must outlive the registrations and every window opened through them. Each design call creates
// fresh state, so nothing is shared between windows except through the environment.
void RegisterEstimationForms(DialogEnvironment& env) {
    ui::App().RegisterForm(EstimateFormName, [&env](ui::Form& form) { DesignEstimate(form, env); });
    ui::App().RegisterForm(PoolFormName, [&env](ui::Form& form) { DesignPool(form, env); });
    ui::App().RegisterForm(VarFormName, [&env](ui::Form& form) { DesignVar(form, env); });
}

}  // namespace quorin::frontend::dialogs
