// The engine's calendar: day numbers of the years 1901-2099, the period numbers of the ten
// frequencies and their ties to calendar days, the session frequency state (kind and code live
// in the session record), the session PERIOD dates and the CALENDAR settings. Date tokens are
// read by the scanner and the option readers; this unit converts and writes them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kernel/engine_types.h"

namespace quorin {

enum FREQUENCY_KIND : std::uint8_t {
    FreqANNUAL = 0,
    FreqSEMIANNUAL = 1,
    FreqQUARTERLY = 2,
    FreqBIMONTHLY = 3,
    FreqMONTHLY = 4,
    FreqTENDAY = 5,
    FreqLUNAR = 6,
    FreqWEEKLY = 7,
    FreqDAILY = 8,  // also the kind of a calendar date (year, month, day)
    FreqPERIODIC = 9,
};
inline constexpr int FrequencyKinds = 10;
inline constexpr std::uint8_t CalendarDateKind = FreqDAILY;

// Years are held as years since 1900.
inline constexpr std::int16_t FirstValidYear = 1;   // 1901
inline constexpr std::int16_t LastValidYear = 199;  // 2099

// A session PERIOD spans at most this many periods.
inline constexpr std::int32_t MaxSessionPeriods = 8000;

// Days before each month in a leap year; index 12 is the length of a leap year.
inline constexpr std::array<std::int16_t, 13> CumulativeMonthDays{0,   31,  60,  91,  121, 152, 182,
                                                                  213, 244, 274, 305, 335, 366};

// The numeric frequency code of each frequency word, by kind (ANNUAL .. PERIODIC).
inline constexpr std::array<std::int32_t, FrequencyKinds> FrequencyWordCodes{
    100, 600, 200, 700, 300, 800, 900, 402, 462, 0};

// Characters a period label takes on the character plot canvas, by kind.
inline constexpr std::array<std::int32_t, FrequencyKinds> FrequencyDateWidths{4, 3, 3, 3, 3,
                                                                              3, 6, 6, 6, 2};

// Weekdays by index, 0 = Sunday .. 6 = Saturday; each byte 0 or 1.
using weekday_mask_type = std::array<std::uint8_t, 7>;
inline constexpr weekday_mask_type DefaultLiveDays{0, 1, 1, 1, 1, 1, 0};  // Monday to Friday

// The collapse and interpolation methods of frequency conversion, as stored in settings.
enum CollapseMethod : std::uint8_t {
    CollapseEMPTY = 0,
    CollapseTOTAL,
    CollapseAVERAGE,
    CollapseMINIMUM,
    CollapseMAXIMUM,
    CollapseFIRST,
    CollapseLAST,
    CollapseRANGE,
    CollapseSPREAD,
};
enum InterpolationMethod : std::uint8_t {
    InterpolEMPTY = 0,
    InterpolSPLINE,
    InterpolREPEAT,
    InterpolLINEAR,
    InterpolGEOMETRIC,
    InterpolPRORATE,
    InterpolLAGRANGE,
    InterpolPATTERN,
};

// A calendar date: a year above 1900 is reduced by 1900. The result has period 1 and kind 8.
constexpr period_date_type MakeDate(std::int16_t year, std::int16_t month, std::int16_t day) {
    period_date_type date;
    date.year = static_cast<std::int16_t>(year > 1900 ? year - 1900 : year);
    date.notation_year = date.year;
    date.period = 1;
    date.offset = 0;
    date.month = month;
    date.day = day;
    date.kind = CalendarDateKind;
    return date;
}

// All zero with kind 9; converts to period 1.
inline constexpr period_date_type NullDate{};

// The whole session frequency state, as SaveFrequency copies it.
struct frequency_state_type {
    std::uint8_t kind = FreqANNUAL;
    std::uint8_t live_day_count = 5;
    weekday_mask_type weekday_mask = DefaultLiveDays;
    std::uint8_t periods_per_year = 1;
    std::int32_t frequency_code = 100;
    std::int32_t date_width = 4;
};

// The CALENDAR class. COLLAPSE is the same value as the GLOBAL setting CONVERT.
struct calendar_settings_type {
    weekday_mask_type LIVEDAYS = DefaultLiveDays;      // the live days of DAILY
    std::uint8_t WEEKEND = 5;                          // weekday on which a WEEKLY period ends
    period_date_type MOONDATE = MakeDate(1980, 1, 1);  // a day on which a LUNAR period starts
    std::uint8_t MONTHEND = 2;  // month (1 or 2) in which the first BIMONTHLY period ends
    bool NOTATION = false;      // dates written y:m are year and month
    std::uint8_t COLLAPSE = CollapseEMPTY;
    std::uint8_t INTERPOL = InterpolPRORATE;
    bool PARTIAL = true;
};

struct dates_unit_type {
    calendar_settings_type calendar;
    // The session frequency state besides its kind and code (in Settings.session).
    // live_day_count: weekdays in the mask (WEEKLY, DAILY); for BIMONTHLY the month in which
    // the first period of a year ends; 1 for LUNAR.
    std::uint8_t live_day_count = 5;
    weekday_mask_type weekday_mask = DefaultLiveDays;
    // As the frequency says; the live-day count for DAILY; 5 for WEEKLY; the phase for LUNAR.
    std::uint8_t periods_per_year = 1;
    std::int32_t date_width = 4;
    // The frequency code the state above was set for. When the session record is put back
    // with another code, the state is set again from it before it is next used.
    std::int32_t state_code = 100;
    // The session PERIOD as the two dates it was given with.
    period_date_type period_start = MakeDate(1980, 1, 1);
    period_date_type period_end = MakeDate(1985, 12, 31);
};
extern dates_unit_type Dates;

void InitDates();

// The CALENDAR defaults, with the PERIOD dates and the live days that go with them.
void CalendarDefaults();
// After a CALENDAR option changed: the session code is recomputed and set again.
void ApplyCalendarSettings();

// Calendar days. Day 0 is 1 January 1901 (a Tuesday); weekday index 0 is Sunday.
bool IsLeapYear(std::int16_t year);
std::int16_t DaysInMonth(std::int16_t year, std::int16_t month);  // 0 for a month outside 1..12
std::int32_t DaysBeforeYear(std::int16_t year);                   // day number of 1 January
std::int16_t YearOfDay(std::int32_t n);  // n counted from 1 (day number + 1)
// Day number and weekday of a calendar date; returns the week count (day number + 2) div 7.
std::int32_t DateToDayNumber(const period_date_type& date, std::int32_t& day_number,
                             std::uint8_t& weekday);
// A day of the year, which may lie before or after the year, to year (in/out), month and day.
void DayOfYearToDate(std::int32_t day_of_year, std::int16_t& year, std::int16_t& month,
                     std::int16_t& day);

// Fills month and day from the notation: the first day of the period when start, else the last.
void CompleteDate(period_date_type& date, bool start);
// A field of 0 becomes low (start) or high (end); outside low..high reports BADDATE.
void CheckDateField(std::int16_t& field, std::int32_t low, std::int32_t high, bool start);
// Checks the fields against the frequency of the notation; BADDATE.
void ValidateDate(period_date_type& date, bool start);

// Period number at the session frequency of the first (start) or last period the date touches.
std::int32_t DateToPeriod(const period_date_type& date, bool start);
// The first (start) or last day of a period of the session frequency, with its notation.
void PeriodToDate(std::int32_t period, bool start, period_date_type& date);
// PeriodToDate short of the calendar day (month and day may stay 0): for a frequency written
// as a year and a number (ANNUAL, SEMIANNUAL, QUARTERLY, PERIODIC) its year, notation year
// and period are those PeriodToDate gives, since the day it adds never moves the year.
void PeriodNotation(std::int32_t period, bool start, period_date_type& date);
void PeriodToDateAt(std::int32_t period, std::int32_t frequency_code, bool start,
                    period_date_type& date);
void DateToPeriodAt(const period_date_type& date, bool start, std::int32_t frequency_code,
                    std::int32_t& period);
// Converts a range of the session frequency to another and leaves the session at it.
void ConvertPeriodRange(std::int32_t frequency_code, std::int32_t& first, std::int32_t& last);
// One period on: the date and the period number advance; the flag tells of a new higher unit
// (a new year; for WEEKLY a new month, for DAILY a new week; never for ANNUAL).
void NextPeriodDate(period_date_type& date, std::int32_t& period, bool& flag);

// The session frequency.
void SetFrequencyState(std::uint8_t kind, std::uint8_t periods_per_year, std::int32_t date_width);
void SetFrequency(std::int32_t frequency_code);
void SaveFrequency(frequency_state_type& state);
void RestoreFrequency(const frequency_state_type& state);
// Session first and last period from the PERIOD dates; NULLTPER, BADTPER.
void SetSessionPeriod();
// True when b counts as coarser than a (a conversion from a to b collapses); MIXFREQ.
bool IsCoarserFrequency(std::int32_t a, std::int32_t b);
// Periods per year of a frequency code: 52 at weekly frequency, 0 at daily frequency.
std::int32_t PeriodsPerYearOf(std::int32_t frequency_code);

// Date notation. The letter of a frequency is the first letter of its word (1990Q3).
char FrequencyLetter(std::uint8_t kind);
bool FrequencyOfLetter(char letter, std::uint8_t& kind);  // either case
// A year as written: a number above 1900 loses 1900; any other is years since 1900.
std::int16_t WrittenYear(std::int32_t written);

// A date as written (90Q3, 2005M1, 1925A1, 95:3:15); never allocates.
struct date_text_type {
    std::array<char, 32> chars{};
    int length = 0;
    std::string_view view() const { return std::string_view(chars.data(), length); }
};
date_text_type DateText(const period_date_type& date);
// A period of the session frequency as written, through its first or last day.
date_text_type PeriodText(std::int32_t period, bool start);

}  // namespace quorin
