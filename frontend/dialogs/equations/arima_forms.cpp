// ARIMA, the builder of one ARIMA equation (transfer series, standard and seasonal
// differencing, AR and MA terms), sent as EQUATION, NORMALIZE when differenced, and FIT; and
// AutoBJ, the automatic Box-Jenkins window, which sends AUTOBJ with its options and the model
// specifications the user gave. The engine fits; the windows only compose and run the commands.
#include <array>
#include <cctype>
#include <cmath>
#include <memory>

#include "frontend/dialogs/common/command_dialog.h"
#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// The strip's current tab is compared with the page number kept on the frame, so a frame directly
// on this strip is enabled when its page is showing and disabled otherwise. Frames inside another
// frame have a different container, and other kinds of control are passed over, which is why a
// check box placed straight on the strip keeps its state.
void EnableFrames(ui::Form& form, const std::string& strip) {
    auto& tabs = form.Get<ui::TabStrip>(strip);
    for (ui::Control* c : form.Controls())
        if (c->kind() == ControlKind::Frame && c->container() == &tabs)
            c->SetEnabled(c->tab_page == tabs.tab());
}

// The frames are set by a direct call, so they match the page even if SetTab raises no Click. The
// callers that move the focus do so after this, because the box that gets it may sit in a frame
// that was disabled until now.
void ShowTab(ui::Form& form, const std::string& strip, int tab) {
    form.Get<ui::TabStrip>(strip).SetTab(tab);
    EnableFrames(form, strip);
}

// The text is read as a number and then rounded, so "2.6" gives 3 and not the 2 that cutting at
// the point would give. lround takes halves away from zero, so 2.5 gives 3 as well.
long RoundedWhole(const std::string& text) {
    return std::lround(LeadingValue(Trim(text)));
}

// ---- ARIMA

constexpr const char* ArimaCaption = "ARIMA Equation Builder";
constexpr const char* Title = "QUORIN Equation";

// Shared by the handlers of one ARIMA window. The settings are those last read from the session,
// which ArimaExecute overlays with the name and two check boxes; fit_options is kept from the fit
// options window until a FIT succeeds or the form is cleared.
struct ArimaState {
    EquationSettings settings;
    std::string fit_options;
};

// The entries of a term box whose whole number is above 0.
std::vector<long> TermList(const std::string& text) {
    std::vector<long> terms;
    const int count = CountFields(text, ',');
    for (int k = 1; k <= count; ++k) {
        // NthField counts from 1, hence the loop's bounds. "1,0,12" gives the terms 1 and 12, in
        // the order typed, and a repeated entry is kept twice.
        const long t = LeadingWhole(NthField(k, text, ','));
        if (t > 0) terms.push_back(t);
    }
    return terms;
}

// The comma goes before a term once the text has something in it, so {1, 12} becomes "1,12" and an
// empty list gives an empty text.
std::string JoinTerms(const std::vector<long>& terms) {
    std::string text;
    for (long t : terms)
        text += (text.empty() ? "" : ",") + std::to_string(t);
    return text;
}

// The list position is itself the lag, because Load fills the list with 0 to 99 in order; a
// different filling would change what this returns. With nothing selected the position is below
// zero, and max turns that into 0, meaning no differencing.
int LagValue(const ui::Form& form, int index) {
    return std::max(0, form.Get<ui::ComboBox>("cmbLagValue", index).list_index());
}

// "Y" differenced: Y-Y[-d], or with a seasonal lag k and m = k + d, Y-Y[-d]-Y[-k]+Y[-m].
std::string Differenced(const std::string& v, long d, long k) {
    // Two differences multiply out: with d = 1 and k = 12 the result is Y-Y[-1]-Y[-12]+Y[-13], the
    // last lag being the sum of both. When one of them is 0 the other alone is used. The caller
    // makes sure that a lag was chosen before it comes here.
    const auto lag = [&v](long n) { return v + "[-" + std::to_string(n) + "]"; };
    if (d > 0 && k > 0) return v + "-" + lag(d) + "-" + lag(k) + "+" + lag(k + d);
    return v + "-" + lag(d > 0 ? d : k);
}

std::string ArimaFormula(const std::string& v, long d, long k) {
    const auto lag = [&v](long n) { return v + "[-" + std::to_string(n) + "]"; };
    if (d > 0 && k > 0) return "?? + " + lag(d) + "+" + lag(k) + "-" + lag(k + d);
    return "?? + " + lag(d > 0 ? d : k);
}

// Puts the window back to a blank equation, with the constant and seasonal boxes following the
// session's settings. Load, the New button and ShowArimaDefinition all go through here, so a
// retrieved definition is written onto cleared boxes. When the settings cannot be read, the state
// and those two check boxes keep what they had.
void ArimaNew(ui::Form& form, DialogEnvironment& env, ArimaState& state) {
    form.caption = ArimaCaption;
    EquationSettings s;
    if (ReadEquationSettings(env.session, s)) {
        state.settings = s;
        form.Get<ui::CheckBox>("chkConstant").SetValue(s.Constant ? 1 : 0);
        form.Get<ui::CheckBox>("chkSeasonals").SetValue(s.Seasonal ? 1 : 0);
    }
    for (ui::Control* c : form.Controls()) {
        if (c->kind() == ControlKind::TextBox) static_cast<ui::TextBox*>(c)->SetText("");
        if (c->kind() == ControlKind::ComboBox) {
            auto* list = static_cast<ui::ComboBox*>(c);
            // A list that has not been filled yet has no position 0 to select.
            if (list->list_count() > 0) list->SetListIndex(0);
        }
    }
    ShowTab(form, "tbARIMA", 0);
    // Options chosen for the previous equation must not reach the FIT of the next one.
    state.fit_options.clear();
}

