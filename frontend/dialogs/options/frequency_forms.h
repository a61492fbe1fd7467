// The session's frequency and period: SetFrequency ("Set Frequency", the frequency with its
// calendar details), NumPeriods ("Set Frequency Periodic", the number of periods of a periodic
// frequency) and SetPeriod ("Set Frequency & Period"). Opened from the Options menu they send
// SET FREQUENCY and SET PERIOD; SetFrequency opened from the General Options dialog fills
// its frequency slot instead.
#pragma once

#include <array>
#include <string>

#include "frontend/dialogs/options/option_dialog.h"

namespace quorin::frontend::options {

inline constexpr const char* SetFrequencyFormName = "SetFrequency";
inline constexpr const char* NumPeriodsFormName = "NumPeriods";
inline constexpr const char* SetPeriodFormName = "SetPeriod";
inline constexpr int FrequencySlot = 0;
inline constexpr int PeriodSlot = 1;

inline constexpr std::array<const char*, 10> FrequencyEntries = {
    "Annual", "SemiAnnual", "Quarterly", "BiMonthly", "Monthly",
    "Lunar",  "Tenday",     "Weekly",    "Daily",     "Periodic"};
inline constexpr int PeriodicEntry = 9;

// Fills a frequency list with the ten entries.
void AddFrequencyEntries(ui::ListBox& list);
// Selects the entry a frequency panel's caption names (any case); none when it names none.
void SelectFrequencyItem(ui::ListBox& list, const std::string& caption);

void RegisterFrequencyForms(ServerSession& session, OptionDialogMode& mode);
void DesignSetFrequencyForm(ui::Form& form, ServerSession& session, OptionDialogMode& mode);
void DesignNumPeriodsForm(ui::Form& form, const OptionDialogMode& mode);
void DesignSetPeriodForm(ui::Form& form, ServerSession& session, OptionDialogMode& mode);

}  // namespace quorin::frontend::options
