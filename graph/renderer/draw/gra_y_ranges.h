// The data ranges of the two Y axes: every shown plot of every drawn group, clipped to the
// graph's period range at its own frequency, widens the range of its group's side; stacked
// groups widen it by their running sums.
#pragma once

#include <cstdint>
#include <span>

#include "graph/renderer/data/gra_data.h"
#include "graph/renderer/draw/gra_group_kinds.h"
#include "graph/renderer/scale/gra_scale.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

struct PeriodRange {
    bool Valid = false;
    std::int32_t First = 0;
    std::int32_t Last = -1;
};

// The graph's range at a plot's frequency: the first period holding the range's first date and
// the last by the group's rounding (2 for lines, 1 for bars).
PeriodRange PlotPeriods(const GraData& data, const GraFrequency& frequency, bool bars);

struct YDataRanges {
    AxisDataRange Left, Right;
    bool LeftUsed = false;  // a drawn group uses the side
    bool RightUsed = false;
};

// `kinds` from GroupKinds, one per group; `left_log` and `right_log` pass over values that are
// not positive on that side.
YDataRanges GatherYDataRanges(const GraSpec& spec, const GraData& data,
                              std::span<const GroupKind> kinds, bool left_log, bool right_log);

}  // namespace quorin::graph
