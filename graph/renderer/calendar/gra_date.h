// The renderer's calendar date: day numbers of the Gregorian calendar extended backwards (1
// January of year 1 is day 0), weekdays 0 Sunday to 6 Saturday, weekday sets as 7-bit masks
// (bit i for weekday i). Dates are valid from 1901 to 2079. Pure arithmetic, no state.
#pragma once

#include <cstdint>

namespace quorin::graph {

inline constexpr std::int32_t kBaseDay = 693960;  // 1 January 1901

std::int32_t DaysBeforeYear(std::int32_t year);
bool IsLeapYear(std::int32_t year);
int DaysInMonth(std::int32_t year, int month);
std::int32_t DayNumberOf(std::int32_t year, int month, int day);
// The year and the 0-based day of the year of a day number.
void YearAndDayOf(std::int32_t day_number, std::int32_t* year, int* day_of_year);
int WeekdayOf(std::int32_t day_number);
inline int NextWeekday(int weekday) {
    return weekday == 6 ? 0 : weekday + 1;
}

using WeekdaySet = std::uint8_t;
inline WeekdaySet WeekdaySetOf(int weekday) {
    return static_cast<WeekdaySet>(1u << weekday);
}
// The days from `first` to `last` (0 to 6), wrapping past Saturday.
WeekdaySet WeekdayRange(int first, int last);
inline bool InSet(WeekdaySet set, int weekday) {
    return (set >> weekday & 1u) != 0;
}
int CountOf(WeekdaySet set);

struct GraDate {
    std::int32_t Year = 1901;
    int Month = 1;
    int Day = 1;

    static GraDate FromDayNumber(std::int32_t day_number);
    bool IsValid() const;
    // Only meaningful for a valid date.
    std::int32_t DayNumber() const { return DayNumberOf(Year, Month, Day); }
    int DayOfYear() const;
    int Weekday() const { return WeekdayOf(DayNumber()); }
    // The date n days later (n may be negative); the result is checked again by IsValid.
    GraDate AddDays(std::int32_t n) const { return FromDayNumber(DayNumber() + n); }
    friend bool operator==(const GraDate&, const GraDate&) = default;
};

// -1, 0 or 1 as a lies before, on or after b.
int CompareDates(const GraDate& a, const GraDate& b);

}  // namespace quorin::graph
