// SetDisconnect, the "Set Disconnect Options" dialog: what the session's stop command saves
// and erases, kept in [Disconnect] of the profile, and the folder where the engine writes its
// options file. Opened from the Options menu and before a typed stop command.
#pragma once

#include <string>

#include "frontend/dialogs/options/option_dialog.h"

namespace quorin::ui {
class Form;
}

namespace quorin::frontend::options {

inline constexpr const char* SetDisconnectFormName = "SetDisconnect";

// The stop command of the four box settings.
std::string StopCommandText(bool save_options, bool save_banks, bool save_variables,
                            bool erase_work);

void RegisterSetDisconnectForm(ServerSession& session, const OptionDialogMode& mode);
void DesignSetDisconnectForm(ui::Form& form, ServerSession& session, const OptionDialogMode& mode);
// Shows the dialog modally and unloads it (the session's disconnect_options).
void ShowDisconnectOptions(ServerSession& session);

}  // namespace quorin::frontend::options
