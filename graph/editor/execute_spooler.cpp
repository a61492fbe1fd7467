// The command window and the prompt box, laid out in twips.
#include "graph/editor/execute_spooler.h"

#include <algorithm>

#include "graph/editor/srv_stub.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

namespace {

constexpr int OemCharset = 255;

ui::Font TerminalFont() {
    ui::Font font;
    font.name = "Terminal";
    font.size = 9;
    font.charset = OemCharset;
    return font;
}

// Adds a control of type T and sets its place and size, in twips. The reference returned lets the
// design functions set the rest; container stays null for controls that lie on the form itself.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr) {
    auto& control = form.Add<T>(kind, name, -1, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

// Sets up looks and layout only; the handlers are attached by the ExecuteSpooler constructor,
// which also measures the distances for resizing from this layout. The control names are the keys
// by which the rest of the class finds them.
void DesignSpooler(ui::Form& form) {
    form.caption = "Quorin Command";
    form.Resize(9000, 6000);
    auto& result =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtResult", 120, 120, 7200, 4800);
    result.multi_line = true;
    result.locked = true;
    result.font = TerminalFont();
    auto& label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblCommand", 120, 5040, 1200, 255);
    label.caption = "&Command:";
    auto& combo =
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboCommand", 120, 5310, 7200, 315);
    combo.font = TerminalFont();
    auto& execute = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnExecute",
                                             7500, 120, 1215, 375);
    execute.caption = "Execute";
    execute.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnCancel", 7500,
                                            600, 1215, 375);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);
    auto& help = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnHelp", 7500,
                                          1080, 1215, 375);
    help.caption = "&Help";
    help.help_context_id = 77;
    // The tab order starts at the command line and ends at the output, unlike the order in which
    // the controls are added.
    combo.SetTabIndex(0);
    execute.SetTabIndex(1);
    cancel.SetTabIndex(2);
    help.SetTabIndex(3);
    result.SetTabIndex(4);
}

// Unlike the command window, this form gets its handlers here, since they need nothing but the
// form. They hold it by reference.
void DesignPromptBox(ui::Form& form) {
    form.caption = "Quorin Interactive Prompt";
    form.border_style = 3;
    form.back_color = ui::SystemButtonFace;
    form.Resize(6000, 2700);
    auto& panel =
        Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlPrompt", 120, 120, 5640, 1200);
    auto& label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblPrompt", 60, 60, 5520, 1080, &panel);
    label.word_wrap = true;
    label.font = TerminalFont();
    auto& response =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtResponse", 120, 1440, 5640, 330);
    response.font = TerminalFont();
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnOK", 3240, 1920,
                                        1215, 375);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& help = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnHelp", 4560,
                                          1920, 1215, 375);
    help.caption = "&Help";
    response.SetTabIndex(0);
    ok.SetTabIndex(1);
    help.SetTabIndex(2);
    // The box is hidden and not unloaded, so that Prompt can still read the response from it.
    ok.events.Click = [&form] { form.Hide(); };
    // The last response is still in the box, as nothing clears it; selecting all of it lets the
    // next one be typed over it.
    form.events.Activate = [&form] {
        auto& box = form.Get<ui::TextBox>("txtResponse");
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.text().size()));
        if (box.CanTakeFocus()) form.SetFocus(box);
    };
    // Closing from the control menu answers as OK does; the box stays for the next prompt.
    form.events.QueryUnload = [&form](bool& cancel, int mode) {
        if (mode == ui::UnloadFromControlMenu) {
            cancel = true;
            form.Hide();
        }
    };
}

}  // namespace

