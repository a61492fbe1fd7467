// Frequencies decode their code once; periods are numbers, and every conversion goes through
// dates (day numbers) or the year-and-period of the period's calendar type.
#include "graph/renderer/calendar/gra_calendar.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quorin::graph {

namespace {

constexpr std::array<int, 9> kIndexBound = {1, 2, 4, 6, 12, 14, 36, 53, 366};
// The code FromKind uses where a kind has several: 700 rather than 701, 402 for a week ending on
// Friday (mask 2) and 462 for Monday to Friday (mask 62).
constexpr std::array<std::int32_t, 9> kCodeOfKind = {100, 600, 200, 700, 300, 900, 800, 402, 462};
constexpr std::array<char, 9> kLetterOfKind = {'A', 'S', 'Q', 'B', 'M', 'L', 'T', 'W', 'D'};
// The first day of each weekday (Sunday to Saturday) in January 1901 that a week counts.
constexpr std::array<int, 7> kFirstWeekdayInJanuary = {6, 7, 8, 2, 3, 4, 5};

// Integer division that truncates toward zero, as the numbering rules are written.
std::int64_t TruncDiv(std::int64_t a, std::int64_t b) {
    return a / b;
}

// Rounds toward minus infinity, which MonthNumber needs for January in a bimonthly frequency
// shifted by a month: FloorDiv(-1, 2) is -1 and FloorMod(-1, 2) is 1, where truncation would give
// 0 and -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    return a - FloorDiv(a, b) * b;
}

// The client link's mask runs from Sunday 64 down to Saturday 1.
WeekdaySet SetOfMask(int mask) {
    WeekdaySet set = 0;
    for (int d = 0; d < 7; ++d)
        if ((mask & (64 >> d)) != 0) set |= WeekdaySetOf(d);
    return set;
}

int MaskOfSet(WeekdaySet set) {
    int mask = 0;
    for (int d = 0; d < 7; ++d)
        if (InSet(set, d)) mask |= 64 >> d;
    return mask;
}

GraFrequency MonthKind(std::int32_t code, int kind, int per_year, int months) {
    GraFrequency f;
    f.valid = 1;
    f.code = code;
    f.kindIndex = kind;
    f.calendarType = 0;
    f.letter = kLetterOfKind[kind];
    f.periodsPerYear = per_year;
    f.monthsPerPeriod = months;
    f.maxPeriodsPerYear = per_year;
    return f;
}

// Months a bimonthly period starting in even months is shifted by.
int MonthShift(const GraFrequency& f) {
    return f.kindIndex == 3 && f.bimonthlyStart == 0 ? 1 : 0;
}

GraPeriod Invalid(const GraFrequency& f) {
    GraPeriod p;
    p.frequency = f;
    return p;
}

// The number is taken as 64 bits so that a result below 0 or above 32 bits becomes an invalid
// period of the same frequency instead of wrapping. 0 is accepted.
GraPeriod Numbered(const GraFrequency& f, std::int64_t number) {
    GraPeriod p;
    p.frequency = f;
    if (!f.valid || number < 0 || number > 0xFFFFFFFFll) return p;
    p.valid = 1;
    p.number = static_cast<std::uint32_t>(number);
    return p;
}

// Numbers count from 0 in 1900, so the year 1901 is 1 and January 1901 is month 12. Rule -1 gives
// the first period starting on or after the date, rule 1 the last one ending on or before it,
// other rules the one holding it. For quarters, 15 February 1901 gives 5, 3 and 4.
std::int64_t MonthNumber(const GraFrequency& f, const GraDate& date, int rule) {
    const std::int64_t n = static_cast<std::int64_t>(date.Year - 1900) * f.periodsPerYear;
    const int last = DaysInMonth(date.Year, date.Month);
    if (f.kindIndex == 6) {
        // This kind has monthsPerPeriod 0, so it must return before the divisions below. Its
        // periods start on days 1, 11 and 21: with rule -1, day 11 gives base + 1, day 12 base +
        // 2, and day 22 base + 3, the first of the next month.
        const std::int64_t base = n + 3 * (date.Month - 1);
        const int d = date.Day;
        if (rule == -1) return base + (d == 1 ? 0 : d <= 11 ? 1 : d <= 21 ? 2 : 3);
        if (rule == 1) return base + (d <= 9 ? -1 : d <= 19 ? 0 : d < last ? 1 : 2);
        return base + (d <= 10 ? 0 : d <= 20 ? 1 : 2);
    }
    const std::int64_t shifted = date.Month - 1 - MonthShift(f);
    const std::int64_t number = n + FloorDiv(shifted, f.monthsPerPeriod);
    const std::int64_t place = FloorMod(shifted, f.monthsPerPeriod);
    if (rule == -1) return number + (date.Day == 1 && place == 0 ? 0 : 1);
    if (rule == 1) return number - (date.Day == last && place == f.monthsPerPeriod - 1 ? 0 : 1);
    return number;
}

