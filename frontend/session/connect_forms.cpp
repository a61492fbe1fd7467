// The connection forms laid out in twips.
#include "frontend/session/connect_forms.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "frontend/session/profile_store.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

// Builds four modal dialogs in code and runs the connect command on top of them. Each design
// function places the controls and hangs handlers on them; RegisterConnectForms ties each design
// to a form name, and LoadForm by that name brings the form up. All handlers work on one
// ServerSession held by reference, and frmConnect and frmServerInfo also write the profile.
// frmConnect and frmPassword report through the form's tag and only hide themselves, so
// ShowConnectForms can read "OK" after Show returns and then unload them. frmWorkDir and
// frmServerInfo store their result themselves and unload.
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

// Captions share one height, 285 twips; a null container puts the label straight on the form
// instead of inside a frame.
ui::Label& Caption(ui::Form& form, const std::string& name, const std::string& text, int left,
                   int top, int width, ui::Control* container = nullptr) {
    auto& label =
        Place<ui::Label>(form, ui::ControlKind::Label, name, left, top, width, 285, container);
    label.caption = text;
    return label;
}

// The plain decimal text of a whole number, as a time-out box must hold.
bool IsPlainNumber(const std::string& text, long& value) {
    // atol never fails: it stops at the first character that is no digit and gives 0 for an empty
    // text. Turning the number back into text and comparing catches what it skipped: "007" gives 7
    // and "7" differs, "12a" gives 12 and differs, "" gives 0 and "0" differs. A minus sign
    // differs too, because labs drops it.
    value = std::atol(text.c_str());
    return text == std::to_string(std::labs(value));
}

// A key missing from the profile yields the built-in default for that section and key, so callers
// need no fallback and the not_found result is dropped.
std::string ReadSetting(const char* section, const char* key) {
    int not_found = 0;
    return IniReadString(ProfileFileName, section, key, ProfileDefault(section, key), not_found);
}

// ---- frmConnect

