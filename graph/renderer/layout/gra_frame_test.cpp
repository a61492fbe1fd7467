// The graph frame: margins from reported sizes with their overflow rules, the aspect of wide
// and tall pages, the outline and camera, value positions and anchored boxes.
#include "graph/renderer/layout/gra_frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorin::graph {
namespace {

// Absorbs floating-point rounding in the sums and quotients compared below.
constexpr double kEps = 1e-12;

// Each case changes a few inputs and lists the expected margins in the order left, right, top,
// bottom. Margins that a case does not touch stay at the bare inset.
TEST(GraFrame, MarginCases) {
    struct Case {
        const char* name;
        MarginInputs in;
        Margins want;
    };
    // Each call starts from fresh defaults, so no case can leak settings into another.
    auto with = [](auto change) {
        MarginInputs in;
        change(in);
        return in;
    };
    constexpr double inset = kBoundingBoxInset;
    const Case cases[] = {
        {"nothing shown: the insets", MarginInputs{}, {inset, inset, inset, inset}},
        {"placed left and right",
         with([](MarginInputs& in) {
             in.LeftEdge = {true, 0.2};
             // The edge at 0.9 leaves 1 - 0.9 = 0.1 on its right.
             in.RightEdge = {true, 0.9};
         }),
         {0.2, 0.1, inset, inset}},
        {"automatic both overflowing",
         with([](MarginInputs& in) {
             in.Left.LabelsShown = true;
             // Inset and gap are taken off first so that the margins come out as 0.6 and 0.5. They
             // add up to 1.1, so the left one becomes (1 - 0.5) / 2 = 0.25 and the right one
             // stays.
             in.Left.LabelWidth = 0.6 - inset - kLabelGap;
             in.Right.LabelsShown = true;
             in.Right.LabelWidth = 0.5 - inset - kLabelGap;
         }),
         {0.25, 0.5, inset, inset}},
        {"placed left with an automatic right overflowing",
         with([](MarginInputs& in) {
             in.LeftEdge = {true, 0.7};
             in.Right.TicksShown = true;
             // The right margin comes to 0.5; with the placed 0.7 that makes 1.2, and both are
             // halved.
             in.Right.TickLength = 0.5 - inset;
         }),
         {0.35, 0.25, inset, inset}},
        {"placed edges both overflowing",
         with([](MarginInputs& in) {
             in.TopEdge = {true, 0.6};
             // An edge at 0.2 from the top means a bottom margin of 0.8. Together with 0.6 that
             // exceeds 1, so the bottom becomes (1 - 0.6) / 2 = 0.2, which only happens to equal
             // the position given here.
             in.BottomEdge = {true, 0.2};
         }),
         {inset, inset, 0.6, 0.2}},
        {"vertical left title widens the left margin",
         with([](MarginInputs& in) {
             // The last two numbers are title height and width; a vertical title uses only the
             // width, 0.03.
             in.Left = {true, true, true, true, 0.02, 0.05, 0, 0, 0.04, 0.03};
         }),
         {0.02 + 0.05 + kLabelGap + 0.03 + kTitleGap + inset, inset, inset, inset}},
        {"horizontal left title goes above",
         with([](MarginInputs& in) {
             // With the title horizontal its width no longer counts on the left. Its height is
             // stacked on the 0.012 that the labels reach above, and the 0.01 they reach below
             // sets the otherwise empty bottom.
             in.Left = {true, true, true, false, 0.02, 0.05, 0.01, 0.012, 0.04, 0.03};
         }),
         {0.02 + 0.05 + kLabelGap + inset, inset, 0.012 + 0.04 + kTitleGap + inset, 0.01 + inset}},
        {"x axis overhang raises the side margins",
         with([](MarginInputs& in) {
             // Neither side shows anything, so the overhang alone decides the margin before the
             // inset.
             in.Bottom.LeftOverhang = 0.08;
             in.Bottom.RightOverhang = 0.07;
         }),
         {0.08 + inset, 0.07 + inset, inset, inset}},
        {"titles, x axis and footnote",
         with([](MarginInputs& in) {
             in.Titles = {true, true, true, 0.06, 0.04, 0.03};
             // All parts on, so the top and bottom sums each include every gap once per part.
             in.Bottom.TicksShown = in.Bottom.LabelsShown = in.Bottom.TitleShown = true;
             in.Bottom.TickLength = 0.02;
             in.Bottom.LabelHeight = 0.04;
             in.Bottom.TitleHeight = 0.05;
         }),
         {inset, inset, 0.04 + kTitleGap + 0.06 + kTitleGap + inset,
          0.03 + kTitleGap + 0.02 + 0.04 + kXLabelGap + 0.05 + kTitleGap + inset}},
        {"legend below",
         with([](MarginInputs& in) {
             in.LegendShown = true;
             // The legend's height and gap come on top of the inset.
             in.LegendHeight = 0.1;
         }),
         {inset, inset, inset, inset + 0.1 + kTitleGap}},
        {"legend placed takes no room",
         with([](MarginInputs& in) {
             in.LegendShown = true;
             in.LegendPlaced = true;
             in.LegendHeight = 0.1;
         }),
         {inset, inset, inset, inset}},
        {"y labels overhanging below the x axis",
         with([](MarginInputs& in) {
             in.Right.LabelsShown = true;
             // The 0.2 overhang outweighs the 0.05 tick and replaces it. The right margin still
             // gains the label gap, because labels are shown even though their width is 0.
             in.Right.LabelOverhangBelow = 0.2;
             in.Bottom.TicksShown = true;
             in.Bottom.TickLength = 0.05;
         }),
         {inset, kLabelGap + inset, inset, 0.2 + inset}},
    };
    for (const Case& c : cases) {
        // The case name is streamed into each check, so a failure tells which row broke.
        const Margins m = ComputeMargins(c.in);
        EXPECT_NEAR(m.Left, c.want.Left, kEps) << c.name;
        EXPECT_NEAR(m.Right, c.want.Right, kEps) << c.name;
        EXPECT_NEAR(m.Top, c.want.Top, kEps) << c.name;
        EXPECT_NEAR(m.Bottom, c.want.Bottom, kEps) << c.name;
    }
}

TEST(GraFrame, AspectOutlineAndCameraOfWideAndTallPages) {
    const Margins tenth{0.1, 0.1, 0.1, 0.1};
    // The data area takes 0.8 of the page both ways, so HScale is 1 / 0.8 = 1.25 and VScale is 0.5
    // / 0.8 = 0.625. The outline is therefore 1.25 by 0.625 units.
    const auto wide = MakeGraphFrame(tenth, 10, 5);
    ASSERT_TRUE(wide);
    EXPECT_NEAR(wide->Aspect, 0.5, kEps);
    EXPECT_NEAR(wide->HScale, 1.25, kEps);
    EXPECT_NEAR(wide->VScale, 0.625, kEps);
    EXPECT_NEAR(wide->GraphLeft, -0.125, kEps);
    EXPECT_NEAR(wide->GraphRight, 1.125, kEps);
    EXPECT_NEAR(wide->GraphBottom, -0.0625, kEps);
    EXPECT_NEAR(wide->GraphTop, 0.5625, kEps);
    CameraVolume c = GraphCamera(*wide);
    // The outline is wider than high, so the camera takes its height, 0.625, for both sides.
    EXPECT_NEAR(c.XMax - c.XMin, 0.625, kEps);
    EXPECT_NEAR((c.XMin + c.XMax) / 2, 0.5, kEps);
    EXPECT_NEAR(c.YMin, -0.0625, kEps);
    EXPECT_EQ(c.ZMin, -1);
    EXPECT_EQ(c.ZMax, 1);

    // The unequal margins still leave 0.7 each way, so Aspect is just the page ratio of 2. Here
    // the outline is higher than wide, which exercises the camera's other branch.
    const auto tall = MakeGraphFrame(Margins{0.2, 0.1, 0.1, 0.2}, 4, 8);
    ASSERT_TRUE(tall);
    EXPECT_NEAR(tall->Aspect, 2 * 0.7 / 0.7, kEps);
    c = GraphCamera(*tall);
    EXPECT_NEAR(c.XMin, tall->GraphLeft, kEps);
    EXPECT_NEAR(c.YMax - c.YMin, tall->GraphRight - tall->GraphLeft, kEps);
    EXPECT_NEAR((c.YMin + c.YMax) / 2, (tall->GraphTop + tall->GraphBottom) / 2, kEps);

    // Placed edges that meet leave no data area; a page without size likewise.
    EXPECT_FALSE(MakeGraphFrame(Margins{0.5, 0.5, 0.1, 0.1}, 4, 3));
    EXPECT_FALSE(MakeGraphFrame(tenth, 0, 3));
    // NaN compares false with everything, so the page height fails its greater-than-zero test.
    EXPECT_FALSE(MakeGraphFrame(tenth, 4, std::nan("")));
}

TEST(GraFrame, DataAreaAndGraphFractionsAreInverse) {
    // Four different margins, so that mixing up two of them would show in the corners.
    const auto f = MakeGraphFrame(Margins{0.15, 0.05, 0.2, 0.1}, 6, 4);
    ASSERT_TRUE(f);
    const GraphFraction corner = DataAreaToGraph(*f, 0, 0);
    EXPECT_NEAR(corner.X, 0.15, kEps);
    // The origin is the bottom-left corner: 0.1 above the graph's bottom is 0.9 from its top.
    EXPECT_NEAR(corner.Y, 0.9, kEps);
    const GraphFraction top_right = DataAreaToGraph(*f, 1, f->Aspect);
    EXPECT_NEAR(top_right.X, 0.95, kEps);
    EXPECT_NEAR(top_right.Y, 0.2, kEps);
    // A round trip through both conversions has to return to the starting point.
    const GraphFraction back = GraphToDataArea(*f, 0.4, 0.3);
    const GraphFraction again = DataAreaToGraph(*f, back.X, back.Y);
    EXPECT_NEAR(again.X, 0.4, kEps);
    EXPECT_NEAR(again.Y, 0.3, kEps);
}

TEST(GraFrame, ValuePositionsOnValueLogReversedAndTimeAxes) {
    AxisScale linear{-20, 100, 0, 0, 7, {}};
    // (40 + 20) / 120 is 0.5. Being the middle, it stays put when the axis is reversed, so the
    // check at -20 is the one that shows the flip.
    EXPECT_NEAR(ValueFraction(linear, 40), 0.5, kEps);
    AxisScale reversed = linear;
    reversed.Reverse = 1;
    EXPECT_NEAR(ValueFraction(reversed, 40), 0.5, kEps);
    EXPECT_NEAR(ValueFraction(reversed, -20), 1, kEps);
    AxisScale log{1, 1000, 1, 0, 4, {}};
    // Log10 of 1 to 1000 runs from 0 to 3, so 10 stands at one third.
    EXPECT_NEAR(ValueFraction(log, 10), 1.0 / 3, kEps);
    EXPECT_NEAR(ValueFraction(log, 100), 2.0 / 3, kEps);
    EXPECT_NEAR(ValueFraction(log, -5), 0, kEps);
    log.Reverse = 1;
    // Zero is treated as Min, which a reversed axis puts at 1.
    EXPECT_NEAR(ValueFraction(log, 0), 1, kEps);
    EXPECT_NEAR(DayFraction(45, 40, 20), 0.25, kEps);
    // No days means no division; the result is exactly 0.
    EXPECT_EQ(DayFraction(45, 40, 0), 0);
}

TEST(GraFrame, AnchoredBoxesAndPlacements) {
    const auto f = MakeGraphFrame(Margins{0.1, 0.1, 0.1, 0.1}, 10, 5);
    ASSERT_TRUE(f);
    // 0.2 x 0.4 graph fractions are 0.25 x 0.25 data-area units on this page.
    struct Case {
        int anchor;
        Box want;
    };
    // The wanted boxes list left, top, right, bottom around the point (0.5, 0.3). Anchor 4,
    // middle-right, puts the right edge on x 0.5 and the top half a height above y, at 0.425.
    const Case cases[] = {
        {0, {0.5, 0.3, 0.75, 0.05}},       {1, {0.375, 0.3, 0.625, 0.05}},
        {2, {0.25, 0.3, 0.5, 0.05}},       {3, {0.5, 0.425, 0.75, 0.175}},
        {4, {0.25, 0.425, 0.5, 0.175}},    {5, {0.5, 0.55, 0.75, 0.3}},
        {6, {0.375, 0.55, 0.625, 0.3}},    {7, {0.25, 0.55, 0.5, 0.3}},
        {8, {0.375, 0.425, 0.625, 0.175}},
    };
    for (const Case& c : cases) {
        const Box b = AnchoredBox(*f, 0.2, 0.4, 0.5, 0.3, c.anchor);
        EXPECT_NEAR(b.Left, c.want.Left, kEps) << c.anchor;
        EXPECT_NEAR(b.Top, c.want.Top, kEps) << c.anchor;
        EXPECT_NEAR(b.Right, c.want.Right, kEps) << c.anchor;
        EXPECT_NEAR(b.Bottom, c.want.Bottom, kEps) << c.anchor;
    }
    // With margins of 0.1, the graph fraction (0.1, 0.9) is the data area's bottom-left corner.
    const GraphFraction graph = PlacementPoint(*f, FrillCoordinates::RelativeToGraph, 0.1, 0.9);
    EXPECT_NEAR(graph.X, 0, kEps);
    EXPECT_NEAR(graph.Y, 0, kEps);
    const GraphFraction area = PlacementPoint(*f, FrillCoordinates::RelativeToDataArea, 0.5, 1);
    EXPECT_NEAR(area.X, 0.5, kEps);
    EXPECT_NEAR(area.Y, f->Aspect, kEps);
    const MarkerAspect wide = MarkerAspectOf(10, 5);
    // Exact comparison works because 5 / 10 and 4 / 8 are exactly 0.5 in binary.
    EXPECT_EQ(wide.X, 0.5);
    EXPECT_EQ(wide.Y, 1);
    const MarkerAspect tall = MarkerAspectOf(4, 8);
    EXPECT_EQ(tall.X, 1);
    EXPECT_EQ(tall.Y, 0.5);
}

}  // namespace
}  // namespace quorin::graph
