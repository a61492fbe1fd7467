// Text blocks through scene dumps: measured lines and box sizes, margins, anchor mode, fixed
// boxes, shadows by angle and distance, and line spacing.
#include "graph/renderer/text/gra_text_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_session.h"
#include "graph/renderer/device/gra_text.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {
namespace {

using gfx::kit::TheKit;

// Gives each test a freshly started kit with one page, and opens its segments under that page's
// content. The Block helper builds a block with chosen sizes, so drawing can be checked against
// exact numbers without measuring fonts.
class TextBlockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ShutDownKit();
        StartKit();
        page_ = std::make_unique<GraPage>(session_);
        content_ = GraSegment(page_->ContentKey);
    }
    void TearDown() override {
        // The page goes while the kit is still running; the shutdown comes after it.
        page_.reset();
        ShutDownKit();
    }
    // A block of lines with the given heights and widths, as the layout would leave it.
    static GraTextBlock Block(std::vector<std::pair<float, float>> sizes, bool boxed, float margin,
                              float spacing) {
        GraTextBlock block;
        block.boxed = boxed ? 1 : 0;
        block.autoSize = 1;
        block.margin = margin;
        block.spacing = spacing;
        int n = 0;
        for (auto [w, h] : sizes) {
            GraTextLine line;
            line.text = GraString("line" + std::to_string(n++));
            line.width = w;
            line.height = h;
            block.maxWidth = std::max(block.maxWidth, w);
            // Read before the line is pushed, so an empty list marks the first line, which takes
            // no extra spacing. This has to stay the same sum as in layoutTextBlock, or the
            // drawing tests would check sizes the layout does not produce.
            block.textHeight += h + (block.lines.empty() ? 0 : (spacing - 1) * h);
            block.lines.push_back(line);
        }
        const float m = boxed ? margin : 0;
        block.boxWidth = block.maxWidth + 2 * m;
        block.boxHeight = block.textHeight + 2 * m;
        block.measured = 1;
        return block;
    }
    GraSession session_;
    std::unique_ptr<GraPage> page_;
    GraSegment content_;
};

// Checks real measurements by comparison rather than by exact value, since glyph sizes depend on
// the font. Three layouts under one title segment cover the unboxed, auto-sized and fixed cases.
TEST_F(TextBlockTest, LayoutMeasuresEachLineInItsOwnSegment) {
    // Texts are measured on the device the page is attached to.
    ASSERT_TRUE(
        gfx::kit::TheDevices().RegisterWindow(7800, 576, 384, [](const auto&, int, int) {}));
    GraView view(session_, *page_, 7800, false);
    ASSERT_TRUE(page_->Attach(view));
    const GraSegment title = GraSegment::OpenChild(content_, "title");
    SetFont(title, std::string("Liberation Sans"), false, false, false);
    SetFontSize(title, std::string("12"), std::string("Points"));
    GraTextBlock block;
    // The break makes two lines, and the size of 24 applies to the second alone, so that one must
    // come out both wider and taller than the first at 12 points.
    ASSERT_TRUE(layoutTextBlock(block, "Sales<br><font size=24>Total sales</font>", title, false,
                                true, 0.03f, kTextLineSpacing));
    ASSERT_EQ(block.lines.size(), 2u);
    EXPECT_EQ(block.measured, 1);
    EXPECT_GT(block.lines[0].width, 0);
    EXPECT_GT(block.lines[1].width, block.lines[0].width);
    EXPECT_GT(block.lines[1].height, block.lines[0].height);
    EXPECT_FLOAT_EQ(block.maxWidth, block.lines[1].width);
    // The first line counts once and the second 1.375 times, its own height plus 0.375 of it as
    // spacing.
    EXPECT_FLOAT_EQ(block.textHeight,
                    block.lines[0].height + kTextLineSpacing * block.lines[1].height);
    // Unboxed: the box is the text itself.
    EXPECT_FLOAT_EQ(block.boxWidth, block.maxWidth);
    EXPECT_FLOAT_EQ(block.boxHeight, block.textHeight);
    // The children are named by line number under the title, which is how drawTextBlock reaches
    // them again.
    EXPECT_NE(TheKit().Find(title.FullName() + "/0"), kNoKey);
    EXPECT_NE(TheKit().Find(title.FullName() + "/1"), kNoKey);

    GraTextBlock boxed;
    ASSERT_TRUE(layoutTextBlock(boxed, "Sales", title, true, true, 0.01f, kTextLineSpacing));
    // The margin of 0.01 counts on both sides, hence 0.02.
    EXPECT_FLOAT_EQ(boxed.boxWidth, boxed.maxWidth + 0.02f);
    GraTextBlock fixed;
    ASSERT_TRUE(layoutTextBlock(fixed, "Sales", title, true, false, 0.01f, kTextLineSpacing));
    // The layout returns before sizing a fixed box, so the field keeps its initial zero until the
    // box is drawn.
    EXPECT_EQ(fixed.boxWidth, 0);
    // The view is detached before its window is unregistered, the reverse of the order in which
    // they were set up.
    page_->Detach(view);
    gfx::kit::TheDevices().Unregister(7800);
}

