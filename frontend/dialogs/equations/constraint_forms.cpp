// Identity, Restrict, Impose and Metric: an identity defined with EQUATION, coefficients made
// equal or summed with IMPOSE and refitted, every coefficient fixed with IMPOSE, and a metric
// of instruments defined with METRIC.
#include <memory>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Colours carry red in the low byte, so 0x0000FF is red, and the 0xFF0000 used further down for
// the status line and the term column is blue.
constexpr ui::Color Red = 0x0000FF;
constexpr ui::Color Black = 0x000000;

// The general options' block of an empty option text.
std::string GeneralBlock(const DialogEnvironment& env) {
    // The dialogs that use this have no options of their own, so the block is made from an empty
    // text and the general options slots. Without slots the result is empty.
    std::string none;
    return env.ports.slots != nullptr ? BuildOptionBlock(none, *env.ports.slots) : "";
}

// The click opens the general options window on the slots in env, the same ones from which the
// option blocks are built when a command is composed. If either the window or the slots are not
// provided, the click does nothing.
void GeneralButton(ui::Form& form, DialogEnvironment& env, const char* name, int left, int top,
                   const char* caption = "&General...") {
    EqButton(form, name, caption, left, top).events.Click = [&env] {
        if (env.ports.show_general_options && env.ports.slots != nullptr)
            env.ports.show_general_options(*env.ports.slots);
    };
}

// The slots belong to env and outlast the dialog, so they are cleared on unload; options set for
// one command would otherwise carry over to the next dialog. This takes the form's Unload event,
// so a dialog that needs its own step at that point has to keep this one in it.
void EndGeneralOptions(ui::Form& form, DialogEnvironment& env) {
    form.events.Unload = [&env](bool&) {
        if (env.ports.slots != nullptr) env.ports.slots->Clear();
        if (env.ports.unload_general_options) env.ports.unload_general_options();
    };
}

// The frame caption and colour of a retrieved equation's state.
void ShowState(ui::Form& form, int method, bool identity_form) {
    // The colours depend on the dialog: Identity shows method 1 in black and any other in red,
    // while Restrict and Impose show methods 0 and 1 in red and the rest in black. The & in the
    // second caption gives the frame its access key.
    auto& frame = form.Get("fraEquation");
    const std::string state = MethodState(method);
    if (identity_form) {
        frame.caption = "Equation " + state;
        frame.fore_color = method == 1 ? Black : Red;
    } else {
        frame.caption = "&Equation " + state;
        frame.fore_color = method == 0 || method == 1 ? Red : Black;
    }
}

// ---- Identity

constexpr const char* IdentityTitle = "QUORIN Identity";
// Operators and OperatorNames go together by position, which is also the item's position in
// cmbDelimiter. A name in OperatorNames must not contain a comma, since the text is split at
// commas.
constexpr const char* Operators[] = {"+", "-", "*", "/", "**"};
constexpr const char* OperatorNames =
    "Sum Ele&ments,Subtract Ele&ments,Multiply Ele&ments,Divide Ele&ments,Raise Ele&ments To "
    "Power Of";

// The search covers the commas of the string too, so a comma counts as an operator character along
// with + - * and /. In RewriteDelimiters this turns a list typed as "A,B" into "A+B" when + is
// chosen.
bool IsOperatorChar(char c) {
    return std::string("+,-,*,/,**").find(c) != std::string::npos;
}

// Falls back to "+" when nothing is selected, so the callers have an operator to write in any
// case.
std::string ChosenOperator(const ui::Form& form) {
    const auto& list = form.Get<ui::ComboBox>("cmbDelimiter");
    return list.list_index() >= 0 ? list.List(list.list_index()) : "+";
}

// Empties the boxes, sets the operator list to its first item and returns to the first page. The
// general options are not touched here; they last until the form is unloaded.
void IdentityNew(ui::Form& form) {
    auto& frame = form.Get("fraEquation");
    frame.caption = "Equation";
    frame.fore_color = Black;
    for (ui::Control* c : form.Controls()) {
        if (c->kind() == ControlKind::TextBox) static_cast<ui::TextBox*>(c)->SetText("");
        if (c->kind() == ControlKind::CheckBox) static_cast<ui::CheckBox*>(c)->SetValue(0);
        if (c->kind() == ControlKind::ComboBox) static_cast<ui::ComboBox*>(c)->SetListIndex(0);
    }
    form.Get<ui::TabStrip>("tbIdentity").SetTab(0);
}

// Writes a definition over the boxes without clearing the rest, so a caller that wants a blank
// form first runs IdentityNew. A definition without a name leaves the frame's caption and colour
// as they were.
void IdentityShow(ui::Form& form, const EquationDefinition& def) {
    SetText(form, "txtName", def.Name);
    SetText(form, "txtDependent", def.Series);
    SetText(form, "txtLabel", def.Label);
    SetText(form, "txtExpression", def.RhsList);
    if (!def.Name.empty()) ShowState(form, def.Method, true);
}

// Proposes the dependent variable's base name, without bank and version, as the equation's name.
// It acts on an empty name box, so a name typed or retrieved earlier is kept.
void IdentityDependentRule(ui::Form& form) {
    const std::string d = UpperCase(Trim(Text(form, "txtDependent")));
    if (d.empty() || !Trim(Text(form, "txtName")).empty()) return;
    std::string bank, base, version;
    SplitObjectName(d, bank, base, version);
    if (!base.empty()) SetText(form, "txtName", base);
}

