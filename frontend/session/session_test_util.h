// Test-only: a whole front-end session against the real engine, headless. The fixture is the
// client stub's (a fresh working folder, the SUPPORT bank along APATH, a configuration folder
// of its own, a listening engine when asked), with the forms driver installed and a SessionHost
// that records what the session shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_session.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::testing {

// Records every hook call.
class RecordingHost : public SessionHost {
  public:
    void LoadLoginSettings(ServerSession& session) override {
        ++load_settings;
        ReadLoginProfile(session);
        session.message_title = "QUORIN Windows";
    }
    void OnConnected(ServerSession&) override { ++connected; }
    void WriteOutput(const std::string& text) override { output += text; }
    void EchoOutput(ServerSession& session, const std::string& text) override {
        ++echo_calls;
        if (session.echo) echoed += text + "\r\n";
    }
    void AddCommandHistory(const std::string& text) override { history += text; }
    void ShowLargeOutputLabel(bool on) override { labels.push_back(on); }
    void RefreshStatusPanels() override { ++refreshes; }
    void CloseCommLinks(ServerSession&) override { ++close_links; }
    void AfterDisconnect() override { ++after_disconnect; }
    std::string HandleHookRequest(const std::string& request) override {
        hook_requests.push_back(request);
        return hook_answer;
    }

    int load_settings = 0;
    int connected = 0;
    int echo_calls = 0;
    int refreshes = 0;
    int close_links = 0;
    int after_disconnect = 0;
    std::string output;
    std::string echoed;
    std::string history;
    std::vector<bool> labels;
    std::vector<std::string> hook_requests;
    std::string hook_answer;
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// True once something listens on the TCP port of this machine.
inline bool PortListening(const std::string& port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", static_cast<unsigned>(std::stoul(port)));
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == hex)
                return true;
        }
    }
    return false;
}

class SessionTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        if (HasFatalFailure()) return;
        // Scratch files of this test alone: tests of several programs run side by side.
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        driver_ = std::make_unique<ui::UiDriver>();
        driver_->SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
        client::ResetBlockingState();
        session_.hooks = &host_;
        InitExecutor(session_);
    }
    void TearDown() override {
        for (ServerSession* s : {&session_, &second_}) {
            if (s->handle != nullptr) {
                std::int16_t mode = 0;
                SrvResultCode result = 0;
                s->busy = false;
                ExecuteLoop(*s, "STOP;", mode, result);
                std::int16_t status = 0;
                WQDisconn(&s->handle, &s->block, &status);
                if (s->handle != nullptr) fixture::Abandon(s->handle);
            }
        }
        client::ResetBlockingState();
        ui::App().UnloadAll();
        driver_.reset();
        fixture::SrvLinkTest::TearDown();
    }

    // A local engine with this test's folder as its working folder.
    void ConnectLocal(ServerSession& s) {
        s.windows_login = true;
        s.password_prompt = false;
        s.program = fixture::Engine;
        s.folder = folder_.string();
        ASSERT_TRUE(ConnectToServer(s));
        ASSERT_TRUE(s.connected);
    }

    // A listening engine on a port of this machine, with the secret a login must give.
    std::string StartDaemon() {
        WriteSecret(fixture::Secret);
        const std::string port = fixture::FreePort();
        StartListeningEngine(port);
        for (int i = 0; i < 400 && !PortListening(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return port;
    }

    std::string Run(const std::string& text, int flags = 0) {
        std::string command = text;
        std::int16_t mode = -1;
        std::string out = ExecuteCommand(session_, command, flags, mode);
        last_mode_ = mode;
        return out;
    }

    std::unique_ptr<ui::UiDriver> driver_;
    RecordingHost host_;
    ServerSession session_;
    ServerSession second_;
    std::int16_t last_mode_ = -1;
};

}  // namespace quorin::frontend::testing
