// SetGenOptions, the "General Options" dialog behind every command dialog's General... button:
// the frequency, period and report decimals of the next command (its option slots 0, 1 and
// 4) or of the session ("&QUORIN Defaults"), and the option class dialogs in their slot mode.
// It stays loaded, hidden, between showings and keeps its values; ClearCommandOptions unloads
// it with the emptying of the slots.
#pragma once

#include "frontend/dialogs/options/option_dialog.h"

namespace quorin::frontend::options {

inline constexpr const char* SetGenOptionsFormName = "SetGenOptions";
inline constexpr int MaxDecimals = 20;

// The report slot with its decimals set: "Report Decimals d" for an empty slot, else the slot
// up to its first "Decimals" (any case) followed by "Decimals d".
std::string ReportSlotWithDecimals(const std::string& slot, const std::string& decimals);

void RegisterGenOptionsForm(ServerSession& session, OptionDialogMode& mode);
void DesignGenOptionsForm(ui::Form& form, ServerSession& session, OptionDialogMode& mode);

}  // namespace quorin::frontend::options
