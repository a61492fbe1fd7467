// Lags, the lag range and polynomial settings of one term (its text in and out through the
// window's Tag), and Engran, the Engle-Granger two-step cointegration window, which sends one
// ENGRAN command.
#include <memory>

#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// ---- Lags

// OK: the lag term text into the Tag; false (the window stays) when a box refused an entry.
bool LagsOk(ui::Form& form) {
    // The name part is what stands before the first blank of the incoming Tag, and with no blank
    // the whole text is taken. The lag settings after it are dropped here, because the term is
    // rebuilt from the boxes below.
    const std::string head = UpperCase(Trim(form.tag));
    const std::string v = InnermostArgument(head.substr(0, head.find(' ')));
    // Gives back false so that a failed check can report and leave LagsOk in one statement. A null
    // focus leaves the focus where it is.
    const auto refuse = [&form](const std::string& text, const char* focus) {
        Box(text, form.caption, platform::BoxIconInformation);
        if (focus != nullptr) Focus(form, focus);
        return false;
    };
    // Negative entries become 0 rather than being refused, so the order test below sees two
    // numbers of at least 0. Equal values pass: 2 and 2 is a range of one lag, while 3 and 2 is
    // refused.
    long from = std::max(0L, LeadingWhole(Text(form, "txtFrom")));
    long to = std::max(0L, LeadingWhole(Text(form, "txtTo")));
    if (to < from)
        return refuse("Starting lag value must be less than or equal to ending lag value.",
                      nullptr);
    // The boxes are rewritten with the numbers that were read, so the user sees what goes into the
    // term. This stands even when a later box is refused.
    SetText(form, "txtFrom", std::to_string(from));
    SetText(form, "txtTo", std::to_string(to));
    std::string text = v + " FROM " + std::to_string(from) + " TO " + std::to_string(to);
    // A blank degree leaves DEGREE= out of the term altogether. Once something is entered it must
    // come to 1 or more, so 0 is refused here although it is accepted for the lags.
    if (!Trim(Text(form, "txtDegree")).empty()) {
        const long d = LeadingWhole(Text(form, "txtDegree"));
        if (d <= 0) return refuse("Invalid Degree value.", "txtDegree");
        text += " DEGREE=" + std::to_string(d);
        SetText(form, "txtDegree", std::to_string(d));
    }
    if (IsChecked(form, "chkNear")) text += " NEAR";
    if (IsChecked(form, "chkFar")) text += " FAR";
    // The order of the rows is the order of the settings in the term. Shaping weight and sum
    // weight share the token WEIGHT=, so 1, 2 and 3 in the three boxes give " WEIGHT=1 SUM=2
    // WEIGHT=3", and swapping rows would change what the text says.
    const struct {
        const char* box;
        const char* message;
        const char* token;
    } values[] = {{"txtShapingWeight", "Invalid Shaping Weight value.", " WEIGHT="},
                  {"txtCoefficientSum", "Invalid Coefficient Sum value.", " SUM="},
                  {"txtSumWeight", "Invalid Sum Weight value.", " WEIGHT="}};
    for (const auto& v2 : values) {
        if (Trim(Text(form, v2.box)).empty()) continue;
        const double value = LeadingValue(Text(form, v2.box));
        // Zero is a valid entry here; a negative one ends the run. Boxes handled earlier in the
        // loop keep their rewritten text, but the Tag is still untouched.
        if (value < 0) return refuse(v2.message, v2.box);
        const std::string shown = ShortestDecimal(value);
        text += v2.token + shown;
        SetText(form, v2.box, shown);
    }
    // The Tag is replaced only after the last check has passed, so a refusal leaves the incoming
    // term in place for the next press of OK.
    form.tag = Trim(text);
    return true;
}

