// The scripts of chart_scenarios.h played headless through the forms driver.
#include "graph/editor/chart_scenarios.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/frill_scenarios.h"
#include "platform/ui/headless.h"

namespace quorin::chart {
namespace {

using scenarios::DriverPlayer;

using ScenarioTest = testing::ProgramTest;

TEST_F(ScenarioTest, FirstStartCommandWindowAndExit) {
    // The player only borrows the fixture's driver, which SetUp makes anew for each test, so the
    // box count a script checks starts at zero.
    DriverPlayer player(*driver_);
    scenarios::FirstStartCommandWindowAndExit(player);
}

TEST_F(ScenarioTest, ConnectionDialogConnects) {
    DriverPlayer player(*driver_);
    scenarios::ConnectionDialogConnects(player);
}

// The script runs two logins against one engine, a wrong password and then the right one, so the
// engine has to be listening before the first.
TEST_F(ScenarioTest, RemoteLoginAsksThePassword) {
    const std::string port = StartDaemon();
    // Polls up to 400 times at 25 ms, about 10 seconds in all, and stops as soon as the port
    // listens.
    for (int i = 0; i < 400 && !testing::PortListening(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    DriverPlayer player(*driver_);
    scenarios::RemoteLoginAsksThePassword(player, port, fixture::Engine, folder_.string(),
                                          fixture::Secret);
    // The script ends by writing the connection's properties, so the profile is read only after it
    // returns.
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

// DriverPlayer keeps the empty Picture of its base, so here the redraws are judged by comparing
// pixels and no image is saved.
TEST_F(ScenarioTest, DataDialogsRedrawTheGraph) {
    DriverPlayer player(*driver_);
    scenarios::DataDialogsRedrawTheGraph(player);
}

// This script comes from frill_scenarios.h and runs through the same player.
TEST_F(ScenarioTest, FrillDialogsRedrawTheGraph) {
    DriverPlayer player(*driver_);
    scenarios::FrillDialogsRedrawTheGraph(player);
}

}  // namespace
}  // namespace quorin::chart