// AnchorNumber is the last day of period 1, and later periods end every L days after it. For a
// week with anchor e, rule 1 gives 1 from e to e + 6 and 2 on e + 7; rule -1 gives 1 on e - 6 and
// 2 on e - 5; other rules give the period holding the date.
GraPeriod RunNumber(const GraFrequency& f, const GraDate& date, int rule) {
    std::int64_t c = date.DayNumber();
    // A Tuesday week's first period begins on 2 January: 1 January counts as that day.
    if (!f.lunar && f.anchorDay == 2 && c == kBaseDay) ++c;
    const std::int64_t e = f.AnchorNumber();
    const std::int64_t L = f.periodDays;
    // Without the test for c < e, truncation would turn the days just before the anchor into
    // period 1, which has not ended yet.
    if (rule == 1) return Numbered(f, c < e ? 0 : TruncDiv(c - e, L) + 1);
    if (rule == -1) return Numbered(f, TruncDiv(c - e + 2 * (L - 1), L) + 1);
    return Numbered(f, TruncDiv(c - e + L - 1, L) + 1);
}

// Numbers the chosen weekdays one by one from Wednesday, 2 January 1901. With Monday to Friday
// chosen, Monday 7 January has t = 5 and is number 4, after the 2nd, 3rd and 4th. On Saturday the
// 5th, rules -1 and 2 give 4, rules 1 and -2 give 3, and rule 0 gives an invalid period.
GraPeriod ChosenDayNumber(const GraFrequency& f, const GraDate& date, int rule) {
    const std::int64_t dn = date.DayNumber();
    const bool next = rule == -1 || rule == 2;
    if (dn == kBaseDay) {
        // The day before the first counted week.
        if (InSet(f.weekdays, 2)) return next ? Numbered(f, 1) : Invalid(f);
        if (rule == 0) return Invalid(f);
        return Numbered(f, next ? 1 : 0);
    }
    const std::int64_t t = dn - kBaseDay - 1;
    std::int64_t number = (t / 7) * f.weekdayCount;
    // Weeks run from Wednesday (weekday 3) to Tuesday.
    int weekday = 3;
    for (int i = 0; i <= t % 7; ++i) {
        if (InSet(f.weekdays, weekday)) ++number;
        weekday = NextWeekday(weekday);
    }
    if (InSet(f.weekdays, date.Weekday())) return Numbered(f, number);
    if (rule == 0) return Invalid(f);
    return Numbered(f, next ? number + 1 : number);
}

// Inverse of ChosenDayNumber: whole weeks are skipped first, then k counts down over the chosen
// days. For number 4 of Monday to Friday, k starts at 3, passes the 2nd to the 4th and stops on 7
// January. Number 0 gives 1 January 1901, and an empty set returns before the division.
GraDate ChosenDay(const GraFrequency& f, std::uint32_t number) {
    if (number == 0 || f.weekdayCount == 0) return {1901, 1, 1};
    const std::int64_t week = (number - 1) / f.weekdayCount;
    std::int64_t k = (number - 1) % f.weekdayCount;
    std::int64_t day = kBaseDay + 1 + 7 * week;
    for (int j = 0; j < 7; ++j, ++day) {
        if (!InSet(f.weekdays, WeekdayOf(static_cast<std::int32_t>(day)))) continue;
        if (k == 0) break;
        --k;
    }
    return GraDate::FromDayNumber(static_cast<std::int32_t>(day));
}

}  // namespace

int MaxIndexOfKind(int kind_index) {
    return kind_index >= 0 && kind_index < 9 ? kIndexBound[kind_index] : 0;
}