// Builds the controls once and wires them to the Tag: Activate reads the term out of it, OK writes
// the new term back and Cancel empties it. Both buttons hide the form instead of unloading it,
// because AskLagRange still has to read the Tag.
void DesignLags(ui::Form& form) {
    form.caption = "Lags";
    form.border_style = 3;
    form.Resize(5400, 4200);
    auto& range = EqFrame(form, "fraRange", "Range", 120, 120, 3600, 1380);
    // Two characters limit an entry to 99 at most, and a typed minus sign still fits, which is why
    // LagsOk clamps negatives.
    EqBox(form, "txtFrom", "&From:", 120, 300, 600, &range, 900).max_length = 2;
    EqBox(form, "txtTo", "&To:", 1800, 300, 600, &range, 600).max_length = 2;
    auto& note = Place<ui::Label>(form, ControlKind::Label, "lblNote", 120, 840, 3300, 300,
                                  "Specify 0 For No Lag", &range);
    note.fore_color = 0xFF0000;
    auto& lags = EqFrame(form, "fraDistributed", "Distributed Lags", 120, 1620, 3600, 2400);
    EqBox(form, "txtDegree", "&Polynomial Degree:", 120, 300, 600, &lags, 2400).max_length = 2;
    EqBox(form, "txtShapingWeight", "&Shaping Weight:", 120, 690, 600, &lags, 2400).max_length = 4;
    EqBox(form, "txtCoefficientSum", "&Coefficient Sum:", 120, 1080, 600, &lags, 2400).max_length =
        4;
    EqBox(form, "txtSumWeight", "S&um Weight:", 120, 1470, 600, &lags, 2400).max_length = 4;
    EqCheck(form, "chkNear", "Force &Near Point To Zero", 120, 1860, 3300, &lags);
    // The top set at the end of the statement replaces the position passed in, so the box ends up
    // at 2100. The frame is then made 120 taller to go with it.
    EqCheck(form, "chkFar", "Force F&ar Point To Zero", 120, 2040 + 0, 3300, &lags).top = 2100;
    lags.height = 2520;
    auto& ok = EqButton(form, "btnOK", "OK", 3960, 180);
    ok.SetDefault(true);
    auto& cancel = EqButton(form, "btnCancel", "Cancel", 3960, 660);
    cancel.SetCancel(true);
    // These values stand until the first Activate, which overwrites both boxes from the parsed
    // term.
    SetText(form, "txtFrom", "1");
    SetText(form, "txtTo", "1");
    ok.events.Click = [&form] {
        if (LagsOk(form)) form.Hide();
    };
    // The empty Tag is the sign of cancelling: AskLagRange hands it on as an empty answer.
    cancel.events.Click = [&form] {
        form.tag.clear();
        form.Hide();
    };
    // The boxes are filled here and not while the form is being built, because AskLagRange sets
    // the Tag after LoadForm has returned. Each activation reads the Tag again and overwrites what
    // the boxes hold.
    form.events.Activate = [&form] {
        LagTerm term;
        ParseLagTerm(UpperCase(Trim(form.tag)), term);
        form.caption = term.Name.empty() ? "Lags" : "Lags For " + term.Name;
        SetText(form, "txtFrom", term.From);
        SetText(form, "txtTo", term.To);
        SetText(form, "txtDegree", term.Degree);
        SetText(form, "txtShapingWeight", term.ShapingWeight);
        SetText(form, "txtCoefficientSum", term.Sum);
        SetText(form, "txtSumWeight", term.SumWeight);
        form.Get<ui::CheckBox>("chkNear").SetValue(term.Near ? 1 : 0);
        form.Get<ui::CheckBox>("chkFar").SetValue(term.Far ? 1 : 0);
    };
}

// ---- Engran

constexpr const char* EngranTitle = "QUORIN Cointegration";
// This mark is part of the list item's text, and no separate flag is kept. The double-click
// handler appends it, SplitSeries sorts by it and EngranExecute searches for it, so all three
// depend on the same spelling.
constexpr const char* Deterministic = "(Deterministic)";

// State shared by the button handlers of one cointegration window. While picking is false,
// AddSeries does not open the selector for an empty box; EngranExecute relies on this when it
// collects names that were typed but not yet added.
struct EngranState {
    bool picking = true;
};

// Both ends are included. A list that starts at 0 has each number at the index of the same value,
// and EngranCommand uses this for the KPSS lags; in a list that starts at 1, the number 3 sits at
// index 2.
void FillNumbers(ui::ComboBox& list, int from, int to) {
    for (int i = from; i <= to; ++i)
        list.AddItem(std::to_string(i));
}

// The label's name is the combo's name with its first three letters exchanged for "lbl", so
// "cmbKPSSLags" gets "lblKPSSLags". The handlers that enable and disable the KPSS controls look
// the label up by that derived name, so a new name must keep a three-letter prefix.
ui::ComboBox& Combo(ui::Form& form, const std::string& name, const std::string& caption, int left,
                    int top, int width, ui::Control* container, int label_width) {
    Place<ui::Label>(form, ControlKind::Label, "lbl" + name.substr(3), left, top + 30,
                     label_width - 60, 300, caption, container);
    auto& combo = Place<ui::ComboBox>(form, ControlKind::ComboBox, name, left + label_width, top,
                                      width, 330, "", container);
    combo.style = 2;
    return combo;
}

