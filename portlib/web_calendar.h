// The web link's own small calendar: calendar dates to period numbers of a frequency code
// and back to the first or last day of a period, in the engine's frequency codes and period
// numbering. Day 0 is 1 January 1901 and every fourth year is a leap year.
#pragma once

#include <cstdint>
#include <string>

struct WebCalendarDate {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    friend bool operator==(const WebCalendarDate&, const WebCalendarDate&) = default;
};

// Days since 1 January 1901 of a date (its time of day ignored).
std::int32_t webDayNumber(const WebCalendarDate& date);
// The date of a day number, at 00:00:00.
WebCalendarDate webDayDate(std::int32_t dayNumber);
// 0 = Sunday .. 6 = Saturday.
std::int32_t webWeekday(std::int32_t dayNumber);

// Periods and years beyond this many from 1900 lie outside the calendar.
inline constexpr std::int32_t kWebCalendarReach = 1000000;

// A month 1..12, a day 1..31 and a year within the calendar's reach.
bool webValidDate(const WebCalendarDate& date);

// The period of `code` that holds `date`; 0 for a code outside every group or an invalid
// date.
std::int32_t webDateToPeriod(const WebCalendarDate& date, std::int32_t code);
// The first day of a period at 00:00:00, or its last day at 23:59:59; all zero for a code
// outside every group or a period beyond the calendar's reach.
WebCalendarDate webPeriodToDay(std::int32_t period, std::int32_t code, bool last);

// The date as the service reads it: "year/month/day" without leading zeros.
std::string webDateText(const WebCalendarDate& date);
