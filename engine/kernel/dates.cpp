// The engine's calendar: day numbers, period numbers of the ten frequencies, the session
// frequency state, the session PERIOD and the CALENDAR settings. Nothing here allocates;
// every routine takes any field values without reading outside its tables.
#include "kernel/dates.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>

#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/session.h"
#include "kernel/word_tables.h"

namespace quorin {

// Converts between dates and period numbers at the session frequency by way of one scale, a day
// number where 0 is 1 January of year 1 (1901, as years count from 1900). SetFrequency turns a
// frequency code into the kind in Settings and the mask, counts and width in Dates, and the
// conversions read those shared values instead of taking a frequency argument. DateToPeriod goes
// from date to number; PeriodNotation and CompleteDate go back, first to year and period, then to
// a day. To work at another frequency, save the state, set the code, convert and restore, as
// PeriodToDateAt does.
dates_unit_type Dates;

namespace {

// Integer division and remainder rounding toward minus infinity, so that days and years
// before 1901 stay consistent with the ones after (b > 0).
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division truncates toward zero, so an inexact quotient with mixed signs is one too high:
    // -1 / 12 gives 0 and becomes -1.
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}
constexpr std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    // For b > 0 the result lies in 0..b-1 even when a is negative, so it can index a table:
    // FloorMod(-1, 12) is 11.
    return a - b * FloorDiv(a, b);
}
constexpr std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
    return -FloorDiv(-a, b);
}

// Saturates instead of wrapping, so an extreme date ends at the limit of its field and does not
// come back with the opposite sign.
std::int16_t To16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}
std::int32_t To32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Years count from 1900, so the plain rule of four agrees with the Gregorian calendar from 1901
// through 2099.
bool Leap(std::int64_t year) {
    return FloorMod(year, 4) == 0;
}

// Day number of 1 January of the year. Year 1 gives 0 and year 81 (1981) gives 365 * 80 + 20 =
// 29220, the 20 being the leap days of years 4 to 80.
std::int64_t DaysBefore(std::int64_t year) {
    return 365 * (year - 1) + FloorDiv(year - 1, 4);
}

// n counted from 1; four-year cycles of 1461 days, the fourth year the leap year.
std::int64_t YearOf(std::int64_t n) {
    // A remainder of 0 is the last day of a cycle. Counting it as 1460 / 365 would name a fifth
    // year, so 1459 is used and day 1461 falls in year 4.
    const std::int64_t r = FloorMod(n, 1461);
    return FloorDiv(n - 1, 1461) * 4 + (r == 0 ? 1459 : r - 1) / 365 + 1;
}

std::int64_t MonthLength(std::int64_t year, std::int64_t month) {
    // Zero for an impossible month keeps the table index in range; callers that go on to use the
    // length as a day have to rule this case out first.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && !Leap(year)) return 28;
    return CumulativeMonthDays[month] - CumulativeMonthDays[month - 1];
}

// A month outside 1..12 moves the year.
void NormaliseMonth(std::int64_t& year, std::int64_t& month) {
    if (month >= 1 && month <= 12) return;
    // Month 0 becomes December of the year before and month 14 becomes February of the year after.
    // The year must move first, while month still holds its old value.
    year += FloorDiv(month - 1, 12);
    month = FloorMod(month - 1, 12) + 1;
}

struct ymd_type {
    std::int64_t year;
    std::int64_t month;
    std::int64_t day;
};

ymd_type DayToYmd(std::int64_t day_number) {
    ymd_type out{};
    out.year = YearOf(day_number + 1);
    std::int64_t doy = day_number - DaysBefore(out.year) + 1;  // 1..366
    // The cumulative table is that of a leap year. From day 60 an ordinary year is shifted past 29
    // February: day 60 becomes 61, and 61 - 60 gives 1 March.
    if (!Leap(out.year) && doy >= 60) ++doy;
    std::int64_t m = 1;
    while (m < 12 && CumulativeMonthDays[m] < doy)
        ++m;
    out.month = m;
    out.day = doy - CumulativeMonthDays[m - 1];
    return out;
}

// Inverse of DayToYmd. The day is not range checked, so a day beyond the month's end runs on into
// the following month; 32 is the exception and stands for the last day of the month.
std::int64_t YmdToDay(std::int64_t year, std::int64_t month, std::int64_t day) {
    NormaliseMonth(year, month);
    if (day == 32) day = MonthLength(year, month);
    // One day comes off after February of an ordinary year because the table counts 29 February.
    // For 1 March 1981 this gives 1 + 60 - 1 + 29220 - 1 = 29279.
    return day + CumulativeMonthDays[month - 1] - (month > 2 && !Leap(year) ? 1 : 0) +
           DaysBefore(year) - 1;
}

std::int64_t DayNumberOf(const period_date_type& date) {
    return YmdToDay(date.year, date.month, date.day);
}

// Narrowing happens only here, after the arithmetic has been done in 64 bits, so intermediate
// results cannot overflow the 16-bit fields.
void SetYmd(period_date_type& date, const ymd_type& ymd) {
    date.year = To16(ymd.year);
    date.month = To16(ymd.month);
    date.day = To16(ymd.day);
}

// The year a period notation names; a notation left without its year takes the date's.
std::int64_t NotationYearOf(const period_date_type& date) {
    return date.notation_year != 0 ? date.notation_year : date.year;
}

std::uint8_t WeekdayOf(std::int64_t day_number) {
    // Day 0 is a Tuesday, hence the 2; weekday 0 is Sunday. The weekday masks are indexed by this
    // same number.
    return static_cast<std::uint8_t>(FloorMod(day_number + 2, 7));
}