// The variable inside a term, without bank, with ".version" when it has one.
std::string InnerVariable(const std::string& term) {
    // SplitObjectName takes the name apart; the bank is dropped, and base and version are joined
    // again with the point between them.
    std::string bank, base, version;
    SplitObjectName(InnermostArgument(UpperCase(Trim(term))), bank, base, version);
    return version.empty() ? base : base + "." + version;
}

// The name a left-hand side begins with: a differenced one ("Y -Y[ -1]") gives its variable.
std::string LeadingName(const std::string& text) {
    const std::string t = Trim(text);
    std::size_t end = 0;
    // The cast is needed because isalnum is undefined for negative char values. The extra
    // characters, such as the point before a version, count as part of the name, and the scan
    // stops at the first other one, so "Y-Y[-1]" gives "Y". A text that starts with none of them
    // comes back whole.
    while (end < t.size() && (std::isalnum(static_cast<unsigned char>(t[end])) != 0 ||
                              std::string("_:.$@#%").find(t[end]) != std::string::npos))
        ++end;
    return end == 0 ? t : t.substr(0, end);
}

void ShowArimaDefinition(ui::Form& form, DialogEnvironment& env, ArimaState& state,
                         const EquationDefinition& def) {
    // This has to come first, since it clears the boxes filled below. It also sets both lag lists
    // to 0, and nothing here sets them again: a differenced equation comes back as its plain
    // variable, with the lags to be chosen anew.
    ArimaNew(form, env, state);
    form.caption = std::string(ArimaCaption) + " (" + def.Frequency + " From " + def.Period1 +
                   " To " + def.Period2 + ")";
    SetText(form, "txtName", def.Name);
    SetText(form, "txtLabel", def.Label);
    SetText(form, "txtDependent", LeadingName(UpperCase(InnermostArgument(def.Lhs))));
    std::string transfer;
    const int count = CountFields(def.RhsList, ';');
    // Terms are separated by ';', and a term is cut at its first blank to leave the name part.
    // Without a blank, find returns npos and substr keeps the whole term. Empty terms are skipped,
    // so no stray commas arise.
    for (int k = 1; k <= count; ++k) {
        std::string term = Trim(NthField(k, def.RhsList, ';'));
        term = term.substr(0, term.find(' '));
        if (!term.empty()) transfer += (transfer.empty() ? "" : ",") + InnerVariable(term);
    }
    SetText(form, "txtTransferSeries", transfer);
    // Both lists go into the standard boxes, index 0. Seasonal terms were multiplied into plain
    // lags when they were sent, so at 12 periods a year a seasonal AR term of 1 comes back here as
    // 12 while the seasonal boxes stay blank. Executing again sends the same lag.
    SetText(form, "txtAR", UpperCase(def.Ar), 0);
    SetText(form, "txtMA", UpperCase(def.Ma), 0);
}

// The name is copied out of its box before ShowArimaDefinition runs, because that clears the
// boxes. With a blank name or an unreadable definition the form's entries stay as they are, and
// stop leads the user back to the name box.
void ArimaRetrieve(ui::Form& form, DialogEnvironment& env, ArimaState& state) {
    const std::string name = UpperCase(Trim(Text(form, "txtName")));
    const auto stop = [&form](const std::string& text) {
        Box(text, Title, platform::BoxIconInformation);
        ShowTab(form, "tbARIMA", 0);
        Focus(form, "txtName");
    };
    if (name.empty()) return stop("Specify an equation name.");
    EquationDefinition def;
    if (!ReadEquationDefinition(env.session, env.ports.run, name, def))
        return stop("Could not retrieve equation " + name);
    ShowArimaDefinition(form, env, state, def);
}

// Proposes an equation name from the dependent variable, but leaves a name that is already there
// alone. The variable is taken out of a transformed term first, so LOG(GDP) proposes GDP.
void ArimaDependentRule(ui::Form& form) {
    const std::string d = Trim(Text(form, "txtDependent"));
    if (d.empty() || !Trim(Text(form, "txtName")).empty()) return;
    std::string bank, base, version;
    SplitObjectName(InnermostArgument(d), bank, base, version);
    SetText(form, "txtName", base);
}

