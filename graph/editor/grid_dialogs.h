// The dialogs of the data area's grids as a whole (frmGridProperties: the settings every grid
// takes unless it has its own) and of the cross line (frmCrossLineProperties: where it crosses
// the two Y axes and how it is drawn), and frmGridXYProperties (the X, left Y and right Y grids,
// each field "Same as All Grids" or its own). Their draw flags are stored as 1, not -1.
#pragma once

#include <cstdint>

#include "graph/editor/property_dialogs.h"

namespace quorin::chart {

inline constexpr const char* GridFormName = "frmGridProperties";
inline constexpr const char* CrossLineFormName = "frmCrossLineProperties";
inline constexpr const char* GridXYFormName = "frmGridXYProperties";

std::int16_t showGridDialog(PropertyDialogHost& host);
std::int16_t showCrossLineDialog(PropertyDialogHost& host);
// One of the single grids (X, left Y, right Y), opened on state.dialogPart's and moving it to the
// grid shown last; all three are edited in a working copy and stored together.
std::int16_t showGridXYDialog(PropertyDialogHost& host);

void registerGridDialogs(ChartexState& state);

}  // namespace quorin::chart
