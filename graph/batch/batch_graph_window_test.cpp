// The batch graph window scripted headless: its design, the hold timer on the test clock, and
// the ways it closes.
#include "graph/batch/batch_graph_window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace quorin::graph {
namespace {

class BatchGraphWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    ui::UiDriver driver_;
};

TEST_F(BatchGraphWindowTest, TheHoldTimerClosesTheWindowOnTheClock) {
    struct Case {
        const char* name;
        int hold;          // milliseconds; -1 none
        int still_shown;   // the clock moved this far leaves it shown
        bool closes_then;  // one millisecond more closes it
    };
    const Case cases[] = {
        {"a minute", 60000, 59999, true},
        {"0 s holds for a millisecond", 1, 0, true},
        {"longer than a timer's interval", 100000, 99999, true},
        {"no hold", -1, 3600000, false},
    };
    WindowBatchGraphScreen screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int painted = 0;
        bool was_shown = false, closed_by_clock = false;
        driver_.OnModal(kBatchGraphFormName, [&](ui::Form& form) {
            was_shown = form.visible();
            driver_.Advance(c.still_shown);
            EXPECT_TRUE(form.visible());
            driver_.Advance(1);
            closed_by_clock = !form.visible();
            if (form.visible()) driver_.Click(form.Get("cmdClose"));
        });
        screen.ShowModal(c.hold, [&] { ++painted; });
        EXPECT_TRUE(was_shown);
        EXPECT_EQ(closed_by_clock, c.closes_then);
        EXPECT_GE(painted, 1);
    }
}

TEST_F(BatchGraphWindowTest, TheFormAroundThePictureAndItsButtons) {
    WindowBatchGraphScreen screen;
    screen.SizePicture(5, 2.5);
    bool copied = false;
    screen.SetCopy([&] { copied = true; });
    driver_.OnModal(kBatchGraphFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "QUORIN Graph");
        EXPECT_EQ(form.help_context_id, 90);
        const ui::Control& picture = form.Get("picGraph");
        EXPECT_EQ(picture.width, 5 * 96 * ui::TwipsPerPixel);
        EXPECT_EQ(picture.height, 240 * ui::TwipsPerPixel);
        const ui::Control& close = form.Get("cmdClose");
        EXPECT_GT(close.top, picture.top + picture.height);
        EXPECT_LT(close.left, form.Get("cmdCopy").left);
        EXPECT_EQ(form.Get("cmdCopy").caption, "&Copy");
        EXPECT_EQ(form.Get("cmdHelp").caption, "&Help");
        EXPECT_GE(form.width(), picture.left + picture.width);
        EXPECT_GE(form.height(), close.top + close.height);
        driver_.Click(form.Get("cmdCopy"));
        // The window's close box only hides it: the object keeps the form.
        form.Unload(ui::UnloadFromControlMenu);
        EXPECT_TRUE(form.loaded());
        EXPECT_FALSE(form.visible());
    });
    screen.ShowModal(-1, [] {});
    EXPECT_TRUE(copied);
}

// The user sizes the window: the old view goes, the picture takes the new room and is painted
// again, the buttons stay under it.
TEST_F(BatchGraphWindowTest, SizingTheWindowRepaintsThePictureAtItsNewSize) {
    WindowBatchGraphScreen screen;
    screen.SizePicture(4, 3);
    int dropped = 0, painted = 0;
    screen.SetResized([&] { ++dropped; });
    driver_.OnModal(kBatchGraphFormName, [&](ui::Form& form) {
        const ui::Control& picture = form.Get("picGraph");
        const int width = picture.width, height = picture.height;
        const int painted_before = painted;
        form.Resize(form.width() + 1500, form.height() + 750);
        EXPECT_EQ(dropped, 1);
        EXPECT_GT(painted, painted_before);
        EXPECT_EQ(picture.width, width + 1500);
        EXPECT_EQ(picture.height, height + 750);
        EXPECT_GT(form.Get("cmdClose").top, picture.top + picture.height);
        float inches_wide = 0, inches_high = 0;
        screen.PictureSize(inches_wide, inches_high);
        EXPECT_FLOAT_EQ(inches_wide, 4 + 100.0f / 96);
        driver_.Click(form.Get("cmdClose"));
    });
    screen.ShowModal(-1, [&] { ++painted; });
}

// A page that could not be painted hides the window before it shows: nothing is shown.
TEST_F(BatchGraphWindowTest, AFailedPaintShowsNothing) {
    WindowBatchGraphScreen screen;
    screen.ShowModal(60000, [&] { screen.Hide(); });
    EXPECT_TRUE(driver_.failures().empty());
}

}  // namespace
}  // namespace quorin::graph