// Composes one EQUATION command from the form, then runs it, NORMALIZE if there is a formula, and
// FIT, stopping at the first failure. Commands that already ran are not undone, so a failed FIT
// leaves the definition sent before it in place.
void ArimaExecute(ui::Form& form, DialogEnvironment& env, ArimaState& state) {
    const auto stop = [&form](const std::string& text, const char* focus) {
        Box(text, Title, platform::BoxIconInformation);
        ShowTab(form, "tbARIMA", 0);
        if (focus != nullptr) Focus(form, focus);
    };
    EquationSettings& s = state.settings;
    // The form's values are laid over the settings read when the window was last activated or
    // cleared. BuildEquationOptions gets the combined record, so settings without a control on
    // this form are passed as the session had them.
    s.Constant = IsChecked(form, "chkConstant");
    s.Seasonal = IsChecked(form, "chkSeasonals");
    s.Name = Trim(Text(form, "txtName"));
    const std::string options = BuildEquationOptions(s);
    const std::string name = UpperCase(s.Name);
    if (name.empty()) return stop("Specify an equation name.", "txtName");
    // The label between quotes as the engine reads it back ("Men's wages" stays whole).
    std::string text = name + " " + QuoteUserText(Trim(Text(form, "txtLabel"))) + " ";
    const std::string typed = UpperCase(Trim(Text(form, "txtDependent")));
    if (typed.empty()) return stop("Specify a dependent variable.", "txtDependent");
    std::string bank, base, version;
    SplitObjectName(InnermostArgument(typed), bank, base, version);
    // Two names are needed from here on: dependent keeps the version for the equation text, while
    // variable is the bare base name for NORMALIZE. The bank is in neither of them.
    std::string dependent = version.empty() ? base : base + "." + version;
    const std::string variable = base;

    std::vector<long> ar = TermList(Text(form, "txtAR", 0));
    std::vector<long> ma = TermList(Text(form, "txtMA", 0));
    const std::vector<long> seasonal_ar = TermList(Text(form, "txtAR", 1));
    const std::vector<long> seasonal_ma = TermList(Text(form, "txtMA", 1));
    // The periods per year are looked up when something was typed into a seasonal box, since the
    // lookup is handed the run port and may cost a command.
    const bool seasonal_boxes =
        !Trim(Text(form, "txtAR", 1)).empty() || !Trim(Text(form, "txtMA", 1)).empty();
    int periods = 0;
    if (seasonal_boxes) {
        periods = PeriodsPerYear(env.session, env.ports.run);
        // Seasonal terms count years and the command counts periods: at 12 periods a year,
        // seasonal terms 1,2 become 12,24, and with a standard term 1 the command reads
        // AR=1,12,24. They are added behind the standard terms without sorting or removing
        // duplicates.
        for (long t : seasonal_ar)
            ar.push_back(t * periods);
        for (long t : seasonal_ma)
            ma.push_back(t * periods);
    }
    std::string terms;
    if (!ar.empty()) terms += "AR=" + JoinTerms(ar) + " ";
    if (!ma.empty()) terms += "MA=" + JoinTerms(ma);
    terms = Trim(terms);

    std::string transfer = UpperCase(Trim(Text(form, "txtTransferSeries")));
    // The trend is passed as one more transfer entry, so this box alone is enough to pass the
    // check for a transfer series or terms below.
    if (IsChecked(form, "chkTrend"))
        transfer += (transfer.empty() ? "" : ",") + std::string("TREND");
    const long d = LagValue(form, 0);
    const long s_lag = LagValue(form, 1);
    std::string formula;
    if (d > 0 || s_lag > 0) {
        // Looked up here as well, because a seasonal lag can be set while the seasonal term boxes
        // are blank. A seasonal lag of 1 at 12 periods a year gives k = 12.
        if (!dependent.empty()) periods = PeriodsPerYear(env.session, env.ports.run);
        const long k = s_lag * periods;
        // Differenced writes the lags behind a single name, so the list is cut to its first entry
        // before it is applied.
        if (!transfer.empty()) transfer = NthField(1, transfer, ',');
        // The formula must be built before the next line, which replaces dependent with its
        // differenced text; the other way round, the lags would be attached to the whole
        // expression.
        formula = ArimaFormula(dependent, d, k);
        dependent = Differenced(dependent, d, k);
        if (!transfer.empty()) transfer = Differenced(transfer, d, k);
    }
    if (transfer.empty() && terms.empty())
        return stop("Specify a Transfer Series and/or ARIMA terms.", nullptr);
    text += dependent;
    // With a transfer series the terms follow after a blank, as in "Y = X AR=1". Without one, a
    // comma sets them off from the dependent variable, as in "Y, AR=1".
    text += transfer.empty() ? ", " + terms : " = " + transfer + " " + terms;
    const std::string equation = Trim("EQUATION <" + options + "> " + text) + ";";
    const auto fail = [](const char* message) {
        Box(message, Title, platform::BoxIconInformation);
    };
    if (!Run(env, equation, 0)) return fail("Equation definition failed.");
    if (!formula.empty() && !Run(env, "NORMALIZE " + variable + "=" + formula + ";", 0))
        return fail("Normalization failed.");
    const std::string fit = state.fit_options.empty() ? "FIT;" : "FIT <" + state.fit_options + ">;";
    if (!Run(env, fit, 0)) return fail("Could not estimate equation.");
    // Cleared after a FIT that worked. When one of the steps above fails, the options stay and the
    // next Execute uses them again.
    state.fit_options.clear();
    // The window is minimized and not unloaded, so its entries are still there for another run.
    form.SetWindowState(ui::WindowMinimized);
}

