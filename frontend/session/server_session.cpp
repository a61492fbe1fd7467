// The engine session: connect, attach, share, disconnect, and what the user is told when the
// client link fails.
#include "frontend/session/server_session.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include "client/srv_error_titles.h"
#include "client/wait_box.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"

namespace quorin::frontend {

namespace fs = std::filesystem;

namespace {

// The Windows defaults of the login settings, and what they stand for here.
constexpr const char* DefaultProgram = "squor32.exe";
constexpr const char* DefaultProgramPath = "c:\\wquor32\\squor32.exe";
constexpr const char* DefaultFolder = "c:\\wquor32";

// Case and outer blanks do not count, and the bare name and the full path both match. A name
// without the .exe ending does not.
bool IsDefaultProgram(const std::string& program) {
    const std::string upper = UpperCase(Trim(program));
    return upper == UpperCase(DefaultProgram) || upper == UpperCase(DefaultProgramPath);
}

// One instance serves the sessions without hooks, so Host() can hand out a reference and its
// callers need no null test.
SessionHost& NoHooks() {
    static SessionHost hooks;
    return hooks;
}

}  // namespace

void SessionHost::LoadLoginSettings(ServerSession& session) {
    ReadLoginProfile(session);
}

SessionHost& ServerSession::Host() {
    return hooks != nullptr ? *hooks : NoHooks();
}

// Fills the hand-offs so that they can be called with no program installed: the answer is an empty
// text or false, mostly after a box or a note to the user. IsTablesRunning and RunUserDialog
// answer silently.
handoff_type FailingHandoffs() {
    handoff_type h;
    h.DrawCommandGraph = [](ServerSession& s, const std::string&, int) {
        ShowErrorMessage(s.message_title, "Cannot execute command line graph, check registration.",
                         "No graph program is installed.");
        return std::string();
    };
    h.InvokeClientObject = [](ServerSession& s, const std::string&) {
        ShowErrorMessage(s.message_title, "Cannot invoke objects, check registration.",
                         "No invoke objects are installed.");
        return std::string();
    };
    h.IsTablesRunning = [] { return false; };
    h.SendTablesRequest = [](ServerSession& s, const std::string&, const std::string&) {
        WriteOutputNote(s, "Unexpected Tables error\r\n    The tables program is not installed.");
        return false;
    };
    h.PrintTablesFile = [](ServerSession& s, const std::string&) {
        ShowErrorMessage(s.message_title, "Tables Print Error", "Printing is not installed.");
    };
    h.RunUserDialog = [](ServerSession&, const std::string&) { return std::string(); };
    return h;
}

void InitExecutor(ServerSession& session) {
    session.line_end = "\r\n";
    session.stop_command = "Stop;";
    session.busy = false;
    session.no_wait = false;
    session.Host().LoadLoginSettings(session);
}

SrvResultCode StartServerLink() {
    return SrvStartup();
}

SrvResultCode StopServerLink() {
    return SrvCleanup();
}

// ---- connect

void ConnectSequence(ServerSession& session, const std::function<bool()>& show_connect_forms) {
    // The saved attachment is tried first. The forms come up when there is none or when the attach
    // answers 30; after another failure the sequence ends, as AttachServer has already told the
    // user.
    if (LoadAttachment(session)) {
        const SrvResultCode r = AttachServer(session);
        if (r == 0) {
            session.connect_host = AttachmentHost(session);
            OnConnected(session);
        } else if (r == 30) {
            // Makes IsAttachedSession false again, since LoadAttachment had set 0. Without it the
            // banner and the disconnect texts would speak of an existing session, and
            // DisconnectServer would leave the tool programs open.
            session.attachment_result = 1;
        } else {
            return;
        }
    }
    if (!session.connected) {
        if (!show_connect_forms()) return;
        DisableMainWindows(session);
        ConnectToServer(session);
        EnableMainWindows(session);
    }
    // Tests the flag and not a return value, because the attach above and the connect both end
    // here.
    if (session.connected) {
        ShowHourglass();
        session.Host().RefreshStatusPanels();
        ShowDefaultCursor();
    }
}

// Defaults for empty settings are written into the session, but changes made for one connect, such
// as the engine's real path, go into local copies, so the settings themselves stay as entered.
bool ConnectToServer(ServerSession& s) {
    try {
        if (s.service.empty()) s.service = "quorin";
        if (s.spool.empty()) s.spool = "quorin.out";
        if (s.windows_login) {
            if (s.program.empty()) s.program = DefaultProgram;
            if (s.folder.empty()) s.folder = DefaultFolder;
        } else {
            if (s.program.empty()) s.program = "quorin";
            if (s.folder.empty()) s.folder = "quorin";
        }
        std::string connect_host = s.host;
        // Line ends between the variables become NULs and two more NULs close the list: A=1, CR
        // LF, B=2 becomes A=1, NUL, B=2, NUL, NUL. ConnectServerEx passes on a bare pointer
        // without a length, so the end must be in the data.
        std::string environment = ReplaceAll(s.environment, "\r\n", std::string(1, '\0'));
        environment.append(2, '\0');
        std::string folder = s.folder;
        std::string program = s.program;
        if (s.windows_login) {
            connect_host = "dos";
            // Runs before the connect because it may put the path it finds into program, and it
            // moves the process into the working folder.
            if (!CheckLocalEngine(s, program, folder)) return false;
        }
        s.connect_host = connect_host;
        std::string user = s.user;
        std::string password = s.password;
        std::string service = s.service;
        std::string spool = s.spool;
        if (!ConnectServerEx(s, connect_host, user, password, service, folder, environment, spool,
                             program))
            return false;
        OnConnected(s);
        SrvConfig(&s.handle, static_cast<std::int16_t>(s.timeout * 60));
        std::int16_t mode = 0;
        SrvResultCode result = 0;
        const std::string output = ExecuteLoop(s, "Query QUORIN;", mode, result);
        s.Host().WriteOutput("\r\n => Query QUORIN;\r\n" + output);
        return true;
    } catch (const std::exception& error) {
        // A standard exception from the checks, the connect or the first query ends here, so
        // ConnectSequence goes on to enable the main windows again.
        platform::ShowMessageBox(std::string("Error During Connect:\r\n") + error.what(),
                                 s.message_title, platform::BoxOk | platform::BoxIconWarning);
        return false;
    }
}

bool ConnectServerEx(ServerSession& s, std::string& host, std::string& user, std::string& password,
                     std::string& service, std::string& folder, std::string& environment,
                     std::string& spool, std::string& program) {
    // The attachment stores a local engine as an empty host; AttachmentHost turns that back into
    // "dos".
    s.attachment.host = host == "dos" || host == "DOS" ? "" : host;
    s.attachment.protocol = 1;
    std::int16_t status = 0;
    WQConnectEx(s.attachment.protocol, s.attachment.host.c_str(), user.c_str(), password.c_str(),
                service.c_str(), folder.c_str(), environment.c_str(), spool.c_str(),
                program.c_str(), &s.handle, &s.block, &status);
    if (status != 0) {
        ShowCommError(s, status);
        return false;
    }
    WriteConnectBanner(s);
    char location[SrvLocationSize] = {};
    char key[SrvKeySize] = {};
    // Sharing yields the location and key with which another client can attach; once saved, they
    // are what LoadAttachment looks for.
    WQShare(location, key, &s.handle, &status);
    if (status == 0) {
        // The length is bounded by the buffer's size, so a text that fills it without a NUL is not
        // read past its end.
        s.attachment.location = std::string(location, strnlen(location, sizeof location));
        s.attachment.key = std::string(key, strnlen(key, sizeof key));
        // The save's result goes into the same status, so a failed save is treated like a failed
        // share.
        status = static_cast<std::int16_t>(SaveSharingAttachment(
            s.attachment.protocol, s.attachment.host, s.attachment.location, s.attachment.key));
    }
    if (status != 0) {
        ShowCommError(s, status);
        // The engine was started for this session and nobody else could reach it: stop it
        // rather than leave it running unconnected.
        std::int16_t mode = 0;
        SrvResultCode result = 0;
        s.echo = false;
        s.refresh = false;
        // The stop must go out while the handle is still connected, so the disconnect follows it.
        // That disconnect's status is dropped, as the user has already seen the first error.
        ExecuteLoop(s, s.stop_command, mode, result);
        std::int16_t ignored = 0;
        WQDisconn(&s.handle, &s.block, &ignored);
        return false;
    }
    return true;
}

bool LoadAttachment(ServerSession& s) {
    // Cleared first so that nothing of an earlier attachment remains if the load sets nothing. The
    // result is kept because IsAttachedSession reads it later.
    s.attachment.host.clear();
    s.attachment.location.clear();
    s.attachment.key.clear();
    s.attachment_result = static_cast<std::int16_t>(LoadSharingAttachment(
        s.attachment.protocol, s.attachment.host, s.attachment.location, s.attachment.key));
    return s.attachment_result == 0;
}

std::string AttachmentHost(const ServerSession& s) {
    const std::string host = CutAtNul(s.attachment.host);
    return host.empty() ? "dos" : host;
}

SrvResultCode AttachServer(ServerSession& s) {
    std::int16_t status = 0;
    WQAttachEx(s.attachment.protocol, s.attachment.host.c_str(), s.attachment.location.c_str(),
               s.attachment.key.c_str(), &s.handle, &s.block, &status);
    if (status == 0) {
        WriteConnectBanner(s);
        char location[SrvLocationSize] = {};
        char key[SrvKeySize] = {};
        // Shares anew after attaching and saves what comes back for the next client. A failure
        // here is returned to the caller even though the attach itself worked.
        WQShare(location, key, &s.handle, &status);
        if (status == 0) {
            s.attachment.location = std::string(location, strnlen(location, sizeof location));
            s.attachment.key = std::string(key, strnlen(key, sizeof key));
            status = static_cast<std::int16_t>(SaveSharingAttachment(
                s.attachment.protocol, s.attachment.host, s.attachment.location, s.attachment.key));
        }
        if (status != 0) ShowCommError(s, status);
        return static_cast<SrvResultCode>(status);
    }
    // Code 30 stays silent because ConnectSequence answers it with the connect forms.
    if (status != 30) ShowCommError(s, status);
    return static_cast<SrvResultCode>(status);
}

bool IsAttachedSession(const ServerSession& s) {
    return s.attachment_result == 0;
}

void WriteConnectBanner(ServerSession& s) {
    std::string line;
    // Asked first because an attached session may also have windows_login set. The banner comes
    // before OnConnected, so windows_login is not yet what the engine reports.
    if (IsAttachedSession(s)) {
        line = "Connect to existing session";
    } else if (s.windows_login) {
        line = "Connect to QUORIN Session";
    } else {
        line = "Connect to Host: " + s.host;
    }
    line += "   Program: " + s.program + "   User: " + s.user + "\r\n";
    s.Host().WriteOutput(line);
    s.echo = false;
    s.refresh = false;
    std::int16_t mode = 0;
    SrvResultCode result = 0;
    const std::string output = ExecuteLoop(s, "Query QUORIN;", mode, result);
    s.Host().WriteOutput("\r\n" + output);
}

void OnConnected(ServerSession& s) {
    s.connected = true;
    std::int16_t type = -1;
    if (QuerySystemId(s, type) != 0) {
        // With -1 IsUnixServer is true and IsWindowsServer false; wide_real and windows_login keep
        // their former values.
        s.server_type = -1;
    } else {
        // The kind is in the low two bits and 4 adds wide reals: 5 gives wide_real and kind 1, a
        // host engine. 8 stands apart, wide and kept as 8, because 8 % 4 would turn it into 0.
        s.wide_real = (type & 4) != 0 || type == 8;
        s.server_type = type == 8 ? type : static_cast<std::int16_t>(type % 4);
        s.windows_login = s.server_type == 0 || s.server_type == 8;
    }
    s.Host().OnConnected(s);
}

std::int16_t QuerySystemId(ServerSession& s, std::int16_t& type) {
    std::int16_t status = 0;
    if (SrvSystemID(&s.handle, &type, &status) != 0 || status != 0) return -99;
    return 0;
}

bool IsUnixServer(const ServerSession& s) {
    return s.server_type != 0 && s.server_type != 8;
}

bool IsWindowsServer(const ServerSession& s) {
    return s.server_type == 0 || s.server_type == 8;
}

// ---- disconnect

void ConfirmDisconnect(ServerSession& s) {
    if (!s.connected) return;
    const std::string text = s.windows_login ? "Disconnect from the QUORIN Session?"
                                             : "Disconnect from Server " + s.host + " ?";
    if (platform::ShowMessageBox(text, s.message_title,
                                 platform::BoxYesNo | platform::BoxIconQuestion) ==
        platform::AnswerYes)
        DisconnectFromServer(s);
}

void DisconnectFromServer(ServerSession& s) {
    s.Host().CloseCommLinks(s);
    const SrvResultCode r = DisconnectServer(s, s.stop_command);
    // In this range the session stays marked as connected, and DisconnectServer has already shown
    // the message. Other codes, such as 19 for a broken connection, still end the session here.
    if (r >= 112 && r <= 119) return;
    s.connected = false;
    const std::string line = IsAttachedSession(s) || s.windows_login
                                 ? "Disconnect from QUORIN Session"
                                 : "Disconnect User: " + s.user + "   from Host: " + s.host;
    s.Host().WriteOutput("\r\n" + line + "\r\n\r\n");
    s.Host().AfterDisconnect();
}

SrvResultCode DisconnectServer(ServerSession& s, const std::string& stop_command) {
    std::int16_t status = 0;
    WQDisconn(&s.handle, &s.block, &status);
    if (status == 113) {
        // The engine has no other client: stop it, and forget the attachment that named it.
        LoadSharingAttachment(s.attachment.protocol, s.attachment.host, s.attachment.location,
                              s.attachment.key);
        s.echo = false;
        s.refresh = false;
        std::int16_t mode = 0;
        SrvResultCode result = 0;
        ExecuteLoop(s, stop_command, mode, result);
        // Overwrites the 113, so the status of this second disconnect alone decides what is shown
        // and returned. The stop's own result is not looked at.
        WQDisconn(&s.handle, &s.block, &status);
    }
    if (!IsAttachedSession(s)) CloseToolPrograms();
    if (status != 0) ShowCommError(s, status);
    return static_cast<SrvResultCode>(status);
}

// ---- messages

std::string CommErrorText(int code) {
    // The headline comes from the code's range and the detail from the exact code: 24 gives the
    // host name text, while 26 has no row and gets the general text with its number.
    const std::string headline = std::string(client::SrvErrorRangeTitle(code)) + ".";
    static const std::pair<int, const char*> details[] = {
        {19, "The host connection has been broken."},
        {20, "Can't start TPC/IP support."},
        {21, "Network subsystem is not ready."},
        {22, "Network subsystem is down."},
        {23, "Network subsystem is currently unreachable."},
        {24, "Unknown or invalid host name."},
        {25, "Unknown or invalid service name."},
        {27, "Host/service not available."},
        {28, "Service name is already in use."},
        {29, "No more TCP/IP connections can be made."},
        {30, "Service provider is busy or not available."},
        {31, "Connection attempt failed due to timeout."},
        {65, "User Name does not exist on the host."},
        {66, "Wrong Password was specified for User Name."},
        {67, "Working Directory does not exist or is invalid."},
        {68, "Could not set an environment variable."},
        {69, "Could not create spool file."},
        {70, "Could not start server program - pipe error."},
        {71, "Could not start server program - fork error."},
        {72, "The program does not exist."},
        {73, "The user is not permitted to execute this program."},
        {74, "The program is not an executable file."},
        {75, "The host has insufficient memory to run this program."},
        {76, "Could not run server program."},
        {77, "Can not communicate with server program."},
        {97, "Maximum number of clients already share this server session."},
        {105, "Wrong attachment key was specified for this server location."},
        {113, "You must STOP the server session before disconnecting."},
    };
    std::string detail = "Communications error code" + SignedNumberText(code);
    // The loop runs on after a match, so with two rows for one code the later would win.
    for (const auto& [number, text] : details)
        if (number == code) detail = text;
    return headline + "\r\n" + detail;
}

void ShowCommError(const ServerSession& s, int code) {
    ui::Beep();
    platform::ShowMessageBox(CommErrorText(code), s.message_title,
                             platform::BoxOk | platform::BoxIconWarning);
}

// ---- the local engine

std::string StartingFolder() {
    std::error_code error;
    // The error_code overload does not throw; a current folder that cannot be read gives an empty
    // text.
    const fs::path here = fs::current_path(error);
    return error ? "" : here.string();
}

bool ConfirmEngineProgram(ServerSession& s, std::string& program) {
    // The default program names the engine of this installation, wherever it was put.
    const bool standard = IsDefaultProgram(program);
    const std::string found = FindFileOnPath(standard ? "squor32" : program, false);
    if (found.empty()) {
        ShowMessage(s.message_title, "Cannot find " + program);
        return false;
    }
    if (found == program) return true;
    // For a default name the engine found is taken without asking, so squor32.exe silently becomes
    // the path found for squor32. With another name the user must agree before a different path
    // replaces it.
    if (!standard &&
        platform::ShowMessageBox("Cannot find " + program + "\r\nUse " + found + "?",
                                 s.message_title, platform::BoxYesNo) != platform::AnswerYes)
        return false;
    program = found;
    return true;
}

bool CanWriteFolder(const std::string& folder) {
    // A drive letter, as in "c:\data", names no folder here; mkstemp would take it as part of a
    // relative path.
    if (folder.empty() || (folder.size() >= 2 && folder[1] == ':')) return false;
    std::string path = folder;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    // A name of our own making: a fixed name could be a link another user planted.
    path += "SERVER.TMP.XXXXXX";
    // mkstemp creates the file and writes the real name over the six X's, which must stay last;
    // path then holds the name to unlink.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return false;
    ::close(fd);
    // A folder that lets files be made but not removed counts as not writable.
    return ::unlink(path.c_str()) == 0;
}

bool FindSupportBank(const std::string& folder) {
    auto has_bank = [](std::string place) {
        if (place.empty()) return false;
        if (place.back() != '/' && place.back() != '\\') place += '/';
        return FileExists(place + "SUPPORT.BNK");
    };
    if (has_bank(folder)) return true;
    const char* apath = std::getenv("APATH");
    if (apath == nullptr) return false;
    std::string entry;
    for (const char* p = apath;; ++p) {
        // The closing NUL is handled as a separator too, so the last entry is tested before the
        // loop ends: "a;b" tests a at the semicolon and b at the NUL. Empty entries fail in
        // has_bank.
        if (*p == ';' || *p == ':' || *p == '\0') {
            if (has_bank(UnquotePath(entry))) return true;
            entry.clear();
            if (*p == '\0') break;
        } else {
            entry += *p;
        }
    }
    return false;
}

bool CheckLocalEngine(ServerSession& s, std::string& program, std::string& folder) {
    try {
        if (program.empty()) program = DefaultProgram;
        if (folder.empty()) folder = DefaultFolder;
        // The default folder stands for the folder the process is in; the messages below still
        // name the folder as it was set.
        std::string place =
            UpperCase(Trim(folder)) == UpperCase(DefaultFolder) ? StartingFolder() : folder;
        // A default name goes through ConfirmEngineProgram even if a file of that name exists;
        // another name that exists is taken as it is.
        if (!(FileExists(program) && !IsDefaultProgram(program)) &&
            !ConfirmEngineProgram(s, program))
            return false;
        if (!DirectoryExists(place)) {
            ShowMessage(s.message_title, "Cannot find directory " + folder);
            return false;
        }
        if (!CanWriteFolder(place)) {
            ShowMessage(s.message_title, "Cannot write to " + folder);
            return false;
        }
        if (!FindSupportBank(place)) {
            ShowMessage(s.message_title, "Cannot find the Support bank");
            return false;
        }
        // Comes last, so a failed check leaves the process where it was. StartingFolder reads the
        // current folder, so after this a default folder on a later connect means this place.
        fs::current_path(place);
        return true;
    } catch (const std::exception&) {
        ShowMessage(s.message_title, "Server is not valid");
        return false;
    }
}

bool IsWindows9x() {
    return false;
}

bool IsWindowsNT() {
    return false;
}

// ---- the wait dialog

void BeginBlockingWait() {
    // A failed first call is tried once more; the second result is not looked at.
    if (SrvBeginBlocking(nullptr) != 0) SrvBeginBlocking(nullptr);
}

void EndBlockingWait() {
    SrvEndBlocking();
}

bool BlockingWaitCancelled() {
    return SrvIsBlockingCancelled() != 0;
}

}  // namespace quorin::frontend
