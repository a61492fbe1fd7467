#include "seasonal/holidays.h"

#include <chrono>

namespace quorin::seasonal {

namespace {

// Days after 22 March of Gregorian Easter Sunday (the anonymous Gregorian computus).
int EasterAfter22March(int year) {
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return month == 3 ? day - 22 : day + 9;
}

int DayOf(std::chrono::year_month_weekday date) {
    return static_cast<int>(static_cast<unsigned>(std::chrono::year_month_day{date}.day()));
}

}  // namespace

HolidayDateNumbers HolidayDatesOf(int year) {
    using namespace std::chrono;
    const std::chrono::year y{year};
    HolidayDateNumbers n;
    n.easter = EasterAfter22March(year);
    n.laborDay = DayOf(y / September / Monday[1]);
    n.thanksgiving = DayOf(y / November / Thursday[4]) - 21;
    return n;
}

std::vector<int> HolidayDatePositions(int firstYear, int yearCount) {
    std::vector<int> dates(static_cast<std::size_t>(12 * yearCount + 1), 0);
    for (int k = 0; k < yearCount; ++k) {
        const HolidayDateNumbers n = HolidayDatesOf(firstYear + k);
        const auto january = static_cast<std::size_t>(12 * k + 1);
        dates[january + 2] = dates[january + 3] = n.easter;
        dates[january + 7] = dates[january + 8] = n.laborDay;
        dates[january + 10] = dates[january + 11] = n.thanksgiving;
    }
    return dates;
}

}  // namespace quorin::seasonal
