// The scripts of chart_scenarios.h played headless through the forms driver.
#include "graph/editor/chart_scenarios.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/frill_scenarios.h"
#include "platform/ui/headless.h"

namespace quorin::chart {
namespace {

class DriverPlayer : public scenarios::Player {
  public:
    explicit DriverPlayer(ui::UiDriver& driver) : driver_(driver) {}
    void OnModal(const std::string& form, std::function<void(ui::Form&)> act) override {
        driver_.OnModal(form, std::move(act));
    }
    void Click(ui::Control& control) override { driver_.Click(control); }
    void ChooseMenu(ui::Form& form, const std::string& menu) override {
        driver_.ChooseMenu(form, menu);
    }
    void ChooseTab(ui::Control& tabs, int index) override { driver_.Choose(tabs, index); }
    void AnswerBox(int answer, const std::string& expect) override {
        driver_.AnswerBox(answer, expect);
    }
    int boxes_shown() const override { return static_cast<int>(driver_.boxes().size()); }

  private:
    ui::UiDriver& driver_;
};

class ScenarioTest : public testing::ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        if (HasFatalFailure()) return;
        // Each script makes the program's own objects.
        connection_.reset();
        spooler_.reset();
    }
};

TEST_F(ScenarioTest, FirstStartCommandWindowAndExit) {
    DriverPlayer player(*driver_);
    scenarios::FirstStartCommandWindowAndExit(player);
}

TEST_F(ScenarioTest, ConnectionDialogConnects) {
    DriverPlayer player(*driver_);
    scenarios::ConnectionDialogConnects(player);
}

TEST_F(ScenarioTest, RemoteLoginAsksThePassword) {
    const std::string port = StartDaemon();
    for (int i = 0; i < 400 && !testing::PortListening(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    DriverPlayer player(*driver_);
    scenarios::RemoteLoginAsksThePassword(player, port, fixture::Engine, folder_.string(),
                                          fixture::Secret);
    const std::string profile =
        testing::ReadWhole(frontend::ResolveProfilePath(frontend::ProfileFileName));
    EXPECT_EQ(profile.find(fixture::Secret), std::string::npos);
}

TEST_F(ScenarioTest, PromptBoxAnswersTheEngine) {
    DriverPlayer player(*driver_);
    scenarios::PromptBoxAnswersTheEngine(player);
}

TEST_F(ScenarioTest, TwoGraphWindowsDrawnFromTheEngine) {
    DriverPlayer player(*driver_);
    scenarios::TwoGraphWindowsDrawnFromTheEngine(player);
}

TEST_F(ScenarioTest, TemplateDialogStoresThePath) {
    DriverPlayer player(*driver_);
    scenarios::TemplateDialogStoresThePath(player);
}

TEST_F(ScenarioTest, FormatBarsZoomAndMove) {
    DriverPlayer player(*driver_);
    scenarios::FormatBarsZoomAndMove(player);
}

TEST_F(ScenarioTest, SessionWindows) {
    DriverPlayer player(*driver_);
    scenarios::SessionWindows(player);
}

TEST_F(ScenarioTest, PropertyDialogsRedrawTheGraph) {
    DriverPlayer player(*driver_);
    scenarios::PropertyDialogsRedrawTheGraph(player);
}

TEST_F(ScenarioTest, DataDialogsRedrawTheGraph) {
    DriverPlayer player(*driver_);
    scenarios::DataDialogsRedrawTheGraph(player);
}

TEST_F(ScenarioTest, FrillDialogsRedrawTheGraph) {
    DriverPlayer player(*driver_);
    scenarios::FrillDialogsRedrawTheGraph(player);
}

}  // namespace
}  // namespace quorin::chart
