// SetReport, the "Set Report Options" dialog: shows the engine's report settings, and on OK
// either sends them as one SET (the main window's Options menu) or, opened for a command
// dialog's general options, puts the option text into that command's report slot and leaves
// the engine untouched.
#pragma once

#include "frontend/dialogs/options/option_dialog.h"

namespace quorin::ui {
class Form;
}

namespace quorin::frontend::options {

inline constexpr const char* SetReportFormName = "SetReport";
inline constexpr int ReportSlot = 4;

// Registers the design; the dialog works on this session and mode for as long as it lives.
void RegisterSetReportForm(ServerSession& session, OptionDialogMode& mode);
void DesignSetReportForm(ui::Form& form, ServerSession& session, OptionDialogMode& mode);

}  // namespace quorin::frontend::options
