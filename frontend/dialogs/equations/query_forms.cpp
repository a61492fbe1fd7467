// EqnShow, EqnTest, Predict and Fit: SHOW, TEST and PREDICT on equations through the command
// dialog pattern, and the FIT and NONLINEAR options, which go back to a builder in the window's
// Tag or run FIT on the current equation.
#include <array>
#include <memory>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// The current equation's name as the dialog remembers it.
struct CurrentEquation {
    // Trimmed engine name, or the last name the engine accepted from the box. It stays empty if
    // the engine could not be asked, so a name typed then differs from it and gets sent.
    std::string name;
};

// Fills the name box and the remembered name together, so that MakeNameCurrent can later tell
// whether the user changed the box. On a non-zero status both are left as they were and the dialog
// stays usable: the user can still type a name.
void ReadCurrentEquation(ui::Form& form, DialogEnvironment& env, CurrentEquation& current) {
    std::int16_t status = 0;
    const std::string name = AskEngine(env, "current equation name", status);
    if (status != 0) {
        Box("Could not retrieve current Equation Name.", form.caption, platform::BoxIconWarning);
        return;
    }
    // The remembered copy and the box must get the same trimmed text. If only one were trimmed, an
    // untouched box would look edited and OK would send a needless Set command.
    current.name = Trim(name);
    SetText(form, "txtEqnName", current.name);
}

// The typed name made current before the command; false when the engine refused it.
bool MakeNameCurrent(ui::Form& form, DialogEnvironment& env, CurrentEquation& current,
                     const char* failure) {
    const std::string typed = Text(form, "txtEqnName");
    // The comparison is exact, including case: with EQ1 remembered, typing eq1 still sends the
    // command, while an untouched box costs no engine call.
    if (typed == current.name) return true;
    if (!Run(env, "Set Equation Name " + typed + ";", 0)) {
        Box(failure, form.caption, platform::BoxIconWarning);
        return false;
    }
    // Updated only after the engine accepted the name, so a refused name is sent again on the next
    // OK.
    current.name = typed;
    return true;
}

// Shared by the Show and Test dialogs. The click handler keeps references to the form and the
// environment, so both must outlive the button.
void EquationNameRow(ui::Form& form, DialogEnvironment& env, int top) {
    EqBox(form, "txtEqnName", "&Equation:", 120, top, 2700, nullptr, 1200);
    EqButton(form, "btnIndexEqn", "&Index...", 4140, top - 30).events.Click = [&form, &env] {
        env.selector.kind = 8;
        env.selector.bank_scope = 0;
        env.selector.flags = 14;
        // The picker is an optional callback. A missing one gives an empty name, handled like a
        // pick that returned nothing: the box keeps its text and only takes the focus.
        const std::string name = env.pick ? env.pick(env.selector) : std::string();
        if (!name.empty()) SetText(form, "txtEqnName", name);
        Focus(form, "txtEqnName");
    };
}

// ---- EqnShow

const std::array<SettingField, 6> ShowSettings = {{{1, "chkEquation", SettingTarget::CheckBox},
                                                   {2, "chkResiduals", SettingTarget::CheckBox},
                                                   {3, "chkACF", SettingTarget::CheckBox},
                                                   {4, "chkCovariance", SettingTarget::CheckBox},
                                                   {5, "chkLags", SettingTarget::CheckBox},
                                                   {6, "chkSummary", SettingTarget::CheckBox}}};

