// The object selector's window, ObjSelector, through which every Index... button picks
// objects, and the Save List window, frmSaveList, in which the search asks for a list's name
// and label. The Find and the names the selector hands back are object_selector's; this unit
// owns the two windows and the wiring of their controls.
#pragma once

#include <string>

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::frontend::dialogs {

inline constexpr const char* SelectorFormName = "ObjSelector";
inline constexpr const char* SaveListFormName = "frmSaveList";

// Registers both designs and installs PickObjectName as the environment's picker.
void RegisterSelectorForms(DialogEnvironment& env);

// Shows the selector modally for the request and returns its result ("" on Cancel).
std::string PickObjectName(DialogEnvironment& env, SelectorRequest& request);
// Loads the selector's window for the request without showing it; the request must outlive
// the window.
ui::Form& LoadObjectSelector(DialogEnvironment& env, SelectorRequest& request);

}  // namespace quorin::frontend::dialogs