// Choosing an operator also applies it to the expression already there: with + chosen, "A-B*C"
// becomes "A+B+C". Other characters are copied, and the caption beside the list is changed to
// match.
void RewriteDelimiters(ui::Form& form) {
    const std::string op = ChosenOperator(form);
    const std::string expression = UpperCase(Trim(Text(form, "txtExpression")));
    std::string out;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        // An operator in last place has no right-hand side yet and is copied as typed. The same
        // test keeps the look at the next character inside the text.
        if (IsOperatorChar(c) && i + 1 < expression.size()) {
            if (expression[i + 1] == c) continue;  // "**" becomes one operator
            out += op;
        } else {
            out += c;
        }
    }
    SetText(form, "txtExpression", out);
    const int index = form.Get<ui::ComboBox>("cmbDelimiter").list_index();
    // List positions count from 0 and NthField from 1, hence the added 1.
    form.Get("lblDelimiter").caption = NthField(index + 1, OperatorNames, ',') + ":";
}

// Joins the picked names with the chosen operator and, in append mode, puts them behind the
// existing expression; otherwise they replace it. Banks and versions are dropped. With + chosen,
// picking C and D after "A + B" gives "A + B + C + D".
void IdentityAddElements(ui::Form& form, DialogEnvironment& env) {
    const std::string names = PickObjectList(env, 2);
    if (names.empty()) return;
    const std::string d = " " + ChosenOperator(form) + " ";
    std::string expression;
    if (IsChecked(form, "chkAppendElements") && !Trim(Text(form, "txtExpression")).empty()) {
        expression = UpperCase(Trim(Text(form, "txtExpression")));
        // The text was found not to be blank, so back() has a character to return. "A + B" needs
        // an operator before the next name, while "A +" already ends in one and gets just a blank.
        expression += IsOperatorChar(expression.back()) ? " " : d;
    }
    for (int k = 1; k <= CountFields(names, ','); ++k) {
        std::string bank, base, version;
        SplitObjectName(NthField(k, names, ','), bank, base, version);
        // The first picked name gets no operator, because the lines above have already put one
        // there when something precedes it.
        expression += (k > 1 ? d : "") + base;
    }
    SetText(form, "txtExpression", expression);
}

// Checks the name, the dependent variable and the expression in that order, then sends one
// EQUATION command and reports how it went. The dialog stays open either way, so an expression can
// be corrected and sent again.
void IdentityExecute(ui::Form& form, DialogEnvironment& env) {
    const auto refuse = [&form](const std::string& text, int tab, const char* focus) {
        Box(text, IdentityTitle, platform::BoxIconInformation);
        // The page is turned before the focus moves, because the box to be filled in lies on that
        // page.
        form.Get<ui::TabStrip>("tbIdentity").SetTab(tab);
        Focus(form, focus);
    };
    const std::string name = UpperCase(Trim(Text(form, "txtName")));
    if (name.empty()) return refuse("Specify an equation name.", 0, "txtName");
    EquationSettings settings;
    // The result is not tested: if the session has no settings to give, the record keeps its
    // defaults and the command is still composed.
    ReadEquationSettings(env.session, settings);
    settings.Name = name;
    const std::string dependent = UpperCase(Trim(Text(form, "txtDependent")));
    if (dependent.empty()) return refuse("Specify a dependent variable.", 0, "txtDependent");
    const std::string expression = UpperCase(Trim(Text(form, "txtExpression")));
    if (expression.empty()) return refuse("Specify identity expression.", 1, "txtExpression");
    // An identity has no coefficients to estimate, so the constant, the seasonal dummies and the
    // automatic fit are switched off whatever the session's settings say.
    settings.Constant = settings.Seasonal = settings.AutoFit = false;
    std::string options = BuildEquationOptions(settings);
    // With slots, the block is built from the equation's options together with the general ones.
    // Without them the equation's options are put between < and > here.
    const std::string block = env.ports.slots != nullptr
                                  ? BuildOptionBlock(options, *env.ports.slots)
                                  : " <" + options + ">";
    const std::string command = "EQUATION " + block + " " + " " + name + " " +
                                QuoteUserText(Trim(Text(form, "txtLabel"))) + " " + dependent +
                                " =" + " " + expression + ";";
    if (Run(env, command, 0)) {
        Box("Identity " + name + " created successfully!", IdentityTitle,
            platform::BoxIconInformation);
    } else {
        Box("Could not create identity " + name, IdentityTitle, platform::BoxIconError);
    }
}

