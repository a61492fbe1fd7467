// The front end's one engine session: its state (ServerSession), the hooks through which the
// session code reaches the program's windows (SessionHost), the connect, attach and disconnect
// sequences, the message of every client-link result (ShowCommError) and the checks of a local
// engine before it is started. Owns the session's handle and result block; the windows belong
// to the program behind the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/srvlink.h"
#include "client/wq_session.h"
#include "platform/com/dispatch.h"

namespace quorin::ui {
class Form;
}

namespace quorin::frontend {

struct ServerSession;

// What the program does at the session's points. The bodies here do nothing, so a program
// overrides only the hooks it has windows for.
class SessionHost {
  public:
    virtual ~SessionHost() = default;
    // ReadLoginProfile, the message title and the main form (InitExecutor).
    virtual void LoadLoginSettings(ServerSession& session);
    // The session menus after the session has noted the connect and the server type.
    virtual void OnConnected(ServerSession&) {}
    virtual void WriteOutput(const std::string&) {}
    // Called after each exchange step; shows the text when the echo flag is set.
    virtual void EchoOutput(ServerSession&, const std::string&) {}
    virtual void AddCommandHistory(const std::string&) {}
    virtual void ShowLargeOutputLabel(bool) {}
    virtual void RefreshStatusPanels() {}
    virtual std::string HandleHookRequest(const std::string&) { return ""; }
    // Closes the transfer forms and runs "Unlink;" (flags 3) before a disconnect.
    virtual void CloseCommLinks(ServerSession&) {}
    virtual void AfterDisconnect() {}
    virtual void ShowCommandsWindow() {}
    virtual void ShowUserToolsWindow() {}
    virtual void ClearCommandOptions() {}
};

// The hand-offs of reply modes 4, 257, 100 to 106 and 255 and the client requests and user
// dialogs of mode 1. A session has the standard ones (handoffs.h); tests that want every
// hand-off to take its failure path (a box or a note, and an empty answer) use
// FailingHandoffs.
struct handoff_type {
    std::function<std::string(ServerSession&, const std::string& request, int mode)>
        DrawCommandGraph;
    std::function<std::string(ServerSession&, const std::string& request)> InvokeClientObject;
    std::function<bool()> IsTablesRunning;
    std::function<bool(ServerSession&, const std::string& code, const std::string& argument)>
        SendTablesRequest;
    std::function<void(ServerSession&, const std::string& argument)> PrintTablesFile;
    // A prompt beginning "$": the rest of the text; the answer goes back to the engine.
    std::function<std::string(ServerSession&, const std::string& prompt)> RunUserDialog;
};
handoff_type FailingHandoffs();
// The invoke and graph objects, the tables program and the printer, the client requests and
// the user dialogs (handoffs.cpp).
handoff_type StandardHandoffs();

struct attachment_type {
    std::int16_t protocol = 0;
    std::string host;
    std::string location;
    std::string key;
};

struct ServerSession {
    bool connected = false;
    bool windows_login = false;
    bool password_prompt = false;
    std::string host;
    std::string connect_host;
    std::string user;
    // Typed in frmPassword; kept in memory only.
    std::string password;
    std::string service;
    std::string folder;
    std::string program;
    std::string spool;
    std::string environment;
    std::int16_t timeout = 0;
    SrvHandle* handle = nullptr;
    ResultBlock block;
    // 0 Windows, 1 AIX, 2 SCO, 3 SUN, 8 this machine's kind; -1 when it could not be asked.
    std::int16_t server_type = -1;
    bool wide_real = false;
    attachment_type attachment;
    std::int16_t attachment_result = 1;
    std::string stop_command = "Stop;";
    std::string line_end = "\r\n";
    std::string message_title;
    // The execute loop's state.
    bool busy = false;
    bool no_wait = false;
    bool echo = false;
    bool history = false;
    bool return_output = false;
    bool refresh = true;
    int line_count = 0;
    std::string last_output_path;
    // Where the exchanges log, found at the first exchange after the login settings were read
    // (the scratch folder hangs on them) and kept: finding it reads the profile.
    std::string log_path;
    // The forms disabled around connect and invoke requests.
    ui::Form* main_form = nullptr;
    SessionHost* hooks = nullptr;
    handoff_type handoffs = StandardHandoffs();
    // Created on first use and kept for the run.
    com::DispatchPtr invoke_object;
    com::DispatchPtr graph_object;
    // The disconnect options dialog, shown before a typed stop that is not exactly "stop;";
    // the option dialogs fill it and rebuild the stop command.
    std::function<void(ServerSession&)> disconnect_options;

    SessionHost& Host();
};

// ---- program start and end

void InitExecutor(ServerSession& session);
SrvResultCode StartServerLink();
SrvResultCode StopServerLink();

// ---- connect, attach, disconnect

// Algorithms of the connect command: an attachment first, else the connection form (shown by
// `show_connect_forms`, which answers true on "OK" with the password asked when needed).
void ConnectSequence(ServerSession& session, const std::function<bool()>& show_connect_forms);
// Connects with the settings of the session; true when connected.
bool ConnectToServer(ServerSession& session);
bool ConnectServerEx(ServerSession& session, std::string& host, std::string& user,
                     std::string& password, std::string& service, std::string& folder,
                     std::string& environment, std::string& spool, std::string& program);
bool LoadAttachment(ServerSession& session);
std::string AttachmentHost(const ServerSession& session);
SrvResultCode AttachServer(ServerSession& session);
bool IsAttachedSession(const ServerSession& session);
void WriteConnectBanner(ServerSession& session);
// The session's part of the connect: the flag, the server type and what follows from it; then
// the program's OnConnected hook.
void OnConnected(ServerSession& session);
void ConfirmDisconnect(ServerSession& session);
void DisconnectFromServer(ServerSession& session);
SrvResultCode DisconnectServer(ServerSession& session, const std::string& stop_command);
// Closes the editor, graph and tables programs' windows, found by title (handoffs.cpp).
void CloseToolPrograms();

std::int16_t QuerySystemId(ServerSession& session, std::int16_t& type);
bool IsUnixServer(const ServerSession& session);
bool IsWindowsServer(const ServerSession& session);

// ---- messages and checks

// The headline of a result code's range and the detail of the code.
std::string CommErrorText(int code);
void ShowCommError(const ServerSession& session, int code);
bool CheckLocalEngine(ServerSession& session, std::string& program, std::string& folder);
bool ConfirmEngineProgram(ServerSession& session, std::string& program);
bool CanWriteFolder(const std::string& folder);
bool FindSupportBank(const std::string& folder);
// The folder that the default working folder "c:\wquor32" stands for: where the program started.
std::string StartingFolder();
bool IsWindows9x();
bool IsWindowsNT();

void BeginBlockingWait();
void EndBlockingWait();
bool BlockingWaitCancelled();

// ---- login settings (WQUORIN.INI)

void ReadLoginProfile(ServerSession& session);
void SaveLoginProfile(ServerSession& session);
int ReadAutoStart();
void SaveAutoStart(bool checked);

}  // namespace quorin::frontend
