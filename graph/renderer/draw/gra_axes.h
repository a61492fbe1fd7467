// What the axes draw besides their ticks: the labels of the value axes and of a time axis,
// measured in the first pass so that the frame can give them room and placed by their ticks
// once the frame is known, the grids with their bands across the data area, and the border
// lines of the axes by their Mode.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/layout/gra_axis_labels.h"
#include "graph/renderer/layout/gra_grids.h"
#include "graph/renderer/spec/gra_spec.h"
#include "graph/renderer/text/gra_text_block.h"

namespace quorin::graph {

// The room between a label and its text block's edge.
inline constexpr float kAxisLabelMargin = 0.01f;
// The gap between the two lines of staggered labels, as a graph fraction.
inline constexpr double kStaggerGap = 0.01;

// The measured labels of one axis. Sizes are in measuring units (the page's smaller side).
struct AxisLabelRow {
    GraSegment Segment{kNoKey};
    std::vector<GraTextBlock> Blocks;
    std::vector<double> Fractions;  // along the axis; the texts' order
    std::vector<GraSegment> LabelSegments;
    double LargestWidth = 0;
    double LargestHeight = 0;
    double FirstWidth = 0, FirstHeight = 0, LastWidth = 0, LastHeight = 0;
    bool RightJustified = false;
    LabelOverlap Overlap = LabelOverlap::Off;
    bool Periods = false;      // labels of a time axis
    bool StartOnTick = false;  // period labels start at their place rather than centre on it
    bool Shown() const { return Segment.key() != kNoKey && !Blocks.empty(); }
    // The band the row takes across the axis: the largest height, doubled with the gap when
    // staggered.
    double BandHeight(double gap_units) const;
};

// The first pass of a value axis's labels: `level` is the axis whose label part the axis shows
// (its own, or the other side's for an unused axis of Mode 3), null for none; its tick part
// tells whether the labels stand at its own tick values. `measurable`: the page is shown
// somewhere (else texts keep the size of 0); false when a label could not be measured on a
// measurable page.
bool BuildValueAxisLabels(const GraSegment& graph, int element, const AxisLevel* level,
                          const AxisScale& scale, bool measurable, AxisLabelRow& row);

// The first pass of a time axis's labels.
bool BuildPeriodAxisLabels(const GraSegment& graph, const AxisLabelPart& part, const TimeAxis& axis,
                           const GraFrequency& label_frequency, const GraFrequency& data_frequency,
                           std::int32_t placement, bool measurable, AxisLabelRow& row);

// Places a vertical axis's labels centred on their ticks: left labels end at `row_x`, right
// ones start there. `unit` is a measuring unit in data-area units.
bool PlaceVerticalLabels(AxisLabelRow& row, double row_x, bool left, double aspect, double unit);

// Places the bottom axis's labels on the row whose bottom is `row_y`; `gap` is the stagger gap
// in data-area units.
bool PlaceHorizontalLabels(AxisLabelRow& row, double row_y, double unit, double gap);

// The grids of the axes in use (`axes` as AxesInUse): `left` and `right` are the Y axes'
// major tick fractions, `x_values` the X axis's for an XY graph, else `time` is the X axis. An
// axis whose tick part stands at its own values has its grid there.
bool DrawGrids(const GraSegment& graph, const GraSpec& spec, std::int32_t axes,
               std::span<const double> left, std::span<const double> right,
               const std::vector<double>* x_values, const TimeAxis& time,
               const GraFrequency& tick_frequency, double aspect);

// The border lines of the data area on the sides whose axis is in use or has a Mode.
bool DrawAxisBorders(const GraSegment& graph, const GraSpec& spec, std::int32_t axes,
                     double aspect);

}  // namespace quorin::graph
