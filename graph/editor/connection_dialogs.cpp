// The connection dialog and the password dialog, laid out in twips.
#include "graph/editor/connection_dialogs.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "graph/editor/quorin_connection.h"
#include "graph/editor/srv_stub.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

namespace {

// What a field edits, which decides whether the change conflicts with an open session.
enum ChangeKind { ChangeGeneral = 0, ChangeLocal = 1, ChangeRemote = 2, ChangeType = 3 };

// The dialog position is kept in this file as "left,top" under the form's caption.
constexpr const char* PositionFile = "CHARTEX.INI";
constexpr const char* PositionSection = "Dialog Position";

// Creates a control and sets its geometry. A null container puts it directly on the form, index -1
// means it is not one of a numbered group, and page -1 ties it to no tab page. The reference lets
// callers set the caption and other properties straight away.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr, int index = -1, int page = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    control.tab_page = page;
    return control;
}

// A label and its text box on a page, one row of the page.
ui::TextBox& Field(ui::Form& form, ui::Control& tabs, int page, int row, const std::string& label,
                   const std::string& name, const std::string& label_name) {
    // Rows are 420 twips apart starting at 480, so row 2 sits at 1320 and row 6 at 3000.
    const int top = 480 + row * 420;
    // The label sits 45 twips lower than its box so that the two texts line up.
    auto& caption = Place<ui::Label>(form, ui::ControlKind::Label, label_name, 240, top + 45, 2000,
                                     255, &tabs, -1, page);
    caption.caption = label;
    return Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, 2300, top, 3600, 315, &tabs, -1,
                              page);
}

// Builds the layout only. The event handlers are attached by ConnectionDialog::Wire, which finds
// the controls by the names given here, so a renamed control has to be changed in both places.
void DesignConnectionDialog(ui::Form& form) {
    form.caption = "Connection Properties";
    form.border_style = 3;
    form.Resize(6600, 4500);
    auto& tabs =
        Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabPages", 120, 120, 6240, 3360);
    // The order fixes the page numbers 0 to 3 passed to Place and Field below.
    tabs.tabs = {"General", "Local Server", "Remote Login", "Remote Server"};

    // General
    auto& type = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraConnType", 240, 480, 2900, 1000,
                                  &tabs, -1, 0);
    type.caption = "Connection Type";
    // Index 0 is the local choice and 1 the remote one; Fill and Store depend on that numbering.
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optConnType", 120, 280, 2600, 300,
                            &type, 0)
        .caption = "&Local Server";
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optConnType", 120, 620, 2600, 300,
                            &type, 1)
        .caption = "&Remote Server";
    Place<ui::Label>(form, ui::ControlKind::Label, "lblStatus", 3360, 560, 800, 255, &tabs, -1, 0)
        .caption = "Status:";
    // Starts as disconnected; SetIsConnected rewrites this text and the button caption below
    // together.
    Place<ui::Frame>(form, ui::ControlKind::Panel3D, "lblTxtStatus", 4200, 520, 1800, 315, &tabs,
                     -1, 0)
        .caption = "Disconnected";
    Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnConnect", 4200, 1000, 1800,
                             375, &tabs, -1, 0)
        .caption = "&Connect";
    auto& options = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptions", 240, 1600, 5760,
                                     1500, &tabs, -1, 0);
    options.caption = "Options";
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkAuto", 120, 280, 5400, 300, &options)
        .caption = "Connect &Automatically";
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkPrompt", 120, 640, 5400, 300, &options)
        .caption = "Prompt &Before Stopping Server";
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkSaveOptions", 120, 1000, 5400, 300,
                        &options)
        .caption = "&Save Server Options When Stopping";

    // Local Server
    Field(form, tabs, 1, 0, "Server &Program:", "txtLocalProgName", "lblLocalProgName");
    // Placed at 960, below the program name box, which ends at 480 + 315 = 795.
    Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnBrowse", 4680, 960, 1215,
                             375, &tabs, -1, 1)
        .caption = "&Browse...";
    auto& serv32 = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkServ32", 240, 1440,
                                       3000, 300, &tabs, -1, 1);
    serv32.caption = "&32-Bit Server";
    // Stays hidden: Fill sets it invisible again, and Store does not read it.
    serv32.visible = false;

    // Remote Login
    Field(form, tabs, 2, 0, "Host &Name:", "txtHostName", "lblHostName");
    Field(form, tabs, 2, 1, "&User Name:", "txtUserName", "lblUserName");
    // Only the display is masked; the text property holds the real password, which Fill and Store
    // use.
    Field(form, tabs, 2, 2, "&Password:", "txtPassword", "lblPassword").password_char = '*';
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkPromptPassword", 2300, 1800, 3600, 300,
                        &tabs, -1, 2)
        .caption = "P&rompt For Password";

    // Remote Server
    Field(form, tabs, 3, 0, "Network &Service:", "txtServName", "lblServName");
    Field(form, tabs, 3, 1, "Server &Program:", "txtProgName", "lblProgName");
    Field(form, tabs, 3, 2, "&Working Directory:", "txtWorkDir", "lblWorkDir");
    auto& env = Field(form, tabs, 3, 3, "&Environment Variables:", "txtEnvVars", "lblEnvVars");
    // One variable per line; Fill and Store convert between line breaks and the NUL separators the
    // connection uses.
    env.multi_line = true;
    env.height = 700;
    // Row 4 is skipped because the box above is 700 high: it starts at 1740 and ends at 2440, past
    // the start of row 4 at 2160. Row 5 starts at 2580.
    auto& spool = Field(form, tabs, 3, 5, "Spool &File:", "txtSpoolFile", "lblSpoolFile");
    (void)spool;
    auto& timeout = Field(form, tabs, 3, 6, "&TimeOut (min):", "txtTimeOut", "lblTimeOut");
    timeout.width = 900;
    // Takes its top from the timeout box so that the two stay on one line if the row changes.
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDisableTimeout", 3360, timeout.top,
                        2500, 300, &tabs, -1, 3)
        .caption = "&Disable Timeout";

    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnOK", 2280, 3600,
                                        1215, 375);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& close = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnCancel", 3660,
                                           3600, 1215, 375);
    close.caption = "Close";
    close.SetCancel(true);
    auto& help = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnHelp", 5040,
                                          3600, 1215, 375);
    help.caption = "&Help";
    help.help_context_id = 81;
}