void DesignConnectForm(ServerSession& session, ui::Form& form) {
    form.caption = "QUORIN Connection";
    form.help_context_id = 15300;
    form.border_style = 3;
    form.Resize(6300, 4800);
    // Controls given this frame as container are placed from its corner, which is why both frames
    // on this form can use the same offsets for their first rows.
    auto& options =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraConnection", 120, 60, 4560, 1740);
    options.caption = "Connection Options";
    Caption(form, "lblProgram", "Program Name", 120, 300, 1500, &options);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtProgram", 1680, 260, 2760, 330,
                       &options);
    Caption(form, "lblWorkDir", "Working Directory", 120, 720, 1500, &options);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtWorkDir", 1680, 680, 2760, 330,
                       &options);
    auto& idle = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkIdle", 120, 1180, 1700,
                                     330, &options);
    idle.caption = "&Idle (minutes):";
    auto& timeout = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtTimeOut", 1860, 1160,
                                       700, 330, &options);
    timeout.SetText("60");
    auto& files = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdFiles", 4800,
                                           320, 1320, 375);
    files.caption = "&Files...";
    auto& dir = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdDir", 4800, 740,
                                         1320, 375);
    dir.caption = "&Dir...";
    auto& windows_only = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkWindowsOnly", 240,
                                             1900, 2400, 330);
    windows_only.caption = "Windows &Only";
    auto& unix_frame =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraUnix", 120, 2280, 4560, 1980);
    unix_frame.caption = "Unix Options";
    const char* rows[][3] = {{"lblHost", "Host", "txtHost"},
                             {"lblUser", "User", "txtUser"},
                             {"lblEnv", "Environment Var", "txtEnv"},
                             {"lblSpool", "Spool File", "txtSpool"}};
    // Rows are 420 twips apart and each box sits 40 above its label. The last box starts at 260 +
    // 3 * 420 = 1520 and ends at 1850, inside the frame's 1980; a fifth row would need a taller
    // frame and form.
    for (int i = 0; i < 4; ++i) {
        Caption(form, rows[i][0], rows[i][1], 120, 300 + i * 420, 1500, &unix_frame);
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, rows[i][2], 1680, 260 + i * 420, 2760,
                           330, &unix_frame);
    }
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 4800, 1180,
                                        1320, 375);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 4800,
                                            1600, 1320, 375);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);

    // Set while Load fills the form, so that the Click raised by setting chkWindowsOnly does not
    // load the settings a second time. It is shared because both handlers keep a copy and run
    // after this function has returned.
    auto loading = std::make_shared<bool>(false);
    // The two buttons browse local files and folders, so they work only for a Windows login; the
    // host boxes work only for the other kind. Call it after each change of the check box.
    auto enable_for_kind = [&form] {
        const bool checked = form.Get<ui::CheckBox>("chkWindowsOnly").value() != 0;
        form.Get("cmdFiles").SetEnabled(checked);
        form.Get("cmdDir").SetEnabled(checked);
        form.Get("fraUnix").SetEnabled(!checked);
        for (const char* name : {"lblHost", "txtHost", "lblUser", "txtUser", "lblEnv", "txtEnv",
                                 "lblSpool", "txtSpool"})
            form.Get(name).SetEnabled(!checked);
    };
    form.events.Load = [&session, &form, loading, enable_for_kind] {
        *loading = true;
        // The profile is read into the session first, because the check box, and through it the
        // section that LoadConnectSettings reads, is set from the session's fields.
        ReadLoginProfile(session);
        // The condition groups as (windows_login || !password_prompt) ? 1 : 0, so a session
        // without a password prompt is always shown as a Windows login.
        form.Get<ui::CheckBox>("chkWindowsOnly")
            .SetValue(session.windows_login || !session.password_prompt ? 1 : 0);
        LoadConnectSettings(session, form);
        enable_for_kind();
        // Without a password prompt there is no kind of login to choose. The check box and the
        // Unix frame vanish, and the form shrinks to 2400 twips, which keeps the upper frame and
        // the buttons in view.
        if (!session.password_prompt) {
            form.Get("cmdFiles").SetEnabled(true);
            form.Get("cmdDir").SetEnabled(true);
            form.Get("chkWindowsOnly").visible = false;
            form.Get("fraUnix").visible = false;
            form.Resize(form.width(), 2400);
        }
        *loading = false;
    };
    // Switching the kind reloads the boxes from the other profile section, so texts typed but not
    // yet saved with OK are replaced.
    windows_only.events.Click = [&session, &form, loading, enable_for_kind] {
        if (*loading) return;
        LoadConnectSettings(session, form);
        enable_for_kind();
    };
    // Setting the code to 0 discards the key. Digits, 48 to 57, pass, and so do the control codes
    // below 32, among them Backspace. Text set by code does not come through here, so Change
    // checks the whole text as well.
    timeout.events.KeyPress = [](int& ascii) {
        if ((ascii >= 32 && ascii <= 47) || (ascii >= 58 && ascii <= 255)) ascii = 0;
    };
    // A text that is no plain number unchecks the idle box, whose Click in turn disables this box.
    // An empty text is let through, so the user can clear the box and type a new number.
    timeout.events.Change = [&form, &timeout] {
        const std::string text = Trim(timeout.text());
        long value = 0;
        if (!text.empty() && !IsPlainNumber(text, value))
            form.Get<ui::CheckBox>("chkIdle").SetValue(0);
    };
    // Checking the box opens the time-out for typing and empties a text such as "007" that would
    // not read back as itself. Emptying it does not uncheck the box again, since Change ignores an
    // empty text.
    idle.events.Click = [&idle, &timeout] {
        if (idle.value() != 0) {
            timeout.SetEnabled(true);
            long value = 0;
            if (!IsPlainNumber(timeout.text(), value)) timeout.SetText("");
        } else {
            timeout.SetEnabled(false);
        }
    };
    files.events.Click = [&form] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Program Engine";
        dialog.filter = "Programs|*.EXE";
        dialog.default_ext = "EXE";
        dialog.file_name = form.Get<ui::TextBox>("txtProgram").text();
        dialog.flags = 6148;
        dialog.ShowOpen();
        // A cancelled dialog or an empty name leaves the program box as it was.
        if (!dialog.cancelled() && !dialog.file_name.empty())
            form.Get<ui::TextBox>("txtProgram").SetText(dialog.file_name);
    };
    // The folder form is modal and writes its choice straight into txtWorkDir, so nothing is read
    // back here.
    dir.events.Click = [] { ui::App().LoadForm(WorkDirFormName).Show(true); };
    ok.events.Click = [&session, &form] {
        const bool windows = form.Get<ui::CheckBox>("chkWindowsOnly").value() != 0;
        auto& host = form.Get<ui::TextBox>("txtHost");
        auto& user = form.Get<ui::TextBox>("txtUser");
        // Host and user matter only to a host login. Blanks alone count as missing, and the form
        // stays open with the focus on the box to fill; nothing has been stored in the session by
        // then.
        if (!windows && Trim(host.text()).empty()) {
            ShowMessage(session.message_title, "Host Name is Required");
            form.SetFocus(host);
            return;
        }
        if (!windows && Trim(user.text()).empty()) {
            ShowMessage(session.message_title, "User Name is Required");
            form.SetFocus(user);
            return;
        }
        session.windows_login = windows;
        session.program = UnquotePath(form.Get<ui::TextBox>("txtProgram").text());
        session.folder = UnquotePath(form.Get<ui::TextBox>("txtWorkDir").text());
        const long minutes = std::atol(Trim(form.Get<ui::TextBox>("txtTimeOut").text()).c_str());
        // An unchecked idle box stores 0 whatever number is left in the text. Otherwise the
        // minutes are held to 0 through LongestTimeoutMinutes before the narrowing cast, so 999
        // becomes 500 and an empty text becomes 0.
        session.timeout =
            form.Get<ui::CheckBox>("chkIdle").value() != 0
                ? static_cast<std::int16_t>(std::clamp<long>(minutes, 0, LongestTimeoutMinutes))
                : 0;
        session.host = host.text();
        session.user = user.text();
        session.spool = form.Get<ui::TextBox>("txtSpool").text();
        session.environment = form.Get<ui::TextBox>("txtEnv").text();
        session.service = "quorin";
        // Saving comes after all the assignments because the profile is written from the session,
        // not from the boxes.
        SaveLoginProfile(session);
        // Hiding ends the modal Show but keeps the form loaded, so ShowConnectForms can still read
        // the tag.
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag = "";
        form.Hide();
    };
    // Closing from the window menu is turned into Cancel: the unload is refused and the form
    // hidden, so the caller's reference stays valid. Other unload modes pass, which lets the
    // caller's own Unload succeed.
    form.events.QueryUnload = [&form](bool& cancel_unload, int mode) {
        if (mode == ui::UnloadFromControlMenu) {
            form.tag = "";
            form.Hide();
            cancel_unload = true;
        }
    };
}

