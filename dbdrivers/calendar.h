// The contract's calendar: day numbers from 1 January 1901 with every fourth year a leap
// year, period numbers of each frequency code and back. Shared by every driver.
#pragma once

#include "dbdrivers/cvn_api.h"

namespace cvn {

// Days since 1 January 1901 (day 0, a Tuesday); negative before it.
int DayNumber(int year, int month, int day);
CvnTimestamp DateOfDay(int dayNumber);
// 0 Sunday to 6 Saturday.
int Weekday(int dayNumber);
int DaysInMonth(int year, int month);

// Whether the code names a frequency the calendar can count with (an empty weekday mask,
// such as 400 or 528, does not).
bool IsKnownFrequency(int code);

// The period number of a date; 0 for an unknown code.
int day2per(int year, int month, int day, int code);
inline int day2per(const CvnTimestamp& t, int code) {
    return day2per(t.year, t.month, t.day, code);
}
// The first day of a period at 00:00:00; all zero for an unknown code.
CvnTimestamp per2day(int period, int code);
// The first moment of the period after the one holding t.
CvnTimestamp NextPeriod(const CvnTimestamp& t, int code);
// The first moment of the period holding t.
CvnTimestamp PeriodStart(const CvnTimestamp& t, int code);

}  // namespace cvn
