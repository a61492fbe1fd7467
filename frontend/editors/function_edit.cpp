// FunctionEdit (function_edit.h).
#include "frontend/editors/function_edit.h"

#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::editors {

using dialogs::Place;
using ui::ControlKind;

namespace {

constexpr int HelpContext = 3000;
constexpr int FunctionKind = 16;
constexpr int SelectorSingleWithBankAndVersion = 14;

// The message comes first and the focus afterwards, so the user returns to the entry that needs
// correcting. It gives no value, which lets Ok leave with "return Refuse(...)".
void Refuse(ui::Form& form, const std::string& text, ui::Control& focus) {
    platform::ShowMessageBox(text, form.caption, platform::BoxOk | platform::BoxIconError);
    form.SetFocus(focus);
}

// The text that tells whether the user changed anything.
std::string Signature(const std::string& name, const std::string& label,
                      const std::string& arguments, const std::string& expression) {
    // Case is ignored in the name and the arguments but counts in the label, and differences in
    // blanks that CompactText evens out do not count in the expression. RetrieveFunction and Ok
    // must both build their text here, or the comparison in Ok would see changes that are none.
    return UpperCase(Trim(name)) + "|" + Trim(label) + "|" + UpperCase(arguments) + "|" +
           CompactText(expression);
}

}  // namespace

// Gives parts with found still false for an empty dump, for one without a FUNCTION clause and for
// an empty clause. From "(X,N) 'Growth rate' = 100*(X/X[ -1] -N)" come the arguments X and N, the
// label without its quotes and the text after "=".
function_parts ParseFunctionDump(const std::string& dump) {
    function_parts parts;
    std::string clause, block, label;
    if (Trim(dump).empty() || !ParseKeywordClause("FUNCTION", dump, clause, block, label) ||
        Trim(clause).empty())
        return parts;
    parts.found = true;
    parts.label = Trim(label);
    const std::string text = CompactText(clause);
    // Only the first "=" separates, so a later one stays part of the expression.
    const std::size_t equals = text.find('=');
    parts.expression = equals == std::string::npos ? "" : Trim(text.substr(equals + 1));
    // The expression may hold parentheses too; the argument list stands before it, so the first
    // pair is the one wanted.
    const std::size_t open = text.find('(');
    const std::size_t close = text.find(')');
    if (open != std::string::npos && close != std::string::npos && close > open) {
        const std::string names = text.substr(open + 1, close - open - 1);
        // NthField counts from 1: "X,N" has two fields, number 1 being X.
        for (int i = 1; i <= CountFields(names, ','); ++i)
            parts.arguments.push_back(Trim(NthField(i, names, ',')));
    }
    return parts;
}

// The environment is kept by reference and must outlive the editor. The list helper receives only
// names, so the form need not exist yet.
FunctionEditor::FunctionEditor(dialogs::DialogEnvironment& env)
    : env_(env), arguments_(FunctionEditFormName, "lstArgument", "txtArgument") {}

ui::Form& FunctionEditor::form() const {
    return ui::App().LoadForm(FunctionEditFormName);
}