// ---- frmPassword

void DesignPasswordForm(ServerSession& session, ui::Form& form) {
    form.border_style = 3;
    form.Resize(4800, 1800);
    Caption(form, "lblPassword", "Password:", 120, 180, 1200);
    auto& box =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPassword", 1380, 140, 3120, 330);
    box.password_char = '*';
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 1080, 720,
                                        1200, 375);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 2520,
                                            720, 1200, 375);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);
    // The caption is made at load time, once frmConnect has stored the host and user, and not when
    // the forms are registered.
    form.events.Load = [&session, &form] {
        form.caption = "\"" + session.host + "\" Connection for \"" + session.user + "\"";
    };
    // The password reaches the session only on OK; Cancel and closing the window leave the
    // session's value alone.
    ok.events.Click = [&session, &form, &box] {
        session.password = box.text();
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag = "";
        form.Hide();
    };
    // As on frmConnect, closing the window counts as Cancel, and the form must stay loaded until
    // ShowConnectForms has read its tag.
    form.events.QueryUnload = [&form](bool& cancel_unload, int mode) {
        if (mode == ui::UnloadFromControlMenu) {
            form.tag = "";
            form.Hide();
            cancel_unload = true;
        }
    };
}

// ---- frmWorkDir

void DesignWorkDirForm(ServerSession& session, ui::Form& form) {
    form.caption = "Working Directory";
    form.help_context_id = 15200;
    form.border_style = 3;
    form.Resize(4800, 3900);
    auto& folders =
        Place<ui::DirList>(form, ui::ControlKind::DirList, "dirFolders", 120, 120, 3000, 2700);
    auto& drives =
        Place<ui::DriveList>(form, ui::ControlKind::DriveList, "drvDrives", 120, 2940, 3000, 330);
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 3300, 120,
                                        1320, 375);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 3300,
                                            600, 1320, 375);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);
    // The list opens at the session's folder, not at a text just typed into txtWorkDir. The folder
    // C:\WQUOR32, in any letter case, and a folder that does not exist both give way to
    // StartingFolder().
    form.events.Load = [&session, &folders] {
        std::string start = session.folder;
        if (UpperCase(Trim(start)) == "C:\\WQUOR32" || !DirectoryExists(start))
            start = StartingFolder();
        try {
            folders.SetPath(start);
        } catch (const ui::UiError&) {
            // A folder that is gone leaves the list where it was.
        }
    };
    // Choosing a drive that cannot be opened makes SetPath throw; the message is shown here so the
    // error does not leave the handler.
    drives.events.Change = [&form, &folders, &drives] {
        try {
            folders.SetPath(drives.drive());
        } catch (const ui::UiError& error) {
            ShowMessage(form.caption, error.what());
        }
    };
    ok.events.Click = [&form, &folders] {
        // path() is the folder that is open, while list_index may point at a subfolder merely
        // highlighted in it. With "data" highlighted the choice is path()/data; an index of -1 or
        // past the end takes the open folder itself.
        std::string chosen = folders.path();
        if (folders.list_index >= 0 &&
            folders.list_index < static_cast<int>(folders.folders().size()))
            chosen = (std::filesystem::path(folders.path()) /
                      folders.folders()[static_cast<std::size_t>(folders.list_index)])
                         .string();
        // The choice goes to frmConnect's box, not to the session, so it counts only once that
        // form is answered OK. If frmConnect is not loaded the choice is dropped.
        if (ui::Form* connect = ui::App().FindForm(ConnectFormName))
            connect->Get<ui::TextBox>("txtWorkDir").SetText(chosen);
        // Unloading comes last because the handler must not touch the form or its controls
        // afterwards.
        ui::App().Unload(form);
    };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
}

