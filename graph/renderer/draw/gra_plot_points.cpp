/*
 * Turns series values into drawable points, one for each period from `first` to `last`, gaps
 * included, so Points and Values stay parallel. Both builders get the height from ValueHeight and
 * mark the value missing where the height is. Stacking works through the caller's StackSums, which
 * must be passed on from plot to plot in stacking order.
 */
#include "graph/renderer/draw/gra_plot_points.h"

#include <cmath>

#include "graph/renderer/layout/gra_frame.h"

namespace quorin::graph {
namespace {

bool Present(double v) {
    return v != kMissingValue && std::isfinite(v);
}

// On a logarithmic scale from 1 to 100 the value 10 lies at (1 - 0) / (2 - 0) = 0.5. NaN stands
// for a value that has no place, which XYPlotPoints turns into a gap.
double XFraction(const AxisScale& x, double value) {
    if (x.Log) {
        if (!(value > 0) || !(x.Min > 0)) return std::nan("");
        return (std::log10(value) - std::log10(x.Min)) / (std::log10(x.Max) - std::log10(x.Min));
    }
    return x.Max != x.Min ? (value - x.Min) / (x.Max - x.Min) : 0;
}

}  // namespace

float ValueHeight(const AxisScale& y, double value, double aspect) {
    // The test for a positive value comes before ValueFraction, so no logarithm of 0 or less is
    // asked for.
    if (!Present(value) || (y.Log && !(value > 0))) return kGraPointMissing;
    const double height = ValueFraction(y, value) * aspect;
    return std::isfinite(height) ? static_cast<float>(height) : kGraPointMissing;
}

PlotPoints TimePlotPoints(const GraSeriesValues& series, std::int32_t first, std::int32_t last,
                          const TimeAxis& axis, const AxisScale& y, double aspect,
                          bool between_ticks, StackSums* sums) {
    PlotPoints out;
    const GraFrequency frequency = GraFrequency::FromCode(series.frequencyCode);
    if (!frequency.valid || last < first) return out;
    for (std::int32_t p = first; p <= last; ++p) {
        const GraPeriod period = GraPeriod::Make(frequency, static_cast<std::uint32_t>(p));
        double x = PeriodFraction(axis, period);
        if (between_ticks) x += (PeriodFraction(axis, period.Plus(1)) - x) / 2;
        double value = series.Value(p);
        if (sums && sums->ZeroIsGap && value == 0) value = kMissingValue;
        if (Present(value) && sums) {
            // Widened to 64 bits because the difference of two 32-bit period numbers may not fit
            // in 32.
            const std::int64_t at = static_cast<std::int64_t>(p) - sums->FirstPeriod;
            if (at >= 0 && at < static_cast<std::int64_t>(sums->Sums.size()))
                value = sums->Sums[static_cast<std::size_t>(at)] += value;
        }
        const float height = ValueHeight(y, value, aspect);
        out.Points.push_back(GraPoint{static_cast<float>(x), height, 0});
        out.Values.push_back(height == kGraPointMissing ? kMissingValue : value);
    }
    return out;
}

PlotPoints XYPlotPoints(const GraSeriesValues& series, const GraSeriesValues& x, std::int32_t first,
                        std::int32_t last, const AxisScale& x_scale, const AxisScale& y,
                        double aspect) {
    PlotPoints out;
    // Period numbers can be paired only within one frequency.
    if (series.frequencyCode != x.frequencyCode || last < first) return out;
    for (std::int32_t p = first; p <= last; ++p) {
        const double value = series.Value(p);
        const double along = Present(x.Value(p)) ? XFraction(x_scale, x.Value(p)) : std::nan("");
        float height = ValueHeight(y, value, aspect);
        // A period whose X value is missing or absent is a gap, as a missing Y is.
        if (!std::isfinite(along)) height = kGraPointMissing;
        // A gap still needs a finite x, so 0 is put in; the missing height marks the point.
        out.Points.push_back(
            GraPoint{std::isfinite(along) ? static_cast<float>(along) : 0.0f, height, 0});
        out.Values.push_back(height == kGraPointMissing ? kMissingValue : value);
    }
    return out;
}

}  // namespace quorin::graph