// Returns the old text, a line break and the new text, and drops whole lines from the start of the
// old text when the sum would pass LongestSpoolText. The new text is never cut.
std::string AppendSpooledText(const std::string& old_text, const std::string& text) {
    if (text.empty()) return old_text;
    // The 2 is for the "\r\n" put between the texts.
    const std::size_t need = text.size() + 2;
    std::string kept = old_text;
    if (old_text.size() + need > LongestSpoolText) {
        // Starting one before the excess makes the cut long enough. With a limit of 100, 95 old
        // characters and 10 new ones, need is 12 and the excess 7; the search starts at index 6,
        // so a line feed found there drops exactly 7. Without a line feed from there on, all the
        // old text goes.
        const std::size_t from = old_text.size() + need - LongestSpoolText - 1;
        const std::size_t line_end = old_text.find('\n', from);
        kept = line_end == std::string::npos ? std::string() : old_text.substr(line_end + 1);
    }
    return kept + "\r\n" + text;
}

// May be called again: a design that is already registered is left alone.
void RegisterSpoolerForms() {
    if (!ui::App().HasDesign(SpoolerFormName))
        ui::App().RegisterForm(SpoolerFormName, DesignSpooler);
    if (!ui::App().HasDesign(PromptBoxName)) ui::App().RegisterForm(PromptBoxName, DesignPromptBox);
}

ExecuteSpooler::ExecuteSpooler() {
    RegisterSpoolerForms();
    form_ = &ui::App().LoadForm(SpoolerFormName);
    ui::Form& f = *form_;
    f.help_context_id = 77;
    auto& result = f.Get<ui::TextBox>("txtResult");
    auto& label = f.Get("lblCommand");
    auto& combo = f.Get<ui::ComboBox>("cboCommand");
    auto& execute = f.Get<ui::CommandButton>("btnExecute");
    auto& cancel = f.Get<ui::CommandButton>("btnCancel");
    // Distances from the right and bottom edges, taken from the design before the Resize handler
    // that uses them is attached. With a form width of 9000 the buttons at 7500 give 1500, so at a
    // width of 12000 they move to 10500.
    button_right_ = f.width() - execute.left;
    result_free_width_ = f.width() - result.width;
    result_free_height_ = f.height() - result.height;
    label_bottom_ = f.height() - label.top;
    combo_bottom_ = f.height() - combo.top;
    combo_free_width_ = f.width() - combo.width;
    // Commands stay off until Execute supplies a connection.
    EnableCommands(false);

    // Typing and picking from the history both change the text, so both must update the button.
    combo.events.Change = [this] { UpdateExecuteButton(); };
    combo.events.Click = [this] { UpdateExecuteButton(); };
    execute.events.Click = [this] { RunTypedCommand(); };
    f.Get("btnHelp").events.Click = [] { ui::ShowHelp(77); };
    // RunTypedCommand turns the caption into "Close"; it is put back here for the next time the
    // window is shown.
    cancel.events.Click = [this] {
        form_->Hide();
        form_->Get("btnCancel").caption = "Cancel";
    };
    f.events.QueryUnload = [this](bool& cancel_unload, int mode) {
        // Closing from the control menu only hides the window, so form_ stays valid and the output
        // and history are kept.
        if (mode == ui::UnloadFromControlMenu) {
            cancel_unload = true;
            form_->Hide();
            form_->Get("btnCancel").caption = "Cancel";
        }
    };
    f.events.Activate = [this] {
        if (!commands_enabled_) return;
        auto& box = form_->Get<ui::ComboBox>("cboCommand");
        if (ui::App().active_form() == form_ && box.CanTakeFocus()) form_->SetFocus(box);
        UpdateExecuteButton();
    };
    f.events.Resize = [this] {
        ui::Form& w = *form_;
        if (w.window_state() == ui::WindowMinimized) return;
        // The buttons are stacked again from the top of the first: 120, then 120 + 375 + 105 =
        // 600, then 1080, as in the design.
        int top = w.Get("btnExecute").top;
        for (const char* name : {"btnExecute", "btnCancel", "btnHelp"}) {
            auto& button = w.Get(name);
            button.left = std::max(0, w.width() - button_right_);
            button.top = top;
            top += button.height + 105;
        }
        auto& box = w.Get("txtResult");
        // The lower bound of 0 here and on the other lines keeps a small window from giving
        // negative sizes or places.
        box.width = std::max(0, w.width() - result_free_width_);
        box.height = std::max(0, w.height() - result_free_height_);
        w.Get("lblCommand").top = std::max(0, w.height() - label_bottom_);
        auto& command = w.Get("cboCommand");
        command.top = std::max(0, w.height() - combo_bottom_);
        command.width = std::max(0, w.width() - combo_free_width_);
    };
    ui::App().LoadForm(PromptBoxName);
}

