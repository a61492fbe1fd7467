// Dialog 101 with a real engine: a blocking period around each call, the headless forms run
// time answering the windows and the test clock driving the wait hook. A long command shows
// the dialog at five seconds of the clock and not before, and its Cancel interrupts the
// command; a short one never shows it; the boxes of the session wrapper reach the driver.
#include "client/wait_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/srvlink.h"
#include "client/wait_box.h"
#include "client/wq_session.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::client {
namespace {

// A pump is a hundredth of a second of the test clock, so that the dialog of a long command
// shows after some hundreds of pumps.
constexpr std::int64_t StepMilliseconds = 10;
// The engine has surely started the command's child by then, so that Cancel reaches it.
constexpr auto CancelNotBefore = std::chrono::milliseconds(300);

class WaitDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        char pattern[] = "/tmp/wait_dialog_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::filesystem::current_path(folder_);
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        driver_ = std::make_unique<ui::UiDriver>();
        driver_->SetFailureSink(
            [](const std::string& what) { ADD_FAILURE() << "driver: " << what; });
        ResetBlockingState();
        SetWaitClock([this] { return driver_->now(); }, 1);
        // The dialog's first showing is noted with its time.
        driver_->OnIdle([this] {
            driver_->Advance(step_);
            ui::Form* dialog = ui::App().FindForm(WaitDialogForm);
            if (dialog != nullptr && dialog->visible() && shown_at_ < 0) shown_at_ = driver_->now();
            // Before the dialog shows, the wait is the hourglass over a disabled owner.
            if (dialog == nullptr && !owner_->enabled() &&
                ui::App().mouse_pointer() == ui::PointerHourglass)
                hidden_pumps_ = driver_->now();
            if (dialog != nullptr) owner_disabled_ = owner_disabled_ || !owner_->enabled();
            if (dialog != nullptr && dialog->visible() && cancel_after_ >= 0 &&
                driver_->now() >= shown_at_ + cancel_after_ &&
                std::chrono::steady_clock::now() - started_ >= CancelNotBefore) {
                // The owner takes no input meanwhile: typing into it changes nothing.
                driver_->Keys(*owner_, "typed");
                driver_->Click(dialog->Get("btnCancel"));
                cancel_after_ = -1;
            }
            return false;
        });
        owner_ = &ui::App().NewForm("frmMain");
        owner_box_ = &owner_->Add<ui::TextBox>(ui::ControlKind::TextBox, "txtConsole");
        owner_->Show();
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
        SetWaitClock({}, 0);
        driver_.reset();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // One command inside a blocking period owned by the main form.
    struct reply_type {
        SrvResultCode result = 0xEEEE;
        std::int16_t mode = -99;
        std::string output;
    };
    reply_type Execute(const char* command) {
        reply_type r;
        std::vector<char> request(1024);
        started_ = std::chrono::steady_clock::now();
        EXPECT_EQ(SrvBeginBlocking(owner_), 0);
        r.result = SrvExecute(&handle_, command, 64000, block_.text,
                              static_cast<std::uint16_t>(request.size()), request.data(), &r.mode);
        SrvEndBlocking();
        if (r.result == 0) r.output = block_.text;
        return r;
    }