// Both lag lists have the same control name and differ by index, 0 for standard and 1 for
// seasonal, the numbers that LagValue is called with.
ui::ComboBox& LagList(ui::Form& form, int index, const std::string& caption, ui::Control* frame) {
    Place<ui::Label>(form, ControlKind::Label, "lblLagValue", 120, 330, 1500, 300, caption, frame,
                     index);
    auto& list = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbLagValue", 1680, 300, 900,
                                     330, "", frame, index);
    list.style = 2;
    return list;
}

// The label's name is made from the box's by exchanging the prefix, "txtAR" to "lblAR", so box
// names need a prefix of exactly three letters. The index tells the standard row (0) from the
// seasonal row (1).
void TermBox(ui::Form& form, const std::string& box, const std::string& spin, int index,
             const std::string& caption, int top, ui::Control* frame) {
    Place<ui::Label>(form, ControlKind::Label, "lbl" + box.substr(3), 120, top + 30, 1500, 300,
                     caption, frame, index);
    Place<ui::TextBox>(form, ControlKind::TextBox, box, 1680, top, 1800, 330, "", frame, index);
    auto& s = Place<ui::SpinButton>(form, ControlKind::SpinButton, spin, 3480, top, 255, 330, "",
                                    frame, index);
    // The box name and index are captured by value because the handler runs long after this
    // function has returned. The step function gets the whole list text, and its result replaces
    // it.
    s.events.SpinUp = [&form, box, index] {
        SetText(form, box, StepTermListUp(Text(form, box, index)), index);
    };
    s.events.SpinDown = [&form, box, index] {
        SetText(form, box, StepTermListDown(Text(form, box, index)), index);
    };
}

// Builds the controls and attaches the handlers; filling the lists and reading the session is left
// to Load. The state is held by shared pointer in the handlers, so it lives until the last of them
// is gone.
void DesignArima(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<ArimaState>();
    form.caption = ArimaCaption;
    form.border_style = 2;
    form.Resize(9000, 5400);
    auto& tabs = Place<ui::TabStrip>(form, ControlKind::TabStrip, "tbARIMA", 120, 120, 7200, 4680);
    tabs.tabs = {"&Edit", "&ARIMA", "Ad&vanced"};
    tabs.events.Click = [&form] { EnableFrames(form, "tbARIMA"); };

    // The last argument is the tab page that EnableFrames compares. It follows the order of the
    // captions above: 0 for Edit, 1 for ARIMA, 2 for Advanced.
    auto& equation = EqFrame(form, "fraEquation", "Equation", 240, 480, 6960, 3000, &tabs, 0);
    EqBox(form, "txtName", "&Name", 120, 300, 2400, &equation, 1800);
    EqButton(form, "btnName", "&Index...", 4320, 270, &equation);
    EqButton(form, "btnRetrieve", "&Retrieve", 5580, 270, &equation);
    EqBox(form, "txtLabel", "&Label", 120, 780, 4920, &equation, 1800);
    EqBox(form, "txtDependent", "De&pendent Variable", 120, 1260, 2400, &equation, 1800);
    EqButton(form, "btnDependent", "In&dex...", 4320, 1230, &equation);
    EqBox(form, "txtTransferSeries", "Trans&fer Series", 120, 1740, 2400, &equation, 1800);
    EqButton(form, "btnTransferSeries", "Inde&x...", 4320, 1710, &equation);

    auto& standard =
        EqFrame(form, "fraStdDiff", "Standard Difference", 240, 480, 6960, 1860, &tabs, 1);
    LagList(form, 0, "&Lag Value:", &standard);
    TermBox(form, "txtAR", "spnAR", 0, "AR &Term(s):", 780, &standard);
    TermBox(form, "txtMA", "spnMA", 0, "&MA Term(s):", 1260, &standard);
    auto& seasonal =
        EqFrame(form, "fraSeasDiff", "Seasonal Difference", 240, 2460, 6960, 1860, &tabs, 1);
    LagList(form, 1, "La&g Value:", &seasonal);
    TermBox(form, "txtAR", "spnAR", 1, "AR T&erm(s):", 780, &seasonal);
    TermBox(form, "txtMA", "spnMA", 1, "MA Term(&s):", 1260, &seasonal);

    auto& options = EqFrame(form, "fraOptions", "Options", 240, 480, 6960, 2100, &tabs, 2);
    EqCheck(form, "chkConstant", "C&onstant Term", 120, 300, 3600, &options);
    EqCheck(form, "chkSeasonals", "&Seasonal Dummy Variables", 120, 720, 3600, &options);
    EqCheck(form, "chkTrend", "&Time Trend ", 120, 1140, 3600, &options);
    EqButton(form, "btnFitOptions", "&Fit Options...", 4320, 300, &options, 1800);

    EqButton(form, "btnExecute", "Exec&ute", 7560, 600).SetDefault(true);
    EqButton(form, "btnNew", "Ne&w", 7560, 1080);
    EqButton(form, "btnClose", "&Close", 7560, 1560);

    // An empty name means that nothing was picked, and the form stays as it was. A picked name is
    // written to the box first, because ArimaRetrieve reads it from there.
    form.Get("btnName").events.Click = [&form, &env, state] {
        const std::string name = PickOneObject(env, 8);
        if (name.empty()) return;
        SetText(form, "txtName", name);
        ArimaRetrieve(form, env, *state);
    };
    form.Get("btnRetrieve").events.Click = [&form, &env, state] {
        ArimaRetrieve(form, env, *state);
    };
    form.Get("btnDependent").events.Click = [&form, &env] {
        const std::string name = PickOneObject(env, 2);
        if (name.empty()) return;
        std::string bank, base, version;
        SplitObjectName(name, bank, base, version);
        SetText(form, "txtDependent", version.empty() ? base : base + "." + version);
        // A pick does not pass through the box's LostFocus, so the naming rule is applied
        // directly.
        ArimaDependentRule(form);
    };
    form.Get("txtDependent").events.LostFocus = [&form] { ArimaDependentRule(form); };
    form.Get("btnTransferSeries").events.Click = [&form, &env] {
        const std::string name = PickOneObject(env, 2);
        if (name.empty()) return;
        std::string bank, base, version;
        SplitObjectName(name, bank, base, version);
        // A pick replaces the whole text of the box; a list of several series has to be typed.
        SetText(form, "txtTransferSeries", version.empty() ? base : base + "." + version);
    };
    // The options window hands its result back in its tag, which must be read after Show returns
    // and before the form is unloaded. If no design is registered under that name, the button does
    // nothing.
    form.Get("btnFitOptions").events.Click = [state] {
        if (!ui::App().HasDesign(FitFormName)) return;
        ui::Form& fit = ui::App().LoadForm(FitFormName);
        fit.Show(true);
        state->fit_options = UpperCase(Trim(fit.tag));
        ui::App().Unload(fit);
    };
    form.Get("btnNew").events.Click = [&form, &env, state] { ArimaNew(form, env, *state); };
    form.Get("btnExecute").events.Click = [&form, &env, state] { ArimaExecute(form, env, *state); };
    form.Get("btnClose").events.Click = [&form] { ui::App().Unload(form); };
    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        form.help_context_id = 17100;
        // The lag lists are filled before ArimaNew runs, because it selects position 0 in lists
        // that have items.
        for (int i = 0; i < 2; ++i) {
            auto& list = form.Get<ui::ComboBox>("cmbLagValue", i);
            list.Clear();
            for (int v = 0; v <= 99; ++v)
                list.AddItem(std::to_string(v));
            list.SetListIndex(0);
        }
        // Starting from a fresh record means that Name stays empty if the session's settings
        // cannot be read, and then no equation is retrieved below.
        state->settings = EquationSettings{};
        ArimaNew(form, env, *state);
        if (!state->settings.Name.empty()) {
            // Written before the definition is read, so the current equation's name is in the box
            // even when its definition cannot be had.
            SetText(form, "txtName", state->settings.Name);
            EquationDefinition def;
            if (ReadEquationDefinition(env.session, env.ports.run, state->settings.Name, def))
                ShowArimaDefinition(form, env, *state, def);
        }
        EquationState().EquationBuilderOpen = true;
    };
    // Commands run elsewhere may have changed the session's settings meanwhile; reading them on
    // activation keeps the options that Execute builds up to date.
    form.events.Activate = [&env, state] { ReadEquationSettings(env.session, state->settings); };
    // A minimized builder counts as not open, which is also the state that a successful Execute
    // leaves behind.
    form.events.Resize = [&form] {
        EquationState().EquationBuilderOpen = form.window_state() != ui::WindowMinimized;
    };
    form.events.Unload = [](bool&) { EquationState().EquationBuilderOpen = false; };
}

