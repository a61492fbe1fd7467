// Start-up, session and exit of the driver.
#include "modeldrv/app/driver_program.h"

#include <unistd.h>

#include "client/srv_dialog_words.h"
#include "client/wq_session.h"
#include "frontend/dialogs/banks/bank_dialogs.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/connect_forms.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/prompt_form.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {

// The callbacks wired up here capture this, so they may run only while this object exists at the
// same address. Wiring comes first; nothing connects until StartSession.
DriverProgram::DriverProgram(std::string settings_file)
    : settings_file_(std::move(settings_file)), window_(engine_, settings_file_) {
    session_.hooks = this;
    session_.message_title = ProgramTitle;
    const frontend::handoff_type shared = frontend::FailingHandoffs();
    // The fallback handoffs are captured by value because the local they come from ends with the
    // constructor.
    session_.handoffs.RunUserDialog = [this, shared](frontend::ServerSession& s,
                                                     const std::string& prompt) {
        // "$$..." arrives here without its first "$".
        if (!prompt.empty() && prompt[0] == '$') return AnswerClientRequest(prompt.substr(1));
        return shared.RunUserDialog(s, prompt);
    };
    session_.disconnect_options = [](frontend::ServerSession&) {
        ui::App().LoadForm(SorryFormName).Show(true);
    };
    // Window exit and the destructor both end in SaveLoginAndDisconnect, whose flag lets the work
    // run once.
    window_.on_exit = [this] { SaveLoginAndDisconnect(); };
    dialogs_.ports.run = [this](const std::string& command, int flags, bool& failed) {
        std::string text = client::ApplyDialogWords(command);
        std::int16_t mode = 0;
        std::string answer = frontend::ExecuteCommand(session_, text, flags, mode);
        // Any non-zero mode from the executor is reported to the dialogs as failure; the answer
        // text is returned either way.
        failed = mode != 0;
        return answer;
    };
    dialogs_.ports.slots = &option_slots_;
    // The bank-open dialog's General... button shows the driver's own General Options.
    dialogs_.ports.show_general_options = [](frontend::CommandOptionSlots&) {
        ui::App().LoadForm(GeneralOptionsFormName).Show(true);
    };
    dialogs_.ports.unload_general_options = [] {
        if (ui::Form* options = ui::App().FindForm(GeneralOptionsFormName))
            ui::App().Unload(*options);
    };
    frontend::dialogs::RegisterSelectorForms(dialogs_);
    frontend::dialogs::RegisterBankOpenForm(dialogs_);
    window_.dialogs = &dialogs_;
    window_.RegisterForms();
    frontend::RegisterConnectForms(session_);
    frontend::RegisterPromptForm();
}

DriverProgram::~DriverProgram() {
    SaveLoginAndDisconnect();
}

// The result is the connected flag left behind by the nested call to ConnectAtStartup, so it is
// false when the user gives up on the connect forms.
bool DriverProgram::StartSession() {
    MigrateNamedModelSystems(window_.model_register(), window_);
    // The executor reads the login settings and connects through LoadLoginSettings.
    frontend::InitExecutor(session_);
    return session_.connected;
}

ui::Form& DriverProgram::LoadMainWindow(const std::string& command_line) {
    char here[4096];
    // After a Windows engine login, ConnectAtStartup may already have changed the working folder,
    // and this picks up that folder. If getcwd fails, start_folder keeps its earlier value.
    if (::getcwd(here, sizeof here) != nullptr) window_.start_folder = here;
    window_.model_session().windows_engine = frontend::IsWindowsServer(session_);
    ui::Form& form = window_.Load(command_line, frontend::AppFolder());
    session_.main_form = &form;
    return form;
}

void DriverProgram::SaveLoginAndDisconnect() {
    if (disconnected_) return;
    disconnected_ = true;
    // The auto-start choice is saved even when no session was opened; only the disconnect depends
    // on a handle.
    SaveAutoStartFlag(settings_file_, window_.auto_start);
    if (session_.handle != nullptr) frontend::DisconnectServer(session_, StopCommand);
    session_.main_form = nullptr;
}

// ---- hooks

