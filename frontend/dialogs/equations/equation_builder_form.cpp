// EquationDlg, the equation builder: name, label, dependent variable, terms with their
// transformations and lags, AR and MA terms and the normalization formula, sent as up to five
// commands in a row (SET EQUATION, EQUATION, NORMALIZE, SET METRIC NAME, FIT). One window
// serves the three kinds of estimation; it reads an equation back through the key file dump.
#include <array>
#include <memory>

#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Box title for Retrieve and Execute; the truncation message in AddTerms uses the form caption
// instead.
constexpr const char* Title = "QUORIN Equation";
// Load gives the term grid this many rows. Execute stops at this number as well as at max_rows, so
// both follow a change made here.
constexpr int GridRows = 100;

// One row of differences between the three kinds. Load shows or hides the matching frames by
// grid_search, ridge, include and two_stage, while arma enables or disables the AR and MA controls
// and leaves them visible.
struct KindRow {
    const char* caption;
    int help;
    bool grid_search, ridge, include, two_stage, arma;
};
// Indexed by EquationKind, so the row order has to match the kind numbers. The picIcon array is
// matched to the same number.
constexpr std::array<KindRow, 3> Kinds = {{
    {"Ordinary Least Squares Equation", 2550, true, true, false, false, true},
    {"Nonlinear Least Squares Equation", 17300, true, false, true, false, true},
    {"Two-Stage Least Squares Equation", 17400, false, true, false, true, false},
}};

// Looks the kind up afresh on each call, so callers follow EquationState() without keeping a copy.
// A number outside 0 to 2, such as 7, gives row 0, just as the switch in Execute falls to its
// default branch.
const KindRow& Kind() {
    const int k = EquationState().EquationKind;
    return Kinds[static_cast<std::size_t>(k >= 0 && k <= 2 ? k : 0)];
}

// State shared by the event handlers of one form through a shared_ptr. fit_options holds the
// upper-case text that goes between the angle brackets of FIT; when it is empty, FIT is sent
// without brackets.
struct BuilderState {
    EquationSettings settings;
    std::string fit_options;
};

// Frames on tab 0. EnableTabFrames finds them by name, so a frame renamed in DesignEquationBuilder
// has to be renamed here too.
const char* const EditFrames[] = {"fraEquation", "fraDependent", "fraIndependent",
                                  "fraAdditionalFunctions"};
// Frames on tab 1. Some are hidden for a given kind; enabling them here does not change what Load
// set as visible.
const char* const AdvancedFrames[] = {"fraTwoStageInputs", "fraInclude", "fraGridSearch",
                                      "fraRidge", "fraOptions"};

// Tab 0 is the edit page and tab 1 the advanced page, the same numbers that the EqFrame calls pass
// last.
void ChooseTab(ui::Form& form, int tab) {
    form.Get<ui::TabStrip>("tbEquation").SetTab(tab);
}

// Enables the frames of the selected tab and disables those of the other. Load calls it directly
// after choosing the tab, and the tab strip calls it on each click.
void EnableTabFrames(ui::Form& form) {
    const bool edit = form.Get<ui::TabStrip>("tbEquation").tab() == 0;
    // The AR and MA frame needs a second condition: without it, a return to the edit tab would
    // enable that frame again for two-stage equations, where arma is false. The name is made a
    // std::string so that text is compared, not pointers.
    for (const char* name : EditFrames)
        form.Get(name).SetEnabled(edit &&
                                  (std::string(name) != "fraAdditionalFunctions" || Kind().arma));
    for (const char* name : AdvancedFrames)
        form.Get(name).SetEnabled(!edit);
}

ui::Spread& Grid(ui::Form& form) {
    return form.Get<ui::Spread>("grdInd");
}

// Asks the engine for one value and returns it in upper case. The status is dropped, so callers
// have just the text to go by and treat an empty one as no value.
std::string ServerText(DialogEnvironment& env, const std::string& what) {
    std::int16_t status = 0;
    return UpperCase(AskEngine(env, what, status));
}

// The dependent-variable rule: a name from the dependent's base when none is given, and the
// normalization formula of a transformed dependent.
void DependentRule(ui::Form& form) {
    std::string d = Trim(Text(form, "txtDependent"));
    // The name is filled in just when its box is blank, so a name typed by the user or read from a
    // definition survives later calls from LostFocus and the menu.
    if (!d.empty() && Trim(Text(form, "txtName")).empty()) {
        std::string bank, base, version;
        SplitObjectName(InnermostArgument(d), bank, base, version);
        if (!base.empty()) SetText(form, "txtName", base);
    }
    // An empty formula leaves txtNormalize as it is. A caller that switches to another dependent
    // variable has to clear the box first, as the btnDependent handler does, or the formula of the
    // previous variable would stay.
    const std::string formula = BuildNormalizeFormula(d);
    if (!formula.empty()) SetText(form, "txtNormalize", formula);
}

