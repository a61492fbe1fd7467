// frmTemplate: the graph every new graph starts from. Reads and sets the Template setting; a
// template that cannot be read is reported when a new graph is made, not here.
#pragma once

#include "graph/editor/chartex_state.h"

namespace quorin::chart {

inline constexpr const char* TemplateFormName = "frmTemplate";

// Registers the dialog's design; its events work on `state`.
void registerTemplateDialog(ChartexState& state);
// Shows the dialog modally (the File menu's template command).
void showTemplateDialog(ChartexState& state);

}  // namespace quorin::chart
