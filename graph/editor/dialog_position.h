// Where each property dialog was last closed, kept in CHARTEX.INI under [Dialog Position] with
// the dialog's caption as key and "left,top" in twips as value.
#pragma once

namespace quorin::ui {
class Form;
}

namespace quorin::chart {

inline constexpr const char* DialogPositionSection = "Dialog Position";

// On every dialog's unload.
void saveDialogPosition(const ui::Form& form);
// On every dialog's load: the saved place, or the screen's centre when there is none, it
// cannot be read, either number is 32767 or does not fit a 16-bit place.
void restoreDialogPosition(ui::Form& form);

}  // namespace quorin::chart
