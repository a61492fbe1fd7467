// PLOT and SCATTER: series against time and one expression against another as character
// plots on the estimation library's plot canvas. Neither command has settings of its own.
#pragma once

namespace quorin {

inline constexpr int MaxPlotElements = 5;
// The canvas rows both commands use.
inline constexpr int PlotCommandRows = 24;

void RunPlotOne();
void RunScatterOne();

}  // namespace quorin