    std::unique_ptr<ui::UiDriver> driver_;
    ui::Form* owner_ = nullptr;
    ui::TextBox* owner_box_ = nullptr;
    std::int64_t shown_at_ = -1;
    std::int64_t hidden_pumps_ = -1;
    std::int64_t cancel_after_ = -1;
    std::int64_t step_ = StepMilliseconds;
    std::chrono::steady_clock::time_point started_;
    bool owner_disabled_ = false;
    SrvHandle* handle_ = nullptr;
    ResultBlock block_;
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

TEST_F(WaitDialogTest, ALongCommandShowsTheDialogAtFiveSecondsAndCancelInterruptsIt) {
    cancel_after_ = 1000;
    const std::int64_t began = driver_->now();
    reply_type r = Execute("SYSTEM 'sleep 60';");
    // Shown once the clock has run five seconds from the first wait, not a step before.
    EXPECT_EQ(shown_at_ - began, 5000 + StepMilliseconds);
    EXPECT_GE(hidden_pumps_ - began, 5000 - StepMilliseconds);
    EXPECT_TRUE(owner_disabled_);
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(r.mode == 0 || r.mode == 2) << r.mode;
    EXPECT_NE(r.output.find("130"), std::string::npos) << r.output;
    EXPECT_EQ(SrvIsBlockingCancelled(), 1) << "the cancel is kept until the next period";
    // The period is over: the dialog is gone, the owner takes input and the pointer is back.
    EXPECT_EQ(ui::App().FindForm(WaitDialogForm), nullptr);
    EXPECT_TRUE(owner_->enabled());
    EXPECT_EQ(owner_box_->text(), "");
    EXPECT_EQ(ui::App().mouse_pointer(), ui::PointerDefault);
    EXPECT_EQ(ui::App().active_form(), owner_);
    EXPECT_EQ(Execute("TELL 'going on';").output, "going on\r\n");
}

// A program that starts a session after its first wait (a reconnection) still gets its dialog.
TEST_F(WaitDialogTest, TheDialogShowsAgainAfterASecondSessionStart) {
    EXPECT_NE(Execute("TELL 'first';").output.find("first\r\n"), std::string::npos);
    ASSERT_EQ(SrvStartup(), 0);
    cancel_after_ = 1000;
    const std::int64_t began = driver_->now();
    reply_type r = Execute("SYSTEM 'sleep 60';");
    EXPECT_EQ(shown_at_ - began, 5000 + StepMilliseconds);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(SrvIsBlockingCancelled(), 1);
    EXPECT_EQ(ui::App().FindForm(WaitDialogForm), nullptr);
    EXPECT_TRUE(owner_->enabled());
    SrvCleanup();
}

TEST_F(WaitDialogTest, AShortCommandNeverShowsTheDialog) {
    // A millisecond of the clock a pump: only a call of over five seconds could show it.
    step_ = 1;
    reply_type r = Execute("TELL 'quick';");
    ASSERT_EQ(r.result, 0);
    EXPECT_NE(r.output.find("quick\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(shown_at_, -1);
    EXPECT_EQ(ui::App().FindForm(WaitDialogForm), nullptr);
    EXPECT_EQ(ui::App().mouse_pointer(), ui::PointerDefault);
    EXPECT_TRUE(owner_->enabled());
}

TEST_F(WaitDialogTest, TheDialogIsDialog101) {
    ASSERT_TRUE(TheWaitDialog().Open(owner_));
    // Until it is to be shown there is no form, only the hourglass over the disabled owner.
    EXPECT_EQ(ui::App().FindForm(WaitDialogForm), nullptr);
    EXPECT_FALSE(owner_->enabled());
    EXPECT_EQ(ui::App().mouse_pointer(), ui::PointerHourglass);
    TheWaitDialog().Show();
    ui::Form* dialog = ui::App().FindForm(WaitDialogForm);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->visible());
    EXPECT_EQ(dialog->caption, "QUORIN Windows");
    EXPECT_EQ(dialog->Get("lblWait").caption, "An QUORIN operation is in progress...");
    auto& cancel = dialog->Get<ui::CommandButton>("btnCancel");
    EXPECT_EQ(cancel.caption, "Cancel");
    EXPECT_TRUE(cancel.is_default());
    // 135 by 45 dialog units of an 8-point font: 20 twips across and 24 down a unit.
    EXPECT_EQ(dialog->width(), 135 * 20);
    EXPECT_EQ(dialog->height(), 45 * 24);
    EXPECT_EQ(cancel.left, 40 * 20);
    EXPECT_EQ(cancel.top, 22 * 24);
    EXPECT_EQ(ui::App().mouse_pointer(), ui::PointerDefault);
    // Esc and closing the window are Cancel as well; the dialog stays until the period ends.
    EXPECT_FALSE(TheWaitDialog().Pump());
    driver_->Keys(*dialog, "{ESC}");
    EXPECT_TRUE(TheWaitDialog().Pump());
    EXPECT_FALSE(TheWaitDialog().Pump());
    driver_->Close(*dialog);
    EXPECT_TRUE(dialog->loaded());
    EXPECT_TRUE(TheWaitDialog().Pump());
    TheWaitDialog().Hide();
    EXPECT_EQ(ui::App().FindForm(WaitDialogForm), nullptr);
    EXPECT_TRUE(owner_->enabled());
}

TEST_F(WaitDialogTest, TheSessionWrappersBoxesArriveInTheDriversQueue) {
    ASSERT_EQ(Execute("SET FREQ QUARTERLY; SET PERIOD 1997Q1 1997Q4; SERIES A = 1, 2, 3, 4;").mode,
              0);
    std::string text(32001, '\x7f');
    std::int32_t frequency = 0, first = 0, last = 0;
    std::int16_t status = -99;
    driver_->AnswerBox(platform::AnswerOk, "Export failed.");
    WQExportEx(&handle_, &block_, "a,nosuch", "na", 0, 0, 0, 0, 0, &frequency, &first, &last,
               &status, text.data());
    EXPECT_EQ(status, 1);
    ASSERT_EQ(driver_->boxes().size(), 1u);
    EXPECT_EQ(driver_->boxes()[0].title, "WQUORIN");
}

}  // namespace
}  // namespace quorin::client
