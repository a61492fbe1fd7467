// The General Options dialog: what it shows of the session and where OK puts the values.

#include "modeldrv/core/general_options.h"

#include <gtest/gtest.h>

#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;
using testing::ScriptedEngine;

// Checks both directions of the dialog against a scripted engine. The first test scripts the
// session's globals and looks at what loading makes of them; the second presses OK twice, once to
// fill the option slots and once to send commands, and looks at the slots, the commands sent and
// the boxes shown.
TEST(GeneralOptions, LoadSelectsTheSessionsFrequencyAndPeriod) {
    ScriptedEngine engine;
    engine.globals = {{"Current Frequency", " weekly tuesday "},
                      {"Current Period Start", "2001:1"},
                      {"Current Period End", "2004:52"}};
    general_options_load_type load = LoadGeneralOptions(engine);
    EXPECT_STREQ(GeneralFrequencies[static_cast<std::size_t>(load.frequency_item)].caption,
                 "Weekly Tue");
    EXPECT_EQ(load.first, "2001:1");
    EXPECT_EQ(load.last, "2004:52");
    // An engine with no scripted globals refuses the reads, which brings out the defaults.
    ScriptedEngine silent;
    load = LoadGeneralOptions(silent);
    EXPECT_EQ(load.frequency_item, 0);
    EXPECT_EQ(load.first, "80");
    EXPECT_EQ(load.last, "84");
    // The whole day list must match: this one is entry 14, while the same list with SATURDAY added
    // is entry 15.
    silent.globals["Current Frequency"] = "DAILY MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY";
    EXPECT_EQ(LoadGeneralOptions(silent).frequency_item, 14);
    silent.globals["Current Frequency"] = "HOURLY";
    EXPECT_EQ(LoadGeneralOptions(silent).frequency_item, 0);
}

TEST(GeneralOptions, OkSetsTheSessionOrKeepsTheNextCommandsOptions) {
    ScriptedEngine engine;
    RecordingPresenter presenter;
    frontend::CommandOptionSlots slots;
    RunGeneralOptionsOk(engine, presenter, " Quarterly ", "2001:1", "2005:4", false, slots);
    EXPECT_TRUE(engine.sent.empty());
    EXPECT_EQ(slots.slot[0], "Quarterly");
    EXPECT_EQ(slots.slot[1], "2001:1 2005:4");
    std::string text;
    EXPECT_EQ(frontend::BuildOptionBlock(text, slots), " <Quarterly 2001:1 2005:4>");

    frontend::CommandOptionSlots untouched;
    // Refusing the second command shows that the frequency is still sent first and that one box
    // appears, for the period alone.
    engine.failing.insert("Set Period 2001:1 2005:4;");
    RunGeneralOptionsOk(engine, presenter, "Quarterly", "2001:1", "2005:4", true, untouched);
    EXPECT_EQ(engine.sent,
              (std::vector<std::string>{"Set Frequency Quarterly;", "Set Period 2001:1 2005:4;"}));
    EXPECT_EQ(untouched.slot[0], "");
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, "Could not Set Period.");
}

}  // namespace
}  // namespace quorin::modeldrv
