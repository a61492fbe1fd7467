// Test-only: the fixture of the command dialogs in real windows: the Qt backend on an X server of
// the test's own (xvfb-run), a real engine session, the dialogs' environment with the client
// word table on its commands, and pictures of the windows saved as PNG. A test file names its
// pictures' folder and registers the dialogs it shows.
#pragma once

// The command dialogs' option slots are a member named "slots": Qt's keyword macros stay off.
#ifndef QT_NO_KEYWORDS
#define QT_NO_KEYWORDS
#endif
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/execute_loop.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs::testing {

// The backend the test program's main makes (RunRealWindowTests).
inline ui::QtBackend* qt_backend = nullptr;

class EngineDialogsQtTest : public fixture::SrvLinkTest {
  protected:
    // Where the pictures go, and the dialogs the test shows (registered after the selector).
    virtual std::string PictureFolder() const = 0;
    virtual void RegisterDialogs(DialogEnvironment& env) = 0;
    // Called before the environment goes at the end of a test.
    virtual void ReleaseDialogs() {}

    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        if (HasFatalFailure()) return;
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
        client::ResetBlockingState();
        session_.message_title = "QUORIN Windows";
        session_.windows_login = true;
        session_.password_prompt = false;
        session_.program = fixture::Engine;
        session_.folder = folder_.string();
        ASSERT_TRUE(ConnectToServer(session_));
        env_ = std::make_unique<DialogEnvironment>(session_);
        env_->ports.run = [this](const std::string& command, int flags, bool& failed) {
            std::string text = client::ApplyDialogWords(command);
            std::int16_t mode = 0;
            std::string out = ExecuteCommand(session_, text, flags, mode);
            failed = mode != 0;
            return out;
        };
        env_->ports.slots = &slots_;
        RegisterSelectorForms(*env_);
        RegisterDialogs(*env_);
    }
    void TearDown() override {
        if (session_.handle != nullptr) {
            std::int16_t mode = 0;
            SrvResultCode result = 0;
            ExecuteLoop(session_, "STOP;", mode, result);
            std::int16_t status = 0;
            WQDisconn(&session_.handle, &session_.block, &status);
        }
        client::ResetBlockingState();
        ui::App().UnloadAll();
        ReleaseDialogs();
        env_.reset();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        fixture::SrvLinkTest::TearDown();
    }

    std::string Picture(const std::string& name) const {
        return PictureFolder() + "/" + name + ".png";
    }
    static bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            qt_backend->Pump();
            usleep(10000);
        }
        return true;
    }
    void Engine(const std::string& command) {
        std::string text = command;
        std::int16_t mode = 0;
        const std::string out = ExecuteCommand(session_, text, ExecuteNoEcho, mode);
        ASSERT_EQ(mode, 0) << command << ": " << out;
    }
    // Once the modal form shows, saves its picture and hides it.
    void WhenShown(const std::string& form_name, const std::string& png) {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        auto done = std::make_shared<bool>(false);
        QObject::connect(timer.get(), &QTimer::timeout, [=, this] {
            ui::Form* form = ui::App().FindForm(form_name);
            if (*done || form == nullptr || !form->visible() || qt_backend->WindowId(*form) == 0)
                return;
            *done = true;
            qt_backend->Settle();
            pictures_saved_ += qt_backend->Screenshot(*form, Picture(png)) ? 1 : 0;
            form->Hide();
        });
        timer->start();
        timers_.push_back(timer);
    }
    void Snap(ui::Form& form, const std::string& png) {
        ASSERT_TRUE(PumpUntil([&] { return qt_backend->WindowId(form) != 0; }));
        qt_backend->Settle();
        pictures_saved_ += qt_backend->Screenshot(form, Picture(png)) ? 1 : 0;
    }

    ServerSession session_;
    CommandOptionSlots slots_;
    std::unique_ptr<DialogEnvironment> env_;
    std::vector<std::shared_ptr<QTimer>> timers_;
    int pictures_saved_ = 0;
};

}  // namespace quorin::frontend::dialogs::testing