// The session record may have been put back without the rest of the state.
void KeepStateInStep() {
    // SetFrequency records the code in state_code, even one it does not recognise, so the
    // comparison holds afterwards and the state is rebuilt once per change.
    if (Dates.state_code != Settings.session.frequency_code)
        SetFrequency(Settings.session.frequency_code);
}

std::uint8_t SessionKind() {
    return Settings.session.frequency_kind;
}
std::int32_t SessionCode() {
    return Settings.session.frequency_code;
}

// Divisors taken from the state are never below 1, whatever code set it.
std::int64_t SessionPeriodsPerYear() {
    return std::max<std::int64_t>(1, Dates.periods_per_year);
}

// At the LUNAR frequency periods_per_year holds the day offset of the 28-day cycle, not a count;
// SetFrequency stores it there.
std::int64_t SessionPhase() {
    return FloorMod(Dates.periods_per_year, 28);
}

std::int64_t MoonPhase() {
    return FloorMod(DayNumberOf(Dates.calendar.MOONDATE), 28);
}

// The weekday that ends a week of the session's WEEKLY frequency (its one live day).
std::int64_t SessionWeekEnd() {
    for (int i = 0; i < 7; ++i)
        if (Dates.weekday_mask[i] != 0) return i;
    // Reached only with an empty mask, as code 400 sets it.
    return FloorMod(Dates.calendar.WEEKEND, 7);
}

// Periods of `len` days whose marked day (the first day of a lunar period, the last of a
// week) falls on day anchor + len * i: the count i of marked days before day `from`, so that
// i + k is the k-th one on or after it.
std::int64_t MarkedDaysBefore(std::int64_t from, std::int64_t len, std::int64_t anchor) {
    // Example with from = 365 and len = 7: c is 52. With anchor 0 the marked day 364 is already
    // past, so the count is 53; with anchor 3 the marked day 367 is still to come and it stays 52.
    // The anchor must lie in 0..len-1.
    std::int64_t c = FloorDiv(from, len);
    if (from > len * c + anchor) ++c;
    return c;
}

// Live days among day numbers 1..d, where d is first moved on to a live day.
std::int64_t LiveDayPeriod(std::int64_t day_number) {
    const weekday_mask_type& mask = Dates.weekday_mask;
    std::int64_t d = day_number;
    // At most seven steps, so an empty mask ends the loop too. At a WEEKLY frequency, with its
    // single live day, this moves the date to the end of its week.
    for (int i = 0; i < 7 && mask[WeekdayOf(d)] == 0; ++i)
        ++d;
    // Days 1..7 run from Wednesday to Tuesday, so each whole block adds live_day_count. With
    // Monday to Friday live, day 8 gives 1 * 5 plus the Wednesday after it, 6. The count must
    // match the mask.
    std::int64_t count = FloorDiv(d, 7) * Dates.live_day_count;
    const std::int64_t steps = FloorMod(d, 7);  // days after the Tuesday that ends a week
    for (std::int64_t j = 1; j <= steps; ++j)
        count += mask[(2 + j) % 7];
    return count;
}

// Sets the first or last day of a period in a year cut into n parts; n must be at least 1. Quarter
// 2 starts at position 90, 1 April, and ends at 179, position 30 of June. With n = 52, period 2
// runs from position 7 to 13, 8 to 14 January.
void CompleteFixed(period_date_type& date, std::int64_t n, bool start) {
    std::int64_t year = date.year;
    // Positions on a year of twelve 30-day months. A period owns the positions whose index
    // times n div 360 is its own index, as the conversion back to a period number counts;
    // the 29th and 30th position of a month stand for whichever of its days exist from there.
    std::int64_t pos =
        start ? CeilDiv((date.period - 1) * 360, n) : CeilDiv(date.period * 360, n) - 1;
    // A period beyond n, or below 1, gives a position outside 0..359 and carries into a
    // neighbouring year.
    year += FloorDiv(pos, 360);
    pos = FloorMod(pos, 360);
    std::int64_t month = pos / 30 + 1;
    std::int64_t day = pos % 30 + 1;
    const std::int64_t length = MonthLength(year, month);
    if (start) {
        // Only February is short enough for this: a start on its missing 29th or 30th moves to 1
        // March, so the period does not begin on a day of the one before.
        if (day > length) {
            day = 1;
            ++month;
            NormaliseMonth(year, month);
        }
    } else if (day >= 30 || day > length) {
        // Position 30 stretches to the 31st where there is one, so no day is left between this
        // period's end and the start of the next.
        day = length;
    }
    SetYmd(date, {year, month, day});
}

void CompleteLunar(period_date_type& date, bool start) {
    // A LUNAR session carries its own phase in its code. At other frequencies a lunar notation is
    // placed by the MOONDATE setting.
    const std::int64_t phase = SessionKind() == FreqLUNAR ? SessionPhase() : MoonPhase();
    const std::int64_t d = DaysBefore(NotationYearOf(date));
    const std::int64_t c = MarkedDaysBefore(d, 28, phase);
    // c counts the period starts before 1 January, so period 1 is the first one starting in the
    // year, and the last day of a late period may fall in the next year.
    std::int64_t first = phase + 28 * (c + date.period - 1);
    if (!start) first += 27;
    SetYmd(date, DayToYmd(first));
    date.weekday = WeekdayOf(first);
}