void DesignIdentity(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Identity Equation";
    form.border_style = 3;
    form.Resize(8400, 4800);
    auto& tabs =
        Place<ui::TabStrip>(form, ControlKind::TabStrip, "tbIdentity", 120, 120, 6600, 4200);
    tabs.tabs = {"&Edit", "E&xpression"};
    auto& equation = EqFrame(form, "fraEquation", "Equation", 240, 480, 6360, 3480, &tabs, 0);
    EqBox(form, "txtName", "&Name", 120, 300, 2400, &equation, 1800);
    EqButton(form, "btnName", "&Index", 4440, 270, &equation, 900);
    EqButton(form, "btnRetrieve", "&Retrieve", 5400, 270, &equation, 900);
    EqBox(form, "txtLabel", "&Label", 120, 780, 4200, &equation, 1800);
    EqBox(form, "txtDependent", "Dependent &Variable", 120, 1260, 2400, &equation, 1800);
    EqButton(form, "btnDependent", "In&dex...", 4440, 1230, &equation);
    auto& elements = EqFrame(form, "fraElements", "E&lements", 240, 480, 6360, 3480, &tabs, 1);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtExpression", 120, 300, 4800, 1500, "",
                       &elements)
        .multi_line = true;
    EqButton(form, "btnExpression", "&Index...", 5040, 300, &elements);
    Place<ui::Label>(form, ControlKind::Label, "lblDelimiter", 120, 1980, 3000, 300, "", &elements);
    auto& delimiter = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbDelimiter", 3240, 1950,
                                          900, 330, "", &elements);
    delimiter.style = 2;
    // The items are added in the order of Operators, because the caption for a choice is looked up
    // by its position.
    for (const char* op : Operators)
        delimiter.AddItem(op);
    EqCheck(form, "chkAppendElements", "&Append Elements", 120, 2460, 3000, &elements);
    auto& execute = EqButton(form, "btnExecute", "Exec&ute", 6900, 600);
    execute.SetDefault(true);
    EqButton(form, "btnNew", "Ne&w", 6900, 1080);
    auto& close = EqButton(form, "btnClose", "&Close", 6900, 1560);
    close.SetCancel(true);
    GeneralButton(form, env, "btnGeneral", 6900, 2040);

    // Page 0 belongs to the equation frame and page 1 to the elements frame. The frames are named
    // here one by one, so a new page needs a line of its own.
    tabs.events.Click = [&form, &tabs] {
        form.Get("fraEquation").SetEnabled(tabs.tab() == 0);
        form.Get("fraElements").SetEnabled(tabs.tab() == 1);
    };
    // Serves both the Retrieve button and the name picker. It takes the name from the box, which
    // is why the picker writes it there first. A definition that cannot be read leaves the form's
    // entries as they were.
    const auto retrieve = [&form, &env] {
        const std::string name = UpperCase(Trim(Text(form, "txtName")));
        if (name.empty()) {
            Box("Specify an equation name.", IdentityTitle, platform::BoxIconInformation);
            form.Get<ui::TabStrip>("tbIdentity").SetTab(0);
            Focus(form, "txtName");
            return;
        }
        EquationDefinition def;
        if (ReadEquationDefinition(env.session, env.ports.run, name, def)) {
            IdentityShow(form, def);
        } else {
            Box("Could not retrieve equation " + Text(form, "txtName"), IdentityTitle,
                platform::BoxIconError);
        }
    };
    form.Get("btnRetrieve").events.Click = retrieve;
    form.Get("btnName").events.Click = [&form, &env, retrieve] {
        const std::string name = PickOneObject(env, 8);
        if (name.empty()) return;
        SetText(form, "txtName", name);
        retrieve();
    };
    form.Get("btnDependent").events.Click = [&form, &env] {
        const std::string name = PickOneObject(env, 2);
        if (name.empty()) return;
        std::string bank, base, version;
        SplitObjectName(name, bank, base, version);
        // The base name alone goes into the box. The naming rule follows directly, as a pick does
        // not pass through the box's LostFocus.
        SetText(form, "txtDependent", base);
        IdentityDependentRule(form);
    };
    form.Get("txtDependent").events.LostFocus = [&form] { IdentityDependentRule(form); };
    delimiter.events.Click = [&form] { RewriteDelimiters(form); };
    form.Get("btnExpression").events.Click = [&form, &env] { IdentityAddElements(form, env); };
    form.Get("btnNew").events.Click = [&form] { IdentityNew(form); };
    execute.events.Click = [&form, &env] { IdentityExecute(form, env); };
    close.events.Click = [&form] { ui::App().Unload(form); };
    EndGeneralOptions(form, env);
    form.events.Load = [&form, &env] {
        env.InitAppearance(form);
        form.help_context_id = 17200;
        // A choice must stand in the list before RewriteDelimiters runs, since the caption is
        // looked up by the selected position.
        form.Get<ui::ComboBox>("cmbDelimiter").SetListIndex(0);
        RewriteDelimiters(form);
        EquationSettings settings;
        if (ReadEquationSettings(env.session, settings)) {
            EquationDefinition def;
            if (!settings.Name.empty() &&
                ReadEquationDefinition(env.session, env.ports.run, settings.Name, def)) {
                // IdentityNew empties the boxes and so has to run before IdentityShow. The name
                // from the settings is written after both and stands in the box even when no
                // definition could be read.
                IdentityNew(form);
                IdentityShow(form, def);
            }
            SetText(form, "txtName", settings.Name);
        }
        form.Get<ui::TabStrip>("tbIdentity").SetTab(0);
        // The strip may already be on page 0, so the handler is called directly to leave the
        // equation frame enabled and the elements frame disabled.
        form.Get<ui::TabStrip>("tbIdentity").events.Click();
    };
}

// ---- Restrict and Impose

struct ConstraintState {
    // The number of rows at the head of the term list that may be restricted; rows from this
    // position on are AR or MA terms. It stays 0 until an equation with terms is shown.
    int restrictable = 0;
    int rows = 0;
};

// Used by Restrict and Impose, which differ in the show function they pass in. That function runs
// after the definition has been read, so a failure leaves the earlier equation on the form. When
// the session's settings cannot be read, nothing happens and no message appears.
void Retrieve(ui::Form& form, DialogEnvironment& env,
              const std::function<void(const EquationDefinition&)>& show) {
    EquationSettings settings;
    if (!ReadEquationSettings(env.session, settings)) return;
    const std::string name = UpperCase(Trim(Text(form, "txtName")));
    if (name.empty()) {
        Box("Specify an equation name.", form.caption, platform::BoxIconInformation);
        Focus(form, "txtName");
        return;
    }
    EquationDefinition def;
    if (ReadEquationDefinition(env.session, env.ports.run, name, def)) {
        show(def);
    } else {
        Box("Could not retrieve equation " + name, form.caption, platform::BoxIconWarning);
    }
}