GraFrequency GraFrequency::FromCode(std::int32_t code) {
    switch (code) {
        case 100:
            return MonthKind(code, 0, 1, 12);
        case 600:
            return MonthKind(code, 1, 2, 6);
        case 200:
            return MonthKind(code, 2, 4, 3);
        case 700:
        case 701: {
            GraFrequency f = MonthKind(code, 3, 6, 2);
            f.bimonthlyStart = code == 700 ? 1 : 0;
            return f;
        }
        case 300:
            return MonthKind(code, 4, 12, 1);
        case 800:
            return MonthKind(code, 6, 36, 0);
        default:
            break;
    }
    GraFrequency f;
    f.code = code;
    // The 28 codes differ in the day the first period starts: 900 starts on 1 January 1901 and is
    // anchored on its last day, the 28th. anchorDay holds a full day number here but a weekday for
    // weeks.
    if (code >= 900 && code <= 927) {
        f.valid = 1;
        f.kindIndex = 5;
        f.calendarType = 1;
        f.letter = 'L';
        f.periodDays = 28;
        f.lunar = 1;
        f.anchorDate = GraDate{1901, 1, code - 900 + 1}.AddDays(27);
        f.anchorDay = f.anchorDate.DayNumber();
        f.maxPeriodsPerYear = 14;
        return f;
    }
    // Code 400 is left out because its mask chooses no day. A single chosen day makes a week
    // ending on that day, so 402 is anchored on Friday, 4 January 1901; two or more make a
    // frequency whose periods are single days.
    if (code > 400 && code <= 527) {
        f.valid = 1;
        f.weekdays = SetOfMask(code - 400);
        f.weekdayCount = CountOf(f.weekdays);
        if (f.weekdayCount == 1) {
            int w = 0;
            while (!InSet(f.weekdays, w))
                ++w;
            f.kindIndex = 7;
            f.calendarType = 1;
            f.letter = 'W';
            f.anchorDay = w;
            f.anchorDate = {1901, 1, kFirstWeekdayInJanuary[w]};
            f.periodDays = 7;
            f.maxPeriodsPerYear = 53;
        } else {
            f.kindIndex = 8;
            f.calendarType = 2;
            f.letter = 'D';
            f.maxPeriodsPerYear = 53 * f.weekdayCount;
        }
    }
    return f;
}

GraFrequency GraFrequency::FromKind(int kind_index) {
    if (kind_index < 0 || kind_index > 8) return {};
    return FromCode(kCodeOfKind[kind_index]);
}

GraFrequency GraFrequency::FromLetter(char letter) {
    for (int k = 0; k < 9; ++k)
        if (kLetterOfKind[k] == letter) return FromKind(k);
    return {};
}

GraFrequency GraFrequency::FromWeekdays(WeekdaySet set) {
    return FromCode(400 + MaskOfSet(set));
}

GraFrequency GraFrequency::FromWeekday(int weekday) {
    if (weekday < 0 || weekday > 6) return {};
    return FromCode(400 + (64 >> weekday));
}

