// Day-number arithmetic by whole 400-, 100- and 4-year cycles, so no loop runs over years.
#include "graph/renderer/calendar/gra_date.h"

#include <array>

namespace quorin::graph {

namespace {

// Days before each month of a leap year; the last entry closes December.
constexpr std::array<int, 14> kDaysBefore = {0,   0,   31,  60,  91,  121, 152,
                                             182, 213, 244, 274, 305, 335, 366};

}  // namespace

// Counts the days of the year - 1 full years before this one. For 1901 that is 1900 years: 4 *
// 146097 + 3 * 36524 = 693960, which is kBaseDay.
std::int32_t DaysBeforeYear(std::int32_t year) {
    const std::int32_t z = year - 1;
    return (z / 400) * 146097 + ((z % 400) / 100) * 36524 + (((z % 400) % 100) / 4) * 1461 +
           (((z % 400) % 100) % 4) * 365;
}

bool IsLeapYear(std::int32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(std::int32_t year, int month) {
    if (month < 1 || month > 12) return 0;
    if (month == 2 && !IsLeapYear(year)) return 28;
    return kDaysBefore[month + 1] - kDaysBefore[month];
}

// The month table is that of a leap year, so dates after February lose one day in other years. The
// month must be 1 to 12, as it indexes the table unchecked.
std::int32_t DayNumberOf(std::int32_t year, int month, int day) {
    std::int32_t n = DaysBeforeYear(year) + kDaysBefore[month] + day - 1;
    if (month > 2 && !IsLeapYear(year)) --n;
    return n;
}

void YearAndDayOf(std::int32_t n, std::int32_t* year, int* day_of_year) {
    std::int32_t y = (n / 146097) * 400;
    const std::int32_t r = n % 146097;
    // The last day of a 400-year cycle. Dividing 146096 by 36524 would give a fifth century, so it
    // is settled here. The arithmetic needs n to be 0 or more.
    if (r == 146096) {
        *year = y + 400;
        *day_of_year = 365;
        return;
    }
    y += (r / 36524) * 100;
    y += ((r % 36524) / 1461) * 4;
    const std::int32_t e = (r % 36524) % 1461;
    // The same for the leap day that ends a 4-year cycle: 1460 / 365 is 4, which would run into
    // the next year.
    if (e == 1460) {
        *year = y + 4;
        *day_of_year = 365;
        return;
    }
    *year = y + e / 365 + 1;
    *day_of_year = e % 365;
}

int WeekdayOf(std::int32_t n) {
    static constexpr std::array<int, 7> kFromBase = {2, 3, 4, 5, 6, 0, 1};
    std::int32_t r = (n - kBaseDay) % 7;
    // C++ remainders keep the sign of the dividend, so days before 1901 would index below the
    // table.
    if (r < 0) r += 7;
    return kFromBase[r];
}

// The end is tested after the day is added, so equal ends give one day. Both must be 0 to 6, or
// the loop may never meet `last`.
WeekdaySet WeekdayRange(int first, int last) {
    WeekdaySet set = 0;
    for (int d = first;; d = NextWeekday(d)) {
        set |= WeekdaySetOf(d);
        if (d == last) break;
    }
    return set;
}

int CountOf(WeekdaySet set) {
    int n = 0;
    for (int d = 0; d < 7; ++d)
        n += InSet(set, d) ? 1 : 0;
    return n;
}

GraDate GraDate::FromDayNumber(std::int32_t n) {
    std::int32_t year = 0;
    int t = 0;
    YearAndDayOf(n, &year, &t);
    int u = t + 1;
    int month = 1;
    // Day 60 is 29 February in a leap year and 1 March otherwise. Adding 1 in the second case fits
    // the leap-year table: 61 - 60 = 1.
    if (u >= 60) {
        if (IsLeapYear(year)) {
            month = 2;
        } else {
            u += 1;
            month = 3;
        }
    }
    while (month < 12 && u > kDaysBefore[month + 1])
        ++month;
    return {year, month, u - kDaysBefore[month]};
}

bool GraDate::IsValid() const {
    return Year >= 1901 && Year <= 2079 && Month >= 1 && Month <= 12 && Day >= 1 &&
           Day <= DaysInMonth(Year, Month);
}

int GraDate::DayOfYear() const {
    return DayNumber() - DaysBeforeYear(Year);
}

int CompareDates(const GraDate& a, const GraDate& b) {
    if (a.Year != b.Year) return a.Year < b.Year ? -1 : 1;
    if (a.Month != b.Month) return a.Month < b.Month ? -1 : 1;
    if (a.Day != b.Day) return a.Day < b.Day ? -1 : 1;
    return 0;
}

}  // namespace quorin::graph
