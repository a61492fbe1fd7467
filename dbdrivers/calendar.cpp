// Day numbers and period numbers of the data-source contract. The leap rule (every fourth
// year, 1900 included) is the Julian one, so day numbers come from the Julian day count.
#include "dbdrivers/calendar.h"

namespace cvn {
namespace {

// Counts years from March, so the leap day falls at the end of the counted year: a is 1 for
// January and February and moves them to the year before, and m runs from 0 for March to 11 for
// February. (153 * m + 2) / 5 is then the days before month m. 1 January 1901 gives y 6700, m 10
// and the result 2415399.
int JulianDay(int year, int month, int day) {
    const int a = (14 - month) / 12;
    const int y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
}

const int kDayZero = JulianDay(1901, 1, 1);

int WeekdayMask(int code) {
    return (code - CVN_WEEKDAYS_FIRST) & 0x7F;
}
// Bit 6 is Sunday and bit 0 Saturday, so a mask of 62 (binary 0111110) holds Monday to Friday.
bool InMask(int mask, int weekday) {
    return ((mask >> (6 - weekday)) & 1) != 0;
}

int MaskCount(int mask) {
    int count = 0;
    for (int w = 0; w < 7; ++w)
        count += InMask(mask, w) ? 1 : 0;
    return count;
}

// Periods a year of the codes whose periods are parts of a 360-day year.
int PeriodsPerYear(int code) {
    if (code >= 1 && code <= 99) return code;
    switch (code) {
        case CVN_ANNUAL:
            return 1;
        case CVN_QUARTERLY:
            return 4;
        case CVN_MONTHLY:
            return 12;
        case CVN_SEMIANNUAL:
            return 2;
        case CVN_BIMONTHLY:
        case CVN_BIMONTHLY_SHIFTED:
            return 6;
        case CVN_TEN_DAY:
            return 36;
        default:
            return 0;
    }
}

CvnTimestamp Date(int year, int month, int day) {
    return CvnTimestamp{year, month, day, 0, 0, 0};
}

// The mask must not be empty or the first loop never ends. A day outside it counts with the next
// day inside. Weeks start on Tuesday, as day 0 does, and a Tuesday adds nothing: with mask 62,
// Saturday 5 January 1901 (day 4) moves to Monday, day 6, and counts Wednesday, Thursday, Friday
// and Monday, which gives period 4.
int WeekdayPeriod(int dayNumber, int mask) {
    int d = dayNumber;
    int w = Weekday(d);
    while (!InMask(mask, w)) {
        ++d;
        w = (w + 1) % 7;
    }
    int after = 0;
    if (w != 2) {
        for (int k = 3;; k = (k + 1) % 7) {
            after += InMask(mask, k) ? 1 : 0;
            if (k == w) break;
        }
    }
    // Floor division keeps the days before day 0 in their own weeks.
    const int week = d >= 0 ? d / 7 : -((-d + 6) / 7);
    return week * MaskCount(mask) + after;
}

// With one weekday in the mask a period is the seven days ending on it, so the start is six days
// before: Fridays, period 1, end on day 3 and start on day -3, 29 December 1900. With more, the
// walk starts at the Tuesday of week q and passes s mask days; when s is 0 it steps back to the
// nearest mask day.
CvnTimestamp WeekdayFirstDay(int period, int mask) {
    const int c = MaskCount(mask);
    if (c == 1) {
        int w = 0;
        while (!InMask(mask, w))
            ++w;
        const int t = (w + 5) % 7;
        const int end = t > 0 ? 7 * (period - 1) + t : 7 * period;
        return DateOfDay(end - 6);
    }
    const int q = period / c;
    const int s = period % c;
    int d = 7 * q;
    if (s > 0) {
        for (int passed = 0; passed < s;) {
            ++d;
            if (InMask(mask, Weekday(d))) ++passed;
        }
    } else {
        while (!InMask(mask, Weekday(d)))
            --d;
    }
    return DateOfDay(d);
}

// The first day of period p of a code of n parts of the 360-day year. Where n divides 360
// each part starts on a day of the 30-day month grid; otherwise the grid day would fall
// inside the period before, so the first day is the first whose period is p.
CvnTimestamp PartFirstDay(int period, int n) {
    // Rounding down keeps r within 0 to n - 1 for periods before 1900: period -1 of 12 gives y -1
    // and r 11, December 1899.
    const int y = period >= 0 ? period / n : -((-period + n - 1) / n);
    const int r = period - y * n;
    if (360 % n == 0) {
        const int o = r * 360 / n;
        const int month = o / 30 + 1;
        int day = o % 30 + 1;
        if (day > 28) day = DaysInMonth(1900 + y, month);
        return Date(1900 + y, month, day);
    }
    // Rounds up to the first grid day inside the period: period 8 of code 7 has r 1 and o 52,
    // which is 23 February 1901.
    const int o = (r * 360 + n - 1) / n;
    int month = o / 30 + 1;
    int day = o % 30 + 1;
    int year = 1900 + y;
    // A grid day the month lacks moves to the next month: code 25 with r 4 gives 29 February,
    // which becomes 1 March in a common year.
    if (day > DaysInMonth(year, month)) {
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return Date(year, month, day);
}

}  // namespace

int DayNumber(int year, int month, int day) {
    return JulianDay(year, month, day) - kDayZero;
}

// Undoes JulianDay: 1461 is the days of four years, 153 those of five months from March, and m /
// 10 is 1 just for January and February, which return to the next calendar year.
CvnTimestamp DateOfDay(int dayNumber) {
    const int c = dayNumber + kDayZero + 32082;
    const int d = (4 * c + 3) / 1461;
    const int e = c - 1461 * d / 4;
    const int m = (5 * e + 2) / 153;
    return Date(d - 4800 + m / 10, m + 3 - 12 * (m / 10), e - (153 * m + 2) / 5 + 1);
}

// The second remainder keeps days before day 0 in range: day -3 gives 6, Saturday.
int Weekday(int dayNumber) {
    return ((dayNumber + 2) % 7 + 7) % 7;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    if (month == 2 && year % 4 == 0) return 29;
    return kDays[month - 1];
}

bool IsKnownFrequency(int code) {
    if (PeriodsPerYear(code) > 0) return true;
    if (code >= CVN_WEEKDAYS_FIRST && code <= CVN_WEEKDAYS_LAST) return WeekdayMask(code) != 0;
    return code >= CVN_FOUR_WEEK_FIRST && code <= CVN_FOUR_WEEK_LAST;
}

int day2per(int year, int month, int day, int code) {
    const int y = year - 1900;
    const int m = month;
    // The 31st counts as the 30th; otherwise 31 January would fall into the first ten-day period
    // of February.
    const int capped = day > 30 ? 30 : day;
    if (code >= 1 && code <= 99) return ((m - 1) * 30 + capped - 1) * code / 360 + code * y;
    switch (code) {
        case CVN_ANNUAL:
            return y;
        case CVN_QUARTERLY:
            return 4 * y + (m - 1) / 3;
        case CVN_MONTHLY:
            return 12 * y + m - 1;
        case CVN_SEMIANNUAL:
            return 2 * y + (m - 1) / 6;
        case CVN_BIMONTHLY:
            return 6 * y + (m - 1) / 2;
        case CVN_BIMONTHLY_SHIFTED:
            // December opens the period that January closes: December 1990 and January 1991 both
            // give 546.
            return m == 12 ? 6 * (y + 1) : 6 * y + m / 2;
        case CVN_TEN_DAY:
            return 36 * y + 3 * (m - 1) + (capped - 1) / 10;
        default:
            break;
    }
    if (code >= CVN_FOUR_WEEK_FIRST && code <= CVN_FOUR_WEEK_LAST) {
        const int p = (DayNumber(year, month, day) - (code - CVN_FOUR_WEEK_FIRST) + 28) / 28;
        // Dates less than 28 days before the code's first start would give 0 and are counted in
        // period 1.
        return p == 0 ? 1 : p;
    }
    if (IsKnownFrequency(code))
        return WeekdayPeriod(DayNumber(year, month, day), WeekdayMask(code));
    return 0;
}

CvnTimestamp per2day(int period, int code) {
    if (code == CVN_ANNUAL) return Date(1900 + period, 1, 1);
    // Must come before the general branch, which also takes this code as six parts a year; the
    // start found there is moved back one month.
    if (code == CVN_BIMONTHLY_SHIFTED) {
        const CvnTimestamp t = PartFirstDay(period, 6);
        if (t.month == 1) return Date(t.year - 1, 12, 1);
        return Date(t.year, t.month - 1, 1);
    }
    if (const int n = PeriodsPerYear(code); n > 0) return PartFirstDay(period, n);
    if (code >= CVN_FOUR_WEEK_FIRST && code <= CVN_FOUR_WEEK_LAST)
        return DateOfDay(28 * (period - 1) + code - CVN_FOUR_WEEK_FIRST);
    // Keeps an empty mask away from the weekday search, which would not end.
    if (IsKnownFrequency(code)) return WeekdayFirstDay(period, WeekdayMask(code));
    return Date(0, 0, 0);
}

CvnTimestamp NextPeriod(const CvnTimestamp& t, int code) {
    return per2day(day2per(t, code) + 1, code);
}

CvnTimestamp PeriodStart(const CvnTimestamp& t, int code) {
    return per2day(day2per(t, code), code);
}

}  // namespace cvn