// Uses different scales across and down, so that a mix-up of the two would show in the rectangle:
// the margin of 0.01 becomes 0.02 across but stays 0.01 down.
TEST_F(TextBlockTest, BoxMarginsAndLineSpacing) {
    const GraSegment e = GraSegment::OpenChild(content_, "e");
    GraTextBlock block = Block({{0.5f, 0.1f}, {0.4f, 0.2f}}, true, 0.01f, 1.5f);
    // 0.1 + 0.2 + 0.5 * 0.2, the second line alone carrying the extra spacing.
    EXPECT_FLOAT_EQ(block.textHeight, 0.4f);
    GraTextPlacement p;
    p.segment = e;
    p.scaleX = 2;
    p.scaleY = 1;
    p.x = 1;
    p.y = 3;
    p.wantRect = true;
    ASSERT_TRUE(drawTextBlock(block, p));
    // Box 2 x (0.5 + 0.02) wide, 0.4 + 0.02 high, from (1, 3) up; text 0.02 in from the left.
    EXPECT_FLOAT_EQ(p.outRect[0], 1);
    EXPECT_FLOAT_EQ(p.outRect[1], 3.42f);
    EXPECT_FLOAT_EQ(p.outRect[2], 2.04f);
    EXPECT_FLOAT_EQ(p.outRect[3], 3);
    const std::string dump = TheKit().Dump(e.key());
    // The corners run top left, bottom left, bottom right, top right, at the box's depth of 0.033
    // beyond a placement depth of zero. The long decimals are the nearest floats to 3.42, 0.033
    // and 2.04.
    EXPECT_NE(dump.find("polygon: 1 3.42000008 0.0329999998 1 3 0.0329999998 2.03999996 3 "
                        "0.0329999998 2.03999996 3.42000008 0.0329999998"),
              std::string::npos)
        << dump;
    // The first line's top is the box top less the margin; the second 0.15 lower.
    EXPECT_NE(dump.find("text: 1.01999998 3.41000009 0 \"line0\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("text: 1.01999998 3.25999999 0 \"line1\""), std::string::npos) << dump;
}