// ---- frmServerInfo

void DesignServerInfoForm(ServerSession& session, ui::Form& form) {
    form.caption = "Session Information";
    form.help_context_id = 20200;
    form.border_style = 3;
    form.Resize(5400, 2900);
    auto& kind = Caption(form, "lblKind", "", 120, 120, 3600);
    auto& host = Caption(form, "lblHost", "", 120, 480, 3600);
    auto& user = Caption(form, "lblUser", "", 120, 840, 3600);
    auto& program = Caption(form, "lblProgram", "", 120, 1200, 5000);
    Caption(form, "lblTimeOut", "Idle (minutes):", 120, 1620, 1500);
    auto& timeout =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtTimeOut", 1680, 1580, 900, 330);
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 3960, 1580,
                                        1200, 375);
    ok.caption = "OK";
    ok.SetDefault(true);
    ok.SetCancel(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 3960,
                                            2040, 1200, 375);
    cancel.caption = "Cancel";
    // The labels are filled once per load, so a change to the session while the form is open does
    // not show.
    form.events.Load = [&session, &kind, &host, &user, &program, &timeout] {
        kind.caption =
            std::string(session.windows_login ? "Local" : "") +
            (session.connected ? (session.windows_login ? "   Connected" : "Connected") : "");
        // A Windows server shows only its marker, with no host name; another server reads like
        // "calc.example [AIX]".
        host.caption = (IsWindowsServer(session) ? std::string() : session.connect_host) +
                       ServerTypeMarker(session);
        user.caption = "User: " + session.user;
        program.caption = "Program: " + session.program;
        timeout.SetText(std::to_string(session.timeout));
    };
    // Digits and Backspace, code 8, pass; another key beeps and is discarded.
    timeout.events.KeyPress = [](int& ascii) {
        if (!(ascii >= '0' && ascii <= '9') && ascii != 8) {
            ui::Beep();
            ascii = 0;
        }
    };
    ok.events.Click = [&session, &form, &timeout] {
        // An empty box stands for the default of 60 minutes, not for 0.
        if (Trim(timeout.text()).empty()) timeout.SetText("60");
        long minutes = std::atol(timeout.text().c_str());
        // Only a live connection takes the new value into the session, and the server is told only
        // when it differs. SrvConfig gets seconds in 16 bits: the limit of 500 minutes makes
        // 30000, below the largest value of 32767, so raising LongestTimeoutMinutes past 546 would
        // overflow here.
        if (session.connected) {
            minutes = std::clamp<long>(minutes, 0, LongestTimeoutMinutes);
            timeout.SetText(std::to_string(minutes));
            if (minutes != session.timeout) {
                session.timeout = static_cast<std::int16_t>(minutes);
                SrvConfig(&session.handle, static_cast<std::int16_t>(minutes * 60));
            }
        }
        // The number goes to the profile whether connected or not, in the section that matches the
        // server's type.
        IniWriteInt(ProfileFileName, IsUnixServer(session) ? "UnixLogin" : "WindowsLogin",
                    "TimeOut", minutes);
        ui::App().Unload(form);
    };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
}

}  // namespace