// ---- AutoBJ

constexpr int SpecCount = 8;
// The positions matter: SpecificationText and SelectSpec both take 0 and 1 as differencing, 2 to 5
// as term lists, 6 as the constant and 7 as the Box-Cox value. Moving an item means changing both
// functions.
constexpr std::array<const char*, SpecCount> SpecItems = {"Variable Differencing",
                                                          "Variable Seasonal Differencing",
                                                          "AR Term(s)",
                                                          "Seasonal AR Term(s)",
                                                          "MA Term(s)",
                                                          "Seasonal MA Term(s)",
                                                          "Constant Term",
                                                          "Box-Cox Initial Value"};
// Entry i is the command word for item i + 2 of SpecItems, so "AR Term(s)" at position 2 is sent
// as AR.
constexpr std::array<const char*, 4> TermWords = {"AR", "SEASAR", "MA", "SEASMA"};
// The number before the percent sign is matched with the saved setting and sent as CONLIM, while
// AutoBJNew looks up "95%" by its exact text.
constexpr std::array<const char*, 5> ConfidenceItems = {"50%", "75%", "90%", "95%", "99%"};

// For each item, values keeps the texts of the first and second input box. While filling is true
// the code itself is writing to the controls, and the handlers that store or show values return at
// once.
struct AutoBJState {
    std::array<std::array<std::string, 2>, SpecCount> values;
    bool filling = false;
};

