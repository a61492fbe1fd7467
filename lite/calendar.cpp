// The calendar: period arithmetic of every frequency code, text parsing and formatting.
#include "lite/calendar.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "lite/comma_list.h"

namespace lite {

namespace {

// An empty function means the system clock. The static is built on first use, so it exists however
// early SetClock or Now is called, and the reference lets SetClock assign to it.
std::function<DateTime()>& Clock() {
    static std::function<DateTime()> clock;
    return clock;
}

// Days before each month in a leap year. The thirteenth entry closes December, so the length of
// month m is entry m less entry m - 1, for example 366 - 335 = 31.
constexpr std::array<std::int32_t, 13> LeapMonthStarts{0,   31,  60,  91,  121, 152, 182,
                                                       213, 244, 274, 305, 335, 366};
constexpr std::array<const char*, 12> MonthNames{"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

// Floor division and remainder: the day arithmetic must not turn at day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division rounds towards zero, so a remainder with differing signs needs one step down:
    // -1 / 7 gives 0 and becomes -1, and FloorMod(-1, 7) is then 6.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    return a - FloorDiv(a, b) * b;
}

std::int32_t Mask(std::int32_t code) {
    return code - 400;
}
// Sunday is the highest of the seven bits, 64, and Saturday the lowest, 1. Code 402 has mask 2,
// which is 64 >> 5, so it holds Friday alone.
bool InMask(std::int32_t code, std::int32_t weekday) {
    return (Mask(code) & (64 >> weekday)) != 0;
}
// Day 0 is 1 January 1901, a Tuesday, hence the 2. The floor remainder keeps the result within 0
// to 6 for earlier days too: day -1 gives 1, Monday.
std::int32_t WeekdayOfDay(std::int64_t day) {
    return static_cast<std::int32_t>(FloorMod(day + 2, 7));
}

// A word of digits, blanks, '+' and '-' read as a decimal integer; any other word is 0.
std::int32_t WordNumber(std::string_view word) {
    for (char c : word) {
        if (!(c >= '0' && c <= '9') && c != ' ' && c != '+' && c != '-') return 0;
    }
    std::int64_t value = 0;
    bool negative = false;
    bool started = false;
    // Signs count only before the first digit, where each '-' flips the sign. Once digits have
    // begun, a blank or sign ends the number, so "5-3" reads as 5. The limit on value keeps the
    // negated result within 32 bits as well.
    for (char c : word) {
        if (c >= '0' && c <= '9') {
            started = true;
            value = value * 10 + (c - '0');
            if (value > 2147483647) return 0;
        } else if (!started && c == '-') {
            negative = !negative;
        } else if (c == ' ' || c == '+' || c == '-') {
            if (started) break;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// The word, upper-cased and trimmed, is at least `least` characters and begins the candidate.
bool Matches(std::string_view word, std::string_view candidate, std::size_t least) {
    const std::string w = UpperCase(TrimBlanks(word));
    const std::string c = UpperCase(candidate);
    // A word longer than the candidate fails here, because compare then sets the whole candidate
    // against the longer word.
    return !w.empty() && w.size() >= least && c.compare(0, w.size(), w) == 0;
}

// The weekday index (0 Sunday) a word names, or -1.
int WeekdayOfWord(std::string_view word) {
    for (int i = 0; i < 7; ++i) {
        if (Matches(word, WeekdayNames[static_cast<std::size_t>(i)], 3)) return i;
    }
    return -1;
}

std::string ReplaceAll(std::string_view text, char from, std::string_view to) {
    std::string out;
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

// A year as typed: below 30 is 2000 onwards, up to 1900 already an offset.
std::int32_t YearOffsetOf(std::int32_t year) {
    // So 4 becomes 104 for 2004, 85 stays 85 for 1985, and 2004 becomes 104.
    if (year < 30) return year + 100;
    if (year <= 1900) return year;
    return year - 1900;
}

// Days from 1 January 1901 to 1 January of the year: 365 a year, a leap day every fourth year,
// less the century years from 2100 on that are not divisible by 400.
std::int64_t DaysBeforeYear(std::int64_t year_offset) {
    const std::int64_t y = year_offset;
    std::int64_t days = 365 * (y - 1) + (y - 1) / 4;
    const std::int64_t year = y + 1900;
    // Up to 2100 the fourth-year rule alone is right, since 2000 was a leap year. For 2101 the
    // century years passed rise from 20 to 21 while the multiples of 400 stay at 5, so one day is
    // taken off.
    if (year > 2100) {
        auto multiples = [](std::int64_t below, std::int64_t m) { return FloorDiv(below - 1, m); };
        days -= (multiples(year, 100) - multiples(2100, 100)) -
                (multiples(year, 400) - multiples(2100, 400));
    }
    return days;
}

// An index that fits the 32-bit period number, else 0 (no period).
std::int32_t IndexOrNone(std::int64_t index) {
    return index < -2147483647 || index > 2147483647 ? 0 : static_cast<std::int32_t>(index);
}

std::int64_t DayNumber64(std::int64_t year_offset, std::int32_t month, std::int32_t day) {
    if (month < 1 || month > 12) return 0;
    std::int64_t n = DaysBeforeYear(year_offset) +
                     LeapMonthStarts[static_cast<std::size_t>(month - 1)] + day - 1;
    const std::int64_t year = year_offset + 1900;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table counts 29 days for February, so dates from March on lose a day in a common year: 1
    // March 1901 is 60 + 1 - 1, less 1, which is day 59.
    if (month > 2 && !leap) --n;
    return n;
}

// Date of a daily or weekly index.
std::optional<DateTime> DateOfMaskIndex(std::int32_t code, std::int32_t k) {
    std::int64_t day = 0;
    if (IsWeekly(code)) {
        int weekday = 0;
        while (!InMask(code, weekday))
            ++weekday;
        // Days from Tuesday to the weekday of the code. Weeks are counted from Tuesday because day
        // 0 is one. For code 402 c is 3, so index 1 is day 3, Friday 4 January 1901.
        const std::int64_t c = FloorMod(weekday - 2, 7);
        day =
            c == 0 ? 7 * static_cast<std::int64_t>(k) : 7 * (static_cast<std::int64_t>(k) - 1) + c;
    } else {
        const std::int64_t days = DaysInMask(code);
        std::int64_t r = FloorMod(k, days);
        day = 7 * FloorDiv(k, days);
        int weekday = 2;  // Tuesday
        // A remainder of r means the r-th day of the mask after that week's Tuesday. With code
        // 462, index 4 starts at day 0 and steps over Wednesday, Thursday, Friday and the weekend
        // to Monday, day 6.
        if (r > 0) {
            while (r > 0) {
                weekday = (weekday + 1) % 7;
                ++day;
                if (InMask(code, weekday)) --r;
            }
        } else {
            // With no remainder the index is Tuesday itself, or, if the mask lacks Tuesday, the
            // last mask day before it. PeriodOfDate gives that earlier day the full count of its
            // week, which is the same index.
            while (!InMask(code, weekday)) {
                weekday = (weekday + 6) % 7;
                --day;
            }
        }
    }
    // Days before 1901 have no date here. YearOfPeriod turns that into 0, and Fill then marks the
    // period invalid.
    if (day < 0 || day > 2147483647) return std::nullopt;
    return DateOfDayNumber(static_cast<std::int32_t>(day));
}

}  // namespace

DateTime Now() {
    if (Clock()) return Clock()();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, while DateTime holds the full year and
    // months from 1.
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

// The clock given replaces the system time for Now, and so for "Today" in ParsePeriod. An empty
// function brings the system time back.
void SetClock(std::function<DateTime()> clock) {
    Clock() = std::move(clock);
}

// Also the test for whether a code is daily or weekly at all: 0 means it is neither. Code 400 has
// an empty mask and gives 0 too.
std::int32_t DaysInMask(std::int32_t code) {
    if (code < 400 || code > 599) return 0;
    const std::int32_t mask = Mask(code);
    if (mask > 127) return 0;  // more bits than a week has days: no frequency
    std::int32_t days = 0;
    for (int bit = 0; bit < 7; ++bit) {
        if (mask & (1 << bit)) ++days;
    }
    return days;
}

bool IsWeekly(std::int32_t code) {
    return DaysInMask(code) == 1;
}
bool IsDaily(std::int32_t code) {
    return DaysInMask(code) > 1;
}
bool IsDailyOrWeekly(std::int32_t code) {
    return DaysInMask(code) >= 1;
}

std::int32_t PeriodsPerYear(std::int32_t code) {
    switch (code) {
        case 100:
            return 1;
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
            break;
    }
    if (code >= 1 && code <= 99) return code;
    // A nominal figure for daily and weekly codes, such as 260 for Monday to Friday, as a real
    // year can hold more periods. For an unknown code it comes to 0, which callers take as no
    // frequency.
    return 52 * DaysInMask(code);
}

char FrequencyLetter(std::int32_t code) {
    switch (code) {
        case 100:
            return 'A';
        case 200:
            return 'Q';
        case 300:
            return 'M';
        case 600:
            return 'S';
        case 700:
        case 701:
            return 'B';
        case 800:
            return 'T';
        default:
            break;
    }
    if (code >= 1 && code <= 99) return 'P';
    if (IsWeekly(code)) return 'W';
    if (IsDaily(code)) return 'D';
    return '?';
}

std::string FrequencyName(std::int32_t code) {
    switch (code) {
        case 100:
            return "Annual";
        case 200:
            return "Quarterly";
        case 300:
            return "Monthly";
        case 600:
            return "Semiannual";
        case 700:
            return "Bimonthly February";
        case 701:
            return "Bimonthly January";
        case 800:
            return "Tenday";
        case 462:
            return "Daily Monday-Friday";
        case 463:
            return "Daily Monday-Saturday";
        case 527:
            return "Daily Monday-Sunday";
        default:
            break;
    }
    if (code >= 1 && code <= 99) return "Periodic " + std::to_string(code);
    if (IsWeekly(code)) {
        for (int i = 0; i < 7; ++i) {
            if (InMask(code, i))
                return std::string("Weekly ") + WeekdayNames[static_cast<std::size_t>(i)];
        }
    }
    if (IsDaily(code)) {
        // Lists the days from Sunday on, divided by commas: code 440 has mask 32 + 8 and becomes
        // "Daily Monday,Wednesday". The commonest ranges have been named in the switch already.
        std::string name = "Daily ";
        bool any = false;
        for (int i = 0; i < 7; ++i) {
            if (!InMask(code, i)) continue;
            if (any) name += ',';
            name += WeekdayNames[static_cast<std::size_t>(i)];
            any = true;
        }
        return name;
    }
    return {};
}

// One letter is enough for the first word, since the nine frequency names all begin differently;
// weekdays and the two months need three. The result 0 means the text names no frequency.
std::int32_t ParseFrequency(std::string_view text) {
    const WordSplitter words(text);
    const std::string first = words.Piece(0);
    const std::string second = words.Piece(1);
    if (Matches(first, "Annual", 1)) return 100;
    if (Matches(first, "Quarterly", 1)) return 200;
    if (Matches(first, "Monthly", 1)) return 300;
    if (Matches(first, "Semiannual", 1)) return 600;
    if (Matches(first, "Bimonthly", 1)) {
        if (second.empty()) return 700;
        if (Matches(second, "January", 3)) return 701;
        if (Matches(second, "February", 3)) return 700;
        return 0;
    }
    if (Matches(first, "Tenday", 1)) return 800;
    if (Matches(first, "Periodic", 1)) {
        const std::int32_t n = WordNumber(second);
        return n >= 1 && n <= 99 ? n : 0;
    }
    if (Matches(first, "Weekly", 1)) {
        // A weekly series without a weekday ends on Friday, code 402.
        if (second.empty()) return 402;
        const int weekday = WeekdayOfWord(second);
        return weekday < 0 ? 0 : 400 + (64 >> weekday);
    }
    if (Matches(first, "Daily", 1)) {
        // This compares the whole text, so it holds only when no days follow the word. Plain
        // "Daily" is Monday to Friday.
        if (Matches(text, "Daily", 1)) return 462;
        // Blanks around commas and dashes make each of them a piece of its own, so "Mon-Wed,Fri"
        // and "Mon - Wed , Fri" are read alike.
        const WordSplitter days(ReplaceAll(ReplaceAll(text, ',', " , "), '-', " - "));
        auto value = [](const std::string& word) {
            const int weekday = WeekdayOfWord(word);
            return weekday < 0 ? 0 : (64 >> weekday);
        };
        std::int32_t sum = 0;
        std::int32_t i = 1;
        const std::int32_t count = days.Count();
        while (i < count) {
            const std::string word = days.Piece(i);
            if (days.Piece(i + 1) == "-" && i + 2 < count) {
                int from = WeekdayOfWord(word);
                const int to = WeekdayOfWord(days.Piece(i + 2));
                if (from >= 0 && to >= 0) {
                    // Saturday is followed by Sunday: a range may wrap round the week.
                    for (;;) {
                        // For "Fri-Mon" this adds 2, 1, 64 and 32, giving 99 and code 499. The end
                        // day is added before the test, so a range from a day to itself still
                        // counts that day.
                        sum += 64 >> from;
                        if (from == to) break;
                        from = (from + 1) % 7;
                    }
                }
                i += 3;
            } else if (days.Piece(i + 1) == ",") {
                sum += value(word);
                i += 2;
            } else {
                // A comma that follows a range also arrives here as a word. It names no weekday
                // and adds 0, so "Mon-Wed,Fri" comes to 56 + 2 and code 458.
                sum += value(word);
                i += 1;
            }
        }
        return 400 + sum;
    }
    return 0;
}

bool IsLeapYear(std::int32_t year_offset) {
    // Widened before the addition so that a large offset cannot overflow.
    const std::int64_t year = static_cast<std::int64_t>(year_offset) + 1900;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::int32_t MonthLength(std::int32_t year_offset, std::int32_t month) {
    if (month < 1 || month > 12) return 0;
    if (month == 2) return IsLeapYear(year_offset) ? 29 : 28;
    const std::size_t m = static_cast<std::size_t>(month);
    return LeapMonthStarts[m] - LeapMonthStarts[m - 1];
}

std::int32_t DayNumber(std::int32_t year_offset, std::int32_t month, std::int32_t day) {
    return IndexOrNone(DayNumber64(year_offset, month, day));
}

// Undoes DayNumber, for days before 1901 as well. Any 400 years in a row have the same number of
// days, so whole cycles are taken off first and the loop over single years runs fewer than 400
// times. Day 59 passes 31 days of January and 28 of February and ends as 1 March 1901. The time is
// set to 8:00.
DateTime DateOfDayNumber(std::int32_t n) {
    constexpr std::int64_t CycleDays = 146097;  // 400 Gregorian years
    std::int32_t year = 1;                      // offset of 1901
    std::int64_t rest = n;
    year += static_cast<std::int32_t>(400 * FloorDiv(rest, CycleDays));
    rest = FloorMod(rest, CycleDays);
    for (;;) {
        const std::int64_t length = IsLeapYear(year) ? 366 : 365;
        if (rest < length) break;
        rest -= length;
        ++year;
    }
    std::int32_t day_of_year = static_cast<std::int32_t>(rest);  // 0-based
    std::int32_t month = 1;
    while (month < 12 && day_of_year >= MonthLength(year, month)) {
        day_of_year -= MonthLength(year, month);
        ++month;
    }
    return DateTime{year + 1900, month, day_of_year + 1, 8, 0, 0};
}

// The year b is an offset from 1900. Indexes run on from year to year, n periods a year, with the
// first period of a year at n * b. The result 0 means no period. The flag forward matters only for
// daily and weekly codes, where the date may fall on a day the code lacks.
std::int32_t PeriodOfDate(std::int32_t code, std::int32_t b, std::int32_t m, std::int32_t d,
                          bool forward) {
    if (IsDailyOrWeekly(code)) {
        if (m < 1 || m > 12) return 0;
        std::int64_t f = DayNumber64(b, m, d);
        int w = WeekdayOfDay(f);
        // Moves to the next or the previous day the mask holds. With code 462, Saturday 5 January
        // 1901 becomes Monday, index 4, when going forward and Friday, index 3, when going back.
        while (!InMask(code, w)) {
            f += forward ? 1 : -1;
            w = WeekdayOfDay(f);
        }
        // Full weeks since day 0, times the mask days in a week. Tuesday opens the week and adds
        // nothing more; the loop below counts the mask days from Wednesday up to the date.
        std::int64_t index = DaysInMask(code) * FloorDiv(f, 7);
        // Mask days of the week that starts on Tuesday, up to and including w.
        for (int step = 1, day = 3; step <= 6 && FloorMod(w - 2, 7) >= step;
             ++step, day = (day + 1) % 7) {
            if (InMask(code, day)) ++index;
        }
        return IndexOrNone(index);
    }
    // The formulas below take every month as 30 days. A 31st would otherwise give (31 - 1) / 10 =
    // 3 and land in the first ten days of the next month.
    if (d > 30) d = 30;
    const std::int64_t b64 = b;
    switch (code) {
        case 100:
            return b;
        case 200:
            return IndexOrNone(4 * b64 + (m + 2) / 3 - 1);
        case 300:
            return IndexOrNone(12 * b64 + m - 1);
        case 600:
            return IndexOrNone(2 * b64 + (m + 5) / 6 - 1);
        case 700:
            return IndexOrNone(6 * b64 + (m + 1) / 2 - 1);
        case 701:
            // These pairs run December-January, February-March and so on to October-November.
            // December therefore belongs to the first period of the next year, 6 * (b + 1).
            return IndexOrNone(m == 12 ? 6 * b64 + 6 : 6 * b64 + (m + 2) / 2 - 1);
        case 800:
            return IndexOrNone(36 * b64 + 3 * m + (d - 1) / 10 - 3);
        default:
            break;
    }
    // The bracket is the day within a year of 360 days, counted from 0. With code 10, 15 June is
    // day 164, and 1640 / 360 = 4 makes it the fifth period.
    if (code >= 1 && code <= 99) return IndexOrNone(code * b64 + code * (d + 30 * m - 31) / 360);
    return 0;
}

std::int32_t PeriodIndex(std::int32_t code, std::int32_t year_offset, std::int32_t period) {
    if (IsDailyOrWeekly(code)) {
        // Period 1 is the first day of the mask on or after 1 January. The period is not held to
        // the length of the year, so a larger one runs on into the next.
        return IndexOrNone(static_cast<std::int64_t>(PeriodOfDate(code, year_offset, 1, 1, true)) +
                           period - 1);
    }
    return IndexOrNone(static_cast<std::int64_t>(year_offset) * PeriodsPerYear(code) + period - 1);
}

// The year comes back as an offset from 1900, and 0 also stands for no year. Quarterly index 417
// gives 104, and PeriodInYear gives 2 for it: the second quarter of 2004.
std::int32_t YearOfPeriod(std::int32_t code, std::int32_t index) {
    if (IsDailyOrWeekly(code)) {
        const std::optional<DateTime> date = DateOfMaskIndex(code, index);
        return date ? date->year - 1900 : 0;
    }
    const std::int32_t n = PeriodsPerYear(code);
    return n == 0 ? 0 : static_cast<std::int32_t>(FloorDiv(index, n));
}

std::int32_t PeriodInYear(std::int32_t code, std::int32_t index) {
    if (IsDailyOrWeekly(code)) {
        const std::int32_t year = YearOfPeriod(code, index);
        return index - PeriodOfDate(code, year, 1, 1, true) + 1;
    }
    const std::int32_t n = PeriodsPerYear(code);
    return n == 0 ? 0 : static_cast<std::int32_t>(FloorMod(index, n)) + 1;
}

// Reads a base and an optional "+ n" or "- n" that shifts it by whole periods. The base is
// "Today", year:month:day, month/day/year, a bare year, or year, frequency letter and period. The
// result 0 means the text gave no period.
std::int32_t ParsePeriod(std::string_view text, std::int32_t code, bool first) {
    const WordSplitter words(ReplaceAll(ReplaceAll(text, '+', " + "), '-', " - "));
    const std::string base = words.Piece(0);
    const std::string op = words.Piece(1);
    std::int32_t offset = 0;
    if (op == "+") offset = WordNumber(words.Piece(2));
    if (op == "-") offset = -WordNumber(words.Piece(2));

    std::int64_t index = 0;
    if (base.empty()) return 0;
    if (Matches(base, "Today", 5)) {
        const DateTime today = Now();
        index = PeriodOfDate(code, today.year - 1900, today.month, today.day, first);
    } else if (base.find(':') != std::string::npos) {
        const WordSplitter parts(base, ":");
        if (parts.Count() != 3) return 0;
        const std::int32_t y = WordNumber(parts.Piece(0));
        const std::int32_t m = WordNumber(parts.Piece(1));
        const std::int32_t d = WordNumber(parts.Piece(2));
        if (y <= 0 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
        index = PeriodOfDate(code, YearOffsetOf(y), m, d, first);
    } else if (base.find('/') != std::string::npos) {
        // The platform's short date: month/day/year.
        const WordSplitter parts(base, "/");
        if (parts.Count() != 3) return 0;
        const std::int32_t m = WordNumber(parts.Piece(0));
        const std::int32_t d = WordNumber(parts.Piece(1));
        const std::int32_t y = WordNumber(parts.Piece(2));
        const std::int32_t yo = YearOffsetOf(y);
        if (y <= 0 || m < 1 || m > 12 || d < 1 || d > MonthLength(yo, m)) return 0;
        index = PeriodOfDate(code, yo, m, d, first);
    } else {
        bool numeric = true;
        // The whole text is tested, not just the base, so "2004+1" still counts as a bare year
        // with a shift, while other characters send it to the letter form below.
        for (char c : text) {
            if (!(c >= '0' && c <= '9') && c != ' ' && c != '+' && c != '-') numeric = false;
        }
        const std::int32_t year = WordNumber(base);
        if (numeric && year > 0) {
            // A bare year means its first or its last period: "2004" as quarterly is index 416
            // with first set, and 419 without.
            index = first ? PeriodOfDate(code, YearOffsetOf(year), 1, 1, first)
                          : PeriodOfDate(code, YearOffsetOf(year), 12, 31, first);
        } else {
            const std::string upper = UpperCase(base);
            const char letter = FrequencyLetter(code);
            // The letter must be that of the code asked for: "2004Q2" is read under a quarterly
            // code and refused under a monthly one.
            const std::size_t at = upper.find(letter);
            if (letter == '?' || at == std::string::npos) return 0;
            const std::string year_text = upper.substr(0, at);
            const std::string period_text = upper.substr(at + 1);
            const std::int32_t y = year_text.empty() ? 0 : WordNumber(year_text);
            const std::int32_t p = period_text.empty() ? 0 : WordNumber(period_text);
            if (y <= 0 || p <= 0) return 0;
            index = PeriodIndex(code, YearOffsetOf(y), p);
        }
    }
    // Tested before the shift, since adding an offset to 0 would turn a failed reading into a
    // period that looks real.
    if (index == 0) return 0;
    index += offset;
    if (index < -2147483647 || index > 2147483647) return 0;
    return static_cast<std::int32_t>(index);
}

// ---- Period ------------------------------------------------------------------------------

void Period::Fill(std::int32_t code, std::int32_t index) {
    code_ = code;
    per_year_ = lite::PeriodsPerYear(code);
    index_ = index;
    year_ = per_year_ == 0 ? 0 : YearOfPeriod(code, index);
    period_ = per_year_ == 0 ? 0 : lite::PeriodInYear(code, index);
    valid_ = code_ != 0 && per_year_ != 0 && index_ != 0 && year_ != 0 && period_ != 0 &&
             (IsDailyOrWeekly(code) || (period_ >= 1 && period_ <= per_year_));
}

Period::Period(std::int32_t code, std::int32_t index) {
    Fill(code, index);
}

Period::Period(std::string_view frequency, std::string_view period_text, bool first) {
    const std::int32_t code = ParseFrequency(frequency);
    Fill(code, ParsePeriod(period_text, code, first));
}

Period::Period(std::int32_t code, std::int32_t year, std::int32_t month, std::int32_t day,
               bool forward) {
    // Two-digit years are not moved into this century here, unlike in ParsePeriod: 4 means 1904.
    const std::int32_t offset = year > 1900 ? year - 1900 : year;
    Fill(code, PeriodOfDate(code, offset, month, day, forward));
}

Period::Period(std::string_view frequency, const DateTime& date, bool forward)
    : Period(ParseFrequency(frequency), date.year, date.month, date.day, forward) {}

// Takes the new index even if it makes the period invalid, whereas SetFromText keeps the old
// period when the text cannot be read.
bool Period::SetIndex(std::int32_t index) {
    Fill(code_, index);
    return valid_;
}

bool Period::SetFromText(std::string_view text, bool first) {
    const std::int32_t index = ParsePeriod(text, code_, first);
    if (index == 0) return false;
    Fill(code_, index);
    return valid_;
}

// Periods of different frequencies, or invalid ones, are neither before nor after each other, so a
// false answer does not mean that the opposite holds.
bool Period::IsBefore(const Period& other) const {
    return valid_ && other.valid_ && other.code_ == code_ && other.index_ > index_;
}

bool Period::IsAfter(const Period& other) const {
    return valid_ && other.valid_ && other.code_ == code_ && other.index_ < index_;
}

std::optional<DateTime> Period::DateOfPeriod(bool first) const {
    if (!valid_) return std::nullopt;
    // A daily or weekly period has one date, whichever end is asked for. For a weekly one it is
    // the day that closes the week.
    if (IsDailyOrWeekly(code_)) return DateOfMaskIndex(code_, index_);
    const std::int32_t year = year_ + 1900;
    const std::int32_t p = period_;
    switch (code_) {
        case 100:
            return first ? DateTime{year, 1, 1} : DateTime{year, 12, 31};
        case 700:
            return first ? DateTime{year, 2 * p - 1, 1}
                         : DateTime{year, 2 * p, MonthLength(year_, 2 * p)};
        case 701:
            if (first) return p == 1 ? DateTime{year - 1, 12, 1} : DateTime{year, 2 * p - 2, 1};
            return DateTime{year, 2 * p - 1, MonthLength(year_, 2 * p - 1)};
        default:
            break;
    }
    const std::int32_t n = per_year_;
    // Day within a year of 360 days, counted from 0, at which the period starts or ends. The
    // second quarter starts at 360 / 4 = 90, which is 1 April, and ends at 720 / 4 - 1 = 179.
    const std::int32_t f = first ? (360 * p - 360) / n : 360 * p / n - 1;
    const std::int32_t month = f / 30 + 1;
    // The last two days of a 30-day month stand for the real month end. Day 59 of the year thus
    // becomes 28 or 29 February, and day 29 becomes 31 January.
    const std::int32_t day = f % 30 < 28 ? f % 30 + 1 : MonthLength(year_, month);
    return DateTime{year, month, day};
}

std::optional<DateTime> Period::StartDate() const {
    std::optional<DateTime> date = DateOfPeriod(true);
    if (date && IsWeekly(code_)) {
        // The stored date is the last day of the week, so the start lies six days earlier: the
        // week ending Friday 9 April 2004 starts on Saturday 3 April.
        return DateOfDayNumber(DayNumber(date->year - 1900, date->month, date->day) - 6);
    }
    return date;
}

bool Period::ConvertTo(std::string_view frequency, bool first) {
    const std::int32_t code = ParseFrequency(frequency);
    if (code == 0 || !valid_) return false;
    std::optional<DateTime> date = DateOfPeriod(first);
    if (!date) return false;
    if (first) {
        // The first and last periods of a year are tied to the ends of that year, so they convert
        // to its first and last periods: 2004Q4 becomes 2004M12, while 2004Q2 goes by its first
        // day to 2004M4. Code 701 stops at 30 November because it counts December to the next
        // year.
        const bool first_of_year = period_ == 1;
        const bool last_of_year = YearOfPeriod(code_, index_ + 1) != year_;
        if (first_of_year) {
            *date = DateTime{year_ + 1900, 1, 1};
        } else if (last_of_year) {
            *date = code == 701 ? DateTime{year_ + 1900, 11, 30} : DateTime{year_ + 1900, 12, 31};
        }
    }
    const Period moved(code, date->year, date->month, date->day, first);
    // The object is replaced only after the new period has proved valid, so a failed conversion
    // leaves it as it was.
    if (!moved.valid_) return false;
    *this = moved;
    return true;
}

std::string Period::Letter() const {
    return valid_ ? std::string(1, FrequencyLetter(code_)) : "?";
}

// Gives "2004" for an annual period and "2004Q2" for a quarterly one, the forms ParsePeriod reads.
std::string Period::Text() const {
    if (!valid_) return {};
    const std::string year = std::to_string(year_ + 1900);
    if (code_ == 100) return year;
    return year + FrequencyLetter(code_) + std::to_string(period_);
}

std::string Period::FormatDate(bool first, std::int32_t style) const {
    if (!valid_) return {};
    const std::optional<DateTime> date = DateOfPeriod(first);
    if (!date) return {};
    std::string text = FormatDateStyle(*date, style);
    // Style 0 and styles out of range yield no text from FormatDateStyle, and the period's own
    // form, such as "2004Q2", is used instead.
    return text.empty() ? Text() : text;
}

std::string FormatDateStyle(const DateTime& date, std::int32_t style) {
    // The style is the index, so entry 0 is a filler. A negative style picks the entry of the same
    // number from the second table, with the day before the month: for 9 April 2004, style 14
    // gives 2004-04-09 and style -14 gives 2004-09-04.
    static constexpr std::array<const char*, 15> Patterns{"",
                                                          "%b %#d %Y",
                                                          "%B %#d %Y",
                                                          "%a %b %#d %Y",
                                                          "%A %B %#d %Y",
                                                          "%#m/%#d/%Y",
                                                          "%a %#m/%#d/%Y",
                                                          "%A %#m/%#d/%Y",
                                                          "%#m/%#d/%y",
                                                          "%a %#m/%#d/%y",
                                                          "%A %#m/%#d/%y",
                                                          "%y-%#m-%#d",
                                                          "%Y-%#m-%#d",
                                                          "%y-%m-%d",
                                                          "%Y-%m-%d"};
    static constexpr std::array<const char*, 15> DayFirstPatterns{"",
                                                                  "%#d %b %Y",
                                                                  "%#d %B %Y",
                                                                  "%a %#d %b %Y",
                                                                  "%A %#d %B %Y",
                                                                  "%#d/%#m/%Y",
                                                                  "%a %#d/%#m/%Y",
                                                                  "%A %#d/%#m/%Y",
                                                                  "%#d/%#m/%y",
                                                                  "%a %#d/%#m/%y",
                                                                  "%A %#d/%#m/%y",
                                                                  "%y-%#d-%#m",
                                                                  "%Y-%#d-%#m",
                                                                  "%y-%d-%m",
                                                                  "%Y-%d-%m"};
    // Must come before the table lookups, as must the month test after it, because operator[] does
    // not check its index.
    if (style == 0 || style > 14 || style < -14) return {};
    if (date.month < 1 || date.month > 12) return {};
    const char* pattern = style > 0 ? Patterns[static_cast<std::size_t>(style)]
                                    : DayFirstPatterns[static_cast<std::size_t>(-style)];
    const std::string month = MonthNames[static_cast<std::size_t>(date.month - 1)];
    const std::string weekday = WeekdayNames[static_cast<std::size_t>(
        WeekdayOfDay(DayNumber(date.year - 1900, date.month, date.day)))];
    auto two = [](std::int32_t v) {
        char buffer[16];
        // The remainder by 100 also turns a full year into its last two digits, so 2004 is written
        // as 04.
        std::snprintf(buffer, sizeof buffer, "%02d", static_cast<int>(v % 100));
        return std::string(buffer);
    };
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        // A '#' after the percent sign drops the leading zero of a day or month: "%#d" writes 9
        // where "%d" writes 09.
        const bool bare = *p == '#';
        if (bare) ++p;
        switch (*p) {
            case 'a':
                out += weekday.substr(0, 3);
                break;
            case 'A':
                out += weekday;
                break;
            case 'b':
                out += month.substr(0, 3);
                break;
            case 'B':
                out += month;
                break;
            case 'd':
                out += bare ? std::to_string(date.day) : two(date.day);
                break;
            case 'm':
                out += bare ? std::to_string(date.month) : two(date.month);
                break;
            case 'y':
                out += two(date.year);
                break;
            case 'Y':
                out += std::to_string(date.year);
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace lite
