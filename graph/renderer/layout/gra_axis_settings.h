// The settings of an axis level of the graph specification as the scale and the tick drawing
// read them (effective values, inheritance resolved).
#pragma once

#include "graph/renderer/layout/gra_ticks.h"
#include "graph/renderer/scale/gra_scale.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

// The scale settings; the tick count is fixed when the first tick-count switch is on and the
// ticks do not stand at the axis's own values.
ScaleSettings ScaleSettingsOf(const AxisLevel& level, bool is_y);

// The tick settings of the level's tick part (drawn when the part is shown).
TickSettings TickSettingsOf(const AxisLevel& level);

// The time-tick settings of an X level: its tick frequencies, label numbering and whether every
// major period is ticked.
TimeTickSettings TimeTickSettingsOf(const AxisLevel& level);

}  // namespace quorin::graph