// Unlike the connection dialog, this form carries its own handlers. They report how it was closed
// through the selected entry of the hidden list lstAction, which AskSessionPassword reads once the
// modal call returns.
void DesignPasswordDialog(ui::Form& form) {
    form.caption = "Connect to Remote Quorin Server";
    form.border_style = 3;
    form.Resize(5400, 1800);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblEnter", 120, 150, 1800, 255).caption =
        "Enter password for:";
    Place<ui::Frame>(form, ui::ControlKind::Panel3D, "lblTxtUserHost", 1980, 120, 3180, 315);
    auto& password =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPassword", 120, 600, 5040, 330);
    password.password_char = '*';
    password.font.name = "Terminal";
    password.font.size = 9;
    password.font.charset = 255;
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnOK", 1200, 1200,
                                        1215, 375);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnCancel", 2520,
                                            1200, 1215, 375);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);
    Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnHelp", 3840, 1200, 1215, 375)
        .caption = "&Help";
    // Not meant to be seen: entry 0 stands for Cancel and entry 1 for OK.
    auto& action =
        Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstAction", 120, 1800, 1200, 300);
    action.visible = false;
    // Puts the password box first in the tab order, ahead of the controls that were added before
    // it.
    password.SetTabIndex(0);
    ok.SetTabIndex(1);
    cancel.SetTabIndex(2);
    // The entries must exist before a button handler selects one, and their order gives the 0 and
    // 1 used below.
    form.events.Load = [&form] {
        auto& list = form.Get<ui::ListBox>("lstAction");
        list.AddItem("Cancel");
        list.AddItem("OK");
    };
    // Hides instead of unloading, so that the caller can still read the password and the list.
    ok.events.Click = [&form] {
        form.Get<ui::ListBox>("lstAction").SetListIndex(1);
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.Get<ui::ListBox>("lstAction").SetListIndex(0);
        form.Hide();
    };
    // Closing the window by other means than code counts as Cancel. The unload is stopped and the
    // form only hidden, because the caller still reads its controls; the caller's own Unload
    // passes through the first test.
    form.events.QueryUnload = [&form](bool& cancel_unload, int mode) {
        if (mode == ui::UnloadFromCode) return;
        cancel_unload = true;
        form.Get<ui::ListBox>("lstAction").SetListIndex(0);
        form.Hide();
    };
}

