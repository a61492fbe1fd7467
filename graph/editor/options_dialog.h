// The graph options dialog frmOptions: the program's own options (data retrieval, picture
// saving, JPEG quality, black backgrounds of older files) and the renderer's output options and
// defaults for new graphs. OK hands the renderer's two records to the renderer, which stores
// them in its sections of CHARTEX.INI at once; the program's keys are written at shut-down.
#pragma once

#include "graph/editor/chartex_state.h"

namespace quorin::chart {

inline constexpr const char* OptionsFormName = "frmOptions";

// Shown modally on the program's state.
void showOptionsDialog(ChartexState& state);

}  // namespace quorin::chart