// The order and first letters of the items matter elsewhere: EngranDefaults selects them by
// position and IncludeCodes sends their initials I, S and T. Without the trend there are two
// items, so position 2 does not exist.
ui::ListBox& IncludeList(ui::Form& form, const std::string& name, const std::string& caption,
                         int left, int top, ui::Control* container, bool trend) {
    Place<ui::Label>(form, ControlKind::Label, "lbl" + name.substr(3), left, top, 1500, 300,
                     caption, container);
    auto& list = Place<ui::ListBox>(form, ControlKind::ListBox, name, left, top + 300, 2100, 780,
                                    "", container);
    list.multi_select = ui::SelectSimple;
    list.AddItem("Intercept Term");
    list.AddItem("Seasonal Dummies");
    if (trend) list.AddItem("Time Trend");
    return list;
}

// The old selection is cleared first, since these lists allow several selected items and would
// otherwise keep earlier choices next to the new ones.
void SelectOnly(ui::ListBox& list, std::initializer_list<int> selected) {
    for (int i = 0; i < list.list_count(); ++i)
        list.SetSelected(i, false);
    for (int i : selected)
        list.SetSelected(i, true);
}

void ChooseItem(ui::ComboBox& combo, const std::string& item) {
    combo.SetListIndex(combo.FindItem(item));
}

// Used both on loading and by the New button. The combo and include lists must already be filled,
// because the defaults are chosen from their items by text or by position.
void EngranDefaults(ui::Form& form) {
    form.Get<ui::ListBox>("lstSeries").Clear();
    form.Get<ui::ListBox>("lstExtraSeries").Clear();
    SetText(form, "txtSeries", "");
    SetText(form, "txtExtraSeries", "");
    ChooseItem(form.Get<ui::ComboBox>("cmbHighestOrder"), "3");
    ChooseItem(form.Get<ui::ComboBox>("cmbRegressionLags"), "0");
    ChooseItem(form.Get<ui::ComboBox>("cmbResidualLags"), "0");
    ChooseItem(form.Get<ui::ComboBox>("cmbKPSSLags"), "8");
    SelectOnly(form.Get<ui::ListBox>("lstIncludeTestCI"), {0, 1});
    SelectOnly(form.Get<ui::ListBox>("lstIncludeCI"), {0, 1});
    // Position 1 is Seasonal Dummies, so the residual test starts with the code S, while the other
    // three lists start with IS.
    SelectOnly(form.Get<ui::ListBox>("lstIncludeTestResiduals"), {1});
    SelectOnly(form.Get<ui::ListBox>("lstIncludeECM"), {0, 1});
    for (const char* combo : {"cmbEstimateCI", "cmbTestResiduals", "cmbEstimateECM"})
        ChooseItem(form.Get<ui::ComboBox>(combo), "Auto");
    ChooseItem(form.Get<ui::ComboBox>("cmbCriticalValues"), "5%");
    SetText(form, "txtEquation", "STEP1");
    SetText(form, "txtECM", "STEP2");
    SetText(form, "txtDescription", "Cointegrating Equation");
    SetText(form, "txtDescriptionECM", "ECM Equation");
    form.Get<ui::CheckBox>("chkTestICI").SetValue(1);
    form.Get<ui::CheckBox>("chkRunKPSS").SetValue(0);
    form.Get("lblDepVar").caption = "Click series name to select dependent variable.";
    form.Get<ui::TabStrip>("tbEngran").SetTab(0);
}

