// What the benchmarks that drive a client against a real engine share: one local engine started
// over the inherited pipe in a scratch folder of its own, connected as the front end connects it,
// and stopped and disconnected at the end.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bench_util.h"
#include "client/srv_dialog_words.h"
#include "client/srvlink.h"
#include "client/wq_session.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_session.h"

namespace quorin::bench {

// A command as a dialog sends it: through the client word table, then the front end's executor;
// `failed` when the engine answered with an error.
inline std::string RunDialogCommand(frontend::ServerSession& session, const std::string& command,
                                    int flags, bool& failed) {
    std::string text = client::ApplyDialogWords(command);
    std::int16_t mode = 0;
    std::string out = frontend::ExecuteCommand(session, text, flags, mode);
    failed = mode != 0;
    return out;
}

class FrontSession {
  public:
    FrontSession() {
        if (folder_.path().empty() || ::chdir(folder_.path().c_str()) != 0) return;
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
        if (SrvStartup() != 0) return;
        std::int16_t status = -1;
        WQConnect("dos", "", "", "", nullptr, nullptr, nullptr, QUORIN_SQUOR32, &session_.handle,
                  &session_.block, &status);
        session_.connected = status == 0;
    }
    ~FrontSession() {
        if (session_.handle != nullptr) {
            std::string stop = "STOP;";
            std::int16_t mode = 0;
            SrvResultCode result = 0;
            frontend::ExecuteLoop(session_, stop, mode, result);
            std::int16_t status = 0;
            WQDisconn(&session_.handle, &session_.block, &status);
        }
        SrvCleanup();
    }
    FrontSession(const FrontSession&) = delete;
    FrontSession& operator=(const FrontSession&) = delete;

    bool ok() const { return session_.connected; }
    frontend::ServerSession& session() { return session_; }
    SrvHandle** handle() { return &session_.handle; }
    // The engine's working folder, with its separator.
    std::string folder() const { return folder_.path() + "/"; }

  private:
    RunFolder folder_;
    frontend::ServerSession session_;
};

}  // namespace quorin::bench
