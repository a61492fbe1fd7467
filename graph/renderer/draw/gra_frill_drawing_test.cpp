// Frill geometry: message boxes by each alignment, arrow starts, ovals, rectangles in the three
// coordinate systems with unset data coordinates, and the depths by layer.
#include "graph/renderer/draw/gra_frill_drawing.h"

#include <gtest/gtest.h>

namespace quorin::graph {
namespace {

TEST(GraFrillGeometry, MessageCornersAndArrowStartsByAlignment) {
    // Anchor (0.5, 0.5), a box of 0.2 by 0.1.
    const struct {
        std::int32_t alignment;
        double x, y;              // the box's lower left
        double arrow_x, arrow_y;  // the arrow's start on a box whose lower left is (0, 0)
    } cases[] = {
        {0, 0.5, 0.4, 0, 0.1},   {1, 0.4, 0.4, 0.1, 0.1},   {2, 0.3, 0.4, 0.2, 0.1},
        {3, 0.5, 0.45, 0, 0.05}, {4, 0.3, 0.45, 0.2, 0.05}, {5, 0.5, 0.5, 0, 0},
        {6, 0.4, 0.5, 0.1, 0},   {7, 0.3, 0.5, 0.2, 0},     {8, 0.4, 0.45, 0.1, 0.05},
        {42, 0.5, 0.4, 0, 0.1},  // out of range: top-left
    };
    for (const auto& c : cases) {
        const GraphFraction at = MessageCorner(0.5, 0.5, 0.2, 0.1, c.alignment);
        EXPECT_NEAR(at.X, c.x, 1e-12) << c.alignment;
        EXPECT_NEAR(at.Y, c.y, 1e-12) << c.alignment;
        const GraphFraction start = ArrowStart(0, 0, 0.2, 0.1, c.alignment);
        EXPECT_NEAR(start.X, c.arrow_x, 1e-12) << c.alignment;
        EXPECT_NEAR(start.Y, c.arrow_y, 1e-12) << c.alignment;
    }
}

TEST(GraFrillGeometry, OvalsAndDepths) {
    const OvalShape o = OvalOf({0, 1, 0.4, 0.8, 0});
    EXPECT_NEAR(o.CX, 0.2, 1e-12);
    EXPECT_NEAR(o.CY, 0.9, 1e-12);
    EXPECT_NEAR(o.HalfWidth, 0.2, 1e-12);
    EXPECT_NEAR(o.HalfHeight, 0.1, 1e-12);
    // The same rectangle from its other corners: the same oval.
    for (const FrillCorners& c : {FrillCorners{0.4, 0.8, 0, 1, 0}, FrillCorners{0, 0.8, 0.4, 1, 0},
                                  FrillCorners{0.4, 1, 0, 0.8, 0}}) {
        const OvalShape same = OvalOf(c);
        EXPECT_NEAR(same.CX, 0.2, 1e-12);
        EXPECT_NEAR(same.CY, 0.9, 1e-12);
        EXPECT_NEAR(same.HalfWidth, 0.2, 1e-12);
        EXPECT_NEAR(same.HalfHeight, 0.1, 1e-12);
    }
    EXPECT_EQ(FrillDepth(-3), 0);
    EXPECT_EQ(FrillDepth(0), 0);
    EXPECT_EQ(FrillDepth(1), 1.0);
}

TEST(GraFrillGeometry, RectanglesInTheThreeSystems) {
    const auto frame = MakeGraphFrame({0.1, 0.1, 0.2, 0.2}, 6, 4);
    ASSERT_TRUE(frame.has_value());
    AxisScale y;
    y.Min = 0;
    y.Max = 100;
    const GraFrequency all = GraFrequency::FromCode(527);
    const auto time = MakeTimeAxis(all, GraDate{2000, 1, 1}, GraDate{2000, 12, 31});
    ASSERT_TRUE(time.has_value());
    FrillAxes axes;
    axes.Frame = &*frame;
    axes.Time = &*time;
    axes.YScale = &y;
    const double aspect = frame->Aspect;

    RectangleRecord r;
    // Fractions of the graph: the data area's corners are the margins.
    r.Kind = 0;
    r.Corner1.X = 0.1f;
    r.Corner1.Y = 0.2f;
    r.Corner2.X = 0.9f;
    r.Corner2.Y = 0.8f;
    FrillCorners c = FrillRectangle(axes, r, 0);
    EXPECT_NEAR(c.X1, 0, 1e-6);
    EXPECT_NEAR(c.Y1, aspect, 1e-6);
    EXPECT_NEAR(c.X2, 1, 1e-6);
    EXPECT_NEAR(c.Y2, 0, 1e-6);
    // Fractions of the data area: y by the aspect.
    r.Kind = 1;
    c = FrillRectangle(axes, r, 1);
    EXPECT_NEAR(c.X1, 0.1, 1e-6);
    EXPECT_NEAR(c.Y2, 0.8 * aspect, 1e-6);
    EXPECT_EQ(c.Depth, 1.0);
    // Data values: only the first corner's date set, so both corners take it; no value set,
    // so the rectangle spans the data area's height.
    r.Kind = 2;
    r.Corner1.Date = GraDate{2000, 7, 1};
    r.Corner1.Flags[0] = 1;
    c = FrillRectangle(axes, r, 0);
    EXPECT_NEAR(c.X1, 182.0 / 366, 1e-12);
    EXPECT_NEAR(c.X2, 182.0 / 366, 1e-12);
    EXPECT_EQ(c.Y1, 0);
    EXPECT_NEAR(c.Y2, aspect, 1e-12);
    // A value on the Y scale in use.
    r.Corner2.Y = 25;
    r.Corner2.Flags[2] = 1;
    c = FrillRectangle(axes, r, 0);
    EXPECT_NEAR(c.Y1, 0.25 * aspect, 1e-12);
    EXPECT_NEAR(c.Y2, 0.25 * aspect, 1e-12);
    // An anchor of data values that is not set counts as the graph's top-left corner.
    PlacementRecord unset;
    const GraphFraction a = FrillAnchor(axes, unset);
    const GraphFraction corner = GraphToDataArea(*frame, 0, 0);
    EXPECT_EQ(a.X, corner.X);
    EXPECT_EQ(a.Y, corner.Y);
}

}  // namespace
}  // namespace quorin::graph