// The dialog while it is shown: the connection it edits and the notifyee it stands in for.
class ConnectionDialog : public ConnectionNotifyee {
  public:
    ConnectionDialog(ui::Form& form, QuorinConnection& connection)
        : form_(form), connection_(connection) {}

    // Shows the dialog and returns once it is hidden; the form itself belongs to the caller.
    void Run();
    void SetIsConnected(bool connected) override;

  private:
    template <typename T>
    T& Get(const std::string& name, int index = -1) {
        return form_.Get<T>(name, index);
    }
    void Wire();
    void Fill();
    void Store();
    // Called by the handlers before they act on an edit; false means the edit must not be followed
    // up.
    bool noteChange(ChangeKind kind);
    void ClearChanged();
    void Close() { form_.Hide(); }
    void ConnectButton();
    void Browse();

    ui::Form& form_;
    QuorinConnection& connection_;
    // The notifyee that was registered before the dialog took its place; it may be null.
    ConnectionNotifyee* previous_ = nullptr;
    // Stays false until Run has read the previous notifyee, which keeps the first SetIsConnected
    // call local to the dialog.
    bool has_previous_ = false;
    // True while the code itself fills controls, so that the events this raises are not taken for
    // user edits.
    bool updating_ = false;
    // True from the first accepted edit until the fields are filled again or a connection
    // succeeds.
    bool changed_ = false;
};

// Called by Run for the initial state and, as the notifyee, for changes while the dialog is open.
// Those later changes are passed on, since the dialog has taken the previous notifyee's place and
// it would otherwise miss them.
void ConnectionDialog::SetIsConnected(bool connected) {
    Get<ui::Control>("btnConnect").caption = connected ? "Dis&connect" : "&Connect";
    Get<ui::Control>("lblTxtStatus").caption = connected ? "Connected" : "Disconnected";
    if (has_previous_ && previous_ != nullptr) previous_->SetIsConnected(connected);
}

// Decides whether an edit may stand. An edit to settings the open session depends on first
// requires ending that session; any other edit just marks the dialog as changed.
bool ConnectionDialog::noteChange(ChangeKind kind) {
    if (updating_) return false;
    // Taken from the connection and not from the option buttons, which may already show the new
    // choice when this runs.
    const bool local = connection_.IsLocal();
    // Changing the type conflicts with any open session, but the other kinds only with their own:
    // with a local session open, editing the host name is ChangeRemote and passes without a
    // question, while editing the local program asks first.
    const bool conflict =
        connection_.IsConnected() &&
        (kind == ChangeType || (kind == ChangeLocal && local) || (kind == ChangeRemote && !local));
    if (conflict) {
        if (platform::ShowMessageBox(TerminateQuestion, ProgramTitle, platform::BoxOkCancel) !=
            platform::AnswerOk) {
            // Declining closes the dialog without Store, so the session and its settings stay as
            // they were.
            Close();
            return false;
        }
        connection_.Disconnect(true);
        // The session may still be open after the request, in which case the edit is not accepted.
        if (connection_.IsConnected()) return false;
    }
    // Only the first edit switches the buttons; later ones find them already set.
    if (!changed_) {
        Get<ui::Control>("btnCancel").caption = "Cancel";
        Get<ui::Control>("btnOK").SetEnabled(true);
        changed_ = true;
    }
    return true;
}

// Puts the dialog back to its unedited state: OK is disabled and the other button reads Close, as
// there is nothing to cancel.
void ConnectionDialog::ClearChanged() {
    changed_ = false;
    Get<ui::Control>("btnCancel").caption = "Close";
    Get<ui::Control>("btnOK").SetEnabled(false);
}

