// The time axis: the day calendar chosen by the weekdays setting and the plotted frequencies,
// the range as day positions (a reversed range keeps one day) and periods placed on it.
#include "graph/renderer/layout/gra_time_axis.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorin::graph {
namespace {

TEST(GraTimeAxis, DayCalendarByWeekdaysAndPlottedFrequencies) {
    const GraFrequency monthly = GraFrequency::FromCode(300);
    const GraFrequency weekdays = GraFrequency::FromCode(462);
    const GraFrequency with_saturday = GraFrequency::FromCode(463);
    const GraFrequency friday = GraFrequency::FromWeekday(5);
    const GraFrequency sunday = GraFrequency::FromWeekday(0);
    struct Case {
        const char* name;
        bool weekdays;
        std::vector<GraFrequency> plots;
        std::int32_t code;
    };
    const Case cases[] = {
        {"setting off", false, {monthly, weekdays}, 527},
        {"monthly and weekday series", true, {monthly, weekdays, friday}, 462},
        {"a daily series with Saturday", true, {weekdays, with_saturday}, 527},
        {"a weekly series on Sunday", true, {sunday}, 527},
        {"no plots", true, {}, 462},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayCalendar(c.weekdays, c.plots).code, c.code) << c.name;
}

TEST(GraTimeAxis, RangesAndPeriodPlaces) {
    const GraFrequency all = GraFrequency::FromCode(527);
    const auto year = MakeTimeAxis(all, GraDate{2020, 1, 1}, GraDate{2020, 12, 31});
    ASSERT_TRUE(year);
    EXPECT_EQ(year->DayCount, 366);
    EXPECT_EQ(year->FirstDate.Month, 1);
    EXPECT_EQ(year->LastDate.Day, 31);
    const GraFrequency monthly = GraFrequency::FromCode(300);
    const GraPeriod february = GraPeriod::OfDate(monthly, GraDate{2020, 2, 10}, 0);
    EXPECT_NEAR(PeriodFraction(*year, february), 31.0 / 366, 1e-12);

    // On Monday to Friday, a month that starts on a Saturday stands at the Monday after.
    const GraFrequency five = GraFrequency::FromCode(462);
    const auto weeks = MakeTimeAxis(five, GraDate{2020, 1, 27}, GraDate{2020, 2, 7});
    ASSERT_TRUE(weeks);
    EXPECT_EQ(weeks->DayCount, 10);
    const GraPeriod saturday_start = GraPeriod::OfDate(monthly, GraDate{2020, 2, 1}, 0);
    EXPECT_NEAR(PeriodFraction(*weeks, saturday_start), 5.0 / 10, 1e-12);

    // A range that ends before it starts keeps its first day.
    const auto reversed = MakeTimeAxis(all, GraDate{2020, 3, 1}, GraDate{2020, 2, 1});
    ASSERT_TRUE(reversed);
    EXPECT_EQ(reversed->DayCount, 1);
    EXPECT_EQ(reversed->LastDay, reversed->FirstDay);
}

}  // namespace
}  // namespace quorin::graph