// The eight items' values as one text, upper-cased and trimmed: what the engine is asked to fit.
std::string SpecificationText(const std::array<std::array<std::string, 2>, SpecCount>& v) {
    std::string text;
    const char* differencing[] = {"REGDIF", "SEASDIF"};
    for (int i = 0; i < 2; ++i) {
        const auto& [first, second] = v[static_cast<std::size_t>(i)];
        // A second value without a first is not sent. A degree of 1 alone gives "REGDIF 1"; with
        // an order, that follows after a comma.
        if (first.empty()) continue;
        text += std::string(" ") + differencing[i] + " " + std::to_string(RoundedWhole(first));
        if (!second.empty()) text += "," + ShortestDecimal(LeadingValue(Trim(second)));
    }
    for (int i = 0; i < 4; ++i) {
        const auto& [orders, initial] = v[static_cast<std::size_t>(i + 2)];
        if (Trim(orders).empty()) continue;
        const int count = CountFields(orders, ',');
        // Initial values are paired with the orders by position and may be fewer: orders 1,2 with
        // one initial value give AR 1 with that value and AR 2 without any. Values beyond the last
        // order are dropped.
        const int values = Trim(initial).empty() ? 0 : CountFields(initial, ',');
        for (int k = 1; k <= count; ++k) {
            text += std::string(" ") + TermWords[static_cast<std::size_t>(i)] + " " +
                    std::to_string(RoundedWhole(NthField(k, orders, ',')));
            if (k <= values)
                text += "=" + ShortestDecimal(LeadingValue(Trim(NthField(k, initial, ','))));
            if (k < count) text += " ";
        }
    }
    // Zero counts as not given, here and for the Box-Cox value below, so a 0 adds nothing to the
    // text.
    const double constant = LeadingValue(Trim(v[6][0]));
    if (constant != 0) text += " CONSTANT YES=" + ShortestDecimal(constant);
    const double lambda = LeadingValue(Trim(v[7][0]));
    if (lambda != 0) text += " LAMBDA=" + ShortestDecimal(lambda);
    return UpperCase(Trim(text));
}

// Writes the Options page as KEYWORD=value words. The pieces bring their own leading blank and the
// final trim removes the first, so a piece can be added or moved without minding separators.
std::string AutoBJOptions(const ui::Form& form) {
    const auto flag = [&form](const char* token, const char* box) {
        return std::string(token) + (IsChecked(form, box) ? "YES" : "NO");
    };
    const auto& conlim = form.Get<ui::ComboBox>("cmbConlim");
    const std::string confidence = conlim.list_index() >= 0 ? conlim.List(conlim.list_index()) : "";
    const std::string version = UpperCase(Trim(Text(form, "txtVersion")));
    const std::string prefix = UpperCase(Trim(Text(form, "txtPrefix")));
    std::string o = flag(" AUTO=", "chkAuto");
    o += " BCSTEP=" + ShortestDecimal(LeadingValue(Trim(Text(form, "txtBCStep"))));
    o += " NFORE=" + std::to_string(RoundedWhole(Text(form, "txtNFore")));
    // The number in front of the percent sign is sent, so "95%" goes out as 95.
    o += " CONLIM=" + ShortestDecimal(LeadingValue(Trim(confidence)));
    o += flag(" TRACE=", "chkTrace");
    o += flag(" SERIES=", "chkSeries");
    o += flag(" CONF=", "chkConf");
    // A blank version, like a blank prefix below, is sent as the word NULL, so that the keyword
    // does not stand without a value.
    o += " VERSION=" + (version.empty() ? std::string("NULL") : version);
    o += flag(" EQUATION=", "chkEquation");
    o += " PREFIX=" + (prefix.empty() ? std::string("NULL") : prefix);
    o += flag(" CORPLOT=", "chkCorplot");
    return Trim(o);
}

// The first box's rule: the second box and its label only with a first value.
void EnableSecondInput(ui::Form& form) {
    const bool on = !Trim(Text(form, "txtInput", 0)).empty();
    // Emptying the second box also empties the stored second value through that box's Change
    // handler, so a value whose first part is gone is not sent.
    if (!on) SetText(form, "txtInput", "", 1);
    form.Get("txtInput", 1).SetEnabled(on);
    form.Get("Label", 1).SetEnabled(on);
}

// Change stores the text while it is still being typed, so one trailing comma is cut: "1," on the
// way to "1,2" is held as "1". The empty test comes first because back() needs a character.
std::string StoredValue(const std::string& text) {
    std::string v = Trim(text);
    if (!v.empty() && v.back() == ',') v.pop_back();
    return v;
}

// Fits the two input boxes to the selected item: captions and visibility follow its position, and
// the texts come from the state. It does nothing without a selection or while the controls are
// being filled.
void SelectSpec(ui::Form& form, AutoBJState& state) {
    const int i = form.Get<ui::ListBox>("lstSpecs").list_index();
    if (state.filling || i < 0) return;
    const bool terms = i >= 2 && i <= 5;
    form.Get("Label", 0).caption = i <= 1  ? "&Degree"
                                   : terms ? "O&rder (Separate By Commas)"
                                           : "Initial &Value";
    form.Get("Label", 1).caption = i <= 1 ? "O&rder" : "Initial &Value (Separate By Commas)";
    const bool second = i <= 5;
    form.Get("Label", 1).visible = second;
    form.Get("txtInput", 1).visible = second;
    const auto& values = state.values[static_cast<std::size_t>(i)];
    // Without the flag, writing the boxes would raise Change and store the texts back into the
    // very values that are being read here by reference.
    state.filling = true;
    SetText(form, "txtInput", values[0], 0);
    SetText(form, "txtInput", values[1], 1);
    state.filling = false;
    EnableSecondInput(form);
    // Load gets here through AutoBJNew before the window is shown, when the focus cannot be moved
    // yet.
    if (form.visible()) Focus(form, "txtInput", 0);
}

