// One line plot drawn into its segment by its kind: markers, ticks, steps, a connected or
// smoothed line, or marked pieces with markers; the area under it for groups with shaded areas,
// and the data area's shading between the plot and a boundary.
#pragma once

#include <cstdint>
#include <span>

#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/draw/gra_lines.h"

namespace quorin::graph {

enum class PlotKind : std::int32_t {
    Point = 0,
    Tick = 1,
    Stepped = 2,
    Connected = 3,
    Smoothed = 4,
    ClusteredTick = 5,
};

enum class ShadingMode : std::int32_t {
    DownToXBottom = 0,
    DownToCrossing = 1,
    UpToXTop = 2,
    UpToCrossing = 3,
    ToPlot = 4,
    ToCrossing = 5,
};

struct LinePlotStyle {
    PlotKind Kind = PlotKind::Connected;
    bool Marked = false;
    float MarkerExtent = 0;  // a marked line's pieces stop 0.6 of it short of each marker
    bool Join = false;       // lines go on across missing values
    float TickWidth = 0;     // ticks, and the last step of a stepped line
};

// Draws the plot's points (data-area units, missing ones breaking the line) clipped to the data
// area's height 0 .. aspect. False when a point list could not be made or the kit refused an
// item: the graph then fails to draw.
bool DrawLinePlot(const GraSegment& segment, std::span<const GraPoint> points,
                  const LinePlotStyle& style, float aspect);

// The area under the plot's line down to the bottom of the data area, plot j of its group.
bool DrawShadedArea(const GraSegment& segment, std::span<const GraPoint> points, bool join,
                    std::int32_t j);

// The shading between the plot and the boundary of `mode` (not ToPlot, which ShadeBetween
// draws once both curves are known).
bool DrawShading(const GraSegment& segment, std::span<const GraPoint> points, ShadingMode mode,
                 float crossing_height, float aspect, bool join);

}  // namespace quorin::graph