// Builds the controls and attaches the handlers; settings and the current name are read later, in
// Load. The shared pointer is copied into both handlers, which keeps the remembered name alive
// after this function returns.
void DesignEqnShow(ui::Form& form, DialogEnvironment& env) {
    auto current = std::make_shared<CurrentEquation>();
    // Set before the buttons are added, because DialogSetup takes the caption from the form.
    form.caption = "Show Equation Information";
    form.border_style = 3;
    form.Resize(7200, 3900);
    auto pattern = AddPatternButtons(form, env, DialogSetup("Show", form.caption), 5760, 120);
    EquationNameRow(form, env, 150);
    const struct {
        const char* name;
        const char* caption;
    } checks[] = {{"chkEquation", "Equation &Statistics"},
                  {"chkResiduals", "&Actual / Predicted / Residuals"},
                  {"chkACF", "Autocorrelation &Plot"},
                  {"chkCovariance", "&Covariance Matrix"},
                  {"chkLags", "&Lag Summary Table"},
                  {"chkSummary", "&Regression Summary Table"}};
    int top = 660;
    // Rows are 360 apart starting at 660, so the six boxes sit at 660 to 2460 and top ends at
    // 2820. The save box then goes at 2940, with a slightly wider gap. A new row moves it down by
    // itself, but the form height is fixed.
    for (const auto& c : checks) {
        EqCheck(form, c.name, c.caption, 120, top, 4200);
        top += 360;
    }
    EqCheck(form, "chkSaveOpts", "Save Command &Options", 120, top + 120, 4200);
    form.events.Load = [&form, &env, pattern, current] {
        env.InitAppearance(form);
        form.help_context_id = 5700;
        pattern->Begin();
        // The check boxes must already exist under the names in ShowSettings, which is why this
        // runs in Load and not during design.
        ApplySettingsList(form, ReadSettingsList(env.session, "Show"), ShowSettings);
        ReadCurrentEquation(form, env, *current);
    };
    // The steps run from harmless to lasting: check the input, collect the switches, make the name
    // current, then hand over to the pattern. An early return leaves the dialog open with its
    // entries.
    form.Get("btnOK").events.Click = [&form, &env, pattern, current] {
        if (Text(form, "txtEqnName").empty()) {
            pattern->ShowValidationError(form, "Enter an Equation Name to Show information for.",
                                         "txtEqnName");
            return;
        }
        OptionText options;
        options.AddSwitch("Equation", IsChecked(form, "chkEquation"));
        options.AddSwitch("Residuals", IsChecked(form, "chkResiduals"));
        options.AddSwitch("ACF", IsChecked(form, "chkACF"));
        options.AddSwitch("Covariance", IsChecked(form, "chkCovariance"));
        options.AddSwitch("Lags", IsChecked(form, "chkLags"));
        options.AddSwitch("Summary", IsChecked(form, "chkSummary"));
        // This changes the engine's current equation, so it comes after the validation. The
        // command itself carries no name and relies on this step, hence the empty argument string
        // below.
        if (!MakeNameCurrent(form, env, *current, "Could not Set Equation Name for Show command."))
            return;
        pattern->Ok(form, options.text(), "");
    };
}

// ---- EqnTest

const std::array<SettingField, 2> TestSettings = {
    {{1, "chkZeroFill", SettingTarget::CheckBox}, {2, "txtFreedom", SettingTarget::Text}}};

