// The tick label dialog of a time bottom X axis (frmXBLabelTime): the labels' font, size and
// colour, and whether they show dates in a chosen format, texts of the user's, or nothing, where
// they stand and which major ticks get one. Also the colour pickers of the axis dialogs: a combo
// with a "not set" entry and "Select...", which opens the colours dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/editor/property_dialog_kit.h"
#include "graph/editor/property_dialogs.h"
#include "graph/editor/spec/graph_spec.h"

namespace quorin::ui {
class ComboBox;
class Control;
}  // namespace quorin::ui

namespace quorin::chart {

inline constexpr const char* XBLabelTimeFormName = "frmXBLabelTime";
inline constexpr const char* XBLabelSeriesFormName = "frmXBLabelSeries";
inline constexpr const char* YLabelFormName = "frmYLabel";

// The date label formats the dialog offers, in list order; each is stored as it reads.
const std::vector<std::string>& dateLabelFormats();

std::int16_t showXBLabelTimeDialog(PropertyDialogHost& host);
// The tick labels of a series bottom X axis (frmXBLabelSeries): the same font part, whether the
// labels are drawn and staggered, and their width and decimals.
std::int16_t showXBLabelSeriesDialog(PropertyDialogHost& host);
// The tick labels of the left or right Y axis (frmYLabel) for state.dialogPart: the font part,
// width, decimals and the modifier text.
std::int16_t showYLabelDialog(PropertyDialogHost& host);

void registerTickLabelDialogs(ChartexState& state);

}  // namespace quorin::chart
