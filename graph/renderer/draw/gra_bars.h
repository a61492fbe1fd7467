// Geometry of bar groups in the data area: how groups that cluster share the width of a
// period, where a bar's base lies, where each bar stands by the axis's label placement, how it
// is clipped to the data area, at which depth it lies, and how the later plots of an
// "Overclipped" group cut the bars of the first. Lengths are data-area units: x 0..1 across,
// y 0..Aspect up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graph/renderer/scale/gra_scale.h"

namespace quorin::graph {

enum class BarKind : std::int32_t { Clustered = 0, Overlaid = 1, Stacked = 2, Overclipped = 3 };
enum class LabelPlacement : std::int32_t {
    StartOnTick = 0,
    CenterOnTick = 1,
    CenterBetweenTicks = 2,
};

// A drawn group as the cluster record sees it.
struct ClusterMember {
    bool BarGroup = true;
    bool ClusteredTick = false;  // a line group of kind "ClusteredTick"
    BarKind Kind = BarKind::Clustered;
    std::int32_t PlotsInList = 0;  // hidden plots included
    std::int32_t ShownPlots = 0;
    double BarGap = 0;
};

struct BarCluster {
    bool More = false;
    double SlotWidth = 0;
    double BarWidth = 0;
    std::int32_t Total = 0;
    double BarGap = 0;
    std::int32_t BarsPerPeriod = 0;
    // Each member's first slot; -1 for one that takes no part.
    std::vector<std::int32_t> FirstSlot;
};

// `slot_width` is the width of the finest period of the members' shown plots: the distance to
// the period after their first one on the day calendar, over DayCount.
BarCluster MakeBarCluster(std::span<const ClusterMember> members, double slot_width);

struct BarBase {
    double Height = 0;
    bool OriginBelow = false;  // the origin lies below the axis minimum (or is not positive on
                               // a logarithmic axis)
    bool OriginAbove = false;
};
BarBase BarBaseOf(const AxisScale& y, double origin, double aspect);

struct BarWidths {
    double SlotWidth = 0;
    double BarWidth = 0;
    std::int32_t BarsPerPeriod = 1;
};

// The left edge of plot j's bar at a period that starts at `x`; `first_slot` moves a clustering
// group into its place (0 when the cluster record has no More).
double BarLeft(double x, const BarWidths& widths, std::int32_t first_slot, LabelPlacement placement,
               BarKind kind, std::int32_t j);

struct BarRect {
    double Left = 0, Right = 0;
    double Base = 0, End = 0;  // End is the value's end; above Base for a bar growing upwards
};

// The bar clipped to the data area, or nothing when it is not drawn: a bar narrower than
// nothing after clipping, or a value beyond the axis end that its origin lies beyond.
std::optional<BarRect> ClipBar(double left, double width, const BarBase& base, double end,
                               double aspect, bool value_below_min, bool value_above_max);

// The bar's depth; a smaller depth lies in front.
double BarDepth(BarKind kind, double length, double room, std::int32_t j,
                std::int32_t plots_in_list);

// A later bar of an "Overclipped" group cuts the remembered bar of its index: false when it
// reaches beyond the remembered bar's end (the bar is removed), else the remembered bar keeps
// only its part beyond the later bar's end.
bool CutOverclippedBar(BarRect& kept, double later_end);

}  // namespace quorin::graph