// Builds the controls and connects them to this object. What has to be fresh at each showing is
// set in the Load handler further down, since the editor and its members outlive the form.
void FunctionEditor::Design(ui::Form& form) {
    form.caption = FunctionEditCaption;
    form.border_style = 3;
    form.Resize(7300, 6000);
    auto& frame =
        Place<ui::Frame>(form, ControlKind::Frame, "fraFunction", 120, 60, 5400, 1400, "Function");
    Place<ui::Label>(form, ControlKind::Label, "lblName", 120, 300, 800, 255, "&Name:", &frame);
    auto& name =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtName", 960, 260, 2000, 330, "", &frame);
    auto& retrieve = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnRetrieve", 3100,
                                              240, 1000, 375, "&Retrieve", &frame);
    auto& index = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnIndexFunc", 4200,
                                           240, 1000, 375, "Inde&x...", &frame);
    Place<ui::Label>(form, ControlKind::Label, "lblLabel", 120, 800, 800, 255, "&Label:", &frame);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtLabel", 960, 760, 4300, 330, "", &frame);
    Place<ui::Label>(form, ControlKind::Label, "lblArgument", 120, 1560, 1800, 255,
                     "&Argument(s):");
    auto& list =
        Place<ui::ListBox>(form, ControlKind::ListBox, "lstArgument", 120, 1840, 2000, 1900);
    Place<ui::Label>(form, ControlKind::Label, "lblArgName", 2300, 1560, 1800, 255,
                     "Argu&ment Name:");
    auto& argument =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtArgument", 2300, 1840, 2000, 330);
    struct button_type {
        const char* name;
        const char* caption;
        int left, top;
    };
    const button_type list_buttons[] = {{"btnInsert", "&Insert", 2300, 2300},
                                        {"btnDelete", " &Delete", 3400, 2300},
                                        {"btnArrUp", "Up", 2300, 2800},
                                        {"btnArrDown", "Down", 3400, 2800}};
    for (const button_type& b : list_buttons)
        Place<ui::CommandButton>(form, ControlKind::CommandButton, b.name, b.left, b.top, 1000, 375,
                                 b.caption);
    Place<ui::Label>(form, ControlKind::Label, "lblExpression", 120, 3850, 1800, 255,
                     "&Expression:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtExpression", 120, 4130, 6900, 330);
    auto& options = Place<ui::Frame>(form, ControlKind::Frame, "fraOptions", 120, 4600, 6900, 900,
                                     "Command Options");
    // Controls given a frame are placed relative to it: top 300 here lies inside a frame that
    // itself starts at 4600.
    Place<ui::Label>(form, ControlKind::Label, "lblVersion", 120, 300, 900, 255,
                     "&Version:", &options);
    // The text equals the initial value of remembered_version_, so an untouched box adds no
    // Version= token to the command.
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtVersion", 1000, 260, 1500, 330, "NULL",
                       &options);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSaveOpts", 2700, 300, 2200, 285,
                        "Save Command &Option", &options);
    auto& general = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnGenOptions",
                                             5100, 240, 1500, 375, " &General...", &options);
    const button_type buttons[] = {{"btnOK", "OK", 5800, 120},
                                   {"btnCancel", "Cancel", 5800, 600},
                                   {"btnNew", "Ne&w", 5800, 1080}};
    for (const button_type& b : buttons)
        Place<ui::CommandButton>(form, ControlKind::CommandButton, b.name, b.left, b.top, 1215, 375,
                                 b.caption);
    auto& ok = form.Get<ui::CommandButton>("btnOK");
    ok.SetDefault(true);
    form.Get<ui::CommandButton>("btnCancel").SetCancel(true);

    // Stops typed blanks only; text set by the program does not come through here, and Ok trims
    // the name itself.
    name.events.KeyPress = [](int& ascii) {
        if (ascii == ' ') {
            ui::Beep();
            ascii = 0;
        }
    };
    // Retrieve is offered only for a name the user typed. PickName and NewFunction set
    // writing_name_ while they fill the box, since they settle the button themselves.
    name.events.Change = [this, &name, &retrieve] {
        if (!writing_name_) retrieve.SetEnabled(!name.text().empty());
    };
    arguments_.Wire();
    list.events.Click = [this] { arguments_.Select(); };
    argument.events.Change = [this] { ArgumentTyped(); };
    // While the argument box has the focus, OK is not the default button; otherwise Return would
    // press OK instead of reaching the KeyPress handler below, which inserts an argument.
    argument.events.GotFocus = [&ok] { ok.SetDefault(false); };
    argument.events.LostFocus = [&ok] { ok.SetDefault(true); };
    argument.events.KeyPress = [this](int& ascii) {
        if (ascii == ui::KeyReturn) {
            ascii = 0;
            arguments_.Insert();
        }
    };
    form.Get("btnInsert").events.Click = [this] { arguments_.Insert(); };
    form.Get("btnDelete").events.Click = [this] { arguments_.Delete(); };
    form.Get("btnArrUp").events.Click = [this] { arguments_.Move(true); };
    form.Get("btnArrDown").events.Click = [this] { arguments_.Move(false); };
    // RetrieveFunction fills the other boxes but only returns the label, which is written here; it
    // is "" when nothing was found. The button stays off until the name changes again.
    retrieve.events.Click = [this, &name, &retrieve, &list, &form] {
        form.Get<ui::TextBox>("txtLabel").SetText(RetrieveFunction(name.text()));
        retrieve.SetEnabled(false);
        form.SetFocus(list);
    };
    index.events.Click = [this] { PickName(); };
    form.Get("btnNew").events.Click = [this] { NewFunction(); };
    ok.events.Click = [this] { Ok(); };
    form.Get("btnCancel").events.Click = [&form] { ui::App().Unload(form); };
    // pattern_ exists only between the form's Load and Unload, which is when this button can be
    // clicked.
    general.events.Click = [this] { pattern_->ShowGeneralOptions(); };
    form.events.Load = [this, &form, &retrieve] {
        env_.InitAppearance(form);
        form.help_context_id = HelpContext;
        dialogs::CommandDialogSetup setup;
        setup.command_word = "Function";
        setup.caption = FunctionEditCaption;
        setup.failure_line = "Could not create Function.";
        pattern_ = std::make_unique<dialogs::CommandDialog>(env_.ports, setup);
        const std::string settings = GetOptionSetting(env_.session, "Function");
        if (!settings.empty()) {
            // The first field of the saved setting, up to ';', is the version. Box and member
            // receive the same text, so Ok sees a difference only after an edit.
            remembered_version_ = Trim(NthField(1, settings, ';'));
            form.Get<ui::TextBox>("txtVersion").SetText(remembered_version_);
        }
        retrieve.SetEnabled(false);
        // A signature left from an earlier showing could make Ok close the form without writing.
        retrieved_.clear();
        arguments_.Reset({});
    };
    form.events.Unload = [this](bool&) { pattern_.reset(); };
}

