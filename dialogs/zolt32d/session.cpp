// The session record and its life: DoStartUp joins a stored shared engine or starts a local
// one (automatically or through the Connect dialog), DoCleanUp ends it (stopping a shared
// engine that refuses a plain disconnect) and frees the record; the login keys of AppName.INI.
#include "dialogs/zolt32d/session.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "dialogs/zolt32d/client_utils.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/profile_path.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/com/handles.h"
#include "platform/profile/profile.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

// Opens and closes a program's connection to the engine and keeps all of its state in one
// ConnectType record. A start fills in the name and login settings, then tries up to three ways in
// turn: the stored attachment (sharing programs only), an automatic local start, and the dialog,
// which comes back until it connects or is cancelled. Success shows as Connected being set, and
// the steps after each way test that flag rather than a return value. A caller that was handed the
// record must pass it to DoCleanUp even when the start failed.
static_assert(offsetof(ConnectType, Handle) == 0,
              "the dialogs pass the record's address as the handle variable's");

namespace quorin::dialogs {

namespace {

namespace fs = std::filesystem;

// The position in this list is the stored Timeout, and one step is ten minutes: "20 Minutes" is 2,
// which ConnectLocal turns into 2 * 600 = 1200 seconds. A new entry must keep that step and raise
// TimeoutCount with it.
constexpr const char* TimeoutChoices[] = {"None",       "10 Minutes", "20 Minutes", "30 Minutes",
                                          "40 Minutes", "50 Minutes", "60 Minutes"};
constexpr int TimeoutCount = 7;
// StartSession takes this result as nothing to join and goes on to a local start; other failures
// of the join end the start with an error box.
constexpr SrvResultCode AttachNothingStored = 30;
// The one SrvDisconn result that makes EndSession send the stop sequence.
constexpr SrvResultCode DisconnectRefused = 113;

// Case is ignored, so "bquorin" and "BQUORIN" both give a session without sharing.
bool SameName(const char* a, const char* b) {
    return ::strcasecmp(a, b) == 0;
}

void CopyField(char* field, std::size_t size, const std::string& text) {
    CopyOut(text, field, static_cast<std::int64_t>(size));
}

// Without a library folder the bare name remains. ConnectLocal changes folder before it looks for
// the program, so that name is then sought in WorkDir.
std::string DefaultProgram() {
    const std::string folder = LibraryFolder();
    return folder.empty() ? std::string("squor32") : folder + "/squor32";
}

// An empty HOME counts as unset, so the result is never an empty path.
std::string DefaultWorkDir() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? home : ".";
}

// A missing key leaves AutoStart off and Timeout 0, and the two paths fall back to the defaults
// above. Timeout is not checked against the choices here: a stored 9 stays 9, and an automatic
// start asks for 9 * 600 = 5400 seconds.
void ReadLoginSettings(ConnectType& s) {
    const std::string file = AppProfile(s);
    s.AutoStart = platform::GetPrivateProfileInt("Login", "AutoStart", 0, file.c_str()) != 0;
    s.Timeout = static_cast<std::int16_t>(
        platform::GetPrivateProfileInt("Login", "Timeout", 0, file.c_str()));
    platform::GetPrivateProfileString("WindowsLogin", "ProgramName", DefaultProgram().c_str(),
                                      s.ProgramName, 255, file.c_str());
    platform::GetPrivateProfileString("WindowsLogin", "WorkDir", DefaultWorkDir().c_str(),
                                      s.WorkDir, 255, file.c_str());
    // Set whatever the profile holds, because ConnectAutomatically makes no attempt without it.
    s.Windows = 1;
}

// Called only after a successful connect from the dialog, so a failed or cancelled attempt leaves
// the stored login as it was.
void WriteLoginSettings(const ConnectType& s) {
    const std::string file = AppProfile(s);
    const char* f = file.c_str();
    platform::WritePrivateProfileString("Login", "Windows", s.Windows ? "1" : "0", f);
    platform::WritePrivateProfileString("Login", "AutoStart", s.AutoStart ? "1" : "0", f);
    platform::WritePrivateProfileString("Login", "Timeout", std::to_string(s.Timeout).c_str(), f);
    platform::WritePrivateProfileString("WindowsLogin", "ProgramName", s.ProgramName, f);
    platform::WritePrivateProfileString("WindowsLogin", "WorkDir", s.WorkDir, f);
}

// Both the call's result and the status must be 0 for the type to count. Otherwise ServerType
// becomes -1 and the session stays connected.
void ReadServerType(ConnectType& s) {
    std::int16_t type = -1, status = 0;
    const SrvResultCode result = SrvSystemID(&s.Handle, &type, &status);
    s.ServerType = result != 0 || status != 0 ? -1 : type;
}

// Codes without a case here keep the fallback text, among them the 1 that ConnectLocal starts with
// when the folder or program is missing.
void ConnectErrorBox(const ConnectType& s, SrvResultCode result, const char* fallback) {
    const char* text = fallback;
    switch (result) {
        case 24:
            text = "Invalid host name.";
            break;
        case 27:
            text = "Daemon is not running.";
            break;
        case 65:
            text = "Invalid user name.";
            break;
        case 66:
            text = "Invalid password.";
            break;
        case 67:
            text = "Invalid working directory.";
            break;
        case 72:
            text = "Invalid program name.";
            break;
        default:
            break;
    }
    ErrorBox(s.Style != 0, text);
}

void ShowLogo() {
    ui::Application& app = ui::App();
    if (ui::Form* stale = app.FindForm(LogoForm)) app.Unload(*stale);
    ui::Form& form = app.NewForm(LogoForm);
    form.border_style = 0;
    form.Resize(577 * ui::TwipsPerPixel, 297 * ui::TwipsPerPixel);
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 2;
    form.back_color = ui::Rgb(0, 0, 128);
    auto& name = form.Add<ui::Label>(ui::ControlKind::Label, "lblProduct");
    name.caption = "QUORIN";
    name.alignment = 2;
    name.fore_color = ui::Rgb(255, 255, 255);
    name.back_color = form.back_color;
    name.font.name = "Arial";
    name.font.size = 36;
    name.font.bold = true;
    name.left = 0, name.top = 1600, name.width = form.width(), name.height = 1000;
    auto& timer = form.Add<ui::Timer>(ui::ControlKind::Timer, "tmrClose");
    // Show(true) below returns once the form is hidden, so this timer is what ends the logo;
    // without it the start would wait there.
    timer.events.Timer = [&form] { form.Hide(); };
    timer.SetInterval(LogoMilliseconds);
    timer.SetTimerEnabled(true);
    form.Show(true);
    app.Unload(form);
}

// Starts an engine for this session. Connected and LocalChild are set only once connecting,
// sharing and storing the attachment have all succeeded; a failure at any of these steps ends in
// the error box.
void ConnectLocal(ConnectType& s) {
    std::error_code ec;
    // The folder changes first, so a relative program name is looked up in WorkDir, and the
    // process stays in that folder afterwards. The error_code overload turns a file system error
    // into false instead of an exception.
    const bool go_on = ::chdir(s.WorkDir) == 0 && fs::is_regular_file(s.ProgramName, ec);
    s.Host[0] = '\0';
    s.Protocol = 1;
    // Stays 1 when the check above fails, which skips the steps below and brings up "Connect
    // failed."
    SrvResultCode result = 1;
    if (go_on) {
        ui::Application& app = ui::App();
        const int saved = app.mouse_pointer();
        app.SetMousePointer(ui::PointerHourglass);
        result =
            SrvConnectEx(1, s.Host, "quorin", "", "", s.WorkDir, "", "", s.ProgramName, &s.Handle);
        app.SetMousePointer(saved);
    }
    // Sharing comes before storing, because SrvShare supplies the location and key that
    // SetAttachment then writes for the next program. A session without sharing skips both and
    // stores nothing.
    if (result == 0 && s.Sharing) result = SrvShare(&s.Handle, s.Location, s.Key);
    if (result == 0 && s.Sharing) result = SetAttachment(s.Protocol, s.Host, s.Location, s.Key);
    if (result == 0) {
        // Timeout counts tens of minutes and the engine is given seconds. The product has to fit
        // 16 bits: 54 gives 32400, the largest multiple that does.
        SrvConfig(&s.Handle, static_cast<std::int16_t>(s.Timeout * 600));
        s.Connected = 1;
        s.LocalChild = 1;
    }
    if (!s.Connected) ConnectErrorBox(s, result, "Connect failed.");
}

// Serves both the automatic start and the dialog's OK. The logo is modal, so the server type is
// read only after it has closed.
void ConnectAutomatically(ConnectType& s) {
    if (s.Windows) ConnectLocal(s);
    if (!s.Connected) return;
    if (!SameName(s.AppName, "ZOLTDATA") && !SameName(s.AppName, "BQUORIN")) ShowLogo();
    ReadServerType(s);
}

// ---- the Connect dialog

void DesignConnectDialog(ui::Form& form, const ConnectType& s) {
    form.caption = "Connect";
    form.border_style = 3;
    form.appearance = s.Style ? 1 : 0;
    form.Resize(6600, 3300);
    ui::Application& app = ui::App();
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 2;
    form.help_context_id = 1100;

    auto& pages = form.Add<ui::TabStrip>(ui::ControlKind::TabStrip, "tabPages");
    pages.tabs = {"&Windows"};
    pages.left = 120, pages.top = 120, pages.width = 4200, pages.height = 2500;
    auto& program_label = form.Add<ui::Label>(ui::ControlKind::Label, "lblProgram", -1, &pages);
    program_label.caption = "Program &Name:";
    program_label.left = 240, program_label.top = 600, program_label.width = 3900;
    program_label.height = 255;
    auto& program = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtProgram", -1, &pages);
    program.max_length = 128;
    program.left = 240, program.top = 870, program.width = 3900, program.height = 315;
    auto& folder_label = form.Add<ui::Label>(ui::ControlKind::Label, "lblWorkDir", -1, &pages);
    folder_label.caption = "Working &Directory:";
    folder_label.left = 240, folder_label.top = 1380, folder_label.width = 3900;
    folder_label.height = 255;
    auto& folder = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtWorkDir", -1, &pages);
    folder.max_length = 128;
    folder.left = 240, folder.top = 1650, folder.width = 3900, folder.height = 315;

    auto& timeout_label = form.Add<ui::Label>(ui::ControlKind::Label, "lblTimeout");
    timeout_label.caption = "&Timeout:";
    timeout_label.left = 4500, timeout_label.top = 120, timeout_label.width = 1900;
    timeout_label.height = 255;
    auto& timeout = form.Add<ui::ComboBox>(ui::ControlKind::ComboBox, "cboTimeout");
    timeout.style = 2;
    timeout.left = 4500, timeout.top = 390, timeout.width = 1900, timeout.height = 315;
    auto& auto_start = form.Add<ui::CheckBox>(ui::ControlKind::CheckBox, "chkAutoStart");
    auto_start.caption = "&Auto Start";
    auto_start.left = 4500, auto_start.top = 840, auto_start.width = 1900;
    auto_start.height = 315;

    auto& ok = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnOK");
    ok.caption = "OK";
    ok.left = 4500, ok.top = 1380, ok.width = 1900, ok.height = 375;
    ok.SetDefault(true);
    auto& cancel = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnCancel");
    cancel.caption = "Cancel";
    cancel.left = 4500, cancel.top = 1860, cancel.width = 1900, cancel.height = 375;
    cancel.SetCancel(true);
    auto& help = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnHelp");
    help.caption = "&Help";
    help.left = 4500, help.top = 2340, help.width = 1900, help.height = 375;

    const bool style = s.Style != 0;
    // Both paths are checked before the outcome is decided, so two wrong entries bring two boxes,
    // and the form stays open until both are right. Only the tag "OK" makes RunConnectDialog take
    // over the fields.
    ok.events.Click = [&form, &program, &folder, style] {
        std::error_code ec;
        const std::string p = TrimBlanks(program.text());
        const std::string d = TrimBlanks(folder.text());
        const bool program_there = !p.empty() && fs::is_regular_file(p, ec);
        const bool folder_there = !d.empty() && fs::is_directory(d, ec);
        if (!program_there) InfoBox(style, "Program does not exist.");
        if (!folder_there) InfoBox(style, "Directory does not exist.");
        if (program_there && folder_there) {
            form.tag = "OK";
            form.Hide();
        }
    };
    cancel.events.Click = [&form] {
        form.tag = "";
        form.Hide();
    };
    help.events.Click = [] { ui::ShowHelp(1100); };
}

// Shows the dialog until the user connects or cancels: 0 when connected, 1 on Cancel.
int RunConnectDialog(ConnectType& s) {
    ui::SetHelpFile(HelpFilePath("ZOLTLIB"));
    ui::Application& app = ui::App();
    // Each round builds a new form from the record, so after a failed connect the dialog returns
    // with the values just entered.
    for (;;) {
        if (ui::Form* stale = app.FindForm(ConnectForm)) app.Unload(*stale);
        ui::Form& form = app.NewForm(ConnectForm);
        DesignConnectDialog(form, s);
        auto& timeout = form.Get<ui::ComboBox>("cboTimeout");
        for (const char* choice : TimeoutChoices)
            timeout.AddItem(choice);
        // A value without an entry in the list could not be selected. A stored 9 shows as "None",
        // and OK then saves 0 unless another choice is made.
        if (s.Timeout < 0 || s.Timeout >= TimeoutCount) s.Timeout = 0;
        timeout.SetListIndex(s.Timeout);
        form.Get<ui::CheckBox>("chkAutoStart").SetValue(s.AutoStart ? 1 : 0);
        form.Get<ui::TextBox>("txtProgram").SetText(s.ProgramName);
        form.Get<ui::TextBox>("txtWorkDir").SetText(s.WorkDir);
        form.Show(true);
        const bool ok = form.tag == "OK";
        // The controls go with the form, so their values are copied into the record before Unload.
        if (ok) {
            CopyField(s.ProgramName, sizeof s.ProgramName,
                      TrimBlanks(form.Get<ui::TextBox>("txtProgram").text()));
            CopyField(s.WorkDir, sizeof s.WorkDir,
                      TrimBlanks(form.Get<ui::TextBox>("txtWorkDir").text()));
            s.Windows = 1;
            s.Timeout = static_cast<std::int16_t>(std::max(0, timeout.list_index()));
            s.AutoStart = form.Get<ui::CheckBox>("chkAutoStart").value() != 0;
        }
        app.Unload(form);
        if (!ok) return 1;
        ConnectAutomatically(s);
        if (s.Connected) {
            WriteLoginSettings(s);
            return 0;
        }
    }
}

// A result other than 0 after the sharing part means giving up: neither the local start nor the
// dialog follows.
void StartSession(ConnectType& s) {
    SrvResultCode result = SrvStartup();
    if (s.Sharing) {
        if (result != 0) {
            ErrorBox(s.Style != 0, "Cannot start server.");
        } else if (GetAttachment(&s.Protocol, s.Host, s.Location, s.Key) == 0) {
            result = SrvAttachEx(s.Protocol, s.Host, s.Location, s.Key, &s.Handle);
            // A joined engine is shared and stored again, so the next program finds this session's
            // location and key rather than the ones it joined with.
            if (result == 0) result = SrvShare(&s.Handle, s.Location, s.Key);
            if (result == 0) result = SetAttachment(s.Protocol, s.Host, s.Location, s.Key);
            if (result == 0) {
                s.Connected = 1;
                s.Attached = 1;
                s.Windows = 1;
                ReadServerType(s);
            } else if (result == AttachNothingStored) {
                // Clearing the result lets the code below start a local engine. The same happens
                // when GetAttachment fails, since result is then still 0 from SrvStartup.
                result = 0;
            } else {
                ErrorBox(s.Style != 0, "Cannot attach to server. Try again.");
            }
        }
    }
    if (result != 0 || s.Connected) return;
    if (s.AutoStart) ConnectAutomatically(s);
    // Also reached when an automatic start has just failed, so the user sees its error box first
    // and then the dialog.
    if (!s.Connected) RunConnectDialog(s);
}

// Takes the Options, Args and Banks answers from the engine's STORE option. If that cannot be
// read, the fallbacks give "Stop Erase N Options Y Args N Banks N;" when EraseWork is 0.
std::string StopCommand(ConnectType& s) {
    std::string command = std::string("Stop") + (s.EraseWork ? " Erase Y" : " Erase N");
    char reply[255] = {};
    std::int16_t status = 0;
    const SrvResultCode result = SrvOptions(&s.Handle, "STORE", sizeof reply, reply, &status);
    const std::string fields = result == 0 && status == 0 ? reply : "";
    const bool known = result == 0 && status == 0;
    const int options = known ? ReadOptionField(0, 0, 1, fields, 1) : 1;
    const int args = known ? ReadOptionField(1, 0, 1, fields, 0) : 0;
    const int banks = known ? ReadOptionField(2, 0, 1, fields, 0) : 0;
    command += options ? " Options Y" : " Options N";
    command += args ? " Args Y" : " Args N";
    command += banks ? " Banks Y;" : " Banks N;";
    return command;
}

// Runs for failed starts too: without a connection it only calls SrvCleanup, the counterpart of
// the SrvStartup in StartSession.
void EndSession(ConnectType& s) {
    if (s.Connected) {
        if (SrvDisconn(&s.Handle) == DisconnectRefused) {
            // Other programs share the engine: it goes only when told to stop.
            if (s.Sharing) GetAttachment(&s.Protocol, s.Host, s.Location, s.Key);
            DoMuteCmd(&s, "Unlink;");
            // The stop command travels over the connection whose disconnect was refused, so it has
            // to come before the second SrvDisconn.
            if (DoMuteCmd(&s, StopCommand(s).c_str()) != 0) ErrorBox(s.Style != 0, "Stop failed.");
            if (SrvDisconn(&s.Handle) != 0) ErrorBox(s.Style != 0, "Disconnect failed.");
        }
        // Cleared even when the stop or the second disconnect failed, so a later EndSession does
        // not try them again.
        s.Connected = 0;
    }
    SrvCleanup();
}

}  // namespace

}  // namespace quorin::dialogs