// Clears the form and the stored specifications, then lays the session's saved options over them.
// If there are none to read, the blank form with the 95% level remains.
void AutoBJNew(ui::Form& form, DialogEnvironment& env, AutoBJState& state) {
    state.filling = true;
    for (ui::Control* c : form.Controls()) {
        if (c->kind() == ControlKind::TextBox) static_cast<ui::TextBox*>(c)->SetText("");
        if (c->kind() == ControlKind::CheckBox) static_cast<ui::CheckBox*>(c)->SetValue(0);
    }
    state.values = {};
    state.filling = false;
    auto& conlim = form.Get<ui::ComboBox>("cmbConlim");
    conlim.SetListIndex(conlim.FindItem("95%"));
    form.Get<ui::ListBox>("lstSpecs").SetListIndex(0);
    // Called directly because position 0 may have been selected already, and selecting it again
    // need not raise a Click.
    SelectSpec(form, state);
    AutoBJSettings s;
    if (ReadAutoBJSettings(env.session, s)) {
        const auto check = [&form](const char* box, bool on) {
            form.Get<ui::CheckBox>(box).SetValue(on ? 1 : 0);
        };
        check("chkAuto", s.FindBest);
        SetText(form, "txtBCStep", s.BcStep);
        SetText(form, "txtNFore", std::to_string(s.Forecasts));
        // The levels are compared as numbers, 95 with "95%". A saved level that matches no item
        // leaves the 95% chosen above.
        for (int i = 0; i < conlim.list_count(); ++i)
            if (LeadingWhole(conlim.List(i)) == s.Confidence) conlim.SetListIndex(i);
        check("chkTrace", s.Trace);
        check("chkSeries", s.SaveSeries);
        check("chkConf", s.SaveConfidence);
        SetText(form, "txtVersion", s.Version);
        check("chkEquation", s.SaveEquations);
        SetText(form, "txtPrefix", s.Prefix);
        check("chkCorplot", s.PlotAcf);
    }
    ShowTab(form, "tbAutoBJ", 0);
}

// The series box is the one entry that must be filled. The commands are composed as a single text,
// which is then split at ';' and run piece by piece.
void AutoBJExecute(ui::Form& form, DialogEnvironment& env, AutoBJState& state) {
    const std::string series = UpperCase(Trim(Text(form, "txtSeries")));
    if (series.empty()) {
        Box("Please enter series name(s) for forecasting.", form.caption,
            platform::BoxIconInformation);
        ShowTab(form, "tbAutoBJ", 0);
        Focus(form, "txtSeries");
        return;
    }
    const std::string spec = SpecificationText(state.values);
    const std::string options = AutoBJOptions(form);
    auto& save = form.Get<ui::CheckBox>("chkSaveCommandOptions");
    // With the save box checked, the options go out in a SET AUTOBJ command of their own and the
    // AUTOBJ after it carries none. Otherwise they stand between < and > in the command itself.
    std::string text = save.value() == 1
                           ? "SET AUTOBJ " + options + ";AUTOBJ " + series + " " + spec + ";"
                           : "AUTOBJ <" + options + "> " + series + " " + spec + ";";
    text = UpperCase(Trim(text));
    // Saving applies to one run: the box is cleared before the commands go out, whatever their
    // outcome.
    save.SetValue(0);
    // The text ends in ';', so the split can leave an empty last piece, which is skipped. Running
    // the pieces in order means that a failed SET AUTOBJ stops the AUTOBJ behind it.
    const int pieces = CountFields(text, ';');
    for (int k = 1; k <= pieces; ++k) {
        const std::string piece = Trim(NthField(k, text, ';'));
        if (piece.empty()) continue;
        if (!Run(env, piece + ";", ExecuteNoOutput)) {
            Box("AUTOBJ execution failed.", form.caption, platform::BoxIconError);
            break;
        }
    }
    form.SetWindowState(ui::WindowMinimized);
}