// The IMPOSE and Fit commands of these dialogs carry no equation name, so the equation on the form
// has to be made the session's current one. This is a step of the dialog's own, hence no echo, no
// history entry and no output.
void MakeCurrent(ui::Form& form, DialogEnvironment& env) {
    Run(env, "SET EQUATION NAME " + UpperCase(Trim(Text(form, "txtName"))) + ";",
        ExecuteNoEcho | ExecuteNoHistory | ExecuteNoOutput);
}

// Places the buttons that both dialogs share. The Click handlers of OK and New are left to the
// dialog, which must attach them after this call. Cancel closes the form but does not take back
// the current equation set by MakeCurrent.
void ConstraintButtons(ui::Form& form, DialogEnvironment& env, int left) {
    auto& ok = EqButton(form, "btnOK", "OK", left, 240);
    ok.SetDefault(true);
    auto& cancel = EqButton(form, "btnCancel", "Cancel", left, 720);
    cancel.SetCancel(true);
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    EqButton(form, "btnNew", "Ne&w", left, 1200);
    GeneralButton(form, env, "btnGeneral", left, 1680);
    EndGeneralOptions(form, env);
}

void NameRow(ui::Form& form, ui::Control& frame) {
    EqBox(form, "txtName", "", 120, 300, 2700, &frame, 0);
    EqButton(form, "btnName", "&Index...", 2940, 270, &frame);
    EqButton(form, "btnRetrieve", "&Retrieve", 4260, 270, &frame);
}

// Serves the New button and the first set-up in Load. The action list is filled anew here, and the
// order of its items matters: RestrictAction and RestrictOk test for position 0, equal
// coefficients, and position 1, sum.
void RestrictReset(ui::Form& form) {
    auto& frame = form.Get("fraEquation");
    frame.caption = "&Equation";
    frame.fore_color = Black;
    SetText(form, "txtName", "");
    form.Get<ui::ListBox>("lstRHS").Clear();
    form.Get<ui::ListBox>("lstCOF").Clear();
    SetText(form, "txtTightness", "0");
    SetText(form, "txtSum", "0");
    auto& action = form.Get<ui::ComboBox>("cmbAction");
    action.Clear();
    action.AddItem("Equal Coefficients");
    action.AddItem("Sum Coefficients");
    action.SetListIndex(0);
}

// The sum box appears for the sum action alone; RestrictOk leaves its text out of the command when
// equal coefficients are asked for.
void RestrictAction(ui::Form& form) {
    const bool sum = form.Get<ui::ComboBox>("cmbAction").list_index() == 1;
    form.Get("lblStatus").caption =
        sum ? "Select one or more independent variables" : "Select two independent variables";
    form.Get("txtSum").visible = sum;
    form.Get("lblSum").visible = sum;
}

void RestrictShow(ui::Form& form, DialogEnvironment& env, ConstraintState& state,
                  const EquationDefinition& def) {
    SetText(form, "txtName", def.Name);
    auto& terms = form.Get<ui::ListBox>("lstRHS");
    auto& coefficients = form.Get<ui::ListBox>("lstCOF");
    terms.Clear();
    coefficients.Clear();
    ShowState(form, def.Method, false);
    // Set to 0 before the early return, so that for method 1 no count from an earlier equation
    // remains. The lists then stay empty and the equation is not made current.
    state.restrictable = 0;
    if (def.Method == 1) return;
    // DefinitionRows also sets restrictable while it builds the rows. Both lists get one item for
    // each row, so item j of one belongs to item j of the other, and to weight j in RestrictOk.
    for (const TermRow& row : DefinitionRows(def, state.restrictable)) {
        terms.AddItem(row.term);
        coefficients.AddItem(row.coefficient);
    }
    MakeCurrent(form, env);
}

// The Restrict dialog's command texts as composed, and as the engine reads them; "" with a
// refusal shown.
void RestrictOk(ui::Form& form, DialogEnvironment& env, const ConstraintState& state) {
    const auto refuse = [&form](const std::string& text) {
        Box(text, form.caption, platform::BoxIconWarning);
    };
    const std::string block = GeneralBlock(env);
    std::string sum = Trim(Text(form, "txtSum"));
    if (sum.empty()) sum = "0";
    std::string tightness = Trim(Text(form, "txtTightness"));
    if (tightness.empty()) tightness = "0";
    const bool equal = form.Get<ui::ComboBox>("cmbAction").list_index() == 0;
    const auto& terms = form.Get<ui::ListBox>("lstRHS");
    std::string list;
    int selected = 0;
    // Writes one weight per term in list order: M for a term that is not selected, 1 for a
    // selected one, and -1 for the second when the coefficients are to be equal. With four terms
    // and the first and third selected, equal gives "1,M,-1,M" and sum gives "1,M,1,M".
    for (int j = 0; j < terms.list_count(); ++j) {
        std::string weight = "M";
        if (terms.Selected(j)) {
            // This refusal comes while the weights are still being collected, so no command has
            // been sent and the dialog stays open with its selection.
            if (j >= state.restrictable) return refuse("Cannot restrict AR or MA term.");
            weight = !equal ? "1" : selected == 0 ? "1" : "-1";
            ++selected;
        }
        list += (j > 0 ? "," : "") + weight;
    }
    std::string command;
    if (equal) {
        // The loop writes a -1 for every selected term after the first, so the count has to be
        // checked before the list is used; with exactly two, the weights are 1 and -1.
        if (selected != 2) return refuse("Select two independent variables.");
        // Two equal coefficients differ by nothing, which the weights 1 and -1 already express, so
        // no sum is written. The other branch puts the typed sum behind the weights.
        command = "IMPOSE; IMPOSE " + block + " " + list;
    } else {
        if (selected < 1) return refuse("Select one or more independent variables.");
        command = "IMPOSE; IMPOSE " + block + " " + list + " " + sum;
    }
    // Text that is not a number becomes -1, so the one test below refuses it together with
    // negative values. Zero passes and adds no Tightness word to the command.
    const double tight = IsNumberText(tightness) ? LeadingValue(tightness) : -1;
    if (tight < 0) return refuse("Tightness must be greater than zero.");
    if (tight > 0) command += " Tightness " + tightness;
    command += "; Fit;";
    // The engine restricts only with its SUM= words; the composed text keeps the dialog's.
    bool failed = false;
    // The whole text, from the first IMPOSE to Fit, goes out in a single call, while ImposeOk
    // splits its text and runs the parts one by one.
    if (env.ports.run) env.ports.run(client::RestrictionWords(command), ExecuteNoOutput, failed);
    if (failed) return refuse("Could not restrcit equation coefficients.");
    // The refusals return before this line, so the dialog closes when the command went through and
    // otherwise stays open for another try.
    ui::App().Unload(form);
}