std::string ServerTypeMarker(const ServerSession& session) {
    std::string marker;
    switch (session.server_type) {
        case 0:
            marker = " [WIN]";
            break;
        case 1:
            marker = " [AIX]";
            break;
        case 2:
            marker = " [SCO]";
            break;
        case 3:
            marker = " [SUN]";
            break;
        case 8:
            marker = IsWindows9x() ? " [WIN 95]" : " [WIN NT]";
            break;
        default:
            marker = " [???]";
            break;
    }
    if (!session.wide_real) marker += "[SMALL]";
    return marker;
}

void LoadConnectSettings(ServerSession& session, ui::Form& form) {
    const bool checked = form.Get<ui::CheckBox>("chkWindowsOnly").value() != 0;
    // The session follows the check box at once, not only on OK, so this holds even if the form is
    // cancelled later.
    session.windows_login = checked;
    const char* section = checked ? "WindowsLogin" : "UnixLogin";
    form.Get<ui::TextBox>("txtProgram").SetText(ReadSetting(section, "ProgramName"));
    form.Get<ui::TextBox>("txtWorkDir").SetText(ReadSetting(section, "WorkDir"));
    const char* boxes[][2] = {{"txtHost", "HostName"},
                              {"txtUser", "UserName"},
                              {"txtSpool", "SpoolFile"},
                              {"txtEnv", "EnvVars"}};
    // The host boxes are emptied for a Windows login, so no text of the other section stays behind
    // in them.
    for (const auto& box : boxes)
        form.Get<ui::TextBox>(box[0]).SetText(checked ? "" : ReadSetting(section, box[1]));
    const int minutes = IniReadInt(ProfileFileName, section, "TimeOut", 60);
    // The text is set before the check box because changing the text can itself uncheck the box;
    // the last line then decides. Stored minutes of 0 mean no time-out and leave it unchecked.
    form.Get<ui::TextBox>("txtTimeOut").SetText(std::to_string(minutes));
    form.Get<ui::CheckBox>("chkIdle").SetValue(minutes != 0 ? 1 : 0);
}

// The designs keep a reference to the session, so it must outlive the registrations and any form
// loaded through them.
void RegisterConnectForms(ServerSession& session) {
    ui::Application& app = ui::App();
    app.RegisterForm(ConnectFormName, [&session](ui::Form& f) { DesignConnectForm(session, f); });
    app.RegisterForm(PasswordFormName, [&session](ui::Form& f) { DesignPasswordForm(session, f); });
    app.RegisterForm(WorkDirFormName, [&session](ui::Form& f) { DesignWorkDirForm(session, f); });
    app.RegisterForm(ServerInfoFormName,
                     [&session](ui::Form& f) { DesignServerInfoForm(session, f); });
}

bool ShowConnectForms(ServerSession& session) {
    ui::Application& app = ui::App();
    ui::Form& connect = app.LoadForm(ConnectFormName);
    // The tag is cleared before showing and read before Unload, since the form must not be used
    // after that.
    connect.tag = "";
    connect.Show(true);
    const bool accepted = connect.tag == "OK";
    app.Unload(connect);
    if (!accepted) return false;
    // A Windows login needs no password form. Cancelling the password returns false, but the login
    // texts accepted on frmConnect are already in the session and the profile by then.
    if (session.password_prompt && !session.windows_login) {
        ui::Form& password = app.LoadForm(PasswordFormName);
        password.tag = "";
        password.Show(true);
        const bool given = password.tag == "OK";
        app.Unload(password);
        return given;
    }
    return true;
}

void RunConnectCommand(ServerSession& session) {
    // The forms are passed as a callback, so ConnectSequence decides whether and when they appear;
    // a false result tells it the user gave up.
    ConnectSequence(session, [&session] { return ShowConnectForms(session); });
}

}  // namespace quorin::frontend