void CompleteWeekly(period_date_type& date, bool start) {
    const std::int64_t w =
        SessionKind() == FreqWEEKLY ? SessionWeekEnd() : FloorMod(Dates.calendar.WEEKEND, 7);
    // Turns a weekday into the remainder modulo 7 of its day numbers, the reverse of WeekdayOf:
    // Sunday, 0, gives 5, and day 5 is Sunday 6 January 1901.
    const std::int64_t r = (w + 5) % 7;
    const std::int64_t d = DaysBefore(NotationYearOf(date));
    const std::int64_t c = MarkedDaysBefore(d, 7, r);
    std::int64_t last = r + 7 * (c + date.period - 1);
    // Weeks belong to the year in which they end, so the first day of week 1 can lie in the
    // preceding December.
    if (start) last -= 6;
    SetYmd(date, DayToYmd(last));
    date.weekday = WeekdayOf(last);
}

void CompleteBimonthly(period_date_type& date, bool start) {
    std::int64_t year = NotationYearOf(date);
    std::int64_t month = 2 * static_cast<std::int64_t>(date.period);
    std::int64_t day = 32;
    if (start) {
        day = 1;
        --month;
    }
    // The session's own variant decides while it is BIMONTHLY, else the MONTHEND setting.
    const bool january =
        SessionKind() == FreqBIMONTHLY ? SessionCode() == 701 : Dates.calendar.MONTHEND == 1;
    // The periods then end in odd months. Period 1 of 1980 ends in January, and its start month
    // comes to 0, which NormaliseMonth turns into December 1979.
    if (january) --month;
    NormaliseMonth(year, month);
    // The length can be taken only after the month and year have been normalised, since both may
    // have changed.
    if (day == 32) day = MonthLength(year, month);
    SetYmd(date, {year, month, day});
}

// Through the calendar: the day the date stands for, counted at the session frequency.
std::int64_t CalendarPeriod(period_date_type date, bool start) {
    // The date was passed by value, so filling in its day here leaves the caller's notation alone.
    CompleteDate(date, start);
    std::int64_t y = date.year;
    std::int64_t month = date.month;
    // The 31st counts with the 30th. Otherwise (31 - 1) / 10 would be 3 and put it in the first
    // ten-day period of the next month.
    const std::int64_t day = std::min<std::int64_t>(date.day, 30);
    switch (SessionKind()) {
        case FreqANNUAL:
            return y;
        case FreqSEMIANNUAL:
            // Period numbers of the fixed frequencies are year * n plus an index from 0. Months 1
            // to 6 give 2 * y and months 7 to 12 give 2 * y + 1.
            return FloorDiv(month + 5, 6) + 2 * y - 1;
        case FreqQUARTERLY:
            return FloorDiv(month + 2, 3) + 4 * y - 1;
        case FreqBIMONTHLY:
            if (SessionCode() == 701) {
                // Moving one month on lines the pairs up with January-February. December 1979
                // becomes January 1980 and January 1980 becomes February, so both yield 6 * 80 =
                // 480.
                ++month;
                NormaliseMonth(y, month);
            }
            return 6 * y + FloorDiv(month + 1, 2) - 1;
        case FreqMONTHLY:
            return 12 * y + month - 1;
        case FreqTENDAY:
            return FloorDiv(day - 1, 10) + 36 * y + 3 * (month - 1);
        case FreqPERIODIC: {
            const std::int64_t n = SessionPeriodsPerYear();
            // Must use the same 360 positions and the same rounding as CompleteFixed, or a
            // period's own first and last day would convert to a different number.
            return FloorDiv(((month - 1) * 30 + day - 1) * n, 360) + n * y;
        }
        case FreqLUNAR: {
            // The period starting on day phase has number 1. Days just before it give 0 and are
            // counted into period 1.
            const std::int64_t p = FloorDiv(DayNumberOf(date) + 28 - SessionPhase(), 28);
            return p == 0 ? 1 : p;
        }
        case FreqWEEKLY:
        case FreqDAILY:
            return LiveDayPeriod(DayNumberOf(date));
        default:
            return y;
    }
}

constexpr std::int64_t PeriodsPerYearOfKind(std::uint8_t kind) {
    switch (kind) {
        case FreqANNUAL:
            return 1;
        case FreqSEMIANNUAL:
            return 2;
        case FreqQUARTERLY:
            return 4;
        case FreqBIMONTHLY:
            return 6;
        case FreqMONTHLY:
            return 12;
        case FreqTENDAY:
            return 36;
        default:
            return 0;
    }
}

// Kinds that DateToPeriod can convert by arithmetic on year and period. BIMONTHLY is left out
// because its periods depend on the variant in force.
bool IsFixedKind(std::uint8_t kind) {
    return kind == FreqANNUAL || kind == FreqSEMIANNUAL || kind == FreqQUARTERLY ||
           kind == FreqMONTHLY || kind == FreqTENDAY || kind == FreqPERIODIC;
}

bool IsWeeklyCode(std::int32_t code) {
    const int mask = (code - 400) & 127;
    // Clearing the lowest set bit leaves nothing when exactly one weekday is live. 464, Sunday
    // alone, is weekly; 462, Monday to Friday, leaves bits over and is not.
    return mask != 0 && (mask & (mask - 1)) == 0;
}

void AppendChars(date_text_type& text, std::string_view s) {
    for (char c : s) {
        // Characters beyond the fixed capacity are dropped without a report.
        if (text.length < static_cast<int>(text.chars.size())) text.chars[text.length++] = c;
    }
}