void DesignRestrict(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<ConstraintState>();
    form.caption = "Restrict Equation Coefficients";
    form.border_style = 3;
    form.Resize(8400, 5400);
    auto& equation = EqFrame(form, "fraEquation", "&Equation", 120, 120, 6600, 780);
    NameRow(form, equation);
    auto& independent =
        EqFrame(form, "fraIndependent", "Independent &Variable(s) and Coefficient(s)", 120, 1020,
                6600, 2700);
    // Simple multiple selection lets the user mark the two terms to be made equal, or any number
    // of terms to be summed.
    auto& terms = Place<ui::ListBox>(form, ControlKind::ListBox, "lstRHS", 120, 300, 3600, 1980, "",
                                     &independent);
    terms.multi_select = ui::SelectSimple;
    // The coefficients are there to be read. The list is disabled so that the selection is made in
    // the term list, the one that RestrictOk looks at.
    Place<ui::ListBox>(form, ControlKind::ListBox, "lstCOF", 3840, 300, 2520, 1980, "",
                       &independent)
        .SetEnabled(false);
    auto& status = Place<ui::Label>(form, ControlKind::Label, "lblStatus", 120, 2340, 6000, 300, "",
                                    &independent);
    status.fore_color = 0xFF0000;
    auto& options = EqFrame(form, "fraOptions", "&Options", 120, 3840, 6600, 1260);
    auto& action = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbAction", 120, 300, 2700,
                                       330, "", &options);
    action.style = 2;
    EqBox(form, "txtTightness", "&Tightness:", 3000, 300, 900, &options, 1200);
    EqBox(form, "txtSum", "&Sum:", 3000, 720, 900, &options, 1200);
    ConstraintButtons(form, env, 6900);
    action.events.Click = [&form] { RestrictAction(form); };
    // Holds the state by shared pointer and is copied into the handlers below, so they work on one
    // state, which lives as long as they do.
    const auto show = [&form, &env, state](const EquationDefinition& def) {
        RestrictShow(form, env, *state, def);
    };
    form.Get("btnRetrieve").events.Click = [&form, &env, show] { Retrieve(form, env, show); };
    form.Get("btnName").events.Click = [&form, &env, show] {
        const std::string name = PickOneObject(env, 8);
        if (name.empty()) return;
        SetText(form, "txtName", name);
        Retrieve(form, env, show);
    };
    form.Get("btnNew").events.Click = [&form] { RestrictReset(form); };
    form.Get("btnOK").events.Click = [&form, &env, state] { RestrictOk(form, env, *state); };
    form.events.Load = [&form, &env, show] {
        env.InitAppearance(form);
        form.help_context_id = 17500;
        RestrictReset(form);
        EquationSettings settings;
        if (ReadEquationSettings(env.session, settings) && !settings.Name.empty()) {
            // The name goes in before the definition is read, so it stands in the box, ready for
            // Retrieve, even if the reading fails.
            SetText(form, "txtName", settings.Name);
            EquationDefinition def;
            if (ReadEquationDefinition(env.session, env.ports.run, settings.Name, def)) show(def);
        }
    };
}

// Row 0 carries the headings and the terms start at row 1. The term column is locked, white on
// blue, which leaves the coefficients as the part that the user edits.
void ImposeGrid(ui::Form& form, int rows) {
    auto& grid = form.Get<ui::Spread>("grdInd");
    grid.SetMaxCols(2);
    grid.SetMaxRows(rows);
    grid.SetColWidth(1, 2112);
    grid.SetColWidth(2, 2112);
    grid.SetText(1, 0, "Term(s)");
    grid.SetText(2, 0, "Coefficient(s)");
    ui::SpreadStyle terms;
    terms.lock = true;
    terms.back_color = 0xFF0000;
    terms.fore_color = 0xFFFFFF;
    grid.SetStyle(1, -1, terms);
}

// Leaves a grid with its headings and no rows; rows come back when an equation is shown.
void ImposeReset(ui::Form& form) {
    ImposeGrid(form, 0);
    auto& frame = form.Get("fraEquation");
    frame.caption = "&Equation";
    frame.fore_color = Black;
    SetText(form, "txtName", "");
}

