// Test-only: the whole program headless against the real engine. A fresh working folder with
// the SUPPORT bank along APATH, a configuration folder and a runtime folder of its own, the
// forms driver installed, WQUORIN.INI written as a test asks, and the main window started as
// wquor32 starts it (the logo is let go at its 5 seconds of the test clock).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/main/main_forms.h"
#include "frontend/main/main_window.h"
#include "frontend/session/connect_forms.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/session_test_util.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::testing {

class MainWindowTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        if (HasFatalFailure()) return;
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        setenv("LANG", "C", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        driver_ = std::make_unique<ui::UiDriver>();
        driver_->SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
        client::ResetBlockingState();
    }
    void TearDown() override {
        if (main_) {
            ServerSession& s = main_->session();
            if (s.handle != nullptr) {
                std::int16_t mode = 0;
                SrvResultCode result = 0;
                s.busy = false;
                ExecuteLoop(s, "STOP;", mode, result);
                std::int16_t status = 0;
                WQDisconn(&s.handle, &s.block, &status);
                if (s.handle != nullptr) fixture::Abandon(s.handle);
            }
        }
        if (other_.handle != nullptr) {
            std::int16_t status = 0;
            WQDisconn(&other_.handle, &other_.block, &status);
            if (other_.handle != nullptr) fixture::Abandon(other_.handle);
        }
        client::ResetBlockingState();
        ui::App().UnloadAll();
        ui::App().CollectUnloaded();
        main_.reset();
        ReleaseSingleInstance();
        driver_.reset();
        fixture::SrvLinkTest::TearDown();
    }

    // Keys of WQUORIN.INI before the start.
    void Profile(const std::string& section, const std::string& key, const std::string& value) {
        IniWriteString(ProfileFileName, section, key, value);
    }
    std::string Stored(const std::string& section, const std::string& key) {
        int not_found = 0;
        return IniReadString(ProfileFileName, section, key, "", not_found);
    }
    // A local engine in the test's folder, connected at the start without a form.
    void AutoConnectLocally() {
        Profile("Login", "AutoStart", "-1");
        Profile("Login", "LocalServer", "-1");
        Profile("WindowsLogin", "ProgramName", fixture::Engine);
        Profile("WindowsLogin", "WorkDir", folder_.string());
    }
    // The logo is shown modal at the first show and closes on its own timer.
    void LetLogoGo() {
        driver_->OnModal(LogoFormName, [this](ui::Form& form) {
            EXPECT_FALSE(logo_seen_) << "the logo shows once";
            logo_seen_ = true;
            logo_shown_at_ = driver_->now();
            EXPECT_EQ(form.border_style, 0);
            driver_->Advance(5000);
            EXPECT_FALSE(form.loaded()) << "the logo's timer unloads it";
        });
    }
    ui::Form* Start(const std::string& command_line = "") {
        main_ = std::make_unique<MainWindow>(command_line);
        main_->RegisterForms();
        return main_->Start();
    }
    ui::Form& Main() { return *main_->form(); }
    ui::Menu& MenuItem(const std::string& name, int index = -1) {
        return Main().Get<ui::Menu>(name, index);
    }
    std::string Output() { return Main().Get<ui::TextBox>("txtOutput").text(); }
    ui::Form& Commands() { return *ui::App().FindForm(CommandsFormName); }
    ui::TextBox& CommandsText() { return Commands().Get<ui::TextBox>("txtCommands"); }
    std::string Caption(const std::string& control) { return Main().Get(control).caption; }
    // Runs a command as the console does.
    std::string Run(const std::string& command, int flags = 0) {
        bool failed = false;
        return main_->Execute(command, flags, failed);
    }
    ui::Form* StartConnected() {
        AutoConnectLocally();
        LetLogoGo();
        ui::Form* form = Start();
        if (form == nullptr || !main_->session().connected) ADD_FAILURE() << "not connected";
        return form;
    }

    std::unique_ptr<ui::UiDriver> driver_;
    std::unique_ptr<MainWindow> main_;
    ServerSession other_;
    bool logo_seen_ = false;
    std::int64_t logo_shown_at_ = -1;
};

}  // namespace quorin::frontend::testing
