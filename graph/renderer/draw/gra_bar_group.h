// A bar group drawn into its plots' segments: each shown plot's bars placed in their period by
// the cluster and the label placement, clipped to the data area, at their kind's depth; an
// "Overclipped" group draws only what stays of its first plot's bars beyond the later plots'.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/draw/gra_bars.h"
#include "graph/renderer/draw/gra_plot_points.h"

namespace quorin::graph {

struct BarGroupStyle {
    BarKind Kind = BarKind::Clustered;
    LabelPlacement Placement = LabelPlacement::StartOnTick;
    BarWidths Widths;
    std::int32_t FirstSlot = 0;    // the group's place in the cluster (0 without More)
    std::int32_t PlotsInList = 0;  // hidden plots included
    bool Reverse = false;          // the Y axis runs from high to low
};

// `plots` holds each shown plot's points: x the left edge of its period, y the height of its
// value (or of its running sum; a stacked group's values of 0 are gaps). False when the kit
// refused a bar.
bool DrawBarGroup(std::span<const GraSegment> segments, std::span<const PlotPoints> plots,
                  const BarGroupStyle& style, const BarBase& base, float aspect);

}  // namespace quorin::graph