// Resets the form to a blank equation. Check boxes are set from the session's settings when these
// can be read and otherwise keep their values. Load and ShowDefinition call it before filling
// anything in, because it wipes the text boxes and the grid.
void New(ui::Form& form, DialogEnvironment& env, BuilderState& state) {
    if (ReadEquationSettings(env.session, state.settings)) {
        form.Get<ui::CheckBox>("chkConstant").SetValue(state.settings.Constant ? 1 : 0);
        form.Get<ui::CheckBox>("chkSeasonals").SetValue(state.settings.Seasonal ? 1 : 0);
        form.Get<ui::CheckBox>("chkAutoFit").SetValue(state.settings.AutoFit ? 1 : 0);
        form.Get<ui::CheckBox>("chkTrend").SetValue(0);
        form.Get<ui::CheckBox>("chkSaveCommandOptions").SetValue(0);
    }
    form.caption = Kind().caption;
    // Blanks text boxes by kind and not by name, so a box added to the design later is cleared
    // too. The kind test is also what makes the static_cast valid.
    for (ui::Control* c : form.Controls())
        if (c->kind() == ControlKind::TextBox) static_cast<ui::TextBox*>(c)->SetText("");
    ui::Spread& grid = Grid(form);
    for (int r = 1; r <= grid.max_rows(); ++r)
        grid.SetText(1, r, "");
    // Has to follow the loop above, which blanks txtMetric with the other boxes.
    SetText(form, "txtMetric", ServerText(env, "CURRENT METRIC NAME"));
    ChooseTab(form, 0);
    state.fit_options.clear();
}

// Fills the form from an equation that was read back. Any fit options chosen before are lost,
// since New clears them.
void ShowDefinition(ui::Form& form, DialogEnvironment& env, BuilderState& state,
                    const EquationDefinition& def) {
    New(form, env, state);
    form.caption = std::string(Kind().caption) + " (" + def.Frequency + " From " + def.Period1 +
                   " to " + def.Period2 + ")";
    SetText(form, "txtName", def.Name);
    SetText(form, "txtLabel", def.Label);
    SetText(form, "txtDependent", def.Lhs);
    SetText(form, "txtNormalize", def.Normalize);
    form.Get("lblARMAMessage").visible = false;
    // Two-stage equations take no AR or MA terms here: the boxes stay blank, and lblARMAMessage
    // tells the user that the stored equation had some.
    if (EquationState().EquationKind == KindTwoStage) {
        SetText(form, "txtCorrection", "", 0);
        SetText(form, "txtCorrection", "", 1);
        if (!def.Ar.empty() || !def.Ma.empty()) form.Get("lblARMAMessage").visible = true;
    } else {
        SetText(form, "txtCorrection", def.Ar, 0);
        SetText(form, "txtCorrection", def.Ma, 1);
    }
    ui::Spread& grid = Grid(form);
    // RhsList is split at semicolons, whereas Execute joins the terms with commas. Field r goes to
    // row r, and the loop ends at the last grid row even if Nrhs is larger.
    for (int r = 1; r <= def.Nrhs && r <= grid.max_rows(); ++r)
        grid.SetText(1, r, NthField(r, def.RhsList, ';'));
    // Runs last, when name and normalization are in place. The name is kept if the definition has
    // one; a formula built from the dependent replaces def.Normalize, and if none is built the
    // stored formula stays.
    DependentRule(form);
}

// Reads the named equation back into the form. The definition goes into a local first, so a blank
// name or a failed read shows a box and leaves the form's contents as they were.
void Retrieve(ui::Form& form, DialogEnvironment& env, BuilderState& state) {
    const std::string name = UpperCase(Trim(Text(form, "txtName")));
    if (name.empty()) {
        Box("Please enter an equation name.", Title, platform::BoxIconInformation);
        return;
    }
    EquationDefinition def;
    if (ReadEquationDefinition(env.session, env.ports.run, name, def)) {
        ShowDefinition(form, env, state, def);
    } else {
        Box("Could not retrieve equation " + name + " .", Title, platform::BoxIconInformation);
    }
}

