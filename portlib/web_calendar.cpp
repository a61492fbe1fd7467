// Period arithmetic of the web link's calendar. Divisions round toward minus infinity, so
// dates before 1901 follow the same four-year rule backwards instead of folding onto 1901.
#include "portlib/web_calendar.h"

#include <algorithm>
#include <bit>

namespace {

// Cumulative days before each month of a leap year; index 12 is the year's length.
constexpr std::int32_t kMonthStart[13] = {0,   31,  60,  91,  121, 152, 182,
                                          213, 244, 274, 305, 335, 366};

// C++ division truncates toward zero, so a quotient with a remainder and operands of opposite sign
// is lowered by one: -1 / 4 gives 0 and becomes -1. The quotient must fit 32 bits.
std::int32_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<std::int32_t>(q);
}

// For a positive b the result lies in 0..b-1, also for a negative a: floorMod(-1, 4) is -1 + 4 =
// 3.
std::int32_t floorMod(std::int64_t a, std::int64_t b) {
    return static_cast<std::int32_t>(a - std::int64_t{floorDiv(a, b)} * b);
}

// There is no century exception: 1900 and 2100 are leap years here.
bool isLeap(std::int32_t year) {
    return floorMod(year - 1900, 4) == 0;
}

// Day number of 1 January. For 1901 y is 1 and the sum is 365 + 0 - 365 = 0; for 1900 the floor of
// -1 / 4 takes one more day off, giving -366.
std::int32_t daysBeforeYear(std::int32_t year) {
    const std::int64_t y = year - 1900;
    return static_cast<std::int32_t>(365 * y + floorDiv(y - 1, 4) - 365);
}

std::int32_t daysInMonth(std::int32_t year, std::int32_t month) {
    if (month == 2 && !isLeap(year)) return 28;
    return kMonthStart[month] - kMonthStart[month - 1];
}

// The fixed group's periods per year; 0 outside it.
std::int32_t periodsPerYear(std::int32_t code) {
    switch (code) {
        case 200:
            return 4;
        case 300:
            return 12;
        case 600:
            return 2;
        case 700:
        case 701:
            return 6;
        case 800:
            return 36;
        default:
            // Codes 1 to 99 are their own count. Code 100 gives 0 here, so callers test for it
            // separately.
            return code >= 1 && code <= 99 ? code : 0;
    }
}

bool isMoonCode(std::int32_t code) {
    return code >= 900 && code <= 927;
}

// The weekdays a code of 400..599 marks, Sunday as bit 6 down to Saturday as bit 0; 0 when
// the code marks none or lies outside the range.
std::int32_t weekdayMask(std::int32_t code) {
    return code >= 400 && code <= 599 ? (code - 400) & 0x7F : 0;
}

// Day 0 is a Tuesday, weekday 2, and so tests bit 4.
bool isMarked(std::int32_t mask, std::int32_t dayNumber) {
    return (mask & (1 << (6 - webWeekday(dayNumber)))) != 0;
}

// Marked days among day numbers 1..n (negative below day 1).
std::int32_t markedUpTo(std::int32_t mask, std::int32_t n) {
    const std::int32_t perWeek = std::popcount(static_cast<unsigned>(mask));
    // Any seven days in a row hold perWeek marks, so whole weeks are multiplied and at most six
    // days are tested singly. Below day 1 the weeks overshoot downward and the loop adds back: for
    // Monday to Friday and n = -1 that is -5 + 4 = -1.
    const std::int32_t weeks = floorDiv(n, 7);
    std::int32_t count = weeks * perWeek;
    for (std::int32_t d = 7 * weeks + 1; d <= n; ++d)
        count += isMarked(mask, d) ? 1 : 0;
    return count;
}

// The day number of the j-th marked day counted from day 1.
std::int32_t markedDay(std::int32_t mask, std::int32_t j) {
    const std::int32_t perWeek = std::popcount(static_cast<unsigned>(mask));
    const std::int32_t week = floorDiv(j - 1, perWeek);
    std::int32_t left = floorMod(j - 1, perWeek) + 1;
    std::int32_t day = 7 * week;
    while (left > 0) {
        ++day;
        if (isMarked(mask, day)) --left;
    }
    return day;
}

WebCalendarDate dayOfYearToDate(std::int32_t year, std::int32_t dayOfYear) {
    // The month table is that of a leap year, so from day 60 on a common year skips the slot of 29
    // February: day 60 of 1999 becomes 61, which is 1 March.
    if (dayOfYear >= 60 && !isLeap(year)) ++dayOfYear;
    if (dayOfYear > 366) {
        ++year;
        dayOfYear -= 366;
    } else if (dayOfYear <= 0) {
        --year;
        dayOfYear += 366;
    }
    std::int32_t month = 1;
    while (month < 12 && kMonthStart[month] < dayOfYear)
        ++month;
    return {year, month, dayOfYear - kMonthStart[month - 1]};
}

