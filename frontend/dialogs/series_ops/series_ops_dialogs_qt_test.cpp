// The series operation dialogs in real windows: the Qt backend on an X server of the test's own
// (xvfb-run) against a real engine. Every window is shown modally as its menu item shows it,
// with its settings loaded, and saved as a PNG; one job runs through a real window.
// The command dialogs' option slots are a member named "slots": Qt's keyword macros stay off.
#define QT_NO_KEYWORDS
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/dialogs/series_ops/series_ops_dialogs.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::frontend::dialogs {
namespace {

ui::QtBackend* qt_backend = nullptr;

std::string Picture(const std::string& name) {
    return std::string(QUORIN_SERIESOPS_QT_OUTPUT) + "/" + name + ".png";
}

bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        qt_backend->Pump();
        usleep(10000);
    }
    return true;
}

class SeriesOpsQtTest : public fixture::SrvLinkTest {
  protected:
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
        jobs_ = RegisterSeriesOpDialogs(*env_);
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
        jobs_.reset();
        env_.reset();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        fixture::SrvLinkTest::TearDown();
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
    std::shared_ptr<SeriesJobs> jobs_;
    CommandOptionSlots slots_;
    std::unique_ptr<DialogEnvironment> env_;
    std::vector<std::shared_ptr<QTimer>> timers_;
    int pictures_saved_ = 0;
};

TEST_F(SeriesOpsQtTest, EveryWindowAsItsMenuItemShowsIt) {
    for (const char* command : {"SET FREQUENCY QUARTERLY;", "SET PERIOD 1980Q1 1982Q4;",
                                "SERIES X 'the level' = 3, 5, 4, 8, 7, 9, 12, 10, 13, 15, 14, 18;",
                                "SERIES G = X * 2;", "SET RANK DECREASE;"})
        Engine(command);
    const char* forms[] = {UpdateFormName,    TransformFormName,   MovingFormName,
                           ExpSmoothFormName, SmoothFormName,      ExtrapolateFormName,
                           RebaseFormName,    TruncateFormName,    GenerateFormName,
                           CollapseFormName,  InterpolateFormName, SpliceFormName,
                           RankFormName,      AnalyzeFormName,     MatrixFormName};
    for (const char* name : forms) {
        WhenShown(name, name);
        ui::Form& form = ui::App().LoadForm(name);
        form.Show(true);
        ui::App().Unload(form);
    }
    EXPECT_EQ(pictures_saved_, 15);

    // A job through a real window: the weighted moving average is stored.
    ui::Form& moving = ui::App().LoadForm(MovingFormName);
    moving.Show();
    moving.Get<ui::TextBox>("txtOldSeries").SetText("x");
    moving.Get<ui::TextBox>("txtNewSeries").SetText("mw");
    moving.Get<ui::TextBox>("txtPeriods").SetText("3");
    moving.Get<ui::CheckBox>("chkUseWeights").SetValue(1);
    qt_backend->FormChanged(moving);
    Snap(moving, "Moving_filled");
    moving.Get("btnOK").events.Click();
    EXPECT_EQ(jobs_->composed().back(), "Moving mw x 3 Yes;");
    std::int16_t count = 0, status = 0;
    EXPECT_NE(ServerEnumBank(session_, 2, "WORK", "", count, status).find("MW"), std::string::npos);
}

}  // namespace
}  // namespace quorin::frontend::dialogs

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_SERIESOPS_QT_OUTPUT,
                                                   quorin::frontend::dialogs::qt_backend);
}