// The chosen names into the term grid from row 1 on; an entry after an empty row moves up
// first, so the grid has no gaps when names are added.
void AddTerms(ui::Form& form, DialogEnvironment& env, const std::string& names) {
    ui::Spread& grid = Grid(form);
    // Filled entries are copied out before the rows are rewritten: rows A, empty, C give the list
    // A, C, and the grid then reads A, C, empty.
    std::vector<std::string> kept;
    for (int r = 1; r <= grid.max_rows(); ++r)
        if (!Trim(grid.GetText(1, r)).empty()) kept.push_back(grid.GetText(1, r));
    for (int r = 1; r <= grid.max_rows(); ++r)
        grid.SetText(1, r, r <= static_cast<int>(kept.size()) ? kept[r - 1] : "");
    const std::string current = ServerText(env, "current series version");
    const int count = CountFields(names, ',');
    // The box only informs; the loop below still runs and stops at the last row. With 100 rows and
    // 103 names, the last three are left out.
    if (count > grid.max_rows())
        Box("You have selected more variables than the available places.  Truncating selection.",
            form.caption, platform::BoxIconInformation);
    // Name k goes to row k without its bank. The version is dropped when it equals the current
    // one: with current version Q, GDP.Q becomes GDP, while GDP.A stays GDP.A.
    for (int k = 1; k <= count && k <= grid.max_rows(); ++k) {
        std::string bank, base, version;
        SplitObjectName(NthField(k, names, ','), bank, base, version);
        grid.SetText(1, k, version.empty() || version == current ? base : base + "." + version);
    }
}

// "AR 1 = GA1,AR 2 = GA4,...": the grid search of the AR and MA terms and the nonlinear matrix.
std::string GridSearchText(const ui::Form& form) {
    std::vector<std::string> items;
    // Adds the items of one term type. Nothing is added unless the lag list starts with a positive
    // whole number, even if matrices are given.
    const auto add = [&](int box, const char* matrix_box, const char* word) {
        const std::string lags = UpperCase(Trim(Text(form, "txtCorrection", box)));
        const std::string matrices = Trim(Text(form, matrix_box));
        if (LeadingWhole(lags) <= 0) return;
        // Matrices are paired with lags by position, and the shorter list sets the count. The
        // number in the item is the position, not the lag: lags 1,4 with GA1,GA4 give "AR 1 =
        // GA1,AR 2 = GA4", and with GA1 alone just the first item.
        const int n = std::min(CountFields(lags, ','), CountFields(matrices, ','));
        for (int i = 1; i <= n; ++i)
            items.push_back(std::string(word) + std::to_string(i) + " = " +
                            NthField(i, matrices, ','));
    };
    add(0, "txtARMatrix", "AR ");
    add(1, "txtMAMatrix", "MA ");
    // This text becomes one item as typed, without a word or number before it. Load enables its
    // box for nonlinear equations alone.
    const std::string nonlinear = Trim(Text(form, "txtNonlinearMatrix"));
    if (!nonlinear.empty()) items.push_back(nonlinear);
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i > 0 ? "," : "") + items[i];
    return UpperCase(Trim(text));
}

// Shows which endogenous list a two-stage fit would use. Options chosen in this form come before
// the engine's current list; with no list found in the source consulted, the caption stays at
// NULL.
void ShowEndogenousList(ui::Form& form, DialogEnvironment& env, const BuilderState& state) {
    if (EquationState().EquationKind != KindTwoStage) return;
    auto& label = form.Get("lblEndoList");
    label.caption = "Current Endogenous List is NULL";
    std::string list;
    if (!state.fit_options.empty()) {
        // The search is case-sensitive and works because the btnFitOptions handler stores the
        // options in upper case.
        const std::size_t at = state.fit_options.find("ENDO=");
        if (at == std::string::npos) return;
        // Skips the five characters of "ENDO=". The value runs to the next space: "ENDO=X,Y TOL=1"
        // gives "X,Y". With no space after it, find returns npos and substr takes the rest of the
        // text.
        const std::size_t start = at + 5;
        list = state.fit_options.substr(start, state.fit_options.find(' ', start) - start);
    } else {
        list = ServerText(env, "CURRENT FIT ENDO");
        if (list.empty()) return;
    }
    label.caption = "Current Endogenous List is " + list;
}

