// The scripts of chart_scenarios.h played in real windows: the Qt backend on an X server of
// the test's own (xvfb-run). Buttons are clicked through the window system; every window the
// scripts reach is saved as a PNG for review.
#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/session/session_test_util.h"
#include "gfx_lsan_suppressions.h"
#include "graph/editor/chart_scenarios.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "ui_qt_lsan_suppressions.h"

// Graph windows draw text, so the font libraries' caches join Qt's.
extern "C" const char* __lsan_default_suppressions() {
    static const std::string both = std::string(kUiQtLsanSuppressions) + kGfxLsanSuppressions;
    return both.c_str();
}

namespace quorin::chart {
namespace {

ui::QtBackend* qt_backend = nullptr;

class QtPlayer : public scenarios::Player {
  public:
    QtPlayer() {
        previous_ = platform::SetMessageBoxPresenter(
            [this](const std::string& text, const std::string&, std::uint32_t) {
                ++boxes_;
                if (answers_.empty()) {
                    ADD_FAILURE() << "unexpected box: " << text;
                    return static_cast<int>(platform::AnswerCancel);
                }
                const auto [answer, expect] = answers_.front();
                answers_.pop_front();
                EXPECT_NE(text.find(expect), std::string::npos) << text;
                return answer;
            });
    }
    ~QtPlayer() override {
        platform::SetMessageBoxPresenter(previous_);
        EXPECT_TRUE(answers_.empty()) << "a box that was to come did not";
    }

    void OnModal(const std::string& form_name, std::function<void(ui::Form&)> act) override {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        auto done = std::make_shared<bool>(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        QObject::connect(timer.get(), &QTimer::timeout, [=] {
            if (*done) return;
            ui::Form* form = ui::App().FindForm(form_name);
            if (form == nullptr || !form->visible() || !form->modal()) return;
            if (std::chrono::steady_clock::now() > deadline) {
                *done = true;
                ADD_FAILURE() << form_name << " was not handled in time";
                form->Hide();
                return;
            }
            if (qt_backend->WindowId(*form) == 0) return;
            *done = true;
            qt_backend->Settle();
            act(*form);
        });
        timer->start();
        timers_.push_back(timer);
    }
    void Click(ui::Control& control) override {
        qt_backend->Settle();
        qt_backend->SendClick(control);
    }
    void ChooseMenu(ui::Form& form, const std::string& menu) override {
        qt_backend->Settle();
        EXPECT_TRUE(form.Get<ui::Menu>(menu).UserChoose()) << menu;
    }
    void ChooseTab(ui::Control& tabs, int index) override {
        qt_backend->Settle();
        qt_backend->SendItemClick(tabs, index);
    }
    void AnswerBox(int answer, const std::string& expect) override {
        answers_.emplace_back(answer, expect);
    }
    int boxes_shown() const override { return boxes_; }
    void Picture(ui::Form& form, const std::string& name) override {
        qt_backend->Settle();
        const std::string path = std::string(QUORIN_CHART_QT_OUTPUT) + "/" + name + ".png";
        EXPECT_TRUE(qt_backend->Screenshot(form, path)) << path;
    }

  private:
    platform::MessageBoxPresenter previous_;
    std::deque<std::pair<int, std::string>> answers_;
    std::vector<std::shared_ptr<QTimer>> timers_;
    int boxes_ = 0;
};

class ChartWindowsQtTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        if (HasFatalFailure()) return;
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
        client::ResetBlockingState();
        frontend::ProfileWriteString("WindowsLogin", "ProgramName", fixture::Engine,
                                     frontend::ProfileFileName);
    }
    void TearDown() override {
        client::ResetBlockingState();
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        fixture::SrvLinkTest::TearDown();
    }
};

TEST_F(ChartWindowsQtTest, FirstStartCommandWindowAndExit) {
    QtPlayer player;
    scenarios::FirstStartCommandWindowAndExit(player);
}

TEST_F(ChartWindowsQtTest, ConnectionDialogConnects) {
    QtPlayer player;
    scenarios::ConnectionDialogConnects(player);
}

TEST_F(ChartWindowsQtTest, RemoteLoginAsksThePassword) {
    WriteSecret(fixture::Secret);
    const std::string port = fixture::FreePort();
    StartListeningEngine(port);
    for (int i = 0; i < 400 && !frontend::testing::PortListening(port); ++i)
        usleep(25000);
    QtPlayer player;
    scenarios::RemoteLoginAsksThePassword(player, port, fixture::Engine, folder_.string(),
                                          fixture::Secret);
}

TEST_F(ChartWindowsQtTest, PromptBoxAnswersTheEngine) {
    QtPlayer player;
    scenarios::PromptBoxAnswersTheEngine(player);
}

TEST_F(ChartWindowsQtTest, TwoGraphWindowsDrawnFromTheEngine) {
    QtPlayer player;
    scenarios::TwoGraphWindowsDrawnFromTheEngine(player);
}

TEST_F(ChartWindowsQtTest, TemplateDialogStoresThePath) {
    QtPlayer player;
    scenarios::TemplateDialogStoresThePath(player);
}

}  // namespace
}  // namespace quorin::chart

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_CHART_QT_OUTPUT,
                                                   quorin::chart::qt_backend);
}
