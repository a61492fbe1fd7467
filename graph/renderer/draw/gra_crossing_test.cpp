// The crossing line, the right scale lined up with the left one at the crossing values
// (including the ends of the left axis, where no finite scale can follow).
#include "graph/renderer/draw/gra_crossing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorin::graph {
namespace {

// Left value 50 stands at half height, so each changed case must bring its right value to fraction
// 0.5 by moving one end only.
TEST(GraCrossing, RightScaleLinedUpWithTheLeft) {
    const AxisScale left{0, 100, 0, 0, 5, {}};
    struct Case {
        const char* name;
        AxisScale right;
        double left_value, right_value;
        bool changed;
        double min, max;
    };
    // Value 2 stands too low on 0..10, so the low end moves to 10 - 8 / 0.5 = -6; value 8 stands
    // too high, so the high end moves to 0 + 8 / 0.5 = 16. Logarithmic axes do the same in
    // exponents: 100 on 1..100 gives 2 / 0.5 = 4, hence 10000.
    const Case cases[] = {
        {"low end moves", {0, 10, 0, 0, 5, {}}, 50, 2, true, -6, 10},
        {"high end moves", {0, 10, 0, 0, 5, {}}, 50, 8, true, 0, 16},
        {"left value outside its axis", {0, 10, 0, 0, 5, {}}, 150, 2, false, 0, 10},
        {"already level", {0, 10, 0, 0, 5, {}}, 50, 5, false, 0, 10},
        {"left value at the bottom", {0, 10, 0, 0, 5, {}}, 0, 2, false, 0, 10},
        {"left value at the top", {0, 10, 0, 0, 5, {}}, 100, 2, false, 0, 10},
        {"reversed right axis", {0, 10, 0, 1, 5, {}}, 50, 2, true, -6, 10},
        {"log right axis", {1, 100, 1, 0, 3, {}}, 50, 100, true, 1, 10000},
        {"log right low end", {1, 100, 1, 0, 3, {}}, 50, 2, true, 0.04, 100},
        {"log right value not positive", {1, 100, 1, 0, 3, {}}, 50, 0, false, 1, 100},
    };
    for (const Case& c : cases) {
        // The call changes its argument, so it works on a copy of the table's scale.
        AxisScale right = c.right;
        EXPECT_EQ(AlignCrossingScales(left, right, c.left_value, c.right_value), c.changed)
            << c.name;
        EXPECT_NEAR(right.Min, c.min, 1e-9) << c.name;
        EXPECT_NEAR(right.Max, c.max, 1e-9) << c.name;
        // Unchanged cases need not stand level, so only changed ones are compared.
        if (c.changed) {
            EXPECT_NEAR(CrossingOf(right, c.right_value, 1).Height,
                        CrossingOf(left, c.left_value, 1).Height, 1e-9)
                << c.name;
        }
    }
}

TEST(GraCrossing, LineHeight) {
    const AxisScale y{0, 100, 0, 0, 5, {}};
    CrossingPlace place = CrossingOf(y, 25, 0.5);
    EXPECT_TRUE(place.Drawn);
    EXPECT_NEAR(place.Height, 0.125, 1e-12);
    // A value off the axis still gets a height, limited to the top edge; only Drawn tells the two
    // apart.
    place = CrossingOf(y, 120, 0.5);
    EXPECT_FALSE(place.Drawn);
    EXPECT_NEAR(place.Height, 0.5, 1e-12);
}

}  // namespace
}  // namespace quorin::graph