// E1 to E9; false when a box stopped the sequence.
void Execute(ui::Form& form, DialogEnvironment& env, BuilderState& state) {
    // A reference, so the values read below land in the shared state. The name and check boxes
    // have to be stored before BuildEquationOptions is called with it.
    EquationSettings& s = state.settings;
    s.AutoFit = IsChecked(form, "chkAutoFit");
    s.Constant = IsChecked(form, "chkConstant");
    s.Seasonal = IsChecked(form, "chkSeasonals");
    s.Trend = IsChecked(form, "chkTrend");
    s.Name = UpperCase(Trim(Text(form, "txtName")));
    // Used for missing input, before any command is sent. The edit tab is chosen first because the
    // controls that receive the focus are on it.
    const auto stop = [&form](const std::string& text, const char* focus) {
        Box(text, Title, platform::BoxIconInformation);
        ChooseTab(form, 0);
        Focus(form, focus);
    };
    if (s.Name.empty()) return stop("Specify an equation name.", "txtName");
    std::string options = BuildEquationOptions(s);
    // The label between quotes as the engine reads it back ("Men's wages" stays whole).
    std::string text = " " + s.Name + " " + QuoteUserText(Trim(Text(form, "txtLabel")));
    if (Trim(Text(form, "txtDependent")).empty())
        return stop("Specify a Dependent variable or expression.", "txtDependent");
    text += " " + Text(form, "txtDependent");
    std::string terms;
    ui::Spread& grid = Grid(form);
    // Empty rows are skipped, so gaps in the grid do no harm. Rows GDP, empty, CPI with the trend
    // box checked give "GDP,CPI,TREND".
    for (int r = 1; r <= GridRows && r <= grid.max_rows(); ++r) {
        const std::string cell = UpperCase(Trim(grid.GetText(1, r)));
        if (!cell.empty()) terms += (terms.empty() ? "" : ",") + cell;
    }
    if (s.Trend) terms += (terms.empty() ? "" : ",") + std::string("TREND");
    const std::string ar = UpperCase(Trim(Text(form, "txtCorrection", 0)));
    const std::string ma = UpperCase(Trim(Text(form, "txtCorrection", 1)));
    // Without independent variables the equation needs AR or MA text. A comma then takes the place
    // of the " = " part: dependent SALES with AR term 1 ends in " SALES, AR=1".
    if (terms.empty()) {
        if (ar.empty() && ma.empty())
            return stop("Specify independent variable(s) and/or special functions.", "grdInd");
        text += ",";
    } else {
        text += " = " + terms;
    }
    // A list is sent only if it starts with a positive whole number, the same test that
    // GridSearchText applies.
    if (LeadingWhole(ar) > 0) text += " AR=" + ar;
    if (LeadingWhole(ma) > 0) text += " MA=" + ma;
    // Used once commands are being sent. It ends the sequence but does not undo commands that
    // already succeeded; the boxes and fit_options keep their contents, so the user can correct
    // the input and execute again.
    const auto fail = [](const std::string& message) {
        Box(message, Title, platform::BoxIconError);
    };
    // Saved options go to the engine by their own command. They are then cleared so that EQUATION
    // is sent without angle brackets and does not repeat them.
    if (IsChecked(form, "chkSaveCommandOptions")) {
        if (!Run(env, "SET EQUATION " + options + ";", 0))
            return fail("Could not set Equation options.");
        options.clear();
    }
    const std::string equation =
        options.empty() ? "EQUATION " + text + ";" : "EQUATION <" + options + "> " + text + ";";
    if (!Run(env, equation, 0)) return fail("Could not create specified equation.");
    const std::string normalize = UpperCase(Trim(Text(form, "txtNormalize")));
    if (!normalize.empty() && !Run(env, "NORMALIZE " + normalize, 0))
        return fail("Could not normalize specified equation.");
    std::string fit = "FIT";
    if (!state.fit_options.empty()) fit += "<" + state.fit_options + ">";
    const std::string grid_search = GridSearchText(form);
    const std::string ridge = UpperCase(Trim(Text(form, "txtRidge")));
    // The kind decides which advanced inputs count, so text in a box hidden for this kind does not
    // reach the command. An ordinary fit with both inputs may read "FIT GRID AR 1 = GA1
    // RIDGE=0.5;".
    switch (EquationState().EquationKind) {
        case KindNonlinear: {
            const std::string include = UpperCase(Trim(Text(form, "txtInclude")));
            if (!include.empty()) fit += " INCLUDE " + include;
            if (!grid_search.empty()) fit += " GRID " + grid_search;
            break;
        }
        case KindTwoStage: {
            const std::string metric = UpperCase(Trim(Text(form, "txtMetric")));
            // Sent while the FIT text is still being built, so the metric is set before the fit
            // runs. It is also set when "Estimate Equation" is unchecked and no FIT follows.
            if (!metric.empty() && !Run(env, "SET METRIC NAME " + metric + ";", 0))
                return fail("Could not set specified metric.");
            if (!ridge.empty()) fit += " RIDGE=" + ridge;
            break;
        }
        default:
            if (!grid_search.empty()) fit += " GRID " + grid_search;
            if (!ridge.empty()) fit += " RIDGE=" + ridge;
            break;
    }
    fit += ";";
    // With the box unchecked the FIT text is dropped, and the run still counts as a success.
    if (IsChecked(form, "chkAutoFit") && !Run(env, fit, 0))
        return fail("Could not fit the specified equation.");
    // Reached only when no command failed. Saving options and the chosen fit options hold for one
    // successful run and have to be chosen again for the next.
    form.Get<ui::CheckBox>("chkSaveCommandOptions").SetValue(0);
    state.fit_options.clear();
    form.SetWindowState(ui::WindowMinimized);
}

