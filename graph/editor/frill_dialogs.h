// The frills of a graph as its dialogs edit them (mdlFrill): how many of each kind the graph file
// can hold, the defaults of a new line or box, the anchor point shown in and read from four
// text boxes; and the list dialogs of messages (frmTextFrill), lines (frmLineFrill) and boxes
// (frmBoxFrill), which edit a working copy of the kind's list and store it whole on OK or Apply.
// Mouse placement of frills lives with the graph window's selection.
#pragma once

#include <cstdint>

#include "graph/editor/property_dialog_kit.h"
#include "graph/editor/property_dialogs.h"
#include "graph/editor/spec/graph_spec.h"

namespace quorin::ui {
class TextBox;
}

namespace quorin::chart {

inline constexpr const char* TextFrillFormName = "frmTextFrill";
inline constexpr const char* LineFrillFormName = "frmLineFrill";
inline constexpr const char* BoxFrillFormName = "frmBoxFrill";

// Messages with a pointer or a justification other than Left need a place of the file's first
// message area, which has 20.
inline constexpr int MessagePointerPlaces = 20;

enum class FrillKind { Message, Line, Box, Circle };

// How many frills of the kind the graph may hold: 29 messages; lines, boxes and circles share
// the file's 18 places with each other and with the user tick values of the three axes, so the
// limit is 18 less the others (it may be below what the graph already holds, or below 0).
int frillLimit(const GraphSpecType& spec, FrillKind kind);

// Whether a message needs a place of the first message area.
bool needsPointerPlace(const TextFrillType& message);

// New frills as Insert makes them.
LineFrillType newLineFrill();
BoxFrillType newBoxFrill();

// Each shows its dialog modally on host.spec, opened on state.dialogFrill, and answers the
// change flags of OK (0 after Cancel); state.dialogFrill follows the current entry.
std::int16_t showTextFrillDialog(PropertyDialogHost& host);
std::int16_t showLineFrillDialog(PropertyDialogHost& host);
std::int16_t showBoxFrillDialog(PropertyDialogHost& host);

// Puts the three dialogs into the table of part dialogs, on the open graphs of the state.
void registerFrillDialogs(ChartexState& state);

}  // namespace quorin::chart
