// Axis settings read from a specification: defaults, own values of a side and values inherited
// from the levels above, the fixed tick count switch, and codes out of range.
#include "graph/renderer/layout/gra_axis_settings.h"

#include <gtest/gtest.h>

namespace quorin::graph {
namespace {

TEST(GraAxisSettings, EffectiveValuesOfASide) {
    GraSpec spec;
    ScaleSettings s = ScaleSettingsOf(spec.Axes.YLeft, true);
    EXPECT_EQ(s.Kind, ScaleKind::Linear);
    EXPECT_FALSE(s.LowExplicit);
    EXPECT_FALSE(s.FixedCount);
    TickSettings t = TickSettingsOf(spec.Axes.YLeft);
    EXPECT_TRUE(t.Major);
    EXPECT_FALSE(t.Minor);
    EXPECT_TRUE(t.AtStart);
    EXPECT_FLOAT_EQ(t.MajorSize, 4);
    EXPECT_EQ(t.Placement, TickPlacement::Inside);

    // The Y level's values reach both sides; a side's own value wins.
    spec.Axes.Y.Scale.Set(1);
    spec.Axes.YRight.Scale.Set(2);
    spec.Axes.YLeft.LowExplicit.Set(1);
    spec.Axes.YLeft.Low.Set(3.5);
    spec.Axes.Y.Tick.FixedCountSwitch.Set(1);
    spec.Axes.Y.Tick.FixedTickCount.Set(6);
    spec.Axes.YLeft.Tick.Placement.Set(2);
    s = ScaleSettingsOf(spec.Axes.YLeft, true);
    EXPECT_EQ(s.Kind, ScaleKind::LogExponential);
    EXPECT_TRUE(s.LowExplicit);
    EXPECT_EQ(s.Low, 3.5);
    EXPECT_TRUE(s.FixedCount);
    EXPECT_EQ(s.FixedTickCount, 6);
    EXPECT_EQ(ScaleSettingsOf(spec.Axes.YRight, true).Kind, ScaleKind::LogArithmetic);
    EXPECT_EQ(TickSettingsOf(spec.Axes.YLeft).Placement, TickPlacement::Outside);

    // Ticks at the axis's own values count no fixed number; codes out of range read as 0.
    spec.Axes.YLeft.Tick.OwnValues.Set(1);
    spec.Axes.YLeft.Scale.Set(7);
    spec.Axes.YLeft.Tick.Placement.Set(-3);
    s = ScaleSettingsOf(spec.Axes.YLeft, true);
    EXPECT_FALSE(s.FixedCount);
    EXPECT_EQ(s.Kind, ScaleKind::Linear);
    EXPECT_EQ(TickSettingsOf(spec.Axes.YLeft).Placement, TickPlacement::Inside);
}

}  // namespace
}  // namespace quorin::graph