// Same scheme as the Show dialog, with one addition: test requests travel as command arguments,
// while the zero-fill and freedom settings travel as options.
void DesignEqnTest(ui::Form& form, DialogEnvironment& env) {
    auto current = std::make_shared<CurrentEquation>();
    form.caption = "Test Current Equation";
    form.border_style = 3;
    form.Resize(8400, 5400);
    auto pattern = AddPatternButtons(form, env, DialogSetup("Test", form.caption), 6960, 120);
    EquationNameRow(form, env, 150);
    auto& include = EqFrame(form, "fraInclude", "Include", 120, 600, 6600, 1620);
    EqCheck(form, "chkARCH", "A&R Conditional Heteroskedasticity Test", 120, 270, 6300, &include);
    EqCheck(form, "chkBPG", "&Breusch-Pagan-Godfrey Heteroskedasticity Test", 120, 600, 6300,
            &include);
    EqCheck(form, "chkInfo", "A&kaike && Schwartz Information Criteria", 120, 930, 6300, &include);
    EqCheck(form, "chkJBERA", "&Jarque-Bera Residuals Normality Test", 120, 1260, 6300, &include);
    auto& chow = EqFrame(form, "fraChow", "Chow Test Of Stability:", 120, 2340, 3240, 720);
    EqBox(form, "txtChow", "&Divide Date:", 120, 270, 1300, &chow, 1500);
    auto& sign = EqFrame(form, "fraARSign", "AR Sign Chi-Square Test:", 3480, 2340, 3240, 720);
    EqBox(form, "txtARSign", "L&ags:", 120, 270, 900, &sign, 900);
    auto& lagrange =
        EqFrame(form, "fraARLagrange", "AR Lagrange Multiplier Test:", 120, 3180, 3240, 720);
    EqBox(form, "txtARLagrange", "&Lags:", 120, 270, 900, &lagrange, 900);
    EqBox(form, "txtFreedom", "Degrees Of &Freedom", 3480, 3450, 900, nullptr, 2100);
    EqCheck(form, "chkZeroFill", "&Zero-Fill Lead Residuals", 120, 4080, 3300);
    EqCheck(form, "chkSaveOpts", "Save Command &Options", 3480, 4080, 3300);
    // Starting value for the box; Load applies the stored Test settings afterwards and may replace
    // it.
    SetText(form, "txtFreedom", "5");
    form.events.Load = [&form, &env, pattern, current] {
        env.InitAppearance(form);
        form.help_context_id = 6600;
        pattern->Begin();
        ApplySettingsList(form, ReadSettingsList(env.session, "Test"), TestSettings);
        ReadCurrentEquation(form, env, *current);
    };
    form.Get("btnOK").events.Click = [&form, &env, pattern, current] {
        if (Text(form, "txtEqnName").empty()) {
            pattern->ShowValidationError(form, "Enter an Equation Name to Test.", "txtEqnName");
            return;
        }
        // Trimmed before the test for emptiness, so a box holding just spaces counts as not filled
        // in and adds no argument.
        const std::string lagrange = Trim(Text(form, "txtARLagrange"));
        const std::string sign = Trim(Text(form, "txtARSign"));
        const std::string chow = Trim(Text(form, "txtChow"));
        const bool any_check = IsChecked(form, "chkARCH") || IsChecked(form, "chkBPG") ||
                               IsChecked(form, "chkInfo") || IsChecked(form, "chkJBERA");
        // At least one test has to be requested. Zero-fill and degrees of freedom do not count,
        // since they only modify a test; with just those set, the user is sent to the first lags
        // box.
        if (lagrange.empty() && sign.empty() && chow.empty() && !any_check) {
            pattern->ShowValidationError(form, "No Test parameters have been entered.",
                                         "txtARLagrange");
            return;
        }
        OptionText options;
        options.AddSwitch("Zero", IsChecked(form, "chkZeroFill"));
        // A blank box leaves the option out altogether instead of sending Freedom= with no value.
        if (!Text(form, "txtFreedom").empty()) options.Add(" Freedom=" + Text(form, "txtFreedom"));
        if (!MakeNameCurrent(form, env, *current, "Could not Set Equation Name for Test command."))
            return;
        std::string arguments;
        // Each part brings its own leading space, so the parts can be joined in any combination.
        // With 4 lags in the Lagrange box and only Jarque-Bera ticked, the result is " ARLM=4
        // JBERA=Yes INFO=No BPG=No ARCH=No".
        if (!lagrange.empty()) arguments += " ARLM=" + lagrange;
        if (!sign.empty()) arguments += " ARSIGN=" + sign;
        if (!chow.empty()) arguments += " CHOW=" + chow;
        // The four check box tests are written out as Yes or No every time, unlike the text tests
        // above, which are dropped when blank.
        const auto yes_no = [&form](const char* box) {
            return IsChecked(form, box) ? std::string("Yes") : std::string("No");
        };
        arguments += " JBERA=" + yes_no("chkJBERA") + " INFO=" + yes_no("chkInfo") +
                     " BPG=" + yes_no("chkBPG") + " ARCH=" + yes_no("chkARCH");
        pattern->Ok(form, options.text(), arguments);
    };
}

// ---- Predict

const std::array<SettingField, 4> PredictSettings = {{{1, "chkCorrect", SettingTarget::CheckBox},
                                                      {2, "chkStatic", SettingTarget::CheckBox},
                                                      {3, "txtVersion", SettingTarget::Text},
                                                      {4, "txtBacktrack", SettingTarget::Text}}};

// Keeps the backcast box and its label in step with the corrections check box. It must run after
// each change of that box, by click or by loaded settings. The text is kept while disabled, so
// ticking the box again brings the old number back.
void EnableBacktrack(ui::Form& form) {
    const bool on = IsChecked(form, "chkCorrect");
    form.Get("txtBacktrack").SetEnabled(on);
    form.Get("lblBacktrack").SetEnabled(on);
}

