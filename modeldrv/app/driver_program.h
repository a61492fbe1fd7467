// The program around the main window: the one-copy rule, the session (attach to the front
// end's shared session or connect through the connect dialog), the hooks through which the
// shared session code reaches the driver, and the exit (options saved, "STOP;").
#pragma once

#include <memory>
#include <string>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/session/server_session.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/app/driver_window.h"
#include "modeldrv/app/session_engine.h"

namespace quorin::modeldrv {

class DriverProgram : public frontend::SessionHost {
  public:
    explicit DriverProgram(std::string settings_file);
    ~DriverProgram() override;

    frontend::ServerSession& session() { return session_; }
    DriverWindow& window() { return window_; }

    // Start-up up to a connected session (no window shown): the conversion of named systems,
    // the executor, the login settings and the connect. False when the program is to end.
    bool StartSession();
    // The rest of the start-up: the main window loaded, not yet shown.
    ui::Form& LoadMainWindow(const std::string& command_line);
    // Exit: options saved by the window; the session closed with "STOP;".
    void SaveLoginAndDisconnect();

    // ---- SessionHost
    void LoadLoginSettings(frontend::ServerSession& session) override;
    void OnConnected(frontend::ServerSession& session) override;
    void WriteOutput(const std::string& text) override;
    void ShowLargeOutputLabel(bool show) override;
    std::string HandleHookRequest(const std::string& request) override;
    void ClearCommandOptions() override;

    // The request of a "$$" prompt: HOOK to the status bar; the rest goes the front end's way.
    std::string AnswerClientRequest(const std::string& request);

  private:
    void ConnectAtStartup();
    void RunConnectDialog();
    bool AttachSharedSession();

    std::string settings_file_;
    frontend::ServerSession session_;
    SessionEngine engine_{session_};
    DriverWindow window_;
    frontend::CommandOptionSlots option_slots_;
    // The front end's object selector, Save List and bank-open dialogs, over this session.
    frontend::dialogs::DialogEnvironment dialogs_{session_};
    bool disconnected_ = false;
};

}  // namespace quorin::modeldrv
