// Dialog 101 in real windows: the Qt backend on an X server of the test's own (xvfb-run), a real
// engine behind the client link and xdotool as the user. A long command shows the dialog over
// its disabled owner after five seconds of the real clock; a click on its Cancel interrupts the
// command, the reply arrives and the engine takes the next one; a short command never shows it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/srvlink.h"
#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "client/wait_dialog.h"
#include "client/wq_session.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::client {
namespace {

ui::QtBackend* qt_backend = nullptr;

using ui::testing::StartXdotool;

bool ReapXdotool(pid_t pid) {
    return ui::testing::ReapXdotool(pid, *qt_backend);
}

std::string Px(int value) {
    return std::to_string(value);
}

class WaitDialogQtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        char pattern[] = "/tmp/wait_dialog_qt_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::filesystem::current_path(folder_);
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
        ResetBlockingState();
        owner_ = &ui::App().NewForm("frmMain");
        owner_->caption = "Quorin console";
        owner_->Resize(6000, 3000);
        owner_box_ = &owner_->Add<ui::TextBox>(ui::ControlKind::TextBox, "txtConsole");
        owner_box_->left = 120, owner_box_->top = 120, owner_box_->width = 5000;
        owner_->Show();
        qt_backend->Settle();
        ASSERT_EQ(SrvStartup(), 0);
        std::int16_t status = -99;
        WQConnect("dos", "user", "password", "service", nullptr, nullptr, nullptr, QUORIN_SQUOR32,
                  &handle_, &block_, &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        if (block_.text != nullptr) {
            Execute("STOP;");
            std::int16_t status = 0;
            WQDisconn(&handle_, &block_, &status);
        }
        SrvCleanup();
        ResetBlockingState();
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Looks at the dialog from inside the wait's own pumps (Qt's timers run there): notes when
    // it shows and what it shows, saves its picture, and then, when asked, has xdotool type into
    // the owner and click the dialog's Cancel, as a user would.
    void Watch(bool press_cancel) {
        watcher_ = std::make_unique<QTimer>();
        watcher_->setInterval(20);
        QObject::connect(watcher_.get(), &QTimer::timeout, [this, press_cancel] {
            ui::Form* dialog = ui::App().FindForm(WaitDialogForm);
            if (dialog == nullptr || !dialog->visible() || xdotool_ != 0) return;
            if (shown_after_ < 0)
                shown_after_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started_)
                                   .count();
            ui::Control& cancel = dialog->Get("btnCancel");
            ui::Control& label = dialog->Get("lblWait");
            if (!qt_backend->WidgetShown(cancel) || qt_backend->WindowId(*dialog) == 0) return;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->windowTitle() == "QUORIN Windows")
                    title_shown_ = true;
            label_text_ = qt_backend->WidgetText(label);
            button_text_ = qt_backend->WidgetText(cancel);
            owner_disabled_ = !owner_->enabled();
            picture_saved_ = qt_backend->Screenshot(
                *dialog, std::string(QUORIN_CLIENT_QT_OUTPUT) + "/dialog101.png");
            if (!press_cancel) return;
            int box_x = 0, box_y = 0, cancel_x = 0, cancel_y = 0;
            if (!qt_backend->ScreenPoint(*owner_box_, box_x, box_y) ||
                !qt_backend->ScreenPoint(cancel, cancel_x, cancel_y))
                return;
            if (typing_ == 0) {
                // The owner takes nothing meanwhile: a click into its text box and typing
                // change nothing.
                typing_ = StartXdotool({"mousemove", Px(box_x), Px(box_y), "click", "1", "type",
                                        "--delay", "20", "typed"});
                if (typing_ == 0) typing_ = -1;
                return;
            }
            int status = 0;
            if (typing_ > 0) {
                if (waitpid(typing_, &status, WNOHANG) == 0) return;
                typed_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                typed_at_ = std::chrono::steady_clock::now();
                typing_ = -1;
            }
            // Apart from the first click by more than the double-click interval.
            if (std::chrono::steady_clock::now() - typed_at_ < std::chrono::milliseconds(700))
                return;
            xdotool_ = StartXdotool({"mousemove", Px(cancel_x), Px(cancel_y), "click", "1"});
            if (xdotool_ == 0) xdotool_ = -1;
        });
        watcher_->start();
    }

    // One command inside a blocking period owned by the main form.
    fixture::execute_result Execute(const char* command) {
        started_ = std::chrono::steady_clock::now();
        EXPECT_EQ(SrvBeginBlocking(owner_), 0);
        fixture::execute_result r = fixture::Execute(&handle_, command);
        SrvEndBlocking();
        return r;
    }

    ui::Form* owner_ = nullptr;
    ui::TextBox* owner_box_ = nullptr;
    std::unique_ptr<QTimer> watcher_;
    pid_t xdotool_ = 0;
    // xdotool's click into the owner and typing, before the click on Cancel.
    pid_t typing_ = 0;
    bool typed_ = false;
    std::chrono::steady_clock::time_point typed_at_;
    std::chrono::steady_clock::time_point started_;
    std::int64_t shown_after_ = -1;
    std::string label_text_, button_text_;
    bool title_shown_ = false, owner_disabled_ = false, picture_saved_ = false;
    SrvHandle* handle_ = nullptr;
    ResultBlock block_;
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

TEST_F(WaitDialogQtTest, ALongCommandShowsTheDialogAndACancelClickInterruptsIt) {
    Watch(true);
    fixture::execute_result r = Execute("SYSTEM 'sleep 60';");
    const auto took = std::chrono::steady_clock::now() - started_;
    watcher_->stop();
    ASSERT_GT(xdotool_, 0) << "the dialog never showed with its Cancel";
    EXPECT_TRUE(typed_) << "xdotool failed";
    EXPECT_TRUE(ReapXdotool(xdotool_)) << "xdotool failed";
    // Shown after five seconds of the wait, not before; the click ended the command long before
    // its minute.
    EXPECT_GE(shown_after_, 5000);
    EXPECT_LT(shown_after_, 9000);
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_TRUE(title_shown_) << "no window titled QUORIN Windows";
    EXPECT_EQ(label_text_, "An QUORIN operation is in progress...");
    EXPECT_EQ(button_text_, "Cancel");
    EXPECT_TRUE(owner_disabled_);
    EXPECT_TRUE(picture_saved_);
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(r.mode == 0 || r.mode == 2) << r.mode;
    EXPECT_NE(r.output.find("130"), std::string::npos) << r.output;
    EXPECT_EQ(SrvIsBlockingCancelled(), 1);
    // The period is over: the dialog and its window are gone, the owner took no input and takes
    // input again, and the engine goes on.
    EXPECT_EQ(ui::App().FindForm(WaitDialogForm), nullptr);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && window->windowTitle() == "QUORIN Windows");
    EXPECT_EQ(owner_box_->text(), "");
    EXPECT_TRUE(owner_->enabled());
    EXPECT_EQ(Execute("TELL 'going on';").output, "going on\r\n");
}

TEST_F(WaitDialogQtTest, AShortCommandNeverShowsTheDialog) {
    Watch(false);
    fixture::execute_result r = Execute("TELL 'quick';");
    qt_backend->Settle();
    watcher_->stop();
    ASSERT_EQ(r.result, 0);
    EXPECT_NE(r.output.find("quick\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(shown_after_, -1);
    EXPECT_EQ(ui::App().FindForm(WaitDialogForm), nullptr);
    EXPECT_TRUE(owner_->enabled());
}

}  // namespace
}  // namespace quorin::client

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_CLIENT_QT_OUTPUT,
                                                   quorin::client::qt_backend);
}
