// Bar geometry against hand-computed coordinates: cluster slots and widths, bases with origins
// outside the axis, placements, clipping, depths and the cuts of "Overclipped" groups.
#include "graph/renderer/draw/gra_bars.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorin::graph {
namespace {

constexpr double kEps = 1e-12;

TEST(GraBars, ClusterSlotsAndWidths) {
    // Two "Clustered" groups of two plots, BarGap 0.2, on ten years: a year is 0.1 wide.
    const std::vector<ClusterMember> two{{true, false, BarKind::Clustered, 2, 2, 0.2},
                                         {true, false, BarKind::Clustered, 2, 2, 0.1}};
    BarCluster c = MakeBarCluster(two, 0.1);
    EXPECT_TRUE(c.More);
    EXPECT_EQ(c.Total, 4);
    EXPECT_EQ(c.BarsPerPeriod, 4);
    EXPECT_NEAR(c.BarGap, 0.2, kEps);
    EXPECT_NEAR(c.BarWidth, 0.02, kEps);  // 0.2 of a year
    EXPECT_EQ(c.FirstSlot, (std::vector<std::int32_t>{0, 2}));
    const BarWidths w{c.SlotWidth, c.BarWidth, c.BarsPerPeriod};
    EXPECT_NEAR(BarLeft(0.3, w, c.FirstSlot[1], LabelPlacement::StartOnTick, BarKind::Clustered, 0),
                0.34, kEps);
    EXPECT_NEAR(BarLeft(0.3, w, c.FirstSlot[1], LabelPlacement::StartOnTick, BarKind::Clustered, 1),
                0.36, kEps);
    EXPECT_NEAR(BarLeft(0.3, w, 0, LabelPlacement::CenterOnTick, BarKind::Clustered, 0), 0.26,
                kEps);
    EXPECT_NEAR(BarLeft(0.3, w, 0, LabelPlacement::CenterBetweenTicks, BarKind::Clustered, 0), 0.31,
                kEps);

    // A stacked group takes one slot; a "ClusteredTick" line group takes its list; hidden
    // plots count in the slots but not in the bars per period; line groups take no part.
    const std::vector<ClusterMember> mixed{{true, false, BarKind::Stacked, 3, 3, 0},
                                           {false, false, BarKind::Clustered, 2, 2, 0.5},
                                           {false, true, BarKind::Clustered, 2, 2, 0.25},
                                           {true, false, BarKind::Clustered, 3, 2, 0}};
    c = MakeBarCluster(mixed, 0.5);
    EXPECT_EQ(c.Total, 6);
    EXPECT_EQ(c.BarsPerPeriod, 3);
    EXPECT_EQ(c.FirstSlot, (std::vector<std::int32_t>{0, -1, 1, 3}));
    EXPECT_NEAR(c.BarWidth, 0.5 * 0.75 / 6, kEps);
    const std::vector<ClusterMember> one{{true, false, BarKind::Clustered, 2, 2, 0.2}};
    c = MakeBarCluster(one, 0.1);
    EXPECT_FALSE(c.More);
    EXPECT_EQ(c.BarWidth, 0);
}

TEST(GraBars, BasesWithOriginsInsideAndOutsideTheAxis) {
    struct Case {
        const char* name;
        AxisScale y;
        double origin;
        double height;
        bool below, above;
    };
    const Case cases[] = {
        {"inside", {-20, 100, 0, 0, 7, {}}, 0, 0.5 / 6, false, false},
        {"below", {10, 100, 0, 0, 7, {}}, 0, 0, true, false},
        {"above", {-100, -10, 0, 0, 7, {}}, 0, 0.5, false, true},
        {"reversed", {-20, 100, 0, 1, 7, {}}, 0, 0.5 * 5 / 6, false, false},
        {"log not positive", {1, 1000, 1, 0, 4, {}}, 0, 0, true, false},
        {"log inside", {1, 1000, 1, 0, 4, {}}, 10, 0.5 / 3, false, false},
    };
    for (const Case& c : cases) {
        const BarBase b = BarBaseOf(c.y, c.origin, 0.5);
        EXPECT_NEAR(b.Height, c.height, kEps) << c.name;
        EXPECT_EQ(b.OriginBelow, c.below) << c.name;
        EXPECT_EQ(b.OriginAbove, c.above) << c.name;
    }
}

TEST(GraBars, ClippingAndDepths) {
    const BarBase inside{0.1, false, false};
    auto bar = ClipBar(-0.01, 0.03, inside, 0.7, 0.5, false, false);
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->Left, 0, kEps);
    EXPECT_NEAR(bar->Right, 0.02, kEps);
    EXPECT_NEAR(bar->End, 0.5, kEps);  // clamped to the top
    bar = ClipBar(0.99, 0.03, inside, -0.2, 0.5, false, false);
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->Right, 1, kEps);
    EXPECT_NEAR(bar->End, 0, kEps);  // growing downwards, clamped to the bottom
    EXPECT_FALSE(ClipBar(1.2, 0.03, inside, 0.3, 0.5, false, false));
    // Bars hanging from the top when the origin lies above the axis; a value above the
    // maximum draws nothing there.
    const BarBase top{0.5, false, true};
    bar = ClipBar(0.2, 0.02, top, 0.3, 0.5, false, false);
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->Base, 0.5, kEps);
    EXPECT_NEAR(bar->End, 0.3, kEps);
    EXPECT_FALSE(ClipBar(0.2, 0.02, top, 0.5, 0.5, false, true));
    EXPECT_FALSE(ClipBar(0.2, 0.02, BarBase{0, true, false}, 0, 0.5, true, false));

    EXPECT_NEAR(BarDepth(BarKind::Clustered, 0.3, 0.4, 1, 2), -0.285, kEps);
    EXPECT_NEAR(BarDepth(BarKind::Stacked, 0.3, 0.4, 1, 4), -0.285 + 0.185 / 4, kEps);
    EXPECT_NEAR(BarDepth(BarKind::Overlaid, 0.1, 0.4, 0, 2), -0.285 + 0.185 / 4, kEps);
    EXPECT_LT(BarDepth(BarKind::Overlaid, 0.1, 0.4, 0, 2),
              BarDepth(BarKind::Overlaid, 0.3, 0.4, 1, 2));
}

TEST(GraBars, OverclippedBarsKeepThePartBeyondLaterBars) {
    BarRect up{0.1, 0.12, 0, 10};
    EXPECT_TRUE(CutOverclippedBar(up, 4));
    EXPECT_EQ(up.Base, 4);
    EXPECT_EQ(up.End, 10);
    EXPECT_TRUE(CutOverclippedBar(up, 2));  // a shorter later bar leaves the cut as it was
    EXPECT_EQ(up.Base, 4);
    BarRect gone{0.1, 0.12, 0, 10};
    EXPECT_FALSE(CutOverclippedBar(gone, 12));
    BarRect down{0.1, 0.12, 0, -8};
    EXPECT_TRUE(CutOverclippedBar(down, -3));
    EXPECT_EQ(down.Base, -3);
    EXPECT_FALSE(CutOverclippedBar(down, -9));
}

}  // namespace
}  // namespace quorin::graph