// Unlike Show and Test, this dialog takes the equation names as command arguments, so it neither
// reads nor changes the engine's current equation.
void DesignPredict(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Predict Equation Values";
    form.border_style = 3;
    form.Resize(7200, 3600);
    auto pattern = AddPatternButtons(form, env, DialogSetup("Predict", form.caption), 5760, 120);
    EqBox(form, "txtNames", "&Equation(s):", 120, 150, 2700, nullptr, 1200);
    EqButton(form, "btnIndex", " &Index...", 4140, 120).events.Click = [&form, &env] {
        env.selector.kind = 8;
        env.selector.bank_scope = 0;
        env.selector.flags = 6;
        const std::string names = env.pick ? env.pick(env.selector) : std::string();
        if (!names.empty()) {
            std::string lower;
            // Only picked names are lowered; typed ones go to the command as entered. The cast to
            // unsigned char is needed because tolower is undefined for negative values other than
            // EOF, which a plain char can hold for non-ASCII letters.
            for (char c : names)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            SetText(form, "txtNames", lower);
        }
        Focus(form, "txtNames");
    };
    auto& correct = EqCheck(form, "chkCorrect", "Use AR && MA &Corrections", 120, 660, 4200);
    // Corrections start switched on and the version starts as Forecast. Load then applies the
    // stored Predict settings over both.
    correct.SetValue(1);
    EqCheck(form, "chkStatic", "Do &Static Simulation", 120, 1020, 4200);
    EqBox(form, "txtVersion", "&Version:", 120, 1440, 1800, nullptr, 2400);
    SetText(form, "txtVersion", "Forecast");
    auto& backtrack =
        EqBox(form, "txtBacktrack", "&MA Backcast Periods:", 120, 1860, 900, nullptr, 2400);
    EqCheck(form, "chkSaveOpts", "Save Command &Options", 120, 2400, 4200);
    correct.events.Click = [&form] { EnableBacktrack(form); };
    // The key code comes in by reference. Digits and 8, the backspace, pass through; for other
    // keys the code is set to 0 to drop the key, and a beep tells the user.
    backtrack.events.KeyPress = [](int& ascii) {
        if ((ascii >= '0' && ascii <= '9') || ascii == 8) return;
        ascii = 0;
        ui::Beep();
    };
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 4600;
        pattern->Begin();
        ApplySettingsList(form, ReadSettingsList(env.session, "Predict"), PredictSettings);
        // Comes after the stored settings, since they may have changed the corrections box. Called
        // earlier, it would enable or disable the backcast box from the old state.
        EnableBacktrack(form);
    };
    form.Get("btnOK").events.Click = [&form, pattern] {
        if (Text(form, "txtNames").empty()) {
            pattern->ShowValidationError(form, "Enter Equation Name(s) to Predict.", "txtNames");
            return;
        }
        const bool correct_on = IsChecked(form, "chkCorrect");
        // Checked only with corrections on, because the number is sent only then: 99 passes and
        // 100 is refused. With corrections off, a large number left in the disabled box does not
        // block OK.
        if (correct_on && LeadingWhole(Text(form, "txtBacktrack")) >= 100) {
            pattern->ShowValidationError(form, "Value for Backcast periods too large.",
                                         "txtBacktrack");
            return;
        }
        OptionText options;
        options.AddSwitch("Correct", correct_on);
        options.AddSwitch("Static", IsChecked(form, "chkStatic"));
        if (!Text(form, "txtVersion").empty()) options.Add(" Version=" + Text(form, "txtVersion"));
        if (correct_on && !Text(form, "txtBacktrack").empty())
            options.Add(" Backtrack=" + Text(form, "txtBacktrack"));
        // The leading space separates the names from what precedes them in the command. Several
        // names pass through as one string, exactly as they stand in the box.
        pattern->Ok(form, options.text(), " " + Text(form, "txtNames"));
    };
}

// ---- Fit

constexpr const char* GeneralItems =
    "Endogenous Variables List,Weighting Variable,Observations For Chi-Square Test,Allowed "
    "Missing Observations,Convergence Criteria For AR,Periods To Backcast For MA";
// Eight entries whose order fixes the slot numbers. Slots 0 and 1 belong to FitSettings and slots
// 2 to 7 to NonlinearSettings, so moving an entry means changing the indexes in FitLoad and FitOk
// as well. Commas separate entries and cannot appear inside one.
constexpr const char* NonlinearItems =
    "Maximum Iterations,Significant Digits For Convergence,Convergence Criteria,Determinant For "
    "Delta Ratio,Determinant For Delta Minimum,Value Used To Change Lambda,Maximum Lambda "
    "Value,Lambda Starting Value";

// Values behind one list box, one slot per list entry. Both vectors keep the length and order of
// the item string.
struct ValueSlots {
    // Values read from the session, used by SlotValue when the current one is blank.
    std::vector<std::string> defaults;
    // Working values, edited through the single value box under the list.
    std::vector<std::string> current;
};

// Shared by the Fit handlers, so edits to one slot survive selecting another entry or turning to
// the other tab.
struct FitState {
    ValueSlots general;
    ValueSlots nonlinear;
};

