// The settings routines of the base floor's units: the output classes (REPORT, SAVEFILE,
// SCREEN, FILE) and CALENDAR. Their variables stay with the output writer and the dates;
// the routines stand here because they read and show values through kernel/settings.
#pragma once

#include "kernel/settings.h"

namespace quorin {

void ReportSettings(settings_request_type& request);
void SaveFileSettings(settings_request_type& request);
void ScreenSettings(settings_request_type& request);
void FileSettings(settings_request_type& request);
void CalendarSettings(settings_request_type& request);

}  // namespace quorin