// Kinds are settled first, so anchorDay is compared only between two weeks or two lunar
// frequencies. The final fall-back to the code separates 700 from 701, which both have six periods
// a year.
int GraFrequency::Compare(const GraFrequency& other) const {
    auto order = [](std::int64_t a, std::int64_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    if (code == other.code) return 0;
    if (kindIndex != other.kindIndex) return order(kindIndex, other.kindIndex);
    int c = 0;
    if (calendarType == 0) c = order(periodsPerYear, other.periodsPerYear);
    if (calendarType == 1) c = order(anchorDay, other.anchorDay);
    if (calendarType == 2) c = order(weekdayCount, other.weekdayCount);
    return c != 0 ? c : order(code, other.code);
}

GraYearPeriod GraYearPeriod::Make(int kind_index, std::int32_t year, std::int32_t index) {
    GraYearPeriod p{0, kind_index, year, index};
    p.valid = year >= 1901 && index >= 0 && index < MaxIndexOfKind(kind_index) ? 1 : 0;
    return p;
}

GraDateOrPeriod GraDateOrPeriod::FromDate(const GraDate& date) {
    GraDateOrPeriod v;
    v.date = date;
    v.tag = date.IsValid() ? 0 : -1;
    return v;
}

GraDateOrPeriod GraDateOrPeriod::FromYmd(std::int32_t year, int month, int day) {
    return FromDate({std::max(year, 0), month, day});
}

GraDateOrPeriod GraDateOrPeriod::FromYear(std::int32_t year) {
    return FromPeriod(GraYearPeriod::YearOnly(year));
}

GraDateOrPeriod GraDateOrPeriod::FromPeriod(const GraYearPeriod& period) {
    GraDateOrPeriod v;
    v.period = period;
    v.tag = period.valid ? 1 : -1;
    return v;
}

GraPeriod GraPeriod::Make(const GraFrequency& frequency, std::uint32_t number) {
    return Numbered(frequency, number);
}

GraPeriod GraPeriod::OfDate(const GraFrequency& f, const GraDate& date, int rule) {
    if (!f.valid || !date.IsValid()) return Invalid(f);
    if (f.calendarType == 0) return Numbered(f, MonthNumber(f, date, rule));
    if (f.calendarType == 1) return RunNumber(f, date, rule);
    return ChosenDayNumber(f, date, rule);
}

GraPeriod GraPeriod::OfYearPeriod(const GraFrequency& f, const GraYearPeriod& yp) {
    if (!f.valid || !yp.valid || yp.index >= f.maxPeriodsPerYear) return Invalid(f);
    if (f.calendarType == 0)
        return Numbered(f, static_cast<std::int64_t>(yp.year - 1900) * f.periodsPerYear + yp.index);
    if (f.calendarType == 1) {
        // The formula below would give 2 for index 0 of 1901, where numbering starts at 1.
        if (yp.year == 1901) return Numbered(f, yp.index + 1);
        const std::int64_t L = f.periodDays;
        const std::int64_t jan1 = DayNumberOf(yp.year, 1, 1);
        // For a week ending on Friday, 1 January 1902 lies 362 days after the anchor: 363 / 7 is
        // 51, so index 0 becomes period 53, which ends on 3 January 1902.
        const std::int64_t n = TruncDiv(jan1 - f.AnchorNumber() + 1 + (f.lunar ? L - 1 : 0), L);
        return Numbered(f, n + 1 + yp.index + 1);
    }
    const GraPeriod first = OfDate(f, {yp.year, 1, 1}, -1);
    if (!first.valid) return Invalid(f);
    return Numbered(f, static_cast<std::int64_t>(first.number) + yp.index);
}

// Rules -1 and -2 convert from the other period's first day, 1 and 2 from its last. Rule 0 asks
// that both ends land in one period: July 1901 (month 18) lies in quarter 6, but quarter 6 covers
// months 18 to 20 and so gives an invalid month.
GraPeriod GraPeriod::OfPeriod(const GraFrequency& f, const GraPeriod& other, int rule, bool flag) {
    if (!other.valid || !f.valid) return Invalid(f);
    if (f.code == other.frequency.code) return Numbered(f, other.number);
    // For chosen days rule -2 falls back to an earlier day and -1 moves forward. With Monday to
    // Friday, June 1901 starts on a Saturday: -2 gives Friday 31 May, and the flag turns that into
    // Monday 3 June.
    if (f.kindIndex == 8 && rule == -2 && flag) rule = -1;
    if (rule == -1 || rule == -2) return OfDate(f, other.StartDate(), rule);
    if (rule == 1 || rule == 2) return OfDate(f, other.EndDate(), rule);
    const GraPeriod a = OfDate(f, other.StartDate(), -2);
    const GraPeriod b = OfDate(f, other.EndDate(), 2);
    return a.valid && b.valid && a.number == b.number ? a : Invalid(f);
}

GraPeriod GraPeriod::OfDateOrPeriod(const GraFrequency& f, const GraDateOrPeriod& value, int rule,
                                    bool flag) {
    if (f.kindIndex == 8 && rule == -2 && flag) rule = -1;
    if (value.tag == 0) return OfDate(f, value.date, rule);
    if (value.tag == 1) return OfYearPeriod(f, value.period);
    return Invalid(f);
}

// Doesn't look at valid. Casting number to signed before taking 1 lets period 0 of a run land one
// period before the first instead of wrapping.
GraDate GraPeriod::StartDate() const {
    const GraFrequency& f = frequency;
    if (f.calendarType == 1)
        return GraDate::FromDayNumber(f.AnchorNumber() +
                                      (static_cast<std::int32_t>(number) - 1) * f.periodDays -
                                      f.periodDays + 1);
    if (f.calendarType == 2) return ChosenDay(f, number);
    if (f.periodsPerYear == 0) return {};
    std::int32_t year = 1900 + static_cast<std::int32_t>(number / f.periodsPerYear);
    const int index = static_cast<int>(number % f.periodsPerYear);
    if (f.kindIndex == 6) return {year, index / 3 + 1, 1 + 10 * (index % 3)};
    int month = index * f.monthsPerPeriod + 1 + MonthShift(f);
    if (month > 12) month -= 12, ++year;
    return {year, month, 1};
}

GraDate GraPeriod::EndDate() const {
    const GraFrequency& f = frequency;
    if (f.calendarType == 1)
        return GraDate::FromDayNumber(f.AnchorNumber() +
                                      (static_cast<std::int32_t>(number) - 1) * f.periodDays);
    if (f.calendarType == 2) return ChosenDay(f, number);
    GraDate start = StartDate();
    if (f.kindIndex == 6) {
        const int decade = (start.Day - 1) / 10;
        start.Day = decade < 2 ? start.Day + 9 : DaysInMonth(start.Year, start.Month);
        return start;
    }
    // A period that starts in December under code 701 ends in January, so the year moves on as
    // well.
    int month = start.Month + f.monthsPerPeriod - 1;
    std::int32_t year = start.Year;
    if (month > 12) month -= 12, ++year;
    return {year, month, DaysInMonth(year, month)};
}

GraYearPeriod GraPeriod::YearPeriod() const {
    const GraFrequency& f = frequency;
    if (!valid) return {};
    if (f.calendarType == 0)
        return GraYearPeriod::Make(f.kindIndex,
                                   1900 + static_cast<std::int32_t>(number / f.periodsPerYear),
                                   static_cast<std::int32_t>(number % f.periodsPerYear));
    // The year the period's last day falls in, or the one before when that year's numbering
    // starts after the period.
    std::int32_t year = EndDate().Year;
    // For weeks ending on Friday, period 157 ends on 1 January 1904, but 1904 starts at 158; the
    // second try takes 1903, which starts at 106, and gives index 51.
    for (int tries = 0; tries < 2; ++tries, --year) {
        const GraPeriod first = OfYearPeriod(f, GraYearPeriod::Make(f.kindIndex, year, 0));
        if (year >= 1901 && first.valid && first.number <= number)
            return GraYearPeriod::Make(f.kindIndex, year,
                                       static_cast<std::int32_t>(number - first.number));
    }
    return {};
}

// The sum is 64-bit, so stepping below 0 or past the 32-bit range gives an invalid period, which
// later calls leave as it is.
GraPeriod GraPeriod::Plus(std::int32_t n) const {
    if (!valid) return *this;
    return Numbered(frequency, static_cast<std::int64_t>(number) + n);
}

GraPeriod GraPeriod::Step() {
    const GraPeriod old = *this;
    *this = Plus(1);
    return old;
}

bool GraPeriod::Equals(const GraPeriod& other) const {
    return frequency.code == other.frequency.code && number == other.number;
}

bool GraPeriod::Before(const GraPeriod& other) const {
    if (frequency.code == other.frequency.code) return number < other.number;
    return CompareDates(StartDate(), other.StartDate()) < 0;
}

// Mixed frequencies compare by first day, so January 1901 and the year 1901 are each not after the
// other although Equals is false.
bool GraPeriod::NotAfter(const GraPeriod& other) const {
    if (frequency.code == other.frequency.code) return number <= other.number;
    return CompareDates(StartDate(), other.StartDate()) <= 0;
}

void GraSeriesValues::Set(std::int32_t code, std::int32_t first_period, std::int32_t n,
                          const double* data) {
    values.clear();
    if (n <= 0 || data == nullptr) {
        frequencyCode = first = last = count = 0;
        return;
    }
    values.assign(data, data + n);
    frequencyCode = code;
    first = first_period;
    last = first_period + n - 1;
    count = n;
}

// First half of filling in place: the caller writes through the returned pointer and then calls
// Adopt. Until then count is 0 and Value answers kMissingValue. The pointer holds until the vector
// next reallocates.
double* GraSeriesValues::Prepare(std::int32_t capacity) {
    frequencyCode = first = last = count = 0;
    values.resize(static_cast<std::size_t>(capacity));
    return values.data();
}

void GraSeriesValues::Adopt(std::int32_t code, std::int32_t first_period, std::int32_t n) {
    if (n <= 0) {
        Clear();
        return;
    }
    values.resize(static_cast<std::size_t>(n));
    frequencyCode = code;
    first = first_period;
    last = first_period + n - 1;
    count = n;
}

// Periods are offsets from first: with first 12 and count 3, period 14 is values[2] and 15 is
// missing.
double GraSeriesValues::Value(std::int32_t period) const {
    if (count == 0 || period < first || period > last) return kMissingValue;
    return values[static_cast<std::size_t>(period - first)];
}

bool GraSeriesValues::IsMissing(std::int32_t period) const {
    return Value(period) == kMissingValue;
}

// out needs room for n values; periods outside the series are filled with kMissingValue, so the
// range may overhang either end.
void GraSeriesValues::CopyRange(std::int32_t from, std::int32_t n, double* out) const {
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = Value(from + i);
}

}  // namespace quorin::graph