// Ties each check box to its FitSettings flag. FitLoad and FitOk both walk this table, so a new
// flag needs one row here and a control in DesignFit. Rows follow the record, not the screen:
// chkTrace and chkOLS sit in the frames headed Nonlinear.
const struct {
    const char* box;
    bool FitSettings::*member;
} FitChecks[] = {{"chkAutoShow", &FitSettings::AutoShow}, {"chkLastFit", &FitSettings::LastFit},
                 {"chkSeries", &FitSettings::Series},     {"chkStats", &FitSettings::Stats},
                 {"chkCoeffs", &FitSettings::Coeffs},     {"chkCovar", &FitSettings::Covar},
                 {"chkVSeries", &FitSettings::VSeries},   {"chkVCoeffs", &FitSettings::VCoeffs},
                 {"chkTrace", &FitSettings::Trace},       {"chkOLS", &FitSettings::Ols}};

// The same pairing for NonlinearSettings. Both records have Trace and Coeffs flags, so the boxes
// here carry Nonlinear in their names to stay distinct on the form.
const struct {
    const char* box;
    bool NonlinearSettings::*member;
} NonlinearChecks[] = {{"chkNonlinearTrace", &NonlinearSettings::Trace},
                       {"chkNonlinearCoeffs", &NonlinearSettings::Coeffs},
                       {"chkShowlam", &NonlinearSettings::ShowLam},
                       {"chkShowSSQ", &NonlinearSettings::ShowSsq},
                       {"chkShowMiss", &NonlinearSettings::ShowMiss},
                       {"chkShowJac", &NonlinearSettings::ShowJac},
                       {"chkShowSol", &NonlinearSettings::ShowSol},
                       {"chkConstLam", &NonlinearSettings::ConstLam},
                       {"chkTranStat", &NonlinearSettings::TranStat},
                       {"chkPW", &NonlinearSettings::Pw}};

// Rebuilds the list and resets every slot to an empty string, so values from an earlier load
// cannot linger. The field count sizes the vectors: six for the general items and eight for the
// nonlinear ones.
void FillSlots(ui::ListBox& list, ValueSlots& slots, const char* items) {
    list.Clear();
    const int count = CountFields(items, ',');
    slots.defaults.assign(static_cast<std::size_t>(count), "");
    slots.current.assign(static_cast<std::size_t>(count), "");
    for (int k = 1; k <= count; ++k)
        list.AddItem(NthField(k, items, ','));
}

// The slot's current value, or its default when that is empty.
std::string SlotValue(const ValueSlots& slots, std::size_t i) {
    // A value of nothing but spaces counts as empty too. Index i must be below the slot count, as
    // it is not checked here.
    const std::string v = Trim(slots.current[i]);
    return v.empty() ? Trim(slots.defaults[i]) : v;
}

// Fills the form in a fixed order: empty slots first, then the FIT settings, then the NONLINEAR
// ones. The second read relies on the first, which supplies two of the nonlinear slots.
void FitLoad(ui::Form& form, DialogEnvironment& env, FitState& state) {
    env.InitAppearance(form);
    form.help_context_id = 2900;
    form.caption = EquationState().EquationBuilderOpen ? "Fit Options" : "Fit Equation";
    auto& general = form.Get<ui::ListBox>("lstGeneralCalculations");
    auto& nonlinear = form.Get<ui::ListBox>("lstNonlinearCalculations");
    FillSlots(general, state.general, GeneralItems);
    FillSlots(nonlinear, state.nonlinear, NonlinearItems);
    FitSettings fit;
    if (ReadFitSettings(env.session, fit)) {
        for (const auto& c : FitChecks)
            form.Get<ui::CheckBox>(c.box).SetValue(fit.*c.member ? 1 : 0);
        // The order must match GeneralItems. Numbers become text here because the value box edits
        // text; FitOk parses them back.
        state.general.defaults = {fit.Endo,
                                  fit.Weight,
                                  std::to_string(fit.Retain),
                                  std::to_string(fit.Tolerate),
                                  ShortestDecimal(fit.DeltaRho),
                                  std::to_string(fit.Backtrack)};
        // These two appear in the nonlinear list but are stored with the FIT settings. Only the
        // defaults are set here; the current values are copied below, once the other six are in.
        // If that second read fails, SlotValue still finds these two.
        state.nonlinear.defaults[0] = std::to_string(fit.Limit);
        state.nonlinear.defaults[1] = std::to_string(fit.Accuracy);
        state.general.current = state.general.defaults;
        // Selected only after the slots are filled, because the list's Click handler copies the
        // selected slot into the value box.
        general.SetListIndex(0);
    }
    NonlinearSettings n;
    if (ReadNonlinearSettings(env.session, n)) {
        for (const auto& c : NonlinearChecks)
            form.Get<ui::CheckBox>(c.box).SetValue(n.*c.member ? 1 : 0);
        const std::string values[] = {n.Converge, n.JRatio, n.JMin, n.Nu, n.MaxLam, n.StartLam};
        // Shifted by two to skip the slots filled from the FIT settings: Converge goes to slot 2
        // and StartLam to slot 7. FitOk uses the same shift.
        for (std::size_t i = 0; i < 6; ++i)
            state.nonlinear.defaults[i + 2] = values[i];
        state.nonlinear.current = state.nonlinear.defaults;
        nonlinear.SetListIndex(0);
    }
    form.Get<ui::CheckBox>("chkSaveCommandOptions").SetValue(0);
    form.Get<ui::TabStrip>("tbFitOptions").SetTab(0);
}