WebCalendarDate firstDay(std::int32_t period, std::int32_t code) {
    if (code == 100) return {1900 + period, 1, 1};
    if (const std::int32_t perYear = periodsPerYear(code); perYear > 0) {
        const std::int32_t year = 1900 + floorDiv(period, perYear);
        // Position of the period's start in a year of twelve 30-day months; period 1 of 4 starts
        // at 90, which is 1 April.
        const std::int32_t e = floorMod(period, perYear) * 360 / perYear;
        const std::int32_t month = e / 30 + 1;
        std::int32_t day = e % 30 + 1;
        // Positions 29 and 30 may not exist in February, so they become the real last day of the
        // month.
        if (day > 28) day = daysInMonth(year, month);
        return {year, month, day};
    }
    if (isMoonCode(code)) return webDayDate(28 * (period - 1) + code - 900);
    const std::int32_t mask = weekdayMask(code);
    // A week is the seven days that end on its marked day.
    const std::int32_t back = std::popcount(static_cast<unsigned>(mask)) == 1 ? 6 : 0;
    return webDayDate(markedDay(mask, period) - back);
}

// webPeriodToDay asks this before firstDay, whose last branch needs a mask with at least one day.
bool inSomeGroup(std::int32_t code) {
    return code == 100 || periodsPerYear(code) > 0 || isMoonCode(code) || weekdayMask(code) != 0;
}

}  // namespace

std::int32_t webWeekday(std::int32_t dayNumber) {
    // Widened first, so that adding 2 cannot overflow at the top of the range.
    return floorMod(std::int64_t{dayNumber} + 2, 7);
}

std::int32_t webDayNumber(const WebCalendarDate& date) {
    // The clamp keeps the table index in range. Day 0 counts as the last day of the month before,
    // and a day past the month's end runs on: 31 February 1999 has the number of 3 March.
    const std::int32_t month = std::clamp(date.month, 1, 12);
    std::int32_t dayOfYear = std::clamp(date.day, 0, 31) + kMonthStart[month - 1];
    if (month > 2 && !isLeap(date.year)) --dayOfYear;
    return daysBeforeYear(date.year) + dayOfYear - 1;
}

WebCalendarDate webDayDate(std::int32_t dayNumber) {
    const std::int64_t n = std::int64_t{dayNumber} + 1;
    std::int32_t r = floorMod(n, 1461);
    // The last day of a four-year cycle has r = 0 and shares 1459 with the day before it, so that
    // rest / 365 stays at 3: day 1460 falls in 1904, not 1905.
    const std::int32_t rest = r == 0 ? 1459 : r - 1;
    const std::int32_t year = 1900 + floorDiv(n - 1, 1461) * 4 + rest / 365 + 1;
    return dayOfYearToDate(year, dayNumber - daysBeforeYear(year) + 1);
}

// Month lengths are not checked, so 31 February passes. The bound on the year keeps the later
// 32-bit products from overflowing.
bool webValidDate(const WebCalendarDate& date) {
    return date.year >= 1900 - kWebCalendarReach && date.year <= 1900 + kWebCalendarReach &&
           date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31;
}

std::int32_t webDateToPeriod(const WebCalendarDate& date, std::int32_t code) {
    if (!webValidDate(date)) return 0;
    const std::int32_t y = date.year - 1900;
    const std::int32_t m = date.month;
    // The 31st counts as the 30th. For code 800 it would otherwise give 30 / 10 = 3 and land in
    // the next month's first period.
    const std::int32_t d = std::min(date.day, 30);
    switch (code) {
        case 100:
            return y;
        case 200:
            return (m - 1) / 3 + 4 * y;
        case 300:
            return (m - 1) + 12 * y;
        case 600:
            return (m - 1) / 6 + 2 * y;
        case 700:
            return (m - 1) / 2 + 6 * y;
        case 701:
            // December joins the next January: December 1999 gives 6 + 6 * 99 = 600, as does
            // January 2000.
            return m / 2 + 6 * y;
        case 800:
            return 3 * (m - 1) + (d - 1) / 10 + 36 * y;
        default:
            break;
    }
    if (code >= 1 && code <= 99) return code * y + floorDiv(code * (30 * (m - 1) + d - 1), 360);
    if (isMoonCode(code)) {
        // With code 905 day 5 starts period 1 and day 33 period 2. There is no period 0: days -23
        // to 4 would give it and are counted to period 1.
        const std::int32_t period = floorDiv(webDayNumber(date) - (code - 900) + 28, 28);
        return period == 0 ? 1 : period;
    }
    const std::int32_t mask = weekdayMask(code);
    if (mask == 0) return 0;
    std::int32_t n = webDayNumber(date);
    // An unmarked day belongs to the next marked one, found within six steps because the mask is
    // not empty. Saturday 1 January 2000 under code 462 moves from day 36159 to Monday, day 36161.
    while (!isMarked(mask, n))
        ++n;
    return markedUpTo(mask, n);
}

WebCalendarDate webPeriodToDay(std::int32_t period, std::int32_t code, bool last) {
    if (!inSomeGroup(code) || period < -kWebCalendarReach || period > kWebCalendarReach) return {};
    if (!last) return firstDay(period, code);
    const std::int32_t mask = weekdayMask(code);
    WebCalendarDate day;
    if (mask != 0 && std::popcount(static_cast<unsigned>(mask)) > 1) {
        // A daily period is its one marked day.
        day = webDayDate(markedDay(mask, period));
    } else {
        // Elsewhere a period ends the day before the next begins: code 300, period 1 ends on the
        // day before 1 March 1900, which is 29 February.
        day = webDayDate(webDayNumber(firstDay(period + 1, code)) - 1);
    }
    day.hour = 23;
    day.minute = 59;
    day.second = 59;
    return day;
}

std::string webDateText(const WebCalendarDate& date) {
    return std::to_string(date.year) + "/" + std::to_string(date.month) + "/" +
           std::to_string(date.day);
}