// Covers the three placements that differ from a plain block: a box hung on an anchor, a box
// stretched between given edges, and a shadow without a box.
TEST_F(TextBlockTest, AnchorModeFixedBoxesAndShadows) {
    struct Case {
        int alignment;
        float left;
    };
    // Box 2 x 0.52 = 1.04 wide around the anchor 5, margin 0.02 page units.
    for (const Case& c : {Case{0, 4.98f}, Case{1, 4.48f}, Case{2, 3.98f}}) {
        const GraSegment e = GraSegment::OpenChild(content_, "a" + std::to_string(c.alignment));
        GraTextBlock block = Block({{0.5f, 0.1f}}, true, 0.01f, 1);
        GraTextPlacement p;
        p.segment = e;
        p.scaleX = 2;
        p.anchorMode = 1;
        p.alignment = c.alignment;
        p.x = 5;
        p.wantRect = true;
        ASSERT_TRUE(drawTextBlock(block, p));
        // A tolerance is used because the edges come from several float products and sums. For the
        // centre case the sum is 5 - 1.04 / 2 = 4.48.
        EXPECT_NEAR(p.outRect[0], c.left, 1e-6) << c.alignment;
        EXPECT_NEAR(p.outRect[2], c.left + 1.04f, 1e-6) << c.alignment;
    }

    // A fixed box draws the same whichever horizontal edge comes first, and no lines.
    std::string boxes[2];
    for (int swap = 0; swap < 2; ++swap) {
        const GraSegment e = GraSegment::OpenChild(content_, "f" + std::to_string(swap));
        GraTextBlock block = Block({{0.5f, 0.1f}}, true, 0.01f, 1);
        // The helper builds auto-sized blocks; clearing the flag on a boxed one makes it fixed, so
        // the measured 0.5 by 0.1 must be replaced by the size between the edges.
        block.autoSize = 0;
        GraTextPlacement p;
        p.segment = e;
        p.x = 1;
        p.right = 3;
        p.y = swap ? 2.0f : 1.0f;
        p.otherY = swap ? 1.0f : 2.0f;
        ASSERT_TRUE(drawTextBlock(block, p));
        // With both scales at 1 the size is the plain distance between edges: 3 - 1 across and 2 -
        // 1 up.
        EXPECT_FLOAT_EQ(block.boxWidth, 2);
        EXPECT_FLOAT_EQ(block.boxHeight, 1);
        const std::string dump = TheKit().Dump(e.key());
        // Compares from the first line break on, so that whatever the dump's first line says of
        // the segment, f0 or f1, does not count.
        boxes[swap] = dump.substr(dump.find('\n'));
        EXPECT_EQ(dump.find("text:"), std::string::npos) << dump;
    }
    EXPECT_EQ(boxes[0], boxes[1]);

    struct Shadow {
        float angle, distance, dx, dy;
    };
    // The offset is 0.02 * distance * scaleX along the angle, so distance 5 at scale 1 gives 0.1:
    // across at 0 degrees, up at 90. A zero distance gives no offset whatever the angle.
    for (const Shadow& s : {Shadow{0, 5, 0.1f, 0}, Shadow{90, 5, 0, 0.1f}, Shadow{45, 0, 0, 0}}) {
        const GraSegment e = GraSegment::OpenChild(content_, "s" + std::to_string(int(s.angle)));
        GraTextBlock block = Block({{0.5f, 0.1f}}, false, 0, 1);
        GraTextPlacement p;
        p.segment = e;
        p.shadow = 1;
        p.shadowAngle = s.angle;
        p.shadowDistance = s.distance;
        p.shadowColour = 0x808080;
        ASSERT_TRUE(drawTextBlock(block, p));
        ASSERT_NE(p.shadowKey, kNoKey);
        // The polygon is the first item in the shadow's own segment, and its point 0 is the top
        // left corner.
        const auto first = GeometryKey(TheKit().FindSegment(p.shadowKey)->items.at(0)).ShowPoint(0);
        ASSERT_TRUE(first);
        // The shadow's first corner is the box's top-left moved by the offset.
        EXPECT_NEAR(first->x, s.dx, 1e-6) << s.angle;
        // The unboxed block starts at y 0 and is 0.1 high, so its top is 0.1 before the offset.
        EXPECT_NEAR(first->y, 0.1f + s.dy, 1e-6) << s.angle;
        EXPECT_NEAR(first->z, 0.066f, 1e-6);
    }
}

}  // namespace
}  // namespace quorin::graph