// Rebuilds both settings records from the form, turns them into option text, then either stores
// them as session settings or passes them on for this fit alone. The form is hidden only on
// success; after a failure it stays open for another try.
void FitOk(ui::Form& form, DialogEnvironment& env, FitState& state) {
    FitSettings fit;
    for (const auto& c : FitChecks)
        fit.*c.member = IsChecked(form, c.box);
    // The first two slots hold names, for which blank is a real choice: it is sent as NULL instead
    // of falling back to the default as SlotValue would. An entry such as " wt " becomes WT.
    const auto name_or_null = [](const std::string& v) {
        const std::string t = UpperCase(Trim(v));
        return t.empty() ? std::string("NULL") : t;
    };
    fit.Endo = name_or_null(state.general.current[0]);
    fit.Weight = name_or_null(state.general.current[1]);
    fit.Retain = static_cast<std::int32_t>(LeadingWhole(SlotValue(state.general, 2)));
    fit.Tolerate = static_cast<std::int32_t>(LeadingWhole(SlotValue(state.general, 3)));
    fit.DeltaRho = static_cast<float>(LeadingValue(SlotValue(state.general, 4)));
    fit.Backtrack = static_cast<std::int32_t>(LeadingWhole(SlotValue(state.general, 5)));
    fit.Limit = static_cast<std::int32_t>(LeadingWhole(SlotValue(state.nonlinear, 0)));
    fit.Accuracy = static_cast<std::int32_t>(LeadingWhole(SlotValue(state.nonlinear, 1)));
    NonlinearSettings n;
    for (const auto& c : NonlinearChecks)
        n.*c.member = IsChecked(form, c.box);
    // Must list the fields in the same order as the values array in FitLoad, or settings would
    // come back under the wrong name.
    std::string* texts[] = {&n.Converge, &n.JRatio, &n.JMin, &n.Nu, &n.MaxLam, &n.StartLam};
    for (std::size_t i = 0; i < 6; ++i)
        *texts[i] = SlotValue(state.nonlinear, i + 2);
    const std::string f = BuildFitOptions(fit);
    const std::string nl = BuildNonlinearOptions(n);
    // Returns void, so a caller can show the message and leave FitOk in one return statement,
    // skipping the Hide at the end.
    const auto fail = [&form](const char* text) {
        Box(text, form.caption, platform::BoxIconError);
    };
    const bool builder = EquationState().EquationBuilderOpen;
    if (IsChecked(form, "chkSaveCommandOptions")) {
        // Both SET commands come before FIT, which is run without options here and so depends on
        // them. The first failure stops the sequence.
        if (!Run(env, "SET FIT " + f + ";", 0)) return fail("Could not set FIT options.");
        if (!Run(env, "SET NONLINEAR " + nl + ";", 0))
            return fail("Could not set NONLINEAR options.");
        if (!builder && !Run(env, "FIT;", 0)) return fail("Could not FIT the current equation.");
        // The options now live in the session, so the tag is emptied and a builder reading it gets
        // no inline options.
        form.tag.clear();
        form.Hide();
        return;
    }
    // One string serves both uses: with the builder open it is left in the tag and nothing is run;
    // otherwise it also goes between the angle brackets of the FIT command.
    form.tag = f + " NONLINEAR " + nl;
    if (!builder && !Run(env, "FIT <" + form.tag + ">;", 0))
        return fail("Could not FIT the current equation.");
    form.Hide();
}

