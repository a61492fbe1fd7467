// GetPath, the "Select Path" dialog: a drive list (the root only here) and a folder list. OK
// leaves the chosen folder in the form's tag, Cancel an empty tag; both hide the form, and
// its caller reads the tag and unloads it.
#pragma once

#include <string>

#include "frontend/dialogs/options/option_dialog.h"

namespace quorin::ui {
class Form;
}

namespace quorin::frontend::options {

inline constexpr const char* GetPathFormName = "GetPath";

void RegisterGetPathForm(const OptionDialogMode& mode);
void DesignGetPathForm(ui::Form& form, const OptionDialogMode& mode);
// Shows the dialog modally and unloads it: the chosen folder, or empty when cancelled.
std::string PickPath();

}  // namespace quorin::frontend::options
