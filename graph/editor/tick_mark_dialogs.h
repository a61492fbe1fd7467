// The tick mark dialogs of the left or right Y axis (frmYTick) and of a time bottom X axis
// (frmXBTickTime) or a series bottom X axis (frmXBTickSeries). frmYTick: whether and how the marks
// are drawn, regular ticks by counts or customised tick values typed into a list. The tick values
// take places of the graph file's area of 18 that lines, boxes, circles and the other axes'
// tick values also use, so the list never takes more than that area has left.
#pragma once

#include <cstdint>

#include "graph/editor/property_dialogs.h"
#include "graph/editor/spec/graph_spec.h"

namespace quorin::chart {

inline constexpr const char* YTickFormName = "frmYTick";
inline constexpr const char* XBTickTimeFormName = "frmXBTickTime";
inline constexpr const char* XBTickSeriesFormName = "frmXBTickSeries";
inline constexpr int LeftYTickPart = 15, RightYTickPart = 20;

// How many tick values the axis may hold: at most 18, less the places that the frills and the
// other two axes' tick values take (never below 0).
int tickValueLimit(const GraphSpecType& spec, const GraphYAxis& axis);
int tickValueLimit(const GraphSpecType& spec, const GraphXBAxis& axis);

// Shows the dialog modally for state.dialogPart (the left or right Y tick marks).
std::int16_t showYTickDialog(PropertyDialogHost& host);

// The bottom X tick marks of a time axis: style, placement and the calendar frequencies of the
// major and minor ticks.
std::int16_t showXBTickTimeDialog(PropertyDialogHost& host);

// The bottom X tick marks of a series axis: as the Y dialog, with counts that select the
// regular ticks instead of asking.
std::int16_t showXBTickSeriesDialog(PropertyDialogHost& host);

void registerTickMarkDialogs(ChartexState& state);

}  // namespace quorin::chart
