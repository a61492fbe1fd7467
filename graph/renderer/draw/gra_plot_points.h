// The points of one plot in the data area: each observation of the graph's period range placed
// on the time axis (or, in an XY graph, at its X series' value of the same period) and at its
// height on the group's Y scale, stacked groups adding their running sums first. A value that
// cannot be placed (missing, not finite, not positive on a logarithmic axis, or an XY period
// without an X value) is a missing point, which breaks the drawn line.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/renderer/calendar/gra_calendar.h"
#include "graph/renderer/draw/gra_points.h"
#include "graph/renderer/layout/gra_time_axis.h"
#include "graph/renderer/scale/gra_scale.h"

namespace quorin::graph {

// The height of a value in the data area (0 .. aspect), or kGraPointMissing.
float ValueHeight(const AxisScale& y, double value, double aspect);

// Running sums of a stacked group over the periods from FirstPeriod on.
struct StackSums {
    std::int32_t FirstPeriod = 0;
    std::vector<double> Sums;
    bool ZeroIsGap = false;  // stacked bars draw nothing for a value of exactly 0
};

struct PlotPoints {
    std::vector<GraPoint> Points;
    // The value each point shows (its running sum in a stacked group): what value notes print,
    // also on a logarithmic axis; kMissingValue where the point is missing.
    std::vector<double> Values;
};

// The periods `first` to `last` of the series' frequency on the time axis; with
// `between_ticks` each point moves right by half its own period.
PlotPoints TimePlotPoints(const GraSeriesValues& series, std::int32_t first, std::int32_t last,
                          const TimeAxis& axis, const AxisScale& y, double aspect,
                          bool between_ticks, StackSums* sums);

// An XY plot: period p pairs the plot's value with the X series' value of period p, across the
// X scale (log10 on a logarithmic X axis; its Reverse is not applied).
PlotPoints XYPlotPoints(const GraSeriesValues& series, const GraSeriesValues& x, std::int32_t first,
                        std::int32_t last, const AxisScale& x_scale, const AxisScale& y,
                        double aspect);

}  // namespace quorin::graph