// Moves names from the entry box into the list, or from the selector when the box is empty and
// picking is allowed. A text such as "GNP,CONS" adds two items. Names already in the list are not
// checked for, so a repeated name is added again.
void AddSeries(ui::Form& form, DialogEnvironment& env, const EngranState& state, bool extra) {
    const char* box = extra ? "txtExtraSeries" : "txtSeries";
    auto& list = form.Get<ui::ListBox>(extra ? "lstExtraSeries" : "lstSeries");
    std::string names = UpperCase(Trim(Text(form, box)));
    if (names.empty() && state.picking && env.pick) {
        // The selector settings live in the environment and the equation buttons set them too, so
        // all three are written before each pick.
        env.selector.kind = 2;
        env.selector.bank_scope = 0;
        env.selector.flags = 0;
        names = UpperCase(Trim(env.pick(env.selector)));
    }
    // Covers an empty answer from the selector as well as an empty box without picking; the list
    // and its selection then stay as they were.
    if (names.empty()) return;
    for (int k = 1; k <= CountFields(names, ','); ++k)
        list.AddItem(NthField(k, names, ','));
    // In the main list the selected item is the dependent variable, so after each addition the
    // first item takes that role until the user clicks another.
    list.SetListIndex(0);
    SetText(form, box, "");
    // The optional list has no dependent variable, so its selection is taken away again.
    if (extra) {
        list.SetSelected(0, false);
        list.SetListIndex(-1);
    }
}

// Builds one option word from the initials of the selected items in list order: intercept and
// trend without seasonals give "IT". X stands for an empty selection, so the option never goes out
// without a value. Items must not be empty, because their first character is read unchecked.
std::string IncludeCodes(const ui::ListBox& list) {
    std::string codes;
    for (int i = 0; i < list.list_count(); ++i)
        if (list.Selected(i)) codes += static_cast<char>(std::toupper(list.List(i)[0]));
    return codes.empty() ? "X" : codes;
}

// Returns the text already wrapped in double quotes. A quote inside it would end the label early,
// so it is removed along with the other listed characters: Say "hi"! becomes "Say hi". The
// fallback is used when nothing but blanks remains.
std::string Description(const std::string& text, const char* fallback) {
    std::string kept;
    for (char c : Trim(text))
        if (std::string("!\"'#~").find(c) == std::string::npos) kept += c;
    kept = Trim(kept);
    return "\"" + (kept.empty() ? std::string(fallback) : kept) + "\"";
}

// The stochastic and deterministic names of a series list; the selected item is stochastic.
void SplitSeries(const ui::ListBox& list, bool with_selected, std::string& stochastic,
                 std::string& deterministic) {
    for (int i = 0; i < list.list_count(); ++i) {
        std::string item = UpperCase(Trim(list.List(i)));
        // The item was put in upper case, so the mark must be as well or it would not be found.
        // When it is missing, the position is npos and the substr calls below keep the whole item.
        const std::size_t mark = item.find(UpperCase(Deterministic));
        const bool selected = with_selected && i == list.list_index();
        // The selected item goes to the stochastic names even if it carries the mark, and the mark
        // is cut off either way.
        if (mark == std::string::npos || selected) {
            std::string name = Trim(item.substr(0, mark));
            stochastic += (stochastic.empty() ? "" : ",") + name;
        } else {
            deterministic += (deterministic.empty() ? "" : ",") + Trim(item.substr(0, mark));
        }
    }
}

