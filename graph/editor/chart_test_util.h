// Test-only: the graph editor's session against the real engine, headless. The fixture is the
// client stub's (a fresh working folder, the SUPPORT bank along APATH, a configuration folder
// of its own, a listening engine when asked) with the forms driver installed, the command
// window as the spooler and a notifyee that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/session_test_util.h"
#include "graph/editor/execute_spooler.h"
#include "graph/editor/quorin_connection.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart::testing {

using frontend::testing::PortListening;

class RecordingNotifyee : public ConnectionNotifyee {
  public:
    void SetIsConnected(bool connected) override { told.push_back(connected); }
    std::vector<bool> told;
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Stored(const char* section, const char* key) {
    std::string value;
    frontend::ProfileReadString(section, key, "", value, 300, frontend::ProfileFileName);
    return value;
}

class ChartSessionTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        if (HasFatalFailure()) return;
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        driver_ = std::make_unique<ui::UiDriver>();
        driver_->SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
        client::ResetBlockingState();
        // The engine of this build for a local session.
        frontend::ProfileWriteString("WindowsLogin", "ProgramName", fixture::Engine,
                                     frontend::ProfileFileName);
        MakeConnection();
    }
    void TearDown() override {
        if (connection_ && connection_->IsConnected()) connection_->Disconnect(true);
        connection_.reset();
        spooler_.reset();
        client::ResetBlockingState();
        ui::App().UnloadAll();
        driver_.reset();
        fixture::SrvLinkTest::TearDown();
    }

    // A fresh connection object reading the profile as it stands, with the command window.
    void MakeConnection() {
        if (connection_ && connection_->IsConnected()) connection_->Disconnect(true);
        connection_.reset();
        spooler_.reset();
        spooler_ = std::make_unique<ExecuteSpooler>();
        connection_ = std::make_unique<QuorinConnection>();
        connection_->SetSpooler(spooler_.get());
        connection_->SetNotifyee(&notifyee_);
    }

    void ConnectLocal() {
        connection_->Connect(true);
        ASSERT_TRUE(connection_->IsConnected());
    }

    std::string Spooled() const { return spooler_->form().Get<ui::TextBox>("txtResult").text(); }

    std::string Run(const std::string& command, bool spooled = true) {
        std::string result;
        ok_ = connection_->Execute(command, result, spooled);
        return result;
    }

    // A listening engine on a port of this machine, with the secret a login must give.
    std::string StartDaemon() {
        WriteSecret(fixture::Secret);
        const std::string port = fixture::FreePort();
        StartListeningEngine(port);
        return port;
    }

    std::unique_ptr<ui::UiDriver> driver_;
    RecordingNotifyee notifyee_;
    std::unique_ptr<ExecuteSpooler> spooler_;
    std::unique_ptr<QuorinConnection> connection_;
    bool ok_ = false;
};

// For scripts that make the program's own objects, its engine session among them: the
// fixture's folder, profile and forms driver without its connection.
class ProgramTest : public ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        if (HasFatalFailure()) return;
        connection_.reset();
        spooler_.reset();
    }
};

}  // namespace quorin::chart::testing
