// The renderer's calendar over the client link's numeric frequency codes: a frequency decoded
// from its code, periods numbered from 1900 with conversions to and from dates and between
// frequencies, year-and-period pairs, a value that is a date or a year-and-period, and the
// values of one fetched series by period number.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/renderer/calendar/gra_date.h"

namespace quorin::graph {

// Kind indexes: 0 annual, 1 semiannual, 2 quarterly, 3 bimonthly, 4 monthly, 5 lunar,
// 6 ten-day, 7 weekly, 8 daily. Calendar types: 0 months, 1 runs of days from an anchor
// date (lunar, weekly), 2 chosen weekdays (daily).
struct GraFrequency {
    std::int32_t valid = 0;
    std::int32_t kindIndex = 0;
    std::int32_t calendarType = 0;
    char letter = '\0';
    std::int32_t code = 0;
    std::int32_t periodsPerYear = 0;
    std::int32_t monthsPerPeriod = 0;
    std::int32_t bimonthlyStart = -1;
    std::int32_t anchorDay = 0;
    GraDate anchorDate;
    std::int32_t periodDays = 0;
    std::int32_t lunar = 0;
    WeekdaySet weekdays = 0;
    std::int32_t weekdayCount = 0;
    std::int32_t maxPeriodsPerYear = 0;

    static GraFrequency FromCode(std::int32_t code);
    static GraFrequency FromKind(int kind_index);
    static GraFrequency FromLetter(char letter);
    static GraFrequency FromWeekdays(WeekdaySet set);
    static GraFrequency FromWeekday(int weekday);
    // -1, 0 or 1: which frequency has more periods.
    int Compare(const GraFrequency& other) const;
    // The day number that period 1 of a day-run frequency ends on.
    std::int32_t AnchorNumber() const { return anchorDate.DayNumber(); }
};

// The most periods of a kind in one year (annual to daily).
int MaxIndexOfKind(int kind_index);

struct GraYearPeriod {
    std::int32_t valid = 0;
    std::int32_t kindIndex = 0;
    std::int32_t year = 0;
    std::int32_t index = 0;

    static GraYearPeriod Make(int kind_index, std::int32_t year, std::int32_t index);
    static GraYearPeriod YearOnly(std::int32_t year) { return Make(0, year, 0); }
};

struct GraDateOrPeriod {
    std::int32_t tag = -1;  // 0 date, 1 year-and-period, -1 invalid
    GraDate date;
    GraYearPeriod period;

    static GraDateOrPeriod FromDate(const GraDate& date);
    // A negative year is taken as 0, so the value is invalid.
    static GraDateOrPeriod FromYmd(std::int32_t year, int month, int day);
    static GraDateOrPeriod FromYear(std::int32_t year);
    static GraDateOrPeriod FromPeriod(const GraYearPeriod& period);
};

// Alignment rules of a date conversion: -1 the first period starting on or after the date,
// 1 the last ending on or before it, 0, 2 and -2 the period holding it.
struct GraPeriod {
    std::int32_t valid = 0;
    GraFrequency frequency;
    std::uint32_t number = 0;

    static GraPeriod OfDate(const GraFrequency& frequency, const GraDate& date, int rule);
    static GraPeriod OfYearPeriod(const GraFrequency& frequency, const GraYearPeriod& period);
    // A period of another frequency; a daily target with rule -2 and the flag set uses -1.
    static GraPeriod OfPeriod(const GraFrequency& frequency, const GraPeriod& other, int rule,
                              bool flag = false);
    // A date or a year-and-period (the position of a date range end).
    static GraPeriod OfDateOrPeriod(const GraFrequency& frequency, const GraDateOrPeriod& value,
                                    int rule, bool flag = false);
    static GraPeriod Make(const GraFrequency& frequency, std::uint32_t number);

    GraDate StartDate() const;
    GraDate EndDate() const;
    GraYearPeriod YearPeriod() const;
    std::uint32_t Number() const { return number; }
    GraPeriod Plus(std::int32_t n) const;
    GraPeriod Minus(std::int32_t n) const { return Plus(-n); }
    // Steps to the next period and gives the old value.
    GraPeriod Step();
    bool Equals(const GraPeriod& other) const;
    bool Before(const GraPeriod& other) const;
    bool NotAfter(const GraPeriod& other) const;
};

inline constexpr double kMissingValue = 1.0E+15;

// The values of one fetched series; count 0 means no data.
struct GraSeriesValues {
    std::int32_t frequencyCode = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t count = 0;
    std::vector<double> values;

    void Set(std::int32_t code, std::int32_t first_period, std::int32_t n, const double* data);
    void Clear() { Set(0, 0, 0, nullptr); }
    // Room for `capacity` values to be read in place; the holder counts as empty until Adopt.
    double* Prepare(std::int32_t capacity);
    // Takes the first n values read into the prepared room (n from 0 to the capacity).
    void Adopt(std::int32_t code, std::int32_t first_period, std::int32_t n);
    double Value(std::int32_t period) const;
    bool IsMissing(std::int32_t period) const;
    // Copies count values from period `from` on; periods outside the series give the missing
    // value.
    void CopyRange(std::int32_t from, std::int32_t n, double* out) const;
};

}  // namespace quorin::graph