// Turns the window's settings into the command text. An item must be selected in lstSeries, since
// its text is read without a check; EngranExecute makes sure of that before calling.
std::string EngranCommand(const ui::Form& form) {
    const auto& series = form.Get<ui::ListBox>("lstSeries");
    std::string s, d, e, unused;
    SplitSeries(series, true, s, d);
    // The optional list is split without a dependent variable. Its unmarked names become ECMRHS,
    // and marked ones go into a string that is not sent.
    SplitSeries(form.Get<ui::ListBox>("lstExtraSeries"), false, e, unused);
    // Cutting at the first blank leaves the bare name, without any padding or mark behind it.
    std::string lhs = UpperCase(Trim(series.List(series.list_index())));
    lhs = Trim(lhs.substr(0, lhs.find(' ')));
    // Yields an empty string when nothing is selected, so the list is not read at index -1.
    const auto combo = [&form](const char* name) {
        const auto& c = form.Get<ui::ComboBox>(name);
        return c.list_index() >= 0 ? c.List(c.list_index()) : std::string();
    };
    const bool kpss = IsChecked(form, "chkRunKPSS");
    const std::string percent = combo("cmbCriticalValues");
    std::string c = "ENGRAN <EXECUTE ECHO=NO> " + s + " ";
    c += "LHS=" + lhs + " ";
    c += "CIEQ=" + UpperCase(Trim(Text(form, "txtEquation"))) + " ";
    c += "ECMEQ=" + UpperCase(Trim(Text(form, "txtECM"))) + " ";
    c += " ITORD=" + combo("cmbHighestOrder") + " ";
    c += " ITLAGS=" + combo("cmbRegressionLags") + " ";
    c += " ITOPT=" + IncludeCodes(form.Get<ui::ListBox>("lstIncludeTestCI"));
    // The index can stand for the number because this list is filled from 0. With the test
    // switched off, 0 is sent whatever the combo shows.
    c += " KPSSLAGS=" +
         std::to_string(kpss ? form.Get<ui::ComboBox>("cmbKPSSLags").list_index() : 0);
    c += " CIRHS=" + (d.empty() ? std::string("NONE") : d);
    c += " CIOPT=" + IncludeCodes(form.Get<ui::ListBox>("lstIncludeCI"));
    c += " CIEQLAB=" + Description(Text(form, "txtDescription"), "Cointegrating Equation") + " ";
    c += " CITLAGS=" + combo("cmbResidualLags") + " ";
    c += " CITOPT=" + IncludeCodes(form.Get<ui::ListBox>("lstIncludeTestResiduals"));
    c += " ECMRHS=" + (e.empty() ? std::string("NONE") : e);
    c += " ECMOPT=" + IncludeCodes(form.Get<ui::ListBox>("lstIncludeECM"));
    c += " ECMEQLAB=" + Description(Text(form, "txtDescriptionECM"), "ECM Equation") + " ";
    c += std::string(" TESTI1=") + (IsChecked(form, "chkTestICI") ? "YES" : "NO");
    c += std::string(" RUNKPSS=") + (kpss ? "YES" : "NO");
    c += " RUNCI=" + UpperCase(combo("cmbEstimateCI"));
    c += " TESTCI=" + UpperCase(combo("cmbTestResiduals"));
    c += " RUNECM=" + UpperCase(combo("cmbEstimateECM"));
    // The percent sign is cut off, so "5%" is sent as PERCENT=5.
    c += " PERCENT=" + percent.substr(0, percent.find('%'));
    return Trim(c) + ";";
}

// Collects typed names, checks the choices, sends the command and minimizes the window. Each
// failed check shows its message, turns to the page concerned and leaves before anything is sent.
void EngranExecute(ui::Form& form, DialogEnvironment& env, EngranState& state) {
    // Names still in the entry boxes count as chosen. Picking is off for these two calls so that
    // an empty box does not open the selector, and it is switched on again before any check can
    // return.
    state.picking = false;
    AddSeries(form, env, state, true);
    AddSeries(form, env, state, false);
    state.picking = true;
    const auto& series = form.Get<ui::ListBox>("lstSeries");
    const auto refuse = [&form](const std::string& text, int tab, const char* focus = nullptr) {
        Box(text, EngranTitle, platform::BoxIconInformation);
        form.Get<ui::TabStrip>("tbEngran").SetTab(tab);
        if (focus != nullptr) Focus(form, focus);
    };
    // The order of these three checks matters: the last one reads the selected item, which needs a
    // filled list and an index of at least 0.
    if (series.list_count() == 0) return refuse("Select series to use for cointegration.", 0);
    if (series.list_index() < 0) return refuse("Select a dependent variable.", 0);
    if (series.List(series.list_index()).find(Deterministic) != std::string::npos)
        return refuse("Dependent variable cannot be deterministic.", 0);
    const std::string ci = UpperCase(Trim(Text(form, "txtEquation")));
    const std::string ecm = UpperCase(Trim(Text(form, "txtECM")));
    if (ci.empty()) return refuse("Must specify a name for the cointegration equation.", 0);
    if (ecm.empty())
        return refuse("Must specify a name for the error correcting model equation.", 1);
    // Both names were trimmed and put in upper case, just as EngranCommand sends them, so "step1"
    // and "STEP1" count as the same name.
    if (ci == ecm)
        return refuse(
            "The Cointegration and Error Correcting Model equations cannot have the same name.", 0,
            "txtEquation");
    // The engine's output shows in the output window; a failure has no box of its own.
    Run(env, EngranCommand(form), 0);
    form.SetWindowState(ui::WindowMinimized);
}