void AppendNumber(date_text_type& text, std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion always fits.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    AppendChars(text, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

}  // namespace

void InitDates() {
    Dates = dates_unit_type{};
}

// Restores the settings and the dates of the PERIOD only. The session's first and last period
// numbers stay as they are until SetSessionPeriod runs.
void CalendarDefaults() {
    Dates.calendar = calendar_settings_type{};
    Dates.period_start = MakeDate(1980, 1, 1);
    Dates.period_end = MakeDate(1985, 12, 31);
    Dates.live_day_count = 5;
    Dates.weekday_mask = Dates.calendar.LIVEDAYS;
    if (SessionKind() == FreqANNUAL) {
        Dates.date_width = 4;
        Dates.periods_per_year = 1;
    }
}

void ApplyCalendarSettings() {
    // With any other status the frequency and the PERIOD are left untouched.
    if (CommandStatus != 1) return;
    KeepStateInStep();
    const calendar_settings_type& cal = Dates.calendar;
    std::int32_t code = 0;
    switch (SessionKind()) {
        case FreqDAILY:
        case FreqWEEKLY: {
            weekday_mask_type mask{};
            if (SessionKind() == FreqDAILY)
                mask = cal.LIVEDAYS;
            else
                mask[FloorMod(cal.WEEKEND, 7)] = 1;
            code = 400;
            // Sunday is the highest of the seven bits and Saturday the lowest, the layout
            // SetFrequency decodes. Monday to Friday gives 32 + 16 + 8 + 4 + 2 = 62 and so code
            // 462.
            for (int i = 0; i < 7; ++i)
                if (mask[i] != 0) code += 1 << (6 - i);
            break;
        }
        case FreqLUNAR:
            code = 900 + static_cast<std::int32_t>(MoonPhase());
            break;
        case FreqBIMONTHLY:
            code = 702 - (cal.MONTHEND == 1 ? 1 : 2);
            break;
        default:
            // The remaining frequencies do not depend on these settings, so neither the code nor
            // the PERIOD is recomputed.
            return;
    }
    // The kind stays the same, so a frequency change amounts to setting the code and
    // recomputing the PERIOD.
    SetFrequency(code);
    SetSessionPeriod();
}

bool IsLeapYear(std::int16_t year) {
    return Leap(year);
}

std::int16_t DaysInMonth(std::int16_t year, std::int16_t month) {
    return static_cast<std::int16_t>(MonthLength(year, month));
}

std::int32_t DaysBeforeYear(std::int16_t year) {
    return To32(DaysBefore(year));
}

std::int16_t YearOfDay(std::int32_t n) {
    return To16(YearOf(n));
}

// The returned value is a week count that goes up on Sundays: day 4, a Saturday, gives 0 and day 5
// gives 1.
std::int32_t DateToDayNumber(const period_date_type& date, std::int32_t& day_number,
                             std::uint8_t& weekday) {
    const std::int64_t d = DayNumberOf(date);
    day_number = To32(d);
    weekday = WeekdayOf(d);
    return To32(FloorDiv(d + 2, 7));
}

void DayOfYearToDate(std::int32_t day_of_year, std::int16_t& year, std::int16_t& month,
                     std::int16_t& day) {
    // A day beyond the end of the year runs on into the next one, which is why year is written
    // back too. Day 45 is 14 February.
    const ymd_type ymd = DayToYmd(DaysBefore(year) + day_of_year - 1);
    year = To16(ymd.year);
    month = To16(ymd.month);
    day = To16(ymd.day);
}

// Gives a notation its day: the first of the span it names when start is true, else the last. A
// date that already has a day is left alone apart from the end-of-month mark 32, so calling this
// twice does no harm.
void CompleteDate(period_date_type& date, bool start) {
    KeepStateInStep();
    if (date.day != 0) {
        // The month test matters because DaysInMonth gives 0 outside 1..12, and a day of 0 would
        // make the date look incomplete again.
        if (date.day == 32 && date.month >= 1 && date.month <= 12)
            date.day = DaysInMonth(date.year, date.month);
        return;
    }
    switch (date.kind) {
        case FreqBIMONTHLY:
            CompleteBimonthly(date, start);
            return;
        case FreqLUNAR:
            CompleteLunar(date, start);
            return;
        case FreqWEEKLY:
            CompleteWeekly(date, start);
            return;
        case FreqSEMIANNUAL:
        case FreqQUARTERLY:
        case FreqMONTHLY:
        case FreqTENDAY:
            CompleteFixed(date, PeriodsPerYearOfKind(date.kind), start);
            return;
        case FreqPERIODIC:
            CompleteFixed(date, SessionPeriodsPerYear(), start);
            return;
        default:  // ANNUAL and calendar dates
            break;
    }
    if (date.month == 0) {
        date.month = start ? 1 : 12;
        date.day = start ? 1 : 31;
    }
    // Only a month was given: take its first day, or 32 as a mark to be resolved once the month is
    // normalised.
    if (date.day == 0) date.day = start ? 1 : 32;
    std::int64_t year = date.year;
    std::int64_t month = date.month;
    NormaliseMonth(year, month);
    std::int64_t day = date.day;
    if (day == 32) day = MonthLength(year, month);
    SetYmd(date, {year, month, day});
}

// Zero means not given and takes the low or high end of the range. A value out of range is
// reported but kept, so callers must look at the command status and not at the field.
void CheckDateField(std::int16_t& field, std::int32_t low, std::int32_t high, bool start) {
    if (field == 0)
        field = To16(start ? low : high);
    else if (field < low || field > high)
        ReportCommandError("BADDATE");
}

void ValidateDate(period_date_type& date, bool start) {
    KeepStateInStep();
    // The year comes first because the length of the year or month checked below depends on it.
    CheckDateField(date.year, FirstValidYear, LastValidYear, start);
    if (date.kind == CalendarDateKind) {
        if (date.period != 0 && date.month == 0 && date.day == 0) {
            // A day of the year (1990D45) becomes the calendar date it names.
            const std::int32_t length = IsLeapYear(date.year) ? 366 : 365;
            if (date.period < 1 || date.period > length) {
                ReportCommandError("BADDATE");
                return;
            }
            DayOfYearToDate(date.period, date.year, date.month, date.day);
            // Cleared so that the result is a plain calendar date and its period is not read as a
            // day of the year again.
            date.period = 0;
            return;
        }
        CheckDateField(date.month, 1, 12, start);
        // Needs the month just filled in. With a bad month the length is 0, so a nonzero day is
        // reported as well.
        CheckDateField(date.day, 1, DaysInMonth(date.year, date.month), start);
        return;
    }
    // Indexed by kind. 13 * 28 = 52 * 7 = 364, so a year can hold 14 lunar starts, on its 1st and
    // 365th day, and likewise 53 week ends.
    static constexpr std::array<std::int32_t, 8> max_period{1, 2, 4, 6, 12, 36, 14, 53};
    std::int32_t high = 0;
    if (date.kind < max_period.size())
        high = max_period[date.kind];
    else if (date.kind == FreqPERIODIC)
        high = Dates.periods_per_year;
    CheckDateField(date.period, 1, high, start);
    if (date.notation_year == 0) date.notation_year = date.year;
}

std::int32_t DateToPeriod(const period_date_type& date, bool start) {
    KeepStateInStep();
    std::int64_t p = 0;
    // A date without a year contributes nothing but its offset, and the result is then raised to
    // at least 1.
    if (date.year != 0) {
        const std::uint8_t s = SessionKind();
        const std::uint8_t k = date.kind;
        const std::int64_t n = SessionPeriodsPerYear();
        const std::int64_t y = date.year;
        const bool notation_only = date.day == 0;
        if (IsFixedKind(k)) {
            // Month and day are ignored on this path, so period must be right even in a completed
            // date. A PERIODIC date with a day goes through the calendar, since its period may
            // have been counted with another number per year.
            if (k == s && (k != FreqPERIODIC || notation_only)) {
                p = y * n + date.period - 1;
            } else if (s == FreqBIMONTHLY || s == FreqLUNAR || s == FreqWEEKLY || s == FreqDAILY ||
                       s == FreqPERIODIC || k == FreqPERIODIC) {
                // A PERIODIC notation does not say how many periods its year has.
                if (k == FreqPERIODIC && s != FreqPERIODIC && notation_only)
                    ReportCommandError("MIXFREQ");
                p = CalendarPeriod(date, start);
            } else {
                const std::int64_t m = PeriodsPerYearOfKind(k);
                // Quarter 3 at MONTHLY starts at index 12 * 2 / 4 = 6, July, and ends at 12 * 3 /
                // 4 - 1 = 8, September. When the session is coarser both ends use the first form:
                // month 5 gives 4 * 4 / 12 = 1, quarter 2, where the second form would give
                // quarter 1.
                if (start || n < m)
                    p = y * n + FloorDiv(n * (date.period - 1), m);
                else
                    p = y * n + FloorDiv(n * date.period, m) - 1;
            }
        } else if (k == FreqLUNAR && s == FreqLUNAR && notation_only) {
            // The k-th lunar period of a year is the k-th one that starts in it.
            const std::int64_t d = DaysBefore(NotationYearOf(date));
            p = MarkedDaysBefore(d, 28, SessionPhase()) + date.period;
        } else if (k == FreqWEEKLY && s == FreqWEEKLY && notation_only) {
            // The k-th week of a year is the k-th week that ends in it.
            const std::int64_t r = (SessionWeekEnd() + 5) % 7;
            const std::int64_t d = DaysBefore(NotationYearOf(date));
            // Day 0 is itself a Tuesday but is not counted as a week end, so weeks ending on
            // Tuesday are numbered one lower. PeriodNotation applies the same shift in reverse.
            p = MarkedDaysBefore(d, 7, r) + date.period - (r == 0 ? 1 : 0);
        } else {
            p = CalendarPeriod(date, start);
        }
    }
    p += date.offset;
    // Period numbers start at 1, so a date or offset reaching further back is held there.
    return To32(std::max<std::int64_t>(p, 1));
}

// Fills in year and period and leaves the day at 0 for CompleteDate, except at DAILY, where the
// day itself is the answer. The previous contents of date, its offset included, are discarded.
void PeriodNotation(std::int32_t period, bool start, period_date_type& date) {
    KeepStateInStep();
    const std::uint8_t s = SessionKind();
    date = period_date_type{};
    date.kind = s;
    const std::int64_t p = period;
    switch (s) {
        case FreqSEMIANNUAL:
        case FreqQUARTERLY:
        case FreqBIMONTHLY:
        case FreqMONTHLY:
        case FreqTENDAY:
        case FreqPERIODIC: {
            const std::int64_t n = SessionPeriodsPerYear();
            // Undoes year * n + index: monthly period 962 is year 80, index 2, so period 3 of
            // 1980.
            date.year = To16(FloorDiv(p, n));
            date.period = To16(FloorMod(p, n) + 1);
            break;
        }
        case FreqLUNAR: {
            const std::int64_t first = 28 * (p - 1) + SessionPhase();
            const std::int64_t year = YearOf(first + 1);
            date.year = To16(year);
            date.period = To16(FloorDiv(first - DaysBefore(year), 28) + 1);
            break;
        }
        case FreqWEEKLY: {
            const std::int64_t w = SessionWeekEnd();
            const std::int64_t r = (w + 5) % 7;
            date.weekday = static_cast<std::uint8_t>(start ? (w + 1) % 7 : w);
            // The week is identified by its last day, whichever end was asked for, so its year and
            // number are the same for both.
            const std::int64_t last = r != 0 ? r + 7 * (p - 1) : 7 * p;
            const std::int64_t year = YearOf(last + 1);
            date.year = To16(year);
            date.period = To16(FloorDiv(last - DaysBefore(year), 7) + 1);
            break;
        }
        case FreqDAILY: {
            const weekday_mask_type& mask = Dates.weekday_mask;
            const std::int64_t live = std::max<std::int64_t>(1, Dates.live_day_count);
            // Reverses LiveDayPeriod. With Monday to Friday live, period 6 gives h = 7 and g = 1,
            // and one live day on is day 8, a Wednesday.
            std::int64_t h = 7 * FloorDiv(p, live);
            std::int64_t g = FloorMod(p, live);
            int weekday = 2;  // day 7q is a Tuesday
            if (g > 0) {
                for (int i = 0; i < 7 && g > 0; ++i) {
                    weekday = (weekday + 1) % 7;
                    ++h;
                    if (mask[weekday] != 0) --g;
                }
            } else {
                // With no remainder the period is the last live day of the block, so if Tuesday is
                // not live the search goes backwards.
                for (int i = 0; i < 7 && mask[weekday] == 0; ++i) {
                    weekday = (weekday + 6) % 7;
                    --h;
                }
            }
            SetYmd(date, DayToYmd(h));
            date.weekday = static_cast<std::uint8_t>(weekday);
            break;
        }
        default:  // ANNUAL
            date.year = To16(p);
            date.period = 1;
            break;
    }
    date.notation_year = date.year;
}

void PeriodToDate(std::int32_t period, bool start, period_date_type& date) {
    PeriodNotation(period, start, date);
    if (date.day == 0) CompleteDate(date, start);
}

void PeriodToDateAt(std::int32_t period, std::int32_t frequency_code, bool start,
                    period_date_type& date) {
    frequency_state_type saved;
    // The period belongs to frequency_code, not to the session. The whole state is saved because
    // SetFrequency may overwrite the mask and the counts.
    SaveFrequency(saved);
    SetFrequency(frequency_code);
    PeriodToDate(period, start, date);
    RestoreFrequency(saved);
}

void DateToPeriodAt(const period_date_type& date, bool start, std::int32_t frequency_code,
                    std::int32_t& period) {
    frequency_state_type saved;
    SaveFrequency(saved);
    SetFrequency(frequency_code);
    period = DateToPeriod(date, start);
    RestoreFrequency(saved);
}

void ConvertPeriodRange(std::int32_t frequency_code, std::int32_t& first, std::int32_t& last) {
    period_date_type from;
    period_date_type to;
    // Both dates must be taken before SetFrequency, while the numbers still have their old
    // meaning. The new frequency stays in force afterwards. Quarters 320 to 321 become months 960
    // to 965.
    PeriodToDate(first, true, from);
    PeriodToDate(last, false, to);
    SetFrequency(frequency_code);
    first = DateToPeriod(from, true);
    last = DateToPeriod(to, false);
}

// Moves date and period on by one together, keeping a start date a start and an end date an end.
// The two must agree on entry. flag reports a new year, except that WEEKLY reports a new month,
// DAILY a Sunday reached or passed, and ANNUAL nothing.
void NextPeriodDate(period_date_type& date, std::int32_t& period, bool& flag) {
    KeepStateInStep();
    flag = false;
    const std::uint8_t s = SessionKind();
    switch (s) {
        case FreqANNUAL:
            date.year = To16(date.year + 1);
            date.notation_year = To16(date.notation_year + 1);
            break;
        case FreqBIMONTHLY: {
            const bool start = date.day == 1;
            if (date.period >= 6) {
                date.notation_year = To16(date.notation_year + 1);
                date.period = 1;
                flag = true;
            } else {
                date.period = To16(date.period + 1);
            }
            date.kind = s;
            // With the day cleared CompleteDate works it out afresh from notation_year and period,
            // so those and the kind must be set before the call.
            date.day = 0;
            CompleteDate(date, start);
            break;
        }
        case FreqTENDAY: {
            const bool start = date.day == 1 || date.day == 11 || date.day == 21;
            if (date.period >= 36) {
                date.year = To16(date.year + 1);
                date.notation_year = To16(date.notation_year + 1);
                date.month = 1;
                date.period = 1;
                flag = true;
            } else {
                // Tests the old period: the third one of a month is followed by the first one of
                // the next.
                if (FloorMod(date.period - 1, 3) == 2) date.month = To16(date.month + 1);
                date.period = To16(date.period + 1);
            }
            const std::int64_t third = FloorMod(date.period - 1, 3);
            if (start)
                date.day = To16(1 + 10 * third);
            else
                date.day = third < 2 ? To16(10 + 10 * third) : DaysInMonth(date.year, date.month);
            break;
        }
        case FreqLUNAR:
        case FreqPERIODIC: {
            // A start date stays a start date, an end date an end date.
            period_date_type probe;
            // Found from the old period number, before date is overwritten by the call below.
            PeriodToDate(period, true, probe);
            const bool start =
                probe.year == date.year && probe.month == date.month && probe.day == date.day;
            const std::int16_t old_year = date.notation_year;
            PeriodToDate(To32(static_cast<std::int64_t>(period) + 1), start, date);
            flag = date.notation_year > old_year;
            break;
        }
        case FreqWEEKLY: {
            // A whole week on, so that start dates as well as end dates move one period.
            const std::int64_t d = DayNumberOf(date) + 7;
            const std::int16_t old_month = date.month;
            SetYmd(date, DayToYmd(d));
            date.weekday = WeekdayOf(d);
            flag = date.month != old_month;
            // Looks ahead to the end of the week, 0 days for an end date and 6 for a start date,
            // because the year and number of a week come from there.
            const std::int64_t last = d + FloorMod(SessionWeekEnd() - date.weekday, 7);
            const std::int64_t year = YearOf(last + 1);
            date.notation_year = To16(year);
            date.period = To16(FloorDiv(last - DaysBefore(year), 7) + 1);
            date.kind = s;
            break;
        }
        case FreqDAILY: {
            std::int64_t d = DayNumberOf(date);
            std::uint8_t weekday = WeekdayOf(d);
            for (int i = 0; i < 7; ++i) {
                ++d;
                weekday = static_cast<std::uint8_t>((weekday + 1) % 7);
                // Tested before the live-day check, so a Sunday that is skipped over still raises
                // the flag.
                if (weekday == 0) flag = true;
                if (Dates.weekday_mask[weekday] != 0) break;
            }
            SetYmd(date, DayToYmd(d));
            date.weekday = weekday;
            date.notation_year = date.year;
            date.kind = s;
            break;
        }
        case FreqSEMIANNUAL:
        case FreqQUARTERLY:
        case FreqMONTHLY: {
            const std::int64_t n = PeriodsPerYearOfKind(s);
            std::int64_t year = date.year;
            std::int64_t month = date.month + 12 / n;
            NormaliseMonth(year, month);
            if (date.period >= n) {
                date.notation_year = To16(date.notation_year + 1);
                date.period = 1;
                flag = true;
            } else {
                date.period = To16(date.period + 1);
            }
            std::int64_t day = date.day;
            // Day 1 is a start and is kept, and 0 stays open. Other days count as the end of the
            // month, so 31 January leads to 28 or 29 February.
            if (day >= 2) day = MonthLength(year, month);
            SetYmd(date, {year, month, day});
            break;
        }
        default:
            break;
    }
    period = To32(static_cast<std::int64_t>(period) + 1);
}

void SetFrequencyState(std::uint8_t kind, std::uint8_t periods_per_year, std::int32_t date_width) {
    Settings.session.frequency_kind = kind;
    Dates.periods_per_year = periods_per_year;
    Dates.date_width = date_width;
}

void SetFrequency(std::int32_t frequency_code) {
    Settings.session.frequency_code = frequency_code;
    Dates.state_code = frequency_code;
    // A negative code is recorded, but the kind and the rest of the state keep their values.
    if (frequency_code < 0) return;
    switch (frequency_code / 100) {
        case 0:
            // The code is itself the number of periods per year. Code 0 stores 0, which
            // SessionPeriodsPerYear raises to 1 before it is used as a divisor.
            SetFrequencyState(FreqPERIODIC, static_cast<std::uint8_t>(frequency_code), 2);
            break;
        case 1:
            SetFrequencyState(FreqANNUAL, 1, 4);
            break;
        case 2:
            SetFrequencyState(FreqQUARTERLY, 4, 3);
            break;
        case 3:
            SetFrequencyState(FreqMONTHLY, 12, 3);
            break;
        case 4:
        case 5: {
            const int bits = frequency_code - 400;
            std::uint8_t count = 0;
            for (int i = 0; i < 7; ++i) {
                Dates.weekday_mask[i] = static_cast<std::uint8_t>((bits >> (6 - i)) & 1);
                count = static_cast<std::uint8_t>(count + Dates.weekday_mask[i]);
            }
            Dates.live_day_count = count;
            // A single live day makes a week, and an empty mask is treated the same way.
            if (count <= 1)
                SetFrequencyState(FreqWEEKLY, 5, 6);
            else
                SetFrequencyState(FreqDAILY, count, 6);
            break;
        }
        case 6:
            SetFrequencyState(FreqSEMIANNUAL, 2, 3);
            break;
        case 7:
            SetFrequencyState(FreqBIMONTHLY, 6, 3);
            Dates.live_day_count = frequency_code == 701 ? 1 : 2;
            break;
        case 8:
            SetFrequencyState(FreqTENDAY, 36, 3);
            break;
        case 9: {
            const int phase = (frequency_code - 900) % 28;
            SetFrequencyState(FreqLUNAR, static_cast<std::uint8_t>(phase), 6);
            Dates.weekday_mask = weekday_mask_type{};
            // 28 is a multiple of 7, so the periods all start on the same weekday, that of day
            // number phase.
            Dates.weekday_mask[(phase + 2) % 7] = 1;
            Dates.live_day_count = 1;
            break;
        }
        default:
            break;
    }
}

void SaveFrequency(frequency_state_type& state) {
    // Makes the saved code and the values derived from it belong together.
    KeepStateInStep();
    state.kind = Settings.session.frequency_kind;
    state.frequency_code = Settings.session.frequency_code;
    state.live_day_count = Dates.live_day_count;
    state.weekday_mask = Dates.weekday_mask;
    state.periods_per_year = Dates.periods_per_year;
    state.date_width = Dates.date_width;
}

void RestoreFrequency(const frequency_state_type& state) {
    // Copies the fields back instead of calling SetFrequency, so values that were set apart from
    // the code survive. state_code is set as well, or the next KeepStateInStep might recompute
    // them.
    Settings.session.frequency_kind = state.kind;
    Settings.session.frequency_code = state.frequency_code;
    Dates.live_day_count = state.live_day_count;
    Dates.weekday_mask = state.weekday_mask;
    Dates.periods_per_year = state.periods_per_year;
    Dates.date_width = state.date_width;
    Dates.state_code = state.frequency_code;
}

void SetSessionPeriod() {
    session_type& session = Settings.session;
    session.first_period = DateToPeriod(Dates.period_start, true);
    session.last_period = DateToPeriod(Dates.period_end, false);
    if (session.last_period < session.first_period) {
        ReportCommandError("NULLTPER");
    } else if (static_cast<std::int64_t>(session.last_period) - session.first_period >
                   MaxSessionPeriods - 1 &&
               !Settings.options_being_parsed) {
        ReportCommandError("BADTPER");
    }
    // Applies to an error from earlier in the command too: the range shrinks to one period, so
    // that last is not below first.
    if (CommandStatus != 1) session.last_period = session.first_period;
}

// Works from the code alone, without the session state. Daily masks and unknown codes give 0, so a
// caller must not divide by the result unchecked.
std::int32_t PeriodsPerYearOf(std::int32_t code) {
    if (code >= 1 && code <= 99) return code;
    switch (code / 100) {
        case 1:
            return 1;
        case 2:
            return 4;
        case 3:
            return 12;
        case 4:
        case 5: {
            const int mask = (code - 400) & 127;
            return mask != 0 && (mask & (mask - 1)) == 0 ? 52 : 0;
        }
        case 6:
            return 2;
        case 7:
            return 6;
        case 8:
            return 36;
        case 9:
            return 13;
        default:
            return 0;
    }
}

// True when b is the coarser of the two. Between two different codes of one family at most one
// direction holds, the numeric order settling it where neither is coarser by nature.
bool IsCoarserFrequency(std::int32_t a, std::int32_t b) {
    if (b == 0) return true;
    if (a == b) return false;
    if (a < 0 || b < 0) return false;
    const std::int32_t cb = b / 100;
    const auto in = [cb](std::initializer_list<std::int32_t> families) {
        return std::find(families.begin(), families.end(), cb) != families.end();
    };
    switch (a / 100) {
        case 0:
            if (cb != 0) {
                // Numbers of periods per year can be compared only with each other, so a PERIODIC
                // code against another family is an error, not a plain false.
                ReportCommandError("MIXFREQ");
                return false;
            }
            return b < a;
        case 1:
            return false;
        case 2:
            return in({1, 6});
        case 3:
            return in({1, 2, 6, 7});
        case 4: {
            if (cb != 4) return true;
            const bool weekly_a = IsWeeklyCode(a);
            const bool weekly_b = IsWeeklyCode(b);
            // Daily to weekly is coarser and weekly to daily is not; two of the same sort are
            // ordered by code.
            return (weekly_a == weekly_b && b < a) || (!weekly_a && weekly_b);
        }
        case 5:
            return cb != 5 || b < a;
        case 6:
            return cb == 1;
        case 7:
            return (cb == 7 && a == 701) || in({1, 2, 6});
        case 8:
            return in({1, 2, 3, 6, 7, 9});
        case 9:
            return (cb == 9 && b > a) || in({1, 2, 3, 6, 7});
        default:
            return false;
    }
}

char FrequencyLetter(std::uint8_t kind) {
    if (kind >= FrequencyKinds) return ' ';
    return TableWord(WordTables.frequency_words, kind)[0];
}

// Compares against the first letters of the frequency words, and the first match wins. kind is
// left unchanged when nothing matches.
bool FrequencyOfLetter(char letter, std::uint8_t& kind) {
    const char upper = UpperCase(letter);
    if (upper == ' ') return false;
    for (std::uint8_t k = 0; k < FrequencyKinds; ++k) {
        if (FrequencyLetter(k) == upper) {
            kind = k;
            return true;
        }
    }
    return false;
}

std::int16_t WrittenYear(std::int32_t written) {
    // 1990 and 90 both give 90; values up to 1900 pass through as they are.
    return To16(written > 1900 ? static_cast<std::int64_t>(written) - 1900 : written);
}

date_text_type DateText(const period_date_type& date) {
    date_text_type text;
    const bool calendar =
        date.kind == FreqWEEKLY || (date.kind >= FreqDAILY && date.kind != FreqPERIODIC);
    // A calendar date shows the year its day falls in, which for the start of a week can be the
    // one before its notation year.
    const std::int64_t year = calendar || date.notation_year == 0 ? date.year : date.notation_year;
    // Two digits for 1930..1999, four otherwise.
    AppendNumber(text, year >= 30 && year <= 99 ? year : year + 1900);
    if (calendar) {
        AppendChars(text, ":");
        AppendNumber(text, date.month);
        AppendChars(text, ":");
        AppendNumber(text, date.day);
        return text;
    }
    const char letter = FrequencyLetter(date.kind);
    AppendChars(text, std::string_view(&letter, 1));
    AppendNumber(text, date.kind == FreqANNUAL ? 1 : date.period);
    return text;
}

date_text_type PeriodText(std::int32_t period, bool start) {
    period_date_type date;
    PeriodToDate(period, start, date);
    return DateText(date);
}

}  // namespace quorin