ExecuteSpooler::~ExecuteSpooler() {
    for (const char* name : {PromptBoxName, SpoolerFormName}) {
        ui::Form* form = ui::App().FindForm(name);
        if (form == nullptr || !form->loaded()) continue;
        // The handler goes first, so that it can neither refuse the unload nor run on an object
        // being destroyed.
        form->events.QueryUnload = nullptr;
        ui::App().Unload(*form);
    }
}

void ExecuteSpooler::Append(const std::string& text) {
    if (text.empty()) return;
    auto& box = form_->Get<ui::TextBox>("txtResult");
    box.SetText(AppendSpooledText(box.text(), text));
    // The last line in view.
    box.SetSelStart(static_cast<int>(box.text().size()));
}

// Echoes the command in the output and puts it at the top of the history. At HistoryLength entries
// the last one, the oldest, makes room first; repeated commands are entered again.
void ExecuteSpooler::SpoolCommand(const std::string& command) {
    Append("==> " + command);
    auto& combo = form_->Get<ui::ComboBox>("cboCommand");
    if (combo.list_count() >= HistoryLength) combo.RemoveItem(combo.list_count() - 1);
    combo.AddItem(command, 0);
}

void ExecuteSpooler::SpoolResult(const std::string& result) {
    Append(result);
}

// Relies on Show(true) returning only once the box is hidden, because the response is read right
// after it. Prompt and response are then spooled together as one line.
void ExecuteSpooler::Prompt(const std::string& prompt, std::string& response) {
    ui::Form& box = ui::App().LoadForm(PromptBoxName);
    box.Get("lblPrompt").caption = prompt;
    box.Show(true);
    response = box.Get<ui::TextBox>("txtResponse").text();
    Append(prompt + response);
}

bool ExecuteSpooler::ContinueResult() {
    return platform::ShowMessageBox("Continue output?", ProgramTitle, platform::BoxYesNo) ==
           platform::AnswerYes;
}

void ExecuteSpooler::EnableCommands(bool on) {
    // Must be set before UpdateExecuteButton, which reads it.
    commands_enabled_ = on;
    form_->Get("cboCommand").SetEnabled(on);
    form_->Get("lblCommand").SetEnabled(on);
    UpdateExecuteButton();
}

void ExecuteSpooler::UpdateExecuteButton() {
    const auto& combo = form_->Get<ui::ComboBox>("cboCommand");
    form_->Get("btnExecute").SetEnabled(commands_enabled_ && !combo.text().empty());
}

// Runs the text of the command line on the connection that Execute set; without one it does
// nothing.
void ExecuteSpooler::RunTypedCommand() {
    if (connection_ == nullptr) return;
    auto& combo = form_->Get<ui::ComboBox>("cboCommand");
    // A copy, because the command line may change while the command runs, for instance when
    // SpoolCommand adds to its list. The text is put back afterwards.
    const std::string command = combo.text();
    std::string result;
    connection_->Execute(command, result, true);
    combo.SetText(command);
    form_->Get("btnCancel").caption = "Close";
    // The connection may have gone with the command.
    UpdateExecuteButton();
    if (afterCommand) afterCommand();
}

// Lends the connection to the window for as long as it is shown: the handlers reach it through
// connection_ while Show(true) runs, and afterwards commands are turned off and the pointer
// cleared. The connection is not owned and must stay alive until then.
void ExecuteSpooler::Execute(QuorinConnection& connection) {
    if (form_->visible()) form_->Hide();
    connection_ = &connection;
    EnableCommands(true);
    form_->Show(true);
    EnableCommands(false);
    connection_ = nullptr;
}

}  // namespace quorin::chart
