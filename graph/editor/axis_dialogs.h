// The axis dialogs: frmAxes (what every axis takes unless it has its own: line style, tick
// sizes and style, tick label font, size and colour), frmYAxes (what both Y axes share),
// frmYAxis (the range, scale and direction of the left or the right Y axis) and
// frmXBAxisSeries (the range and scale of a bottom X axis that plots a series), frmXBAxisTime
// (the date range and data placement of a time axis) and frmAxisLine (the four axis lines,
// edited in a working copy and stored together).
#pragma once

#include <cstdint>

#include "graph/editor/property_dialogs.h"

namespace quorin::chart {

inline constexpr const char* AxesFormName = "frmAxes";
inline constexpr const char* YAxesFormName = "frmYAxes";
inline constexpr const char* YAxisFormName = "frmYAxis";
inline constexpr const char* XBAxisSeriesFormName = "frmXBAxisSeries";
inline constexpr const char* XBAxisTimeFormName = "frmXBAxisTime";
inline constexpr const char* AxisLineFormName = "frmAxisLine";

std::int16_t showAxesDialog(PropertyDialogHost& host);
std::int16_t showYAxesDialog(PropertyDialogHost& host);
// For state.dialogPart, the left or the right Y axis.
std::int16_t showYAxisDialog(PropertyDialogHost& host);
std::int16_t showXBAxisSeriesDialog(PropertyDialogHost& host);
std::int16_t showXBAxisTimeDialog(PropertyDialogHost& host);
// Opens on the line of state.dialogPart and moves it to the line shown last.
std::int16_t showAxisLineDialog(PropertyDialogHost& host);

void registerAxisDialogs(ChartexState& state);

}  // namespace quorin::chart