void ImposeShow(ui::Form& form, DialogEnvironment& env, ConstraintState& state,
                const EquationDefinition& def) {
    SetText(form, "txtName", def.Name);
    auto& grid = form.Get<ui::Spread>("grdInd");
    // The old cells are cleared while the grid still has its old size, before ImposeGrid changes
    // the number of rows. A grid without rows is left alone, as the block from row 1 to row 0
    // would be no block.
    if (grid.max_rows() > 0) grid.ClearBlock(1, 1, grid.max_cols(), grid.max_rows(), false);
    ImposeGrid(form, def.CoefficientCount);
    ShowState(form, def.Method, false);
    state.rows = def.CoefficientCount;
    if (def.Method == 1) return;
    int restrictable = 0;
    const std::vector<TermRow> rows = DefinitionRows(def, restrictable);
    // The grid was sized by CoefficientCount and the rows come from DefinitionRows, so the loop
    // ends at the smaller of the two. Grid rows count from 1 and the vector from 0.
    for (int r = 1; r <= static_cast<int>(rows.size()) && r <= grid.max_rows(); ++r) {
        grid.SetText(1, r, rows[r - 1].term);
        grid.SetText(2, r, rows[r - 1].coefficient);
    }
    MakeCurrent(form, env);
}

// Reads the coefficient column from top to bottom and sends it as one comma-separated list, so a
// value is matched to its term by position alone.
void ImposeOk(ui::Form& form, DialogEnvironment& env) {
    auto& grid = form.Get<ui::Spread>("grdInd");
    std::vector<std::string> values;
    for (int r = 1; r <= grid.max_rows(); ++r) {
        const std::string cell = Trim(grid.GetText(2, r));
        // A blank cell is left out, which makes the count fall short of the number of rows, and
        // the check below then refuses the form. Once past that check, values[i] belongs to row i
        // + 1.
        if (cell.empty()) continue;
        // Numbers are rewritten in their shortest form, and any other text goes to the engine as
        // it was typed.
        values.push_back(IsNumberText(cell) ? ShortestDecimal(LeadingValue(cell)) : cell);
    }
    if (static_cast<int>(values.size()) != grid.max_rows()) {
        Box("A coefficient must be specified for each term in the equation.", form.caption,
            platform::BoxIconInformation);
        return;
    }
    std::string list;
    for (std::size_t i = 0; i < values.size(); ++i)
        list += (i > 0 ? "," : "") + values[i];
    const std::string text = "IMPOSE; IMPOSE " + GeneralBlock(env) + list;
    // The split removes the ';', so it is put back on each part. A failure in the first IMPOSE
    // ends the loop before the one with the coefficients is sent. The dialog closes after either
    // outcome.
    for (int k = 1; k <= CountFields(text, ';'); ++k) {
        const std::string part = Trim(NthField(k, text, ';')) + ";";
        if (!Run(env, part, ExecuteNoOutput)) {
            Box("Could not impose equation coefficients.", form.caption, platform::BoxIconWarning);
            break;
        }
    }
    ui::App().Unload(form);
}

void DesignImpose(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<ConstraintState>();
    form.caption = "Impose Equation Coefficients";
    form.border_style = 3;
    form.Resize(8400, 5400);
    auto& equation = EqFrame(form, "fraEquation", "&Equation", 120, 120, 6600, 780);
    NameRow(form, equation);
    auto& independent =
        EqFrame(form, "fraIndependent", "Independent &Variable(s)", 120, 1020, 6600, 3960);
    Place<ui::Spread>(form, ControlKind::Spread, "grdInd", 120, 300, 6360, 3480, "", &independent);
    ConstraintButtons(form, env, 6900);
    const auto show = [&form, &env, state](const EquationDefinition& def) {
        ImposeShow(form, env, *state, def);
    };
    form.Get("btnRetrieve").events.Click = [&form, &env, show] { Retrieve(form, env, show); };
    form.Get("btnName").events.Click = [&form, &env, show] {
        const std::string name = PickOneObject(env, 8);
        if (name.empty()) return;
        SetText(form, "txtName", name);
        Retrieve(form, env, show);
    };
    form.Get("btnNew").events.Click = [&form] { ImposeReset(form); };
    form.Get("btnOK").events.Click = [&form, &env] { ImposeOk(form, env); };
    // The form opens blank, and the session's current equation, if it has a name, is then shown on
    // it. Showing it runs MakeCurrent again, which names the equation that was current already.
    form.events.Load = [&form, &env, show] {
        env.InitAppearance(form);
        form.help_context_id = 3300;
        ImposeReset(form);
        EquationSettings settings;
        if (ReadEquationSettings(env.session, settings) && !settings.Name.empty()) {
            SetText(form, "txtName", settings.Name);
            EquationDefinition def;
            if (ReadEquationDefinition(env.session, env.ports.run, settings.Name, def)) show(def);
        }
    };
}

// ---- Metric

constexpr const char* MetricTitle = "Create Metric";

// The equation name last known to be current in the session: read in Load, then replaced by
// MetricOk once a Set Equation Name has succeeded.
struct MetricState {
    std::string equation;
};