// Places the controls of the four pages first and wires the events afterwards, as the handlers
// find their controls by name. They hold the form and the environment by reference, so both must
// outlive them, while the shared pointer keeps the state alive as long as a handler holds it.
void DesignEngran(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<EngranState>();
    form.caption = "Engle-Granger 2-Step Cointegration";
    form.border_style = 2;
    form.Resize(9000, 6600);
    auto& tabs = Place<ui::TabStrip>(form, ControlKind::TabStrip, "tbEngran", 120, 120, 7200, 6000);
    // The position in this list is the page number, 0 to 3, which is passed to EqFrame for each
    // frame and to SetTab in EngranExecute. Reordering the captions means changing those numbers
    // too.
    tabs.tabs = {"&Cointegration", "&ECM", "&Tests", "&Options"};
    // "&Cointegration"
    auto& variables =
        EqFrame(form, "fraVariables", "&Variables (double-click for deterministic toggling)", 240,
                480, 6960, 3900, &tabs, 0);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtSeries", 120, 300, 4200, 330, "",
                       &variables);
    Place<ui::ListBox>(form, ControlKind::ListBox, "lstSeries", 120, 720, 4200, 2400, "",
                       &variables);
    EqButton(form, "btnSeries", "", 4440, 300, &variables, 480);
    EqButton(form, "btnDelete", "", 4440, 780, &variables, 480);
    EqButton(form, "btnDeleteAll", "", 4440, 1260, &variables, 480);
    Place<ui::Label>(form, ControlKind::Label, "lblButtonHelp", 5040, 300, 1800, 300, "",
                     &variables);
    Place<ui::Label>(form, ControlKind::Label, "lblDepVar", 120, 3240, 6600, 300, "", &variables);
    auto& equation = EqFrame(form, "fraEquation", "E&quation", 240, 4500, 6960, 780, &tabs, 0);
    EqBox(form, "txtEquation", "", 120, 300, 3000, &equation, 0);
    EqButton(form, "btnEquation", "&Index...", 3240, 270, &equation);
    // "&ECM"
    auto& ecm = EqFrame(form, "fraECM", "E&rror Correcting Model", 240, 480, 6960, 780, &tabs, 1);
    EqBox(form, "txtECM", "", 120, 300, 3000, &ecm, 0);
    EqButton(form, "btnECM", "&Index...", 3240, 270, &ecm);
    auto& extra =
        EqFrame(form, "fraOptVariables", "Varia&bles (Optional)", 240, 1380, 6960, 3900, &tabs, 1);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtExtraSeries", 120, 300, 4200, 330, "",
                       &extra);
    Place<ui::ListBox>(form, ControlKind::ListBox, "lstExtraSeries", 120, 720, 4200, 2400, "",
                       &extra);
    EqButton(form, "btnExtraSeries", "", 4440, 300, &extra, 480);
    EqButton(form, "btnExtraDelete", "", 4440, 780, &extra, 480);
    EqButton(form, "btnExtraDeleteAll", "", 4440, 1260, &extra, 480);
    Place<ui::Label>(form, ControlKind::Label, "lblButtonHelpExtra", 5040, 300, 1800, 300, "",
                     &extra);
    // "&Tests"
    auto& integration =
        EqFrame(form, "fraIntegrationTests", "Integration", 240, 480, 6960, 1800, &tabs, 2);
    FillNumbers(Combo(form, "cmbHighestOrder", "Or&der:", 120, 300, 900, &integration, 1500), 1, 9);
    FillNumbers(
        Combo(form, "cmbRegressionLags", "&Augmentations:", 120, 720, 900, &integration, 1500), 0,
        99);
    IncludeList(form, "lstIncludeTestCI", "&Include:", 3000, 240, &integration, true);
    auto& residuals = EqFrame(form, "fraCointegrationResiduals", "Cointegration Residuals", 240,
                              2400, 6960, 1500, &tabs, 2);
    FillNumbers(Combo(form, "cmbResidualLags", "Au&gmentations:", 120, 300, 900, &residuals, 1500),
                0, 99);
    IncludeList(form, "lstIncludeTestResiduals", "Incl&ude:", 3000, 240, &residuals, false);
    auto& kpss = EqFrame(form, "fraKPSSOptions", "KPSS Options", 240, 4020, 6960, 1140, &tabs, 2);
    EqCheck(form, "chkRunKPSS", "&KPSS Test", 120, 300, 2400, &kpss);
    FillNumbers(
        Combo(form, "cmbKPSSLags", "K&PSS Lag Truncation Parameter:", 120, 690, 900, &kpss, 3000),
        0, 99);
    // "&Options"
    auto& options_ci =
        EqFrame(form, "fraOptionsCI", "Cointegration", 240, 480, 6960, 2400, &tabs, 3);
    Combo(form, "cmbEstimateCI", "E&stimate Equation:", 120, 300, 1200, &options_ci, 1800);
    IncludeList(form, "lstIncludeCI", "I&nclude:", 3600, 240, &options_ci, true);
    EqBox(form, "txtDescription", "&Description:", 120, 1440, 4800, &options_ci, 1500);
    EqCheck(form, "chkTestICI", "Se&ries", 120, 1920, 1200, &options_ci);
    Combo(form, "cmbTestResiduals", "Res&iduals:", 1500, 1920, 1200, &options_ci, 1200);
    auto& options_ecm =
        EqFrame(form, "fraOptionsECM", "Error Correcting Model", 240, 3000, 6960, 1800, &tabs, 3);
    Combo(form, "cmbEstimateECM", "Esti&mate Equation:", 120, 300, 1200, &options_ecm, 1800);
    IncludeList(form, "lstIncludeECM", "Incl&ude:", 3600, 240, &options_ecm, false);
    EqBox(form, "txtDescriptionECM", "Descri&ption:", 120, 1320, 4800, &options_ecm, 1500);
    auto& critical = EqFrame(form, "fraCriticalValues", "Critical &Values Percentage", 240, 4920,
                             6960, 780, &tabs, 3);
    auto& percent = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbCriticalValues", 120, 300,
                                        1200, 330, "", &critical);
    percent.style = 2;
    for (const char* p : {"1%", "5%", "10%"})
        percent.AddItem(p);
    // These combos must be filled before Load runs EngranDefaults, which chooses "Auto" in each.
    // EngranCommand sends the chosen text in upper case as YES, NO or AUTO.
    for (const char* name : {"cmbEstimateCI", "cmbTestResiduals", "cmbEstimateECM"})
        for (const char* item : {"Yes", "No", "Auto"})
            form.Get<ui::ComboBox>(name).AddItem(item);
    EqButton(form, "btnExecute", "E&xecute", 7560, 600);
    EqButton(form, "btnNew", "Ne&w", 7560, 1080);
    EqButton(form, "btnClose", "C&lose", 7560, 1560);

    // Only frames placed directly on the tab strip are switched: those of the current page are
    // enabled and those of the other pages disabled. A new page needs its controls inside such a
    // frame to take part in this.
    tabs.events.Click = [&form, &tabs] {
        for (ui::Control* c : form.Controls())
            if (c->kind() == ControlKind::Frame && c->container() == &tabs)
                c->SetEnabled(c->tab_page == tabs.tab());
    };
    // Makes a mouse handler that writes a fixed text into a help label. The buttons have no
    // captions, so this label is what names them; the surrounding frame gets a handler with empty
    // text, which clears it when the pointer moves off a button. The captured pointers must point
    // to lasting text, as the string literals here do.
    const auto help = [&form](const char* label, const char* text) {
        return [&form, label, text](int, int, int, int) { form.Get(label).caption = text; };
    };
    form.Get("btnSeries").events.MouseMove = help("lblButtonHelp", "Select");
    form.Get("btnDelete").events.MouseMove = help("lblButtonHelp", "Delete");
    form.Get("btnDeleteAll").events.MouseMove = help("lblButtonHelp", "Delete All");
    variables.events.MouseMove = help("lblButtonHelp", "");
    form.Get("btnExtraSeries").events.MouseMove = help("lblButtonHelpExtra", "Select");
    form.Get("btnExtraDelete").events.MouseMove = help("lblButtonHelpExtra", "Delete");
    form.Get("btnExtraDeleteAll").events.MouseMove = help("lblButtonHelpExtra", "Delete All");
    extra.events.MouseMove = help("lblButtonHelpExtra", "");
    form.Get("btnSeries").events.Click = [&form, &env, state] {
        AddSeries(form, env, *state, false);
    };
    form.Get("btnExtraSeries").events.Click = [&form, &env, state] {
        AddSeries(form, env, *state, true);
    };
    // One maker serves the four delete buttons. Deleting one item needs a selection and does
    // nothing to the list without it; afterwards the first remaining item is selected, so the
    // button can be pressed repeatedly.
    const auto remove = [&form](const char* list_name, bool all, bool dependent) {
        return [&form, list_name, all, dependent] {
            auto& list = form.Get<ui::ListBox>(list_name);
            if (all) {
                list.Clear();
            } else if (list.list_index() >= 0) {
                list.RemoveItem(list.list_index());
                if (list.list_count() > 0) list.SetListIndex(0);
            }
            if (dependent) form.Get("lblDepVar").caption = "";
        };
    };
    form.Get("btnDelete").events.Click = remove("lstSeries", false, true);
    form.Get("btnDeleteAll").events.Click = remove("lstSeries", true, true);
    form.Get("btnExtraDelete").events.Click = remove("lstExtraSeries", false, false);
    form.Get("btnExtraDeleteAll").events.Click = remove("lstExtraSeries", true, false);
    auto& series = form.Get<ui::ListBox>("lstSeries");
    series.events.Click = [&form, &series] {
        const int i = series.list_index();
        form.Get("lblDepVar").caption =
            i < 0 ? "" : "The dependent variable is " + UpperCase(Trim(series.List(i))) + ".";
    };
    series.events.DblClick = [&series] {
        const int i = series.list_index();
        if (i < 0) return;
        std::string item = series.List(i);
        const std::size_t blank = item.find(' ');
        // A blank in the item is taken as the sign that it is marked. "GNP" is padded with 15
        // blanks to 18 characters before the mark is added, which lines the marks up; the next
        // double-click cuts at the first blank and gives "GNP" back.
        if (blank == std::string::npos) {
            item.resize(18, ' ');
            item += Deterministic;
        } else {
            item = item.substr(0, blank);
        }
        series.SetList(i, item);
    };
    // Makes the click handler for either Index button. An empty answer from the selector leaves
    // the name in the box unchanged.
    const auto pick_equation = [&form, &env](const char* box) {
        return [&form, &env, box] {
            env.selector.kind = 8;
            env.selector.bank_scope = 0;
            env.selector.flags = 0;
            if (!env.pick) return;
            const std::string name = UpperCase(Trim(env.pick(env.selector)));
            if (!name.empty()) SetText(form, box, name);
        };
    };
    form.Get("btnEquation").events.Click = pick_equation("txtEquation");
    form.Get("btnECM").events.Click = pick_equation("txtECM");
    form.Get("chkRunKPSS").events.Click = [&form] {
        const bool on = IsChecked(form, "chkRunKPSS");
        form.Get("cmbKPSSLags").SetEnabled(on);
        form.Get("lblKPSSLags").SetEnabled(on);
    };
    form.Get("btnNew").events.Click = [&form] {
        if (platform::ShowMessageBox("Reset the dialog box controls?", EngranTitle,
                                     platform::BoxYesNo | platform::BoxIconQuestion) ==
            platform::AnswerYes)
            EngranDefaults(form);
    };
    form.Get("btnExecute").events.Click = [&form, &env, state] {
        EngranExecute(form, env, *state);
    };
    form.Get("btnClose").events.Click = [&form] { ui::App().Unload(form); };
    // The KPSS combo and its label are disabled after the defaults, to match the unticked KPSS
    // box. The tab handler is called directly at the end, so that the frames of the other pages
    // are disabled from the start and not just after the first click on a tab.
    form.events.Load = [&form, &env, state] {
        EngranDefaults(form);
        form.Get("cmbKPSSLags").SetEnabled(false);
        form.Get("lblKPSSLags").SetEnabled(false);
        form.help_context_id = 17900;
        env.InitAppearance(form);
        state->picking = true;
        form.Get<ui::TabStrip>("tbEngran").events.Click();
    };
}

}  // namespace

// Registers how the two forms are built; the building itself runs later, from the stored
// functions. The cointegration one keeps a reference to the environment, which must therefore
// outlive the registration.
void RegisterLagForms(DialogEnvironment& env) {
    ui::App().RegisterForm(LagsFormName, [](ui::Form& form) { DesignLags(form); });
    ui::App().RegisterForm(EngranFormName, [&env](ui::Form& form) { DesignEngran(form, env); });
}

// Passes a term through the Lags window and returns the new one: GNP with lags 1 to 4 and the
// other boxes blank comes back as "GNP FROM 1 TO 4". An empty result means that the user cancelled
// or that the form is not registered, so callers should not take it as a term.
std::string AskLagRange(const std::string& term) {
    if (!ui::App().HasDesign(LagsFormName)) return "";
    ui::Form& lags = ui::App().LoadForm(LagsFormName);
    lags.tag = Trim(term);
    lags.Show(true);
    // The answer is copied before Unload, because the Tag belongs to the form.
    const std::string answer = lags.tag;
    ui::App().Unload(lags);
    return answer;
}

}  // namespace quorin::frontend::dialogs