// Copies the connection's properties into the controls. Store is the reverse, so a property added
// to one needs its counterpart in the other.
void ConnectionDialog::Fill() {
    // Without this flag the handlers from Wire would count the filling as edits, and could ask to
    // end an open session.
    updating_ = true;
    ClearChanged();
    Get<ui::OptionButton>("optConnType", connection_.IsLocal() ? 0 : 1).SetValue(true);
    Get<ui::CheckBox>("chkAuto").SetValue(connection_.IsAutoConnect() ? 1 : 0);
    Get<ui::CheckBox>("chkPrompt").SetValue(connection_.IsStopPrompted() ? 1 : 0);
    Get<ui::CheckBox>("chkSaveOptions").SetValue(connection_.IsSaveOnStop() ? 1 : 0);
    Get<ui::TextBox>("txtLocalProgName").SetText(connection_.LocalProgram());
    Get<ui::Control>("chkServ32").visible = false;
    Get<ui::TextBox>("txtHostName").SetText(connection_.Host());
    Get<ui::TextBox>("txtUserName").SetText(connection_.User());
    Get<ui::TextBox>("txtPassword").SetText(connection_.Password());
    // An empty password is how the connection expresses "prompt for it", so the tick is derived
    // and has no property of its own.
    Get<ui::CheckBox>("chkPromptPassword").SetValue(connection_.Password().empty() ? 1 : 0);
    Get<ui::TextBox>("txtServName").SetText(connection_.Service());
    Get<ui::TextBox>("txtProgName").SetText(connection_.Program());
    Get<ui::TextBox>("txtWorkDir").SetText(connection_.WorkDir());
    std::string env = connection_.EnvVars();
    // Drops the two closing NULs so that they do not show up as blank lines. A shorter value has
    // no such ending and is left whole.
    if (env.size() >= 2) env.resize(env.size() - 2);
    std::string lines;
    // Each remaining NUL becomes a line break: A=1, NUL, B=2 and two NULs are 9 characters, cut to
    // 7, and shown as the two lines A=1 and B=2.
    for (const char c : env) {
        if (c == '\0')
            lines += "\r\n";
        else
            lines += c;
    }
    Get<ui::TextBox>("txtEnvVars").SetText(lines);
    Get<ui::TextBox>("txtSpoolFile").SetText(connection_.SpoolFile());
    // Zero and negative values both mean no timeout; the box is then left blank instead of showing
    // the number.
    const bool none = connection_.Timeout() <= 0;
    Get<ui::CheckBox>("chkDisableTimeout").SetValue(none ? 1 : 0);
    Get<ui::TextBox>("txtTimeOut").SetText(none ? "" : std::to_string(connection_.Timeout()));
    updating_ = false;
}

// Copies the controls into the connection object only. Making the values permanent is a separate
// WriteProperties call, which OK makes at once and ConnectButton only after a successful connect.
void ConnectionDialog::Store() {
    QuorinConnection& c = connection_;
    c.SetIsLocal(Get<ui::OptionButton>("optConnType", 0).value());
    c.SetIsAutoConnect(Get<ui::CheckBox>("chkAuto").value() != 0);
    c.SetIsStopPrompted(Get<ui::CheckBox>("chkPrompt").value() != 0);
    c.SetIsSaveOnStop(Get<ui::CheckBox>("chkSaveOptions").value() != 0);
    c.SetLocalProgram(Get<ui::TextBox>("txtLocalProgName").text());
    c.SetHost(Get<ui::TextBox>("txtHostName").text());
    c.SetUser(Get<ui::TextBox>("txtUserName").text());
    // The tick wins over the text: a password still in the box is dropped when prompting is
    // chosen.
    c.SetPassword(Get<ui::CheckBox>("chkPromptPassword").value() != 0
                      ? ""
                      : Get<ui::TextBox>("txtPassword").text());
    c.SetService(Get<ui::TextBox>("txtServName").text());
    c.SetProgram(Get<ui::TextBox>("txtProgName").text());
    c.SetWorkDir(Get<ui::TextBox>("txtWorkDir").text());
    std::string env;
    const std::string& lines = Get<ui::TextBox>("txtEnvVars").text();
    // Turns each CR LF pair into one NUL, the extra increment stepping over the LF. A CR or LF
    // standing alone is copied unchanged.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines.compare(i, 2, "\r\n") == 0) {
            env += '\0';
            ++i;
        } else {
            env += lines[i];
        }
    }
    // The closing pair that Fill strips again; an empty box therefore gives just two NULs.
    env.append(2, '\0');
    c.SetEnvVars(env);
    c.SetSpoolFile(Get<ui::TextBox>("txtSpoolFile").text());
    // Stays 0, meaning no timeout, when the box is ticked or the text cannot be used.
    std::int16_t minutes = 0;
    if (Get<ui::CheckBox>("chkDisableTimeout").value() == 0) {
        const std::string text = frontend::Trim(Get<ui::TextBox>("txtTimeOut").text());
        char* end = nullptr;
        // The whole trimmed text must be consumed, so "5x" gives 0 and not 5. The value is clamped
        // before the cast, because converting a double that does not fit the integer type is
        // undefined: "40000" becomes 32767.
        const double number = std::strtod(text.c_str(), &end);
        // Text that is not a number counts as 0; halves round to even.
        if (!text.empty() && end != nullptr && *end == '\0' && std::isfinite(number))
            minutes =
                static_cast<std::int16_t>(std::clamp(std::nearbyint(number), -32768.0, 32767.0));
    }
    c.SetTimeout(minutes);
}

