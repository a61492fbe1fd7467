// The go-to dialog frmGoTo: asks the procedure editor's user for a line number or a search
// text and checks it; the caller reads the result while the dialog is hidden and does the
// search itself. OK hides the dialog with its Tag "OK" (the option and the text stay for the
// next use); Cancel unloads it with an empty Tag.
#pragma once

#include <string>

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::frontend::editors {

inline constexpr const char* GoToFormName = "frmGoTo";
inline constexpr const char* GoToCaption = "GoTo Line Number or Text";

// The check OK makes of the trimmed criteria: empty when it is accepted, else the box's text.
// `overflow` is set when the line number lies beyond the 16-bit range (shown with the warning
// icon instead of the error icon).
std::string CheckGoToCriteria(const std::string& criteria, bool line_number, bool& overflow);

void RegisterGoToDialog(dialogs::DialogEnvironment& env);

}  // namespace quorin::frontend::editors
