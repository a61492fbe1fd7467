// Plot points: periods on the time axis, heights on linear and logarithmic scales, running sums
// of stacked plots, points between ticks, and XY pairs with gaps where X is missing.
#include "graph/renderer/draw/gra_plot_points.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorin::graph {
namespace {

GraSeriesValues Series(std::int32_t code, std::int32_t first, std::vector<double> v) {
    GraSeriesValues s;
    s.Set(code, first, static_cast<std::int32_t>(v.size()), v.data());
    return s;
}

TEST(GraPlotPoints, TimePointsHeightsAndStackedSums) {
    const GraFrequency annual = GraFrequency::FromCode(100);
    const GraPeriod y2000 = GraPeriod::OfDate(annual, GraDate{2000, 6, 1}, 0);
    const auto first = static_cast<std::int32_t>(y2000.Number());
    const auto axis =
        MakeTimeAxis(GraFrequency::FromCode(527), GraDate{2000, 1, 1}, GraDate{2003, 12, 31});
    ASSERT_TRUE(axis);
    const AxisScale y{0, 20, 0, 0, 5, {}};
    const GraSeriesValues a = Series(100, first, {5, kMissingValue, 10, 20});
    StackSums sums{first, std::vector<double>(4, 0.0)};

    PlotPoints p = TimePlotPoints(a, first, first + 3, *axis, y, 0.5, false, &sums);
    ASSERT_EQ(p.Points.size(), 4u);
    EXPECT_NEAR(p.Points[0].x, 0, 1e-7);
    EXPECT_NEAR(p.Points[1].x, 366.0 / axis->DayCount, 1e-6);
    EXPECT_NEAR(p.Points[0].y, 0.125, 1e-7);
    EXPECT_EQ(p.Points[1].y, kGraPointMissing);
    EXPECT_EQ(p.Values[1], kMissingValue);

    // The second plot of the stack stands on the first.
    const GraSeriesValues b = Series(100, first, {1, 2, 3, 4});
    p = TimePlotPoints(b, first, first + 3, *axis, y, 0.5, true, &sums);
    EXPECT_EQ(p.Values, (std::vector<double>{6, 2, 13, 24}));
    EXPECT_NEAR(p.Points[0].y, 0.15, 1e-7);
    EXPECT_NEAR(p.Points[3].y, 0.6, 1e-6);  // above the axis: clipped later
    // Between the ticks: half a year further right.
    EXPECT_NEAR(p.Points[0].x, 183.0 / axis->DayCount, 1e-6);

    // Stacked bars: a value of exactly 0 is no bar and adds nothing.
    StackSums bar_sums{first, std::vector<double>(2, 0.0), true};
    p = TimePlotPoints(Series(100, first, {0, 3}), first, first + 1, *axis, y, 0.5, false,
                       &bar_sums);
    EXPECT_EQ(p.Points[0].y, kGraPointMissing);
    EXPECT_EQ(p.Values[1], 3);

    // On a logarithmic axis a value that is not positive is a gap; notes show the value.
    const AxisScale log{1, 100, 1, 0, 3, {}};
    p = TimePlotPoints(Series(100, first, {-1, 10}), first, first + 1, *axis, log, 1, false,
                       nullptr);
    EXPECT_EQ(p.Points[0].y, kGraPointMissing);
    EXPECT_NEAR(p.Points[1].y, 0.5, 1e-7);
    EXPECT_EQ(p.Values[1], 10);
}

TEST(GraPlotPoints, XYPairsWithGapsWhereXIsMissing) {
    const GraSeriesValues y_series = Series(100, 100, {1, 2, 3, 4});
    const GraSeriesValues x_series = Series(100, 101, {10, kMissingValue, 30});
    const AxisScale xs{0, 40, 0, 0, 5, {}}, ys{0, 4, 0, 0, 5, {}};
    const PlotPoints p = XYPlotPoints(y_series, x_series, 100, 103, xs, ys, 1);
    ASSERT_EQ(p.Points.size(), 4u);
    EXPECT_EQ(p.Points[0].y, kGraPointMissing);  // before the X series starts
    EXPECT_NEAR(p.Points[1].x, 0.25, 1e-7);
    EXPECT_NEAR(p.Points[1].y, 0.5, 1e-7);
    EXPECT_EQ(p.Points[2].y, kGraPointMissing);  // X missing
    EXPECT_NEAR(p.Points[3].x, 0.75, 1e-7);
    // Another frequency than the X series draws nothing.
    EXPECT_TRUE(XYPlotPoints(Series(300, 100, {1}), x_series, 100, 100, xs, ys, 1).Points.empty());
}

}  // namespace
}  // namespace quorin::graph