// One button for both directions, chosen by the connection's present state and not by the caption.
void ConnectionDialog::ConnectButton() {
    if (connection_.IsConnected()) {
        connection_.Disconnect(true);
        return;
    }
    // Connect works on the connection object, so the typed values have to be there first.
    Store();
    connection_.Connect(true);
    if (connection_.IsConnected()) {
        // Values that led to a connection are made permanent right away, so the dialog then counts
        // as unedited even though OK was not pressed.
        connection_.WriteProperties();
        ClearChanged();
    } else {
        // Nothing typed reaches the connection until OK.
        connection_.ReadProperties();
    }
}

// Lets the user pick the server program; cancelling, an error from the file dialog or an empty
// name leaves the field as it was.
void ConnectionDialog::Browse() {
    ui::CommonDialog dialog;
    dialog.default_ext = "exe";
    dialog.dialog_title = "Browse";
    dialog.filter = "Programs (*.exe)|*.exe|All Files (*.*)|*.*";
    dialog.flags = ui::FileMustExist | ui::FileHideReadOnly;
    try {
        dialog.ShowOpen();
    } catch (const ui::UiError&) {
        return;
    }
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    // The updating_ flag is left clear here, so a change raised by this counts as a local edit,
    // just as if the name had been typed.
    Get<ui::TextBox>("txtLocalProgName").SetText(dialog.file_name);
}

// Attaches the handlers and sorts each field into a ChangeKind. General edits do not conflict with
// an open session, so they are accepted without a question. A new field needs an entry here, or
// editing it will not enable OK.
void ConnectionDialog::Wire() {
    for (const char* name : {"chkAuto", "chkPrompt", "chkSaveOptions"})
        Get<ui::Control>(name).events.Click = [this] { noteChange(ChangeGeneral); };
    for (int i = 0; i < 2; ++i)
        Get<ui::Control>("optConnType", i).events.Click = [this] { noteChange(ChangeType); };
    Get<ui::Control>("txtLocalProgName").events.Change = [this] { noteChange(ChangeLocal); };
    Get<ui::Control>("chkServ32").events.Click = [this] { noteChange(ChangeLocal); };
    for (const char* name : {"txtHostName", "txtUserName", "txtServName", "txtProgName",
                             "txtWorkDir", "txtEnvVars", "txtSpoolFile"})
        Get<ui::Control>(name).events.Change = [this] { noteChange(ChangeRemote); };
    // Typing a timeout implies that one is wanted, so the disable tick is removed, but only when
    // the edit was accepted.
    Get<ui::Control>("txtTimeOut").events.Change = [this] {
        if (noteChange(ChangeRemote)) Get<ui::CheckBox>("chkDisableTimeout").SetValue(0);
    };
    // Unticking while no number is given moves the focus to the empty box. The visibility test
    // keeps the focus from going to a control that is not on show.
    Get<ui::Control>("chkDisableTimeout").events.Click = [this] {
        if (!noteChange(ChangeRemote)) return;
        auto& box = Get<ui::TextBox>("txtTimeOut");
        if (Get<ui::CheckBox>("chkDisableTimeout").value() == 0 &&
            frontend::Trim(box.text()).empty() && box.EffectivelyVisible())
            form_.SetFocus(box);
    };
    // Keeps the prompt tick in step with the text: blank or only spaces means prompting. The
    // password counts as a general edit, so changing it leaves an open session alone.
    Get<ui::Control>("txtPassword").events.Change = [this] {
        if (!noteChange(ChangeGeneral)) return;
        // The edit has already been noted, so the flag keeps the tick's own Click handler from
        // treating this as a second one and moving the focus.
        updating_ = true;
        const bool blank = frontend::Trim(Get<ui::TextBox>("txtPassword").text()).empty();
        Get<ui::CheckBox>("chkPromptPassword").SetValue(blank ? 1 : 0);
        updating_ = false;
    };
    // Unticking the prompt with no password typed leads the user to the password box, in the same
    // way as for the timeout.
    Get<ui::Control>("chkPromptPassword").events.Click = [this] {
        if (!noteChange(ChangeGeneral)) return;
        auto& box = Get<ui::TextBox>("txtPassword");
        if (Get<ui::CheckBox>("chkPromptPassword").value() == 0 &&
            frontend::Trim(box.text()).empty() && box.EffectivelyVisible())
            form_.SetFocus(box);
    };
    // Store must come first, since WriteProperties saves what the connection object holds.
    Get<ui::Control>("btnOK").events.Click = [this] {
        Store();
        connection_.WriteProperties();
        Close();
    };
    // Needs no undo: edits stay in the controls until Store, and a failed connect attempt has
    // already read the saved properties back.
    Get<ui::Control>("btnCancel").events.Click = [this] { Close(); };
    Get<ui::Control>("btnConnect").events.Click = [this] { ConnectButton(); };
    Get<ui::Control>("btnBrowse").events.Click = [this] { Browse(); };
    Get<ui::Control>("btnHelp").events.Click = [] { ui::ShowHelp(81); };
}

