// Dates, frequencies and calendars: the session frequency and the CALENDAR settings.
#pragma once

#include <cstdint>

namespace quorin {

struct calendar_settings_type {
    bool NOTATION = false;  // dates written y:m:d are calendar dates
};

struct dates_unit_type {
    calendar_settings_type calendar;
};
extern dates_unit_type Dates;

void InitDates();

}  // namespace quorin