void DesignAutoBJ(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<AutoBJState>();
    form.caption = "Automatic Box-Jenkins";
    form.border_style = 2;
    form.Resize(9000, 5400);
    auto& tabs = Place<ui::TabStrip>(form, ControlKind::TabStrip, "tbAutoBJ", 120, 120, 7200, 4680);
    tabs.tabs = {"&Input", "&Options"};
    tabs.events.Click = [&form] { EnableFrames(form, "tbAutoBJ"); };

    auto& series = EqFrame(form, "fraSeries", "&Series", 240, 480, 6960, 780, &tabs, 0);
    EqBox(form, "txtSeries", "", 120, 300, 5280, &series, 0);
    EqButton(form, "btnSeries", "I&ndex...", 5520, 270, &series);
    auto& specs =
        EqFrame(form, "fraSpecs", "S&pecifications (Optional)", 240, 1380, 6960, 3180, &tabs, 0);
    auto& list = Place<ui::ListBox>(form, ControlKind::ListBox, "lstSpecs", 120, 300, 3000, 2700,
                                    "", &specs);
    // Both rows share their control names and differ by index, 0 for the first value and 1 for the
    // second. The captions stay empty until SelectSpec writes them.
    for (int i = 0; i < 2; ++i) {
        Place<ui::Label>(form, ControlKind::Label, "Label", 3360, 300 + i * 900, 3480, 300, "",
                         &specs, i);
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtInput", 3360, 600 + i * 900, 3360, 330,
                           "", &specs, i);
    }

    auto& checks = EqFrame(form, "fraCheckBoxes", "", 240, 480, 3720, 2700, &tabs, 1);
    EqCheck(form, "chkAuto", "&Find Best Box-Jenkins Model", 120, 240, 3480, &checks);
    EqCheck(form, "chkTrace", "&Trace In Process Results", 120, 630, 3480, &checks);
    EqCheck(form, "chkSeries", "&Save Predicted / Residual Series", 120, 1020, 3480, &checks);
    EqCheck(form, "chkConf", "Save Upper / &Lower Confidence Series", 120, 1410, 3480, &checks);
    EqCheck(form, "chkEquation", "Save &Equation(s)", 120, 1800, 3480, &checks);
    EqCheck(form, "chkCorplot", "&Plot ACF and PACF", 120, 2190, 3480, &checks);
    auto& others = EqFrame(form, "fraOthers", "", 4080, 480, 3120, 2700, &tabs, 1);
    EqBox(form, "txtBCStep", "&Box-Cox Step Value", 120, 240, 900, &others, 1980);
    EqBox(form, "txtNFore", "Fo&recast Periods", 120, 690, 900, &others, 1980);
    EqBox(form, "txtVersion", "Equation &Version", 120, 1140, 900, &others, 1980);
    EqBox(form, "txtPrefix", "Prefi&x", 120, 1590, 900, &others, 1980);
    auto& drops = EqFrame(form, "fraDropDowns", "", 240, 3300, 6960, 780, &tabs, 1);
    Place<ui::Label>(form, ControlKind::Label, "lblConlim", 120, 330, 1800, 300,
                     "Co&nfidence Level:", &drops);
    auto& conlim = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbConlim", 1980, 300, 1200,
                                       330, "", &drops);
    conlim.style = 2;
    // On the Options tab, enabled whichever frames are.
    EqCheck(form, "chkSaveCommandOptions", "S&ave Command Options", 360, 4200, 3600, &tabs)
        .tab_page = 1;

    EqButton(form, "btnExecute", "Exec&ute", 7560, 600).SetDefault(true);
    EqButton(form, "btnNew", "Ne&w", 7560, 1080);
    EqButton(form, "btnClose", "&Close", 7560, 1560);

    list.events.Click = [&form, state] { SelectSpec(form, *state); };
    // What is typed is stored at once under the selected item, so moving to another item needs no
    // saving step.
    form.Get("txtInput", 0).events.Change = [&form, state] {
        if (state->filling) return;
        const int i = form.Get<ui::ListBox>("lstSpecs").list_index();
        if (i < 0) return;
        state->values[static_cast<std::size_t>(i)][0] = StoredValue(Text(form, "txtInput", 0));
        EnableSecondInput(form);
    };
    form.Get("txtInput", 1).events.Change = [&form, state] {
        if (state->filling) return;
        const int i = form.Get<ui::ListBox>("lstSpecs").list_index();
        if (i < 0) return;
        state->values[static_cast<std::size_t>(i)][1] = StoredValue(Text(form, "txtInput", 1));
    };
    // The selector is shared through env, so its fields are set again before the pick. Without a
    // pick function, or with an empty answer, the box keeps its text.
    form.Get("btnSeries").events.Click = [&form, &env] {
        env.selector.kind = 2;
        env.selector.bank_scope = 0;
        env.selector.flags = 0;
        if (!env.pick) return;
        const std::string names = UpperCase(Trim(env.pick(env.selector)));
        if (!names.empty()) SetText(form, "txtSeries", names);
    };
    form.Get("btnNew").events.Click = [&form, &env, state] { AutoBJNew(form, env, *state); };
    form.Get("btnExecute").events.Click = [&form, &env, state] {
        AutoBJExecute(form, env, *state);
    };
    form.Get("btnClose").events.Click = [&form] { ui::App().Unload(form); };
    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        form.help_context_id = 1050;
        // Filling the lists may raise Click, and the flag keeps SelectSpec out until the lists are
        // complete and AutoBJNew sets up the input boxes.
        state->filling = true;
        auto& specs_list = form.Get<ui::ListBox>("lstSpecs");
        specs_list.Clear();
        for (const char* item : SpecItems)
            specs_list.AddItem(item);
        auto& levels = form.Get<ui::ComboBox>("cmbConlim");
        levels.Clear();
        for (const char* item : ConfidenceItems)
            levels.AddItem(item);
        state->filling = false;
        AutoBJNew(form, env, *state);
    };
}

}  // namespace

// Ties each window name to the function that builds its controls. The lambdas hold env by
// reference, so env has to outlive the registrations.
void RegisterArimaForms(DialogEnvironment& env) {
    ui::App().RegisterForm(ArimaFormName, [&env](ui::Form& form) { DesignArima(form, env); });
    ui::App().RegisterForm(AutoBJFormName, [&env](ui::Form& form) { DesignAutoBJ(form, env); });
}

}  // namespace quorin::frontend::dialogs