// Runs the dialog from wiring to closing. The connection must outlive this call, and its notifyee
// is the dialog for exactly as long as the form is shown.
void ConnectionDialog::Run() {
    Wire();
    // Comes before the previous notifyee is recorded, so the initial state is only displayed and
    // not reported to it as a change.
    SetIsConnected(connection_.IsConnected());
    previous_ = connection_.Notifyee();
    has_previous_ = true;
    // Registered before the form is shown, so that connecting or disconnecting from within the
    // dialog updates its status text.
    connection_.SetNotifyee(this);
    Fill();
    // Modal: returns when a handler hides the form.
    form_.Show(true);
    // The dialog object is a local of the caller and is about to go away, so the connection must
    // not keep pointing to it.
    connection_.SetNotifyee(previous_);
}

}  // namespace

// May be called repeatedly; a design that is already registered is left alone. Both public
// functions call it first, so callers need no separate set-up.
void RegisterConnectionDialogs() {
    if (!ui::App().HasDesign(ConnectionDialogName))
        ui::App().RegisterForm(ConnectionDialogName, DesignConnectionDialog);
    if (!ui::App().HasDesign(PasswordDialogName))
        ui::App().RegisterForm(PasswordDialogName, DesignPasswordDialog);
}

// Edits the connection in a modal dialog and remembers where the window was left, whether it was
// closed with OK or Cancel.
void ShowConnectionProperties(QuorinConnection& connection) {
    RegisterConnectionDialogs();
    ui::Form& form = ui::App().LoadForm(ConnectionDialogName);
    form.help_context_id = 81;
    {
        std::string place;
        // The default is empty, so without a saved position no comma is found and the form keeps
        // the place it was loaded with.
        frontend::ProfileReadString(PositionSection, form.caption, "", place, 64, PositionFile);
        const std::size_t comma = place.find(',');
        if (comma != std::string::npos) {
            // "1200,900" gives left 1200 and top 900; a part that does not start with a number
            // gives 0.
            form.left = std::atoi(place.substr(0, comma).c_str());
            form.top = std::atoi(place.substr(comma + 1).c_str());
        }
    }
    {
        ConnectionDialog dialog(form, connection);
        dialog.Run();
    }
    // The form is hidden but still loaded, so its final position can be read; this has to come
    // before Unload. It uses the same caption as key as the read above.
    frontend::ProfileWriteString(PositionSection, form.caption,
                                 std::to_string(form.left) + "," + std::to_string(form.top),
                                 PositionFile);
    ui::App().Unload(form);
}

// Asks for the password of the given user and host. The answer is true only for OK with something
// typed, but the password argument is overwritten in either case, so callers must go by the
// result.
bool AskSessionPassword(const std::string& user_at_host, std::string& password) {
    RegisterConnectionDialogs();
    ui::Form& form = ui::App().LoadForm(PasswordDialogName);
    form.Get("lblTxtUserHost").caption = user_at_host;
    form.Show(true);
    // Surrounding spaces are removed, so an entry of only spaces counts as none.
    password = frontend::Trim(form.Get<ui::TextBox>("txtPassword").text());
    // 1 is the OK entry; Cancel and closing the window both leave 0. It has to be read while the
    // form is still loaded.
    const bool ok = form.Get<ui::ListBox>("lstAction").list_index() == 1;
    // Empties the box once the text has been copied, so the password does not stay in the control.
    form.Get<ui::TextBox>("txtPassword").SetText("");
    ui::App().Unload(form);
    return ok && !password.empty();
}

}  // namespace quorin::chart
