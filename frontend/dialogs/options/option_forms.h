// Every option dialog of the front end registered at once, for the main window's Options menu
// and for the command dialogs' General... button.
#pragma once

#include "frontend/dialogs/options/class_dialogs.h"
#include "frontend/dialogs/options/frequency_forms.h"
#include "frontend/dialogs/options/general_options_form.h"
#include "frontend/dialogs/options/get_path_form.h"
#include "frontend/dialogs/options/option_dialog.h"
#include "frontend/dialogs/options/set_disconnect_form.h"
#include "frontend/dialogs/options/set_report_form.h"

namespace quorin::frontend::options {

// Registers the designs, and makes the disconnect options dialog the one a typed stop command
// shows. The dialogs work on this session and mode for as long as they live.
void RegisterOptionForms(ServerSession& session, OptionDialogMode& mode);

}  // namespace quorin::frontend::options