// Builds a two-page form with its own OK and Cancel buttons instead of the command pattern, since
// OK may have to return options rather than run a command. The caption set here is provisional;
// FitLoad picks the final one.
void DesignFit(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<FitState>();
    form.caption = "Fit Equation";
    form.border_style = 3;
    form.Resize(9600, 6000);
    auto& tabs =
        Place<ui::TabStrip>(form, ControlKind::TabStrip, "tbFitOptions", 120, 120, 7800, 5160);
    tabs.tabs = {"&Results", "&Calculations"};
    auto& general = EqFrame(form, "fraGeneralResults", "General", 240, 480, 3720, 3300, &tabs, 0);
    const struct {
        const char* name;
        const char* caption;
    } general_checks[] = {{"chkAutoShow", "&Use SHOW Command Options"},
                          {"chkLastFit", "&Save Objects From Last Fit Only"},
                          {"chkSeries", "Save &Predicted and Residual Series"},
                          {"chkStats", "Save Regression S&tatistics Matrix"},
                          {"chkCoeffs", "Save C&oefficients / T-Values Matrix"},
                          {"chkCovar", "S&ave Variance / Covariance Matrix"},
                          {"chkVSeries", "Save \"On&e-Step Ahead\" Series"},
                          {"chkVCoeffs", "Save Coe&fficient Series"}};
    int top = 270;
    // Eight rows from 270 in steps of 360 put the last one at 2790, inside the frame height of
    // 3300. A ninth would start at 3150 and leave little room.
    for (const auto& c : general_checks) {
        EqCheck(form, c.name, c.caption, 120, top, 3480, &general);
        top += 360;
    }
    auto& nonlinear_results =
        EqFrame(form, "fraNonlinearResults", "Nonlinear", 4080, 480, 3720, 3300, &tabs, 0);
    const struct {
        const char* name;
        const char* caption;
    } nonlinear_checks[] = {{"chkTrace", "Show SSQ &During Iterations"},
                            {"chkNonlinearTrace", "Show &Nonlinear Process Status"},
                            {"chkNonlinearCoeffs", "Show Coefficients For Eac&h Iteration"},
                            {"chkShowlam", "Show Lam&bda Values For Each Trial"},
                            {"chkShowSSQ", "Show &Initial Value / Changes In SSQ"},
                            {"chkShowMiss", "Show &Generated Missing Values"},
                            {"chkShowJac", "Show &Jacobian Matrix For Each Iteration"},
                            {"chkShowSol", "Show So&lution Matrices For Iterations"}};
    top = 270;
    for (const auto& c : nonlinear_checks) {
        EqCheck(form, c.name, c.caption, 120, top, 3480, &nonlinear_results);
        top += 360;
    }
    // The last argument puts the frame on the second page. It shares its position with the first
    // page's frame, so the two must never be on the same page.
    auto& general_calc =
        EqFrame(form, "fraGeneralCalculations", "General", 240, 480, 3720, 4560, &tabs, 1);
    Place<ui::ListBox>(form, ControlKind::ListBox, "lstGeneralCalculations", 120, 270, 3480, 2100,
                       "", &general_calc);
    EqBox(form, "txtGeneralValue", "&Value:", 120, 2520, 2160, &general_calc, 900);
    EqButton(form, "btnIndex", "&Index...", 120, 2940, &general_calc);
    auto& nonlinear_calc =
        EqFrame(form, "fraNonlinearCalculations", "Nonlinear", 4080, 480, 3720, 4560, &tabs, 1);
    Place<ui::ListBox>(form, ControlKind::ListBox, "lstNonlinearCalculations", 120, 270, 3480, 2100,
                       "", &nonlinear_calc);
    EqBox(form, "txtNonlinearValue", "V&alue:", 120, 2520, 2160, &nonlinear_calc, 900);
    EqCheck(form, "chkOLS", "&Force OLS Estimation", 120, 2940, 3480, &nonlinear_calc);
    EqCheck(form, "chkConstLam", "Keep &Lambda Constant", 120, 3300, 3480, &nonlinear_calc);
    EqCheck(form, "chkTranStat", "Assume Fixed Rho For &Statistics", 120, 3660, 3480,
            &nonlinear_calc);
    EqCheck(form, "chkPW", "Use &Prais-Winsten Method For AR=1", 120, 4020, 3480, &nonlinear_calc);
    // Placed on the form below the tab strip, which ends at 5280, and not inside a page, so it
    // applies to both pages and stays in view.
    EqCheck(form, "chkSaveCommandOptions", "Save Co&mmand Options", 120, 5400, 3600);
    auto& ok = EqButton(form, "btnOK", "OK", 8160, 240);
    ok.SetDefault(true);
    auto& cancel = EqButton(form, "btnCancel", "Cancel", 8160, 720);
    cancel.SetCancel(true);

    // Enables only the frames of the page in front. Load calls this handler directly as well, so
    // it must work from the tab's state and not assume that a click took place.
    tabs.events.Click = [&form, &tabs] {
        const bool results = tabs.tab() == 0;
        form.Get("fraGeneralResults").SetEnabled(results);
        form.Get("fraNonlinearResults").SetEnabled(results);
        form.Get("fraGeneralCalculations").SetEnabled(!results);
        form.Get("fraNonlinearCalculations").SetEnabled(!results);
    };
    auto& general_list = form.Get<ui::ListBox>("lstGeneralCalculations");
    auto& nonlinear_list = form.Get<ui::ListBox>("lstNonlinearCalculations");
    general_list.events.Click = [&form, &general_list, state] {
        const int i = general_list.list_index();
        // Guards against no selection, and against a click before FitLoad has sized the slots,
        // when the vector is still empty.
        if (i < 0 || i >= static_cast<int>(state->general.current.size())) return;
        SetText(form, "txtGeneralValue", state->general.current[static_cast<std::size_t>(i)]);
        // Only slots 0 and 1 hold object names that can be picked; the others are numbers, so the
        // button is hidden for them.
        form.Get("btnIndex").visible = i <= 1;
    };
    nonlinear_list.events.Click = [&form, &nonlinear_list, state] {
        const int i = nonlinear_list.list_index();
        if (i < 0 || i >= static_cast<int>(state->nonlinear.current.size())) return;
        SetText(form, "txtNonlinearValue", state->nonlinear.current[static_cast<std::size_t>(i)]);
    };
    // After loading, this is where edits reach the general slots. An empty value is stored on
    // purpose: FitOk turns it into NULL for the two name slots and into the default for the rest.
    form.Get("txtGeneralValue").events.Change = [&form, &general_list, state] {
        const int i = general_list.list_index();
        if (i < 0 || i >= static_cast<int>(state->general.current.size())) return;
        state->general.current[static_cast<std::size_t>(i)] = Trim(Text(form, "txtGeneralValue"));
    };
    form.Get("txtNonlinearValue").events.Change = [&form, &nonlinear_list, state] {
        const int i = nonlinear_list.list_index();
        const std::string value = Trim(Text(form, "txtNonlinearValue"));
        // A cleared box keeps the slot's previous value.
        if (i < 0 || i >= static_cast<int>(state->nonlinear.current.size()) || value.empty())
            return;
        state->nonlinear.current[static_cast<std::size_t>(i)] = value;
    };
    form.Get("btnIndex").events.Click = [&form, &env, &general_list] {
        const int i = general_list.list_index();
        std::string name;
        if (i == 0) {
            // Keeps the current list version in a temporary global and switches to ENDOGENOUS, so
            // that the picker works with that version in force.
            Run(env,
                "ASSIGN <LEVEL=GLOBAL> __123 CURRENT LIST VERSION;SET LIST VERSION ENDOGENOUS;", 3);
            name = PickOneObject(env, 12);
            // Restores the version and removes the temporary global straight after the pick,
            // before the empty-name return below, so picking nothing does not leave the session on
            // ENDOGENOUS.
            Run(env, "SET LIST VERSION #__123;UNASSIGN <LEVEL=GLOBAL> __123;", 3);
        } else if (i == 1) {
            name = PickOneObject(env, 2);
        } else {
            return;
        }
        name = UpperCase(Trim(name));
        if (name.empty()) return;
        std::string bank, base, version;
        SplitObjectName(name, bank, base, version);
        // A name with a version part is cut down to its base; one without goes into the box whole.
        SetText(form, "txtGeneralValue", version.empty() ? name : base);
    };
    ok.events.Click = [&form, &env, state] { FitOk(form, env, *state); };
    cancel.events.Click = [&form] { form.Hide(); };
    form.events.Load = [&form, &env, state] {
        FitLoad(form, env, *state);
        // Runs the tab handler once after loading, so the enabled frames match the page FitLoad
        // selected, before the user has clicked a tab.
        form.Get<ui::TabStrip>("tbFitOptions").events.Click();
    };
}

}  // namespace

// Registers a design function under each form name; the controls are built when the application
// calls it. The callbacks hold the environment by reference, so it must outlive the registered
// forms.
void RegisterQueryForms(DialogEnvironment& env) {
    ui::App().RegisterForm(EqnShowFormName, [&env](ui::Form& form) { DesignEqnShow(form, env); });
    ui::App().RegisterForm(EqnTestFormName, [&env](ui::Form& form) { DesignEqnTest(form, env); });
    ui::App().RegisterForm(PredictFormName, [&env](ui::Form& form) { DesignPredict(form, env); });
    ui::App().RegisterForm(FitFormName, [&env](ui::Form& form) { DesignFit(form, env); });
}

}  // namespace quorin::frontend::dialogs
