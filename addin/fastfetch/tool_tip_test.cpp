// Description tips on the headless forms run time: made for one control, placed, titled,
// shown and hidden by their text, wrapped at a width, and harmless on handle 0.
#include "addin/fastfetch/tool_tip.h"

#include <gtest/gtest.h>

#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace addin {
namespace {

// Every test starts with a shown form holding two lists: list_ is the tool of the tips, other_ the
// control that must not affect them. The pointers only borrow; the form and its controls belong to
// the application.
class ToolTip : public ::testing::Test {
  protected:
    void SetUp() override {
        // Failures the driver reports become test failures without stopping the test.
        driver_.SetFailureSink([](const std::string& f) { ADD_FAILURE() << f; });
        form_ = &ui::App().NewForm("frmSearch");
        list_ = &form_->Add(ui::ControlKind::ListBox, "lstSeries");
        other_ = &form_->Add(ui::ControlKind::ListBox, "lstBanks");
        form_->Show();
    }
    ui::UiDriver driver_;
    ui::Form* form_ = nullptr;
    ui::Control* list_ = nullptr;
    ui::Control* other_ = nullptr;
};

TEST_F(ToolTip, ShownByItsTextAndHiddenByAnEmptyOne) {
    const TipHandle tip = CreateTrackingTip(*list_);
    ASSERT_NE(tip, 0);
    ui::Form* window = TipWindow(tip);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->visible());
    EXPECT_TRUE(FindTipTool(*list_, tip));
    EXPECT_FALSE(FindTipTool(*other_, tip));

    SetTipPosition(tip, 200, 150);
    EXPECT_EQ(SetTipTitle(tip, "GDP"), 1);
    ShowTipText(*list_, tip, "Gross domestic product\r\nAnnual 1960-2024");
    EXPECT_TRUE(window->visible());
    // Positions go in as pixels and come out on the form as twips, 15 to the pixel: 200 becomes
    // 3000.
    EXPECT_EQ(window->left, 200 * 15);
    EXPECT_EQ(window->top, 150 * 15);
    EXPECT_EQ(window->Get("lblTitle").caption, "(i) GDP");
    // The carriage return is dropped, so each CR LF pair counts as a single line break.
    EXPECT_EQ(TipShownText(tip), "Gross domestic product\nAnnual 1960-2024");

    // A control without a tool in this tip changes nothing.
    ShowTipText(*other_, tip, "");
    // An empty text hides a tip for its own tool, so a tip still visible shows that the call for
    // the other list was ignored.
    EXPECT_TRUE(window->visible());
    ShowTipText(*list_, tip, "");
    EXPECT_FALSE(window->visible());
    // Shown again at the last position.
    ShowTipText(*list_, tip, "Again");
    EXPECT_TRUE(window->visible());
    // No position was set since the first showing, so the tip must have kept it while hidden.
    EXPECT_EQ(window->left, 200 * 15);

    EXPECT_EQ(DestroyTip(tip), 1);
    // The window pointer taken earlier must not be used from here on; the handle is asked again
    // instead.
    EXPECT_EQ(TipWindow(tip), nullptr);
    // The form is named after its handle, and it must be gone from the application as well as from
    // the tip table.
    EXPECT_EQ(ui::App().FindForm("frmTip" + std::to_string(tip)), nullptr);
    EXPECT_EQ(DestroyTip(tip), 0);
}

TEST_F(ToolTip, WidthLimitWrapsAndMinusOneKeepsOneLine) {
    const TipHandle tip = CreateTrackingTip(*list_);
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    SetTipMaxWidth(tip, -1);
    ShowTipText(*list_, tip, text);
    EXPECT_EQ(TipShownText(tip), text);
    const int one_line = TipWindow(tip)->width();
    // The call answers with the previous limit, -1, and wraps the text already shown again without
    // another ShowTipText.
    EXPECT_EQ(SetTipMaxWidth(tip, 120), -1);
    const std::string wrapped = TipShownText(tip);
    EXPECT_NE(wrapped.find('\n'), std::string::npos);
    // 120 pixels are 1800 twips, the unit of the form's width.
    EXPECT_LE(TipWindow(tip)->width(), 120 * 15);
    EXPECT_LT(TipWindow(tip)->width(), one_line);
    EXPECT_GT(TipWindow(tip)->height(), 0);
    // Border and colour.
    EXPECT_TRUE(TipWindow(tip)->Get("lblEdgeTop").visible);
    RemoveTipBorder(tip);
    // The top edge label stands in for the whole border here.
    EXPECT_FALSE(TipWindow(tip)->Get("lblEdgeTop").visible);
    SetTipBackColor(tip, ui::SystemButtonFace);
    EXPECT_EQ(TipWindow(tip)->back_color, ui::SystemButtonFace);
    DestroyTip(tip);
}

TEST_F(ToolTip, ATipWhoseWindowWentIsForgotten) {
    const TipHandle tip = CreateTrackingTip(*list_);
    ASSERT_NE(TipWindow(tip), nullptr);
    // The window is unloaded directly, not through DestroyTip, so the tip code must notice by
    // itself that the handle is dead.
    ui::App().Unload(*TipWindow(tip));
    EXPECT_EQ(TipWindow(tip), nullptr);
    ShowTipText(*list_, tip, "x");
    EXPECT_EQ(DestroyTip(tip), 0);
}

TEST_F(ToolTip, HandleZeroDoesNothing) {
    // 0 is the answer for no tip; a live tip without a limit would answer -1.
    EXPECT_EQ(SetTipMaxWidth(0, 100), 0);
    EXPECT_EQ(SetTipBackColor(0, 0), 0);
    RemoveTipBorder(0);
    SetTipPosition(0, 1, 1);
    EXPECT_EQ(SetTipTitle(0, "x"), 0);
    EXPECT_FALSE(FindTipTool(*list_, 0));
    ShowTipText(*list_, 0, "x");
    EXPECT_EQ(DestroyTip(0), 0);
    EXPECT_EQ(TipWindow(0), nullptr);
}

}  // namespace
}  // namespace addin