// Fills the form from two sources: the label comes from a server call, the instruments from the
// text that the display metric command prints. Both boxes are emptied first, so a failure leaves
// nothing of another metric behind.
void LoadMetric(ui::Form& form, DialogEnvironment& env, const std::string& name) {
    SetText(form, "txtLabel", "");
    SetText(form, "txtRHSVars", "");
    std::int16_t status = 0;
    // A failed label call is reported but does not end the function; the instruments are still
    // read from the listing.
    const std::string label = Trim(ServerLabel(env.session, 10, name, 255, status));
    if (status != 0) {
        Box("Could not get Metric Label.", MetricTitle, platform::BoxIconInformation);
    } else if (!label.empty()) {
        SetText(form, "txtLabel", label);
    }
    std::string output;
    if (!Run(env, "display metric " + name + ";", ExecuteNoEcho, &output)) {
        Box("Could not get Metric information.", MetricTitle, platform::BoxIconWarning);
        return;
    }
    const std::string text = CleanErrorText(output);
    std::vector<std::string> lines;
    // The listing is cut at its CR LF pairs, and text behind the last pair is not taken. Empty
    // lines are kept in the vector, because the positions count below.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(Trim(text.substr(start, end - start)));
        start = end + 2;
    }
    // The instruments follow the metric's heading line and its label; without a heading the
    // listing's usual lead-in is passed over.
    std::size_t first = label.empty() ? 3 : 4;
    // A heading at position i puts the first instrument at i + 1, or at i + 2 when the label's
    // line stands between them. The fallback values 3 and 4 are what a heading at position 2 would
    // give. rfind from position 0 tests the start of the line and nothing else.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (UpperCase(lines[i]).rfind("METRIC ", 0) == 0) {
            first = i + 1 + (label.empty() ? 0 : 1);
            break;
        }
    }
    std::string instruments;
    for (std::size_t i = first; i < lines.size(); ++i)
        if (!lines[i].empty()) instruments += (instruments.empty() ? "" : ", ") + lines[i];
    SetText(form, "txtRHSVars", instruments);
}

// Sends up to three commands in a fixed order: Set Equation Name when fitting another equation,
// Set Metric when the options are to be saved, and then Metric itself. The equation comes first
// because the Metric command does not name the one to fit.
void MetricOk(ui::Form& form, DialogEnvironment& env, MetricState& state) {
    const auto refuse = [&form](const std::string& text, const char* focus) {
        Box(text, MetricTitle, platform::BoxIconError);
        Focus(form, focus);
    };
    const std::string name = Trim(Text(form, "txtName"));
    if (name.empty()) return refuse("Please enter Metric Name.", "txtName");
    if (Trim(Text(form, "txtRHSVars")).empty())
        return refuse("Please enter Instrumental Variables.", "txtRHSVars");
    std::string options;
    if (IsChecked(form, "chkFit")) {
        options = " Autofit ";
        const std::string equation = Text(form, "txtEqnName");
        // The command is sent when the box differs from the name last set. The new name is
        // recorded after success, so a failed change is tried again at the next OK.
        if (equation != state.equation) {
            if (!Run(env, "Set Equation Name " + equation + ";", 0)) {
                Box("Could not Set Equation Name for Fit in Metric command.", MetricTitle,
                    platform::BoxIconWarning);
                return;
            }
            state.equation = equation;
        }
    } else {
        options = " Autofit No ";
    }
    // Constant has no leading blank because both Autofit texts end in one. With AutoFit and the
    // constant checked, no seasonals and version NULL, the trimmed result is "Autofit Constant
    // Seasonal No Version=NULL".
    options += IsChecked(form, "chkConstant") ? "Constant" : "Constant No";
    options += IsChecked(form, "chkSeasonal") ? " Seasonal" : " Seasonal No";
    if (!Text(form, "txtVersion").empty()) options += " Version=" + Text(form, "txtVersion");
    options = Trim(options);
    // Options stored with Set Metric need not be repeated, so they are emptied and the Metric
    // command goes out without them. If storing fails, a warning appears, the options stay and the
    // Metric command is still sent with them.
    if (IsChecked(form, "chkSaveOpts") && !options.empty()) {
        if (!Run(env, "Set Metric " + options + ";", 0)) {
            Box("Could not Set Metric Options.", MetricTitle, platform::BoxIconWarning);
        } else {
            options.clear();
            form.Get<ui::CheckBox>("chkSaveOpts").SetValue(0);
        }
    }
    // The general options are joined in when there are slots. Without them, options emptied by the
    // saving step give no block at all, not an empty pair of < and >.
    const std::string block = env.ports.slots != nullptr
                                  ? BuildOptionBlock(options, *env.ports.slots)
                                  : (options.empty() ? "" : " <" + options + ">");
    const std::string label = Text(form, "txtLabel");
    const std::string command = "Metric" + block + " " + name +
                                (label.empty() ? "" : " " + QuoteUserText(label)) + " = " +
                                Text(form, "txtRHSVars") + ";";
    std::string output;
    if (!Run(env, command, 0, &output)) {
        // What the engine printed is shown ahead of the message, and the dialog stays open so that
        // the entries can be corrected.
        Box(output + "\r\n" + "Could not create Metric.", MetricTitle, platform::BoxIconWarning);
        return;
    }
    ui::App().Unload(form);
}