void DriverProgram::LoadLoginSettings(frontend::ServerSession& session) {
    bool auto_start = false;
    ReadDriverLogin(settings_file_, session, auto_start);
    // This must be set before connecting, since RunConnectDialog reads it to decide whether to try
    // a login before showing any form.
    window_.auto_start = auto_start;
    ConnectAtStartup();
}

void DriverProgram::OnConnected(frontend::ServerSession& session) {
    // Setting this flag ends the loop in RunConnectDialog and lets ConnectAtStartup finish its
    // set-up.
    session.connected = true;
}

void DriverProgram::WriteOutput(const std::string& text) {
    window_.WriteOutput(text);
}

void DriverProgram::ShowLargeOutputLabel(bool show) {
    window_.ShowLargeOutputLabel(show);
}

std::string DriverProgram::HandleHookRequest(const std::string& request) {
    return window_.HandleHook(request);
}

void DriverProgram::ClearCommandOptions() {
    option_slots_.Clear();
    // The General Options dialog starts again from the engine at its next showing.
    if (ui::Form* options = ui::App().FindForm(GeneralOptionsFormName)) ui::App().Unload(*options);
}

// Takes the prompt with both leading "$" removed. For "$$hook$x" the request is "hook$x": its
// first piece matches HOOK in any letter case, and the whole request goes to the window.
std::string DriverProgram::AnswerClientRequest(const std::string& request) {
    if (frontend::UpperCase(frontend::NthPiece(request, 1, "$")) == "HOOK")
        return HandleHookRequest(request);
    // One "$" is put back so the fallback sees the prompt just as the session callback received
    // it.
    return frontend::FailingHandoffs().RunUserDialog(session_, "$" + request);
}

// ---- connecting

void DriverProgram::ConnectAtStartup() {
    const SrvResultCode started = frontend::StartServerLink();
    if (started != 0) {
        frontend::ShowCommError(session_, started);
        return;
    }
    session_.connected = false;
    RunConnectDialog();
    if (!session_.connected) return;
    const bool windows_engine = frontend::IsWindowsServer(session_);
    // The folder applies only to a Windows engine. The result is ignored, so a failed change
    // leaves the process where it was.
    if (windows_engine && !session_.folder.empty()) (void)::chdir(session_.folder.c_str());
    session_.stop_command = StopCommand;
}

bool DriverProgram::AttachSharedSession() {
    std::int16_t status = 0;
    WQAttachEx(session_.attachment.protocol, session_.attachment.host.c_str(),
               session_.attachment.location.c_str(), session_.attachment.key.c_str(),
               &session_.handle, &session_.block, &status);
    if (status != 0) {
        // Status 30 returns false without a message; other non-zero codes are shown to the user
        // first.
        if (status != 30) frontend::ShowCommError(session_, status);
        return false;
    }
    session_.host = frontend::AttachmentHost(session_);
    frontend::OnConnected(session_);
    return true;
}

void DriverProgram::RunConnectDialog() {
    // With an attachment to load, no connect form appears, even if attaching fails. The caller
    // learns the outcome from session_.connected.
    if (frontend::LoadAttachment(session_)) {
        AttachSharedSession();
        return;
    }
    // Without auto-start the first pass goes straight to the connect forms; later passes try the
    // login first.
    bool try_now = window_.auto_start;
    while (!session_.connected) {
        if (try_now) {
            if (!session_.windows_login && session_.password_prompt) {
                ui::Form& password = ui::App().LoadForm(frontend::PasswordFormName);
                password.Show(true);
                // The tag is read before the form is unloaded. Any answer but OK skips the login
                // and falls through to the connect forms.
                const bool ok = password.tag == "OK";
                if (password.loaded()) ui::App().Unload(password);
                if (ok) frontend::ConnectToServer(session_);
            } else {
                frontend::ConnectToServer(session_);
            }
        }
        if (session_.connected) break;
        // The connect dialog (with the password after it for a host login).
        if (!frontend::ShowConnectForms(session_)) break;
        try_now = true;
    }
    // Reached both after a login and after the user gives up, so the connect form does not stay
    // loaded.
    if (ui::Form* form = ui::App().FindForm(frontend::ConnectFormName)) ui::App().Unload(*form);
}

}  // namespace quorin::modeldrv