using namespace quorin::dialogs;

extern "C" {

// Returns 0 when connected and 1 when not. AppName has to be set before the steps that follow it,
// because sharing, the profile and the scratch files depend on it.
std::int16_t DoStartUp(std::int16_t style, const char* name, ConnectType** session) {
    auto record = std::make_unique<ConnectType>();
    ConnectType& s = *record;
    if (session != nullptr) *session = record.release();
    s.Connected = 0;
    s.Attached = 0;
    s.Style = style != 0;
    // StyleWord keeps the caller's full value, while the record holds only whether it was nonzero.
    StyleWord() = style;
    CopyField(s.AppName, sizeof s.AppName, name != nullptr ? name : "");
    s.Sharing = !SameName(s.AppName, "BQUORIN");
    s.EraseWork = 0;
    ReadLoginSettings(s);
    StartSession(s);
    if (!s.Connected) EndSession(s);
    // A failed query shows its output: the empty name makes DoView open AppName.TMP, where the
    // command and its reply are written.
    if (s.Connected && DoMuteCmd(&s, "Query QUORIN;") != 0) DoView(&s, "");
    const std::int16_t result = s.Connected ? 0 : 1;
    if (session == nullptr) {
        // Nobody holds the record: it ends here.
        ConnectType* own = &s;
        DoCleanUp(&own);
    }
    return result;
}

// Takes the record over and clears the caller's pointer first, so a second call with the same
// variable finds null and returns 0. The record is freed on return, after the last use of its
// fields.
std::int16_t DoCleanUp(ConnectType** session) {
    if (session == nullptr || *session == nullptr) return 0;
    std::unique_ptr<ConnectType> record(*session);
    *session = nullptr;
    ConnectType& s = *record;
    // Graph is reset while the engine is still connected; without a connection it goes with the
    // record.
    if (s.Connected) s.Graph.reset();
    EndSession(s);
    // The scratch files are removed after EndSession, because the commands it sends may still
    // write to them.
    for (const char* extension : {".LST", ".TMP"}) {
        std::string path;
        if (TempFilePath(std::string(s.AppName) + extension, path)) ::unlink(path.c_str());
    }
    if (s.HandleToken != 0) quorin::com::ReleaseHandle(s.HandleToken);
    return 0;
}

std::int16_t GetAutoStart(ConnectType* session) {
    return session != nullptr && session->AutoStart ? 1 : 0;
}

// Flips the flag rather than taking a value, stores it at once and returns the new state, so two
// calls restore the first one. A null session gives 0, the same as switched off.
std::int16_t PutAutoStart(ConnectType* session) {
    if (session == nullptr) return 0;
    session->AutoStart = session->AutoStart ? 0 : 1;
    quorin::platform::WritePrivateProfileString(
        "Login", "AutoStart", session->AutoStart ? "1" : "0", AppProfile(*session).c_str());
    return session->AutoStart;
}

}  // extern "C"