// With X, N and the slot selected, typing "K" first appends a new slot and then writes K into the
// old one: X, N, K, "". The selection does not move, so the next key finds an ordinary item and
// merely replaces its text.
void FunctionEditor::ArgumentTyped() {
    // Select is filling the box with a text the list already holds.
    if (arguments_.selecting()) return;
    const std::string text = arguments_.box().text();
    // Typing into the slot makes it an argument and opens a new slot below it.
    if (!text.empty() && arguments_.slot_selected()) arguments_.OpenNewSlot();
    arguments_.WriteSelected(text);
}

std::string FunctionEditor::RetrieveFunction(const std::string& name) {
    ui::Form& f = form();
    f.Get<ui::TextBox>("txtLabel").SetText("");
    // Clearing this box also runs ArgumentTyped, which may empty the selected argument; both ways
    // out below refill the list with Reset.
    f.Get<ui::TextBox>("txtArgument").SetText("");
    std::int16_t status = 0;
    const std::string dump = DumpObjectText(env_.session, FunctionKind, name, status);
    // A dump is parsed only when the call succeeded; a failed status ends in the same "Not Found"
    // message as a dump without a function.
    const function_parts parts = status == 0 ? ParseFunctionDump(dump) : function_parts{};
    if (!parts.found) {
        platform::ShowMessageBox("Function " + name + " Not Found.", f.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        arguments_.Reset({});
        // With no signature, Ok cannot take the entries for an unchanged function and will write
        // them.
        retrieved_.clear();
        return "";
    }
    arguments_.Reset(parts.arguments);
    f.Get<ui::TextBox>("txtExpression").SetText(parts.expression);
    std::string joined;
    for (const std::string& a : parts.arguments)
        joined += (joined.empty() ? "" : ",") + a;
    // The base name is used because a picked name can carry a bank and a version, while the name
    // box, which Ok compares, holds neither. The arguments are joined by "," just as Ok joins
    // them.
    retrieved_ = Signature(BaseObjectName(name), parts.label, joined, parts.expression);
    return parts.label;
}

// A pick such as "USECON:GROWTH.V2" loses its bank up to ':', then V2 goes to the version box and
// GROWTH to the name box. A pick without ':' or '.' goes into the name box whole, and the version
// box keeps its text.
void FunctionEditor::PickName() {
    ui::Form& f = form();
    auto& name = f.Get<ui::TextBox>("txtName");
    env_.selector.kind = FunctionKind;
    env_.selector.bank_scope = 0;
    env_.selector.flags = SelectorSingleWithBankAndVersion;
    // A cancelled selector and an environment without one both end as an empty text, which changes
    // no box.
    const std::string picked = env_.pick ? env_.pick(env_.selector) : std::string();
    if (picked.empty()) {
        f.SetFocus(name);
        return;
    }
    std::string rest =
        picked.find(':') == std::string::npos ? picked : picked.substr(picked.find(':') + 1);
    writing_name_ = true;
    if (rest.find('.') != std::string::npos) {
        // The version has to be read before the next statement cuts it off.
        f.Get<ui::TextBox>("txtVersion").SetText(rest.substr(rest.find('.') + 1));
        rest = rest.substr(0, rest.find('.'));
    }
    name.SetText(rest);
    writing_name_ = false;
    // The full pick is passed, not the shortened name, so that the dump is asked for with the
    // chosen bank and version.
    f.Get<ui::TextBox>("txtLabel").SetText(RetrieveFunction(picked));
    f.Get("btnRetrieve").SetEnabled(false);
    f.SetFocus(f.Get("lstArgument"));
}

// The version and the save option stay as they are; only what describes the function is cleared.
void FunctionEditor::NewFunction() {
    ui::Form& f = form();
    writing_name_ = true;
    for (const char* box : {"txtName", "txtLabel", "txtArgument", "txtExpression"})
        f.Get<ui::TextBox>(box).SetText("");
    writing_name_ = false;
    f.Get("btnRetrieve").SetEnabled(false);
    // A function entered from here on counts as new, even if it equals the one retrieved before.
    retrieved_.clear();
    arguments_.Reset({});
    f.SetFocus(f.Get("txtName"));
}

// Checks name, expression and arguments in this order and stops at the first one missing, then
// sends one command through pattern_. A refused or failed OK leaves the form open with its
// entries.
void FunctionEditor::Ok() {
    ui::Form& f = form();
    const std::string name = Trim(f.Get<ui::TextBox>("txtName").text());
    const std::string expression = Trim(f.Get<ui::TextBox>("txtExpression").text());
    const std::string label = Trim(f.Get<ui::TextBox>("txtLabel").text());
    auto& list = f.Get<ui::ListBox>("lstArgument");
    if (name.empty()) return Refuse(f, "Enter a Name for the Function.", f.Get("txtName"));
    if (expression.empty())
        return Refuse(f, "Enter the Function Expression.", f.Get("txtExpression"));
    std::string arguments;
    // Items drops empty entries, so X, "", N, K and the slot give "X,N,K".
    for (const std::string& a : arguments_.Items())
        arguments += (arguments.empty() ? "" : ",") + a;
    if (arguments.empty())
        return Refuse(f, "At least 1 Argument is required for a Function.", list);
    const std::string version = Trim(f.Get<ui::TextBox>("txtVersion").text());
    // An emptied version box gives no token, just like an unchanged one. A changed version makes
    // this text non-empty, and the function is then written even if nothing else differs.
    std::string option_text =
        !version.empty() && version != remembered_version_ ? "Version=" + version : "";
    // A function retrieved and left as it was is not written again.
    if (option_text.empty() && !retrieved_.empty() &&
        Signature(name, label, arguments, expression) == retrieved_) {
        ui::App().Unload(f);
        return;
    }
    auto& save = f.Get<ui::CheckBox>("chkSaveOpts");
    bool save_options = save.value() != 0;
    const bool had_options = !option_text.empty();
    // The leading blank separates the name from what RunOk puts before it: with the option
    // "Version=V2" the command sent is "Function <Version=V2> TWICE (X) = 2*X;".
    std::string text = " " + name + " (" + arguments + ")";
    if (!label.empty()) text += " '" + label + "'";
    text += " = " + expression;
    const dialogs::OkOutcome outcome = pattern_->RunOk(option_text, text, save_options);
    // Both values were equal before RunOk, so they can differ only if one changed during the call,
    // as when RunOk clears save_options. The version sent then becomes the remembered one, and the
    // next OK does not repeat it.
    if (had_options && !save_options && save.value() != 0) {
        remembered_version_ = version;
        save.SetValue(0);
    }
    // Unloading runs the Unload handler, which destroys pattern_, so nothing may use it after
    // this.
    if (outcome == dialogs::OkOutcome::Done) ui::App().Unload(f);
}

// The builder holds a shared pointer because the form's handlers capture the bare this; the editor
// thus lives as long as the registration, even if the caller drops the result.
std::shared_ptr<FunctionEditor> RegisterFunctionEditor(dialogs::DialogEnvironment& env) {
    auto editor = std::make_shared<FunctionEditor>(env);
    ui::App().RegisterForm(FunctionEditFormName,
                           [editor](ui::Form& form) { editor->Design(form); });
    return editor;
}

}  // namespace quorin::frontend::editors
