// What a panel keeps of a transfer dialog's controls: each control of a kept kind as one value
// under its tab index, and the value put back. Text boxes keep their text; list boxes their
// items and one selection flag per item ("1" or "0"); combo boxes their items and the selected
// index, or "%%" and the typed text; check boxes their value; 3-D check boxes and option
// buttons -1 or 0; spread grids their size and every non-empty cell as row, column and text.
// List, combo and grid values are "|"-separated fields, escaped by the shared panel routines,
// so an item or cell holding "|" comes back whole.
#pragma once

#include <string>

namespace quorin::ui {
class Control;
}

namespace quorin::frontend::dialogs {

// What a key reads as when it is absent.
inline constexpr const char* PanelAbsent = "!&%~_#^";

// The panel file a typed name stands for: a name without a folder part lives in `folder`;
// ".pnl" is added to a file name without "."; the file name (not its folders) is in lower case.
std::string PanelPath(const std::string& text, const std::string& folder);
// Whether a panel keeps controls of this kind.
bool PanelKeepsControl(const ui::Control& control);
std::string EncodePanelControl(const ui::Control& control);
// Puts back a value (PanelAbsent: the control's absent state). False when a present value
// cannot be applied; a list, combo or grid value with too few fields changes nothing.
bool ApplyPanelControl(ui::Control& control, const std::string& value);
// A Receive Objects panel saved before its grid moved: key "28" begins "Empty" and key "30"
// does not.
bool IsOldReceiveLayout(const std::string& value28, const std::string& value30);

}  // namespace quorin::frontend::dialogs