void DesignMetric(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<MetricState>();
    form.caption = "Create Metric (Two-Stage Least Squares Estimation)";
    form.border_style = 3;
    form.Resize(8400, 5700);
    auto& metric = EqFrame(form, "fraMetric", "Metric", 120, 120, 6600, 1680);
    EqBox(form, "txtName", "&Name:", 120, 300, 2700, &metric, 1800);
    EqButton(form, "btnIndexMetric", "In&dex...", 4740, 270, &metric);
    EqBox(form, "txtLabel", "&Label:", 120, 720, 4560, &metric, 1800);
    EqBox(form, "txtEqnName", "Equation To &Fit:", 120, 1140, 2700, &metric, 1800);
    EqButton(form, "btnIndexEqn", "&Index...", 4740, 1110, &metric);
    auto& instruments =
        EqFrame(form, "fraInstruments", "Instru&mental Variables:", 120, 1920, 6600, 1260);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtRHSVars", 120, 300, 4800, 780, "",
                       &instruments)
        .multi_line = true;
    EqButton(form, "btnIndexInstr", "Inde&x...", 5040, 300, &instruments);
    auto& options = EqFrame(form, "fraOptions", "Command Options", 120, 3300, 6600, 2100);
    EqCheck(form, "chkFit", "AutoFit &Equation", 120, 300, 2700, &options);
    auto& include = EqFrame(form, "fraInclude", "Include:", 120, 720, 3000, 1200, &options);
    EqCheck(form, "chkConstant", "&Constant Term", 120, 300, 2700, &include);
    EqCheck(form, "chkSeasonal", "&Seasonal Dummies", 120, 720, 2700, &include);
    EqBox(form, "txtVersion", "Default &Version:", 3300, 300, 1200, &options, 1800);
    EqCheck(form, "chkSaveOpts", "Save Command &Options", 3300, 780, 3000, &options);
    auto& ok = EqButton(form, "btnOK", "OK", 6900, 240);
    ok.SetDefault(true);
    auto& cancel = EqButton(form, "btnCancel", "Cancel", 6900, 720);
    cancel.SetCancel(true);
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    GeneralButton(form, env, "btnGenOptions", 6900, 1200);
    EndGeneralOptions(form, env);
    // The default for a session without metric settings; Load replaces it when there are some.
    SetText(form, "txtVersion", "NULL");

    // The selector is shared through env, so all three fields are set for every pick and nothing
    // from an earlier one carries over. Without a pick function the answer is empty, which the
    // callers take as nothing picked.
    const auto pick = [&env](int kind, int scope, int flags) {
        env.selector.kind = kind;
        env.selector.bank_scope = scope;
        env.selector.flags = flags;
        return env.pick ? env.pick(env.selector) : std::string();
    };
    // A picked metric is loaded at once, replacing the label and the instruments. A name typed
    // into the box does not load anything, which lets a new metric be defined under it.
    form.Get("btnIndexMetric").events.Click = [&form, &env, pick] {
        const std::string name = pick(10, 1, 14);
        if (!name.empty()) {
            SetText(form, "txtName", name);
            LoadMetric(form, env, name);
        }
        Focus(form, "txtName");
    };
    form.Get("btnIndexEqn").events.Click = [&form, pick] {
        const std::string name = pick(8, 0, 14);
        if (!name.empty()) SetText(form, "txtEqnName", name);
        Focus(form, "txtEqnName");
    };
    form.Get("btnIndexInstr").events.Click = [&form, pick] {
        const std::string name = pick(2, 0, 12);
        if (!name.empty()) {
            // The picked text is added behind what is there, so "A, B" and a pick of C give "A, B,
            // C". The existing text is kept as typed and is trimmed just for the empty test.
            const std::string now = Text(form, "txtRHSVars");
            SetText(form, "txtRHSVars", Trim(now).empty() ? name : now + ", " + name);
        }
        Focus(form, "txtRHSVars");
    };
    ok.events.Click = [&form, &env, state] { MetricOk(form, env, *state); };
    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        form.help_context_id = 4100;
        const SettingsList equation = ReadSettingsList(env.session, "Equation");
        std::string name = Trim(equation.Text(5));
        // A name that already contains a point is taken to include its version; otherwise the
        // version is added behind one, so WAGES with version V1 becomes WAGES.V1.
        if (!name.empty() && name.find('.') == std::string::npos)
            name += "." + Trim(equation.Text(4));
        SetText(form, "txtEqnName", name);
        // Kept equal to the text just put in the box, so an OK with the equation unchanged sends
        // no Set Equation Name.
        state->equation = name;
        const SettingsList metric = ReadSettingsList(env.session, "Metric");
        form.Get<ui::CheckBox>("chkConstant").SetValue(metric.Integer(1) == 1 ? 1 : 0);
        form.Get<ui::CheckBox>("chkSeasonal").SetValue(metric.Integer(2) == 1 ? 1 : 0);
        form.Get<ui::CheckBox>("chkFit").SetValue(metric.Integer(3) == 1 ? 1 : 0);
        // An empty settings list leaves the NULL that was put in when the form was built.
        if (!metric.empty()) SetText(form, "txtVersion", Trim(metric.Text(4)));
        std::string metric_name = Trim(metric.Text(5));
        const std::string version = Trim(metric.Text(4));
        if (!metric_name.empty() && !version.empty() && metric_name.find('.') == std::string::npos)
            metric_name += "." + version;
        if (!metric_name.empty()) {
            SetText(form, "txtName", metric_name);
            // LoadMetric works from the name it is given and does not fill the name box, so that
            // is written separately just before.
            LoadMetric(form, env, metric_name);
        } else {
            Box("No metric set to current.", MetricTitle, platform::BoxIconWarning);
        }
    };
}

}  // namespace

// Ties the four window names to the functions that build them. As env is captured by reference, it
// must outlive these registrations.
void RegisterConstraintForms(DialogEnvironment& env) {
    ui::App().RegisterForm(IdentityFormName, [&env](ui::Form& form) { DesignIdentity(form, env); });
    ui::App().RegisterForm(RestrictFormName, [&env](ui::Form& form) { DesignRestrict(form, env); });
    ui::App().RegisterForm(ImposeFormName, [&env](ui::Form& form) { DesignImpose(form, env); });
    ui::App().RegisterForm(MetricFormName, [&env](ui::Form& form) { DesignMetric(form, env); });
}

}  // namespace quorin::frontend::dialogs
