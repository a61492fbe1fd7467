// The locator: days on a time axis by truncation, values on an XY graph's axis, vertical values
// above the data area, and a locator that no drawing filled.
#include "graph/renderer/layout/gra_locator.h"

#include <gtest/gtest.h>

namespace quorin::graph {
namespace {

TEST(GraLocator, DaysOnATimeAxisAndValuesAbove) {
    const GraFrequency daily = GraFrequency::FromCode(527);
    ASSERT_TRUE(daily.valid);
    const GraPeriod first = GraPeriod::OfDate(daily, GraDate{2020, 1, 1}, 0);
    const auto day0 = static_cast<std::int32_t>(first.Number());
    GraLocator locator;
    locator.SetPeriodAxis(daily, day0, day0 + 10);
    locator.SetValueRange(-20, 100);
    locator.SetDataArea(0.1f, 0.2f, 0.9f, 0.8f);
    struct Case {
        double x;
        int day;
    };
    // Ten days span x 0.1 to 0.9. At 0.5 the offset is 5, the 6th; at 99 percent of the width it
    // is 9.9, cut to 9, the 10th. Only the right edge itself reaches the 11th.
    for (const Case& c : {Case{0.1, 1}, Case{0.9, 11}, Case{0.5, 6}, Case{0.1 + 0.8 * 0.99, 10}}) {
        const GraDataLocation at = locator.LocateData(c.x, 0.5);
        EXPECT_EQ(at.Kind, 0);
        EXPECT_EQ(at.Period1, 2020) << c.x;
        EXPECT_EQ(at.Period2, 1) << c.x;
        EXPECT_EQ(at.Period3, c.day) << c.x;
        EXPECT_NEAR(at.VerticalValue, 40, 1e-4);
    }
    EXPECT_NEAR(locator.LocateData(0.5, 0.2).VerticalValue, 100, 1e-4);
    // A y of 0.1 lies above the top at 0.2: the ratio is 0.7 / 0.6, which extrapolates to about
    // 120.
    EXPECT_GT(locator.LocateData(0.5, 0.1).VerticalValue, 100);
}

TEST(GraLocator, ValuesOfAnXYGraphAndAnUnfilledLocator) {
    GraLocator locator;
    locator.SetValueAxis(0, 50);
    locator.SetValueRange(1, 3);
    locator.SetDataArea(0, 0, 1, 1);
    // Across, 0.25 of 0 to 50 is 12.5; y 0.75 is a quarter of the way up, 1 + 0.25 * 2 = 1.5.
    const GraDataLocation at = locator.LocateData(0.25, 0.75);
    EXPECT_EQ(at.Kind, 1);
    EXPECT_NEAR(at.Value, 12.5, 1e-5);
    EXPECT_NEAR(at.VerticalValue, 1.5, 1e-5);

    // The reset must also undo the value axis set above, so the kind falls back to 0.
    locator.Reset();
    const GraDataLocation empty = locator.LocateData(0.5, 0.5);
    EXPECT_EQ(empty.Kind, 0);
    EXPECT_EQ(empty.VerticalValue, 0);
    EXPECT_EQ(empty.Period1, 0);
}

}  // namespace
}  // namespace quorin::graph