// The transformation menu over a text: the word the user picked applied, "" when none.
std::string PickTransformation(ui::Form& form, bool level_only) {
    if (level_only) {
        ShowLevelTransformations(form);
    } else {
        ShowAllTransformations(form);
    }
    // The checked entry is read on the next line, so PopupMenu has to return only after the user
    // has picked a word or closed the menu.
    form.PopupMenu("mnuFunctions");
    return TakeCheckedTransformation(form);
}

// Creates the controls and connects their events, the same for all three kinds; the differences
// are applied in Load. The handlers hold form and env by reference, so env has to outlive the
// form, and they share state by copying the shared_ptr.
void DesignEquationBuilder(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<BuilderState>();
    form.caption = Kinds[0].caption;
    form.border_style = 2;
    form.Resize(10200, 7200);
    auto& tabs =
        Place<ui::TabStrip>(form, ControlKind::TabStrip, "tbEquation", 120, 120, 8400, 6420);
    tabs.tabs = {"&Edit", "&Advanced"};

    // "&Edit"
    auto& equation = EqFrame(form, "fraEquation", "Equation", 240, 480, 8160, 1260, &tabs, 0);
    EqBox(form, "txtName", "&Name:", 120, 300, 2400, &equation, 900);
    EqBox(form, "txtLabel", "&Label:", 120, 720, 4620, &equation, 900);
    EqButton(form, "btnEquation", "&Index...", 3600, 270, &equation);
    EqButton(form, "btnRetrieve", "&Retrieve", 4920, 270, &equation);
    auto& dependent =
        EqFrame(form, "fraDependent", "De&pendent Variable", 240, 1800, 8160, 1140, &tabs, 0);
    EqBox(form, "txtDependent", "", 120, 270, 5340, &dependent, 0);
    EqButton(form, "btnDependent", "In&dex...", 5580, 240, &dependent);
    EqBox(form, "txtNormalize", "Normalization &Formula:", 120, 690, 5940, &dependent, 1920);
    auto& independent = EqFrame(form, "fraIndependent", "Independent Varia&ble(s)", 240, 3000, 4560,
                                3300, &tabs, 0);
    auto& grid = Place<ui::Spread>(form, ControlKind::Spread, "grdInd", 120, 270, 3000, 2640, "",
                                   &independent);
    EqButton(form, "btnIndependent", "Inde&x...", 3240, 270, &independent);
    Place<ui::Label>(form, ControlKind::Label, "lblStatus", 120, 2960, 4200, 300, "", &independent);
    auto& additional = EqFrame(form, "fraAdditionalFunctions", "Additional Functions", 4920, 3000,
                               3480, 3300, &tabs, 0);
    // Control arrays: index 0 is AR and index 1 is MA throughout the form. The labels sit at 300
    // and 1080, each with its box and spin button 300 lower.
    for (int i = 0; i < 2; ++i) {
        const int top = 300 + i * 780;
        Place<ui::Label>(form, ControlKind::Label, i == 0 ? "lblAR" : "lblMA", 120, top, 2400, 300,
                         i == 0 ? "AR &Term(s):" : "&MA Term(s):", &additional);
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtCorrection", 120, top + 300, 2400, 330,
                           "", &additional, i);
        Place<ui::SpinButton>(form, ControlKind::SpinButton, "spnCorrection", 2580, top + 300, 255,
                              330, "", &additional, i);
    }
    Place<ui::Label>(form, ControlKind::Label, "lblARMAMessage", 120, 1980, 3200, 600,
                     "AR / MA Terms Present But Disallowed", &additional)
        .visible = false;

    // "&Advanced"
    auto& metric = EqFrame(form, "fraTwoStageInputs", "Met&ric", 240, 480, 8160, 1020, &tabs, 1);
    EqBox(form, "txtMetric", "", 120, 270, 3600, &metric, 0);
    EqButton(form, "btnMetric", "I&ndex...", 3840, 240, &metric);
    Place<ui::Label>(form, ControlKind::Label, "lblEndoList", 120, 660, 7800, 300, "", &metric);
    auto& include =
        EqFrame(form, "fraInclude", "Nonlinear E&stimates Matrix", 240, 1560, 8160, 720, &tabs, 1);
    EqBox(form, "txtInclude", "", 120, 270, 5340, &include, 0);
    EqButton(form, "btnIndex", "Inde&x...", 5580, 240, &include);
    auto& search =
        EqFrame(form, "fraGridSearch", "Grid Search (Optional)", 240, 2340, 4560, 1500, &tabs, 1);
    EqBox(form, "txtARMatrix", "A&R Matrix:", 120, 270, 1800, &search, 1260);
    EqButton(form, "btnARIndex", "&Index...", 3240, 240, &search);
    EqBox(form, "txtMAMatrix", "&MA Matrix:", 120, 690, 1800, &search, 1260);
    EqButton(form, "btnMAIndex", "I&ndex...", 3240, 660, &search);
    EqBox(form, "txtNonlinearMatrix", "Non&linear:", 120, 1110, 1800, &search, 1260);
    EqButton(form, "btnNonlinearIndex", "In&dex...", 3240, 1080, &search);
    auto& ridge =
        EqFrame(form, "fraRidge", "Rid&ge Value (Optional)", 4920, 2340, 3480, 720, &tabs, 1);
    EqBox(form, "txtRidge", "", 120, 270, 3200, &ridge, 0);
    auto& options = EqFrame(form, "fraOptions", "Options", 240, 3900, 8160, 2400, &tabs, 1);
    EqCheck(form, "chkConstant", "C&onstant Term", 120, 300, 3600, &options);
    EqCheck(form, "chkSeasonals", "Seasonal Dummy Varia&bles", 120, 660, 3600, &options);
    EqCheck(form, "chkTrend", "&Time Trend", 120, 1020, 3600, &options);
    EqCheck(form, "chkAutoFit", "Estimate E&quation", 120, 1380, 3600, &options);
    EqCheck(form, "chkSaveCommandOptions", "Sa&ve Command Options", 120, 1740, 3600, &options);
    EqButton(form, "btnFitOptions", "&Fit Options...", 4200, 300, &options, 1800);

    EqButton(form, "btnExecute", "Exec&ute", 8700, 600);
    EqButton(form, "btnNew", "Ne&w", 8700, 1080);
    EqButton(form, "btnClose", "&Close", 8700, 1560);
    EqButton(form, "btnGeneral", "General ...", 8700, 2040);
    // One icon per kind, all hidden here. Load shows the one whose index equals EquationKind.
    for (int i = 0; i < 3; ++i) {
        auto& icon = Place<ui::PictureBox>(form, ControlKind::PictureBox, "picIcon", 8880,
                                           2700 + i * 60, 480, 480, "", nullptr, i);
        icon.visible = false;
    }
    // The menu has to exist before Load fills it and before PickTransformation opens it.
    AddTransformationMenu(form);

    // ---- events
    tabs.events.Click = [&form] { EnableTabFrames(form); };
    // Setting the code to 0 cancels the key. The dot separates base and version in object names,
    // and an equation name is typed without one.
    form.Get<ui::TextBox>("txtName").events.KeyPress = [](int& ascii) {
        if (ascii == '.') {
            ascii = 0;
            ui::Beep();
        }
    };
    form.Get("btnEquation").events.Click = [&form, &env, state] {
        const std::string name = PickOneObject(env, 8);
        if (name.empty()) return;
        // The name goes into the box first because Retrieve takes it from there.
        SetText(form, "txtName", name);
        Retrieve(form, env, *state);
    };
    form.Get("btnRetrieve").events.Click = [&form, &env, state] { Retrieve(form, env, *state); };
    form.Get("btnDependent").events.Click = [&form, &env] {
        const std::string name = PickOneObject(env, 2);
        if (name.empty()) return;
        std::string bank, base, version;
        SplitObjectName(name, bank, base, version);
        SetText(form, "txtDependent", version.empty() ? base : base + "." + version);
        // Cleared before the rule runs, since DependentRule leaves the old formula in place when
        // the new variable needs none.
        SetText(form, "txtNormalize", "");
        DependentRule(form);
    };
    auto& dependent_box = form.Get<ui::TextBox>("txtDependent");
    dependent_box.events.LostFocus = [&form] { DependentRule(form); };
    dependent_box.events.MouseDown = [&form, &dependent_box](int button, int, int, int) {
        if (button != 2 || Trim(dependent_box.text()).empty()) return;
        // The box is disabled just while the menu is open. No return may come between the two
        // SetEnabled calls, or the box would stay disabled.
        dependent_box.SetEnabled(false);
        const std::string word = PickTransformation(form, true);
        dependent_box.SetEnabled(true);
        if (!word.empty())
            dependent_box.SetText(
                ApplyTransformation(UpperCase(dependent_box.text()), word, AskLagRange));
        DependentRule(form);
    };
    form.Get("btnIndependent").events.Click = [&form, &env] {
        const std::string names = PickObjectList(env, 2);
        if (!names.empty()) AddTerms(form, env, names);
    };
    grid.sheet_events.RightClick = [&form, &grid](int, int col, int row, int, int) {
        // Cells count from 1; a click with a lower column or row is not on a term cell and is
        // ignored.
        if (col < 1 || row < 1) return;
        grid.SetActiveCell(col, row);
        const std::string text = Trim(grid.GetText(col, row));
        if (text.empty()) return;
        const std::string word = PickTransformation(form, false);
        if (!word.empty()) grid.SetText(col, row, ApplyTransformation(text, word, AskLagRange));
    };
    grid.events.KeyDown = [&grid](int& key, int) {
        // 27 is the Escape key.
        if (key == 27) ClearGridSelection(grid);
    };
    for (int i = 0; i < 2; ++i) {
        auto& spin = form.Get("spnCorrection", i);
        // The index is captured by value, because the handler runs long after the loop variable is
        // gone.
        spin.events.SpinUp = [&form, i] {
            SetText(form, "txtCorrection", StepTermListUp(Text(form, "txtCorrection", i)), i);
        };
        spin.events.SpinDown = [&form, i] {
            SetText(form, "txtCorrection", StepTermListDown(Text(form, "txtCorrection", i)), i);
        };
    }
    // Builds the click handler for one matrix box. The handler keeps the pointer and not the text,
    // so callers should pass string literals, which live as long as the program. Bank and version
    // of the picked matrix are dropped.
    const auto matrix_index = [&form, &env](const char* box) {
        return [&form, &env, box] {
            const std::string name = PickOneObject(env, 4);
            if (name.empty()) return;
            std::string bank, base, version;
            SplitObjectName(name, bank, base, version);
            SetText(form, box, base);
        };
    };
    form.Get("btnARIndex").events.Click = matrix_index("txtARMatrix");
    form.Get("btnMAIndex").events.Click = matrix_index("txtMAMatrix");
    form.Get("btnNonlinearIndex").events.Click = matrix_index("txtNonlinearMatrix");
    form.Get("btnIndex").events.Click = [&form, &env] {
        const std::string names = PickObjectList(env, 4);
        std::string text = Text(form, "txtInclude");
        // Picked names are added after the text already there: B1 in the box and picks B2 and B3
        // give "B1,B2,B3".
        for (int k = 1; k <= CountFields(names, ','); ++k) {
            std::string bank, base, version;
            SplitObjectName(NthField(k, names, ','), bank, base, version);
            text += (Trim(text).empty() ? "" : ",") + base;
        }
        SetText(form, "txtInclude", text);
    };
    form.Get("btnMetric").events.Click = [&form, &env] {
        const std::string name = PickOneObject(env, 10);
        if (name.empty()) return;
        std::string bank, base, version;
        SplitObjectName(name, bank, base, version);
        // Unlike the other pickers, this one keeps the version in the name even if it is the
        // current one.
        SetText(form, "txtMetric", base + "." + version);
    };
    form.Get("btnFitOptions").events.Click = [&form, &env, state] {
        if (!ui::App().HasDesign(FitFormName)) return;
        ui::Form& fit = ui::App().LoadForm(FitFormName);
        // The tag is read right after Show returns, so the fit form has to be shown modally. The
        // order matters: the reference must not be used after Unload. An empty tag removes options
        // chosen earlier.
        fit.Show(true);
        state->fit_options = UpperCase(Trim(fit.tag));
        ui::App().Unload(fit);
        ShowEndogenousList(form, env, *state);
    };
    form.Get("btnGeneral").events.Click = [&env] {
        if (env.ports.show_general_options && env.ports.slots != nullptr)
            env.ports.show_general_options(*env.ports.slots);
    };
    form.Get("btnNew").events.Click = [&form, &env, state] { New(form, env, *state); };
    form.Get("btnExecute").events.Click = [&form, &env, state] { Execute(form, env, *state); };
    form.Get("btnClose").events.Click = [&form] { ui::App().Unload(form); };

    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        ui::Spread& g = Grid(form);
        // The grid size is set before New is called, because New clears rows up to max_rows.
        g.SetMaxCols(1);
        g.SetMaxRows(GridRows);
        g.SetColWidth(1, 19 * 120);
        state->fit_options.clear();
        const KindRow& kind = Kind();
        form.help_context_id = kind.help;
        for (int i = 0; i < 3; ++i)
            form.Get("picIcon", i).visible = i == EquationState().EquationKind;
        form.Get("fraGridSearch").visible = kind.grid_search;
        form.Get("fraRidge").visible = kind.ridge;
        form.Get("fraInclude").visible = kind.include;
        form.Get("fraTwoStageInputs").visible = kind.two_stage;
        auto& additional = form.Get("fraAdditionalFunctions");
        additional.SetEnabled(kind.arma);
        for (int i = 0; i < 2; ++i) {
            form.Get("txtCorrection", i).SetEnabled(kind.arma);
            form.Get("spnCorrection", i).SetEnabled(kind.arma);
        }
        form.Get("lblAR").SetEnabled(kind.arma);
        form.Get("lblMA").SetEnabled(kind.arma);
        const bool nonlinear = EquationState().EquationKind == KindNonlinear;
        for (const char* name : {"lblNonlinearMatrix", "txtNonlinearMatrix", "btnNonlinearIndex"})
            form.Get(name).SetEnabled(nonlinear);
        ChooseTab(form, 0);
        EnableTabFrames(form);
        FillTransformationMenu(form);
        // Clears the form for the new kind. New blanks txtName as well, so the name from the
        // settings is put back on the next line.
        New(form, env, *state);
        SetText(form, "txtName", state->settings.Name);
        // Read into a local, so the shared settings are replaced only on success. If the settings
        // name an equation that can be read back, the form opens with its definition; otherwise it
        // stays blank apart from the name and the metric.
        EquationSettings found;
        if (ReadEquationSettings(env.session, found)) {
            state->settings = found;
            EquationDefinition def;
            if (!found.Name.empty() &&
                ReadEquationDefinition(env.session, env.ports.run, found.Name, def))
                ShowDefinition(form, env, *state, def);
        }
        EquationState().EquationBuilderOpen = true;
    };
    // Refreshes the settings and the endogenous list when the user returns to the window. The
    // check boxes are not touched, and Execute writes their values over the refreshed ones.
    form.events.Activate = [&form, &env, state] {
        ReadEquationSettings(env.session, state->settings);
        ShowEndogenousList(form, env, *state);
    };
    form.events.Resize = [&form] {
        // A minimized builder counts as closed, which is the state Execute leaves it in after a
        // successful run.
        EquationState().EquationBuilderOpen = form.window_state() != ui::WindowMinimized;
    };
    form.events.Unload = [](bool&) { EquationState().EquationBuilderOpen = false; };
}

}  // namespace

// Registers the design under the form's name. The lambda keeps a reference to env, which has to
// stay alive for as long as the form can be loaded.
void RegisterEquationBuilder(DialogEnvironment& env) {
    ui::App().RegisterForm(EquationFormName,
                           [&env](ui::Form& form) { DesignEquationBuilder(form, env); });
}

// Opens the builder for one kind, or brings it back. A loaded form of another kind is unloaded
// first, since captions, frames and icons are chosen in Load; one of the same kind is kept.
void ShowEquationBuilder(int kind) {
    ui::Form* open = ui::App().FindForm(EquationFormName);
    if (open != nullptr && open->loaded() && EquationState().EquationKind != kind)
        ui::App().Unload(*open);
    // Set before LoadForm, because the Load handler reads the kind from here.
    EquationState().EquationKind = kind;
    if (!ui::App().HasDesign(EquationFormName)) return;
    ui::Form& form = ui::App().LoadForm(EquationFormName);
    // Execute leaves the window minimized, so it is restored before being shown.
    form.SetWindowState(ui::WindowNormal);
    form.Show();
    // Set here as well as in Load, since a form that was already loaded does not go through Load
    // again.
    EquationState().EquationBuilderOpen = true;
}

}  // namespace quorin::frontend::dialogs
