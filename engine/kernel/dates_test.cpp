/*
 * Checks the calendar arithmetic in both directions: days to day numbers and weekdays, dates to
 * period numbers, and periods back to dates, notation and text. Expected results are table rows,
 * literal dates, or the agreement of two routes to the same answer, such as converting a period to
 * a date and back. The conversions read the session frequency from the globals Settings and Dates,
 * so a test calls SetFrequency before it converts, and the fixture rebuilds that state for each
 * test. Errors show up in the global CommandStatus, which drops to 0, so loops that expect a
 * failure set it back to 1 before the next case.
 */
#include "kernel/dates.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

// One calendar day with its expected results. periods[i] is the period number at the frequency
// TableCodes[i], so the two arrays must keep the same order.
struct day_row {
    int year, month, day;
    std::int32_t day_number;
    int weekday;
    // One number serves both the start and the end conversion, because a single day falls in one
    // period.
    std::array<std::int32_t, 30> periods;
};
// One period of the frequency code with its first and last day. Years are written in full here,
// while the engine's dates hold years since 1900, so comparisons add 1900 to the engine's side.
struct period_row {
    std::int32_t code, period;
    int first_year, first_month, first_day;
    int last_year, last_month, last_day;
    int notation_year, notation_period;
};
// A date written as a year and a number, converted at a session of frequency code. first and last
// differ when the notation spans several session periods: 1990Q3 at monthly frequency gives 1086
// and 1088.
struct notation_row {
    std::int32_t code;
    int kind, year, period;
    std::int32_t first, last;
};

// Expected values computed from Python's calendar by tools/fixtures/gen_date_tables.py.
#include "kernel/dates_test_tables.inc"

using Ymd = std::tuple<int, int, int>;

// Adds 1900 to the calendar year, not to notation_year. The two can differ: the first period of
// 1990 at code 701 starts on 1 December 1989. Year 0 comes out as 1900.
Ymd YmdOf(const period_date_type& date) {
    return {date.year + 1900, date.month, date.day};
}

// Builds a date that has only its year and number; month and day stay 0, so the functions under
// test must work from the notation. The year may be given as 1990 or 90, since WrittenYear reduces
// both to 90.
period_date_type Notation(std::uint8_t kind, int year, int period) {
    period_date_type date;
    date.kind = kind;
    date.year = WrittenYear(year);
    date.notation_year = date.year;
    date.period = static_cast<std::int16_t>(period);
    return date;
}

// The date completed, or validated, for the start or the end of its period.
period_date_type Completed(period_date_type date, bool start) {
    // The date is a by-value copy, so completing it leaves the caller's date as it was.
    CompleteDate(date, start);
    return date;
}
period_date_type Validated(period_date_type date, bool start) {
    ValidateDate(date, start);
    return date;
}

std::string Key(const Key8& key) {
    return std::string(TrimName(key));
}

// Rebuilds the shared engine state before each test and leaves the session at ANNUAL, so a test
// that sets no frequency runs at code 100.
class Calendar : public ::testing::Test {
  protected:
    void SetUp() override {
        InitCharTables();
        InitDates();
        // Replaces the session record, which holds the frequency kind and code, while the rest of
        // the frequency state lives in Dates. SetFrequency(100) at the end of SetUp brings the two
        // back into step.
        Settings = settings_unit_type{};
        // Status 1 means no error so far; a failed check turns it to 0.
        CommandStatus = 1;
        CurrentMessage = message_record_type{};
        // The order must follow FREQUENCY_KIND, because the index serves both as the kind and as
        // the offset from KwFrequencies. Swapping two words would give their kinds each other's
        // letter in written dates.
        static constexpr std::array<std::string_view, FrequencyKinds> words{
            "ANNUAL", "SEMIANNUAL", "QUARTERLY", "BIMONTHLY", "MONTHLY",
            "TENDAY", "LUNAR",      "WEEKLY",    "DAILY",     "PERIODIC"};
        for (int k = 0; k < FrequencyKinds; ++k)
            Keywords.keyword_table[KwFrequencies + k] = MakeName16(words[k]);
        // Called once the frequency words are in their table, and before any test asks for a
        // frequency letter.
        InstallWordTables();
        SetFrequency(100);
    }

    // Tests the status as well as the key, so a key left by an earlier failure does not count once
    // the status has been set back to 1.
    bool Failed(std::string_view key) const {
        return CommandStatus == 0 && Key(FirstErrorKey) == key;
    }

    // The period is read at the current session frequency, so the same number means different days
    // after another SetFrequency: 90 is the year 1990 at code 100, but not at code 300.
    static Ymd Start(std::int32_t period) {
        period_date_type date;
        PeriodToDate(period, true, date);
        return YmdOf(date);
    }
    static Ymd End(std::int32_t period) {
        period_date_type date;
        PeriodToDate(period, false, date);
        return YmdOf(date);
    }
};

// ---- Calendar days -------------------------------------------------------------------------

TEST_F(Calendar, DayZeroIsTuesdayFirstJanuary1901) {
    // Starts at -1 so that the expected 0 proves the function wrote it.
    std::int32_t day = -1;
    std::uint8_t weekday = 0;
    const std::int32_t weeks = DateToDayNumber(MakeDate(1901, 1, 1), day, weekday);
    EXPECT_EQ(day, 0);
    EXPECT_EQ(weekday, 2);
    // The week count is (0 + 2) div 7 = 0. The 2 is the weekday of day 0, so the count goes up on
    // Sundays.
    EXPECT_EQ(weeks, 0);
    EXPECT_EQ(DaysBeforeYear(1), 0);
    // Year 5 is 1905. The years 1901 to 1904 before it hold 3 x 365 + 366 = 1461 days.
    EXPECT_EQ(DaysBeforeYear(5), 1461);
    // YearOfDay counts days from 1, unlike the day numbers, so day 0 is passed as 1.
    EXPECT_EQ(YearOfDay(1), 1);
}

TEST_F(Calendar, DayNumbersAndWeekdaysMatchTheRealCalendar) {
    for (const day_row& row : DayRows) {
        SCOPED_TRACE(testing::Message() << row.year << "-" << row.month << "-" << row.day);
        std::int32_t day = -1;
        // 9 is outside 0..6, so a weekday that was not written fails the comparison.
        std::uint8_t weekday = 9;
        DateToDayNumber(
            MakeDate(static_cast<std::int16_t>(row.year), static_cast<std::int16_t>(row.month),
                     static_cast<std::int16_t>(row.day)),
            day, weekday);
        EXPECT_EQ(day, row.day_number);
        EXPECT_EQ(weekday, row.weekday);
        EXPECT_EQ(YearOfDay(row.day_number + 1), row.year - 1900);
        std::int16_t year = static_cast<std::int16_t>(row.year - 1900);
        std::int16_t month = 0;
        std::int16_t mday = 0;
        // The year goes in as the base and comes back as part of the result. Subtracting the days
        // before the year and adding 1 makes 1 January day 1 of its year.
        DayOfYearToDate(row.day_number - DaysBeforeYear(year) + 1, year, month, mday);
        EXPECT_EQ(Ymd(year + 1900, month, mday), Ymd(row.year, row.month, row.day));
    }
}

// Within 1901-2099 the rule needs no century exception: 2000 is a leap year, and 1900 and 2100 lie
// outside the range. Months outside 1..12 have length 0.
TEST_F(Calendar, LeapYearsAreEveryFourthYear) {
    EXPECT_EQ(DaysInMonth(100, 2), 29);  // 2000
    EXPECT_EQ(DaysInMonth(96, 2), 29);
    EXPECT_EQ(DaysInMonth(1, 2), 28);
    EXPECT_EQ(DaysInMonth(99, 2), 28);
    EXPECT_EQ(DaysInMonth(99, 4), 30);
    EXPECT_EQ(DaysInMonth(99, 12), 31);
    EXPECT_EQ(DaysInMonth(99, 13), 0);
    EXPECT_EQ(DaysInMonth(99, 0), 0);
}

// Day 0 is 31 December of the year before, and lower numbers go on backwards. From 1990, day -400
// first takes the 365 days of 1989, leaving -35, then the 366 of 1988, leaving 331, which is 26
// November. Day -306 shows the leap year: it is 28 February from 1990 but 29 February from 1993.
TEST_F(Calendar, DayOfYearOutsideTheYearMovesTheYear) {
    struct Case {
        int year, day_of_year;
        Ymd expected;
    };
    const Case cases[] = {
        {1990, 0, {1989, 12, 31}},      {1990, -1, {1989, 12, 30}},  {1990, 60, {1990, 3, 1}},
        {1992, 60, {1992, 2, 29}},      {1990, 366, {1991, 1, 1}},   {1992, 367, {1993, 1, 1}},
        {1990, 365 + 60, {1991, 3, 1}}, {1990, -306, {1989, 2, 28}}, {1993, -306, {1992, 2, 29}},
        {1990, -400, {1988, 11, 26}},
    };
    for (const Case& c : cases) {
        std::int16_t year = static_cast<std::int16_t>(c.year - 1900);
        std::int16_t month = 0;
        std::int16_t day = 0;
        DayOfYearToDate(c.day_of_year, year, month, day);
        EXPECT_EQ(Ymd(year + 1900, month, day), c.expected) << c.year << " " << c.day_of_year;
    }
}

// ---- Period numbers against the real calendar ----------------------------------------------

TEST_F(Calendar, EveryFrequencyCountsSampleDaysAsTheRealCalendarDoes) {
    for (const day_row& row : DayRows) {
        const period_date_type date =
            MakeDate(static_cast<std::int16_t>(row.year), static_cast<std::int16_t>(row.month),
                     static_cast<std::int16_t>(row.day));
        for (std::size_t i = 0; i < TableCodes.size(); ++i) {
            std::int32_t start = 0;
            std::int32_t end = 0;
            // The start and end forms must agree on a plain date. They part only for notations
            // that cover more than one session period.
            DateToPeriodAt(date, true, TableCodes[i], start);
            DateToPeriodAt(date, false, TableCodes[i], end);
            EXPECT_EQ(start, row.periods[i]) << "code " << TableCodes[i] << " " << row.year << "-"
                                             << row.month << "-" << row.day;
            EXPECT_EQ(end, row.periods[i]) << "code " << TableCodes[i];
        }
    }
    EXPECT_EQ(CommandStatus, 1);
    // DateToPeriodAt works at another frequency for the length of the call and must put the
    // session back, here at the 100 set by the fixture.
    EXPECT_EQ(Settings.session.frequency_code, 100);
}

TEST_F(Calendar, EveryFrequencyGivesTheRealFirstAndLastDayOfSamplePeriods) {
    for (const period_row& row : PeriodRows) {
        SCOPED_TRACE(testing::Message() << "code " << row.code << " period " << row.period);
        period_date_type first;
        period_date_type last;
        PeriodToDateAt(row.period, row.code, true, first);
        PeriodToDateAt(row.period, row.code, false, last);
        EXPECT_EQ(YmdOf(first), Ymd(row.first_year, row.first_month, row.first_day));
        EXPECT_EQ(YmdOf(last), Ymd(row.last_year, row.last_month, row.last_day));
        // Both ends carry the year the period is counted in, even when the first day lies in the
        // year before. That is why notation_year is compared apart from the calendar year.
        EXPECT_EQ(first.notation_year + 1900, row.notation_year);
        EXPECT_EQ(last.notation_year + 1900, row.notation_year);
        EXPECT_EQ(first.period, row.notation_period);
        EXPECT_EQ(last.period, row.notation_period);
    }
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(Calendar, PeriodNotationsConvertToTheFirstAndLastPeriodTheyTouch) {
    for (const notation_row& row : NotationRows) {
        SCOPED_TRACE(testing::Message() << "session " << row.code << " kind " << row.kind << " "
                                        << row.year << ":" << row.period);
        // DateToPeriod takes no frequency of its own, so each row has to set the session first.
        SetFrequency(row.code);
        const period_date_type date =
            Notation(static_cast<std::uint8_t>(row.kind), row.year, row.period);
        EXPECT_EQ(DateToPeriod(date, true), row.first);
        EXPECT_EQ(DateToPeriod(date, false), row.last);
    }
    EXPECT_EQ(CommandStatus, 1);
}

// Every period of a stretch of years, at every frequency tested: periods follow one another
// without gap or overlap, each date converts back to its period, and stepping a date gives
// the next period's date.
TEST_F(Calendar, PeriodsTileTheCalendarAndStepInOrder) {
    // The stretches cover both ends of the valid years and the leap year 2000 with its neighbours.
    const std::array<std::pair<int, int>, 3> stretches{{{1901, 1902}, {1999, 2001}, {2098, 2099}}};
    for (std::int32_t code : TableCodes) {
        SetFrequency(code);
        const bool daily = Settings.session.frequency_kind == FreqDAILY;
        for (auto [from, to] : stretches) {
            const std::int32_t first = DateToPeriod(MakeDate(from, 1, 1), true);
            // Stops short of the period holding the closing 31 December, because the loop also
            // converts and steps to p + 1, which has to stay within the stretch.
            const std::int32_t last = DateToPeriod(MakeDate(to, 12, 31), false) - 1;
            for (std::int32_t p = first; p < last; ++p) {
                SCOPED_TRACE(testing::Message() << "code " << code << " period " << p);
                period_date_type start;
                period_date_type end;
                period_date_type next_start;
                PeriodToDate(p, true, start);
                // Weekly period 1 at code 402 is such a case: it starts on 29 December 1900.
                if (start.year < FirstValidYear) continue;  // year 0 marks the null date
                PeriodToDate(p, false, end);
                PeriodToDate(p + 1, true, next_start);
                std::int32_t end_day = 0;
                std::int32_t next_day = 0;
                std::uint8_t weekday = 0;
                DateToDayNumber(end, end_day, weekday);
                DateToDayNumber(next_start, next_day, weekday);
                // A DAILY period is one live day and dead days between periods belong to no
                // period's dates, so the gap may exceed one day. It is at most 7, since the same
                // weekday returns after a week.
                if (daily) {
                    EXPECT_EQ(YmdOf(start), YmdOf(end));
                    EXPECT_GT(next_day, end_day);
                    EXPECT_LE(next_day, end_day + 7);
                    // weekday was overwritten by the second DateToDayNumber call, so it is the
                    // weekday of the next period's day, which must be a live one.
                    EXPECT_EQ(Dates.weekday_mask[weekday], 1);
                } else {
                    // At the other frequencies the next period must start on the day right after
                    // this one ends, which rules out both gaps and overlaps.
                    EXPECT_EQ(next_day, end_day + 1);
                }
                EXPECT_EQ(DateToPeriod(start, true), p);
                EXPECT_EQ(DateToPeriod(end, false), p);

                // NextPeriodDate is not told whether it has a first or a last day, so both are
                // stepped: a first day must lead to the next first day and, further down, a last
                // day to the next last day. Month ends are the hard case, as in 31 January to 28
                // February.
                period_date_type stepped = start;
                std::int32_t q = p;
                bool flag = false;
                NextPeriodDate(stepped, q, flag);
                EXPECT_EQ(q, p + 1);
                EXPECT_EQ(YmdOf(stepped), YmdOf(next_start));
                EXPECT_EQ(DateToPeriod(stepped, true), p + 1);
                period_date_type next_end;
                PeriodToDate(p + 1, false, next_end);
                stepped = end;
                // The first step moved q to p + 1, so it is set back before stepping the end date
                // from the same period.
                q = p;
                NextPeriodDate(stepped, q, flag);
                EXPECT_EQ(YmdOf(stepped), YmdOf(next_end));
                EXPECT_EQ(DateToPeriod(stepped, false), p + 1);
            }
        }
    }
    EXPECT_EQ(CommandStatus, 1);
}

// A period written as a year and a number reads the same year and number from the notation
// alone as from the whole date, whether the year is in range, the null year or far outside.
TEST_F(Calendar, NotationAloneGivesTheYearAndNumberOfTheWholeDate) {
    // The extreme values give years far beyond what a 16-bit field holds. The test compares the
    // two functions with each other rather than with fixed years, so both must treat such values
    // alike.
    constexpr std::int32_t Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t Highest = std::numeric_limits<std::int32_t>::max();
    // 399 and 400 straddle a year boundary at four periods a year: 400 = 4 x 100 is the first
    // quarter of 2000, and 399 the last of 1999.
    const std::int32_t periods[] = {Lowest, -70000, -1,  0,   1,   2,    3,     4,      5,
                                    80,     81,     399, 400, 401, 8000, 70000, Highest};
    for (std::int32_t code : TableCodes) {
        SetFrequency(code);
        const std::uint8_t kind = Settings.session.frequency_kind;
        // The agreement is promised only for frequencies written as a year and a number. For the
        // others the notation may depend on the calendar day, which PeriodNotation leaves out.
        if (kind != FreqANNUAL && kind != FreqSEMIANNUAL && kind != FreqQUARTERLY &&
            kind != FreqPERIODIC) {
            continue;
        }
        for (std::int32_t p : periods) {
            for (bool start : {true, false}) {
                SCOPED_TRACE(testing::Message() << "code " << code << " period " << p);
                period_date_type whole;
                period_date_type notation;
                PeriodToDate(p, start, whole);
                PeriodNotation(p, start, notation);
                EXPECT_EQ(notation.kind, whole.kind);
                EXPECT_EQ(notation.year, whole.year);
                EXPECT_EQ(notation.notation_year, whole.notation_year);
                EXPECT_EQ(notation.period, whole.period);
            }
        }
    }
    EXPECT_EQ(CommandStatus, 1);
}

// ---- The examples every reader of the calendar relies on -----------------------------------

TEST_F(Calendar, QuarterAtMonthlyCoversItsThreeMonths) {
    SetFrequency(300);
    const period_date_type q3 = Notation(FreqQUARTERLY, 1990, 3);
    // Monthly numbers are 12 x years since 1900 + month - 1, so July 1990 is 1080 + 6 = 1086 and
    // September is 1088.
    EXPECT_EQ(DateToPeriod(q3, true), 1086);
    EXPECT_EQ(DateToPeriod(q3, false), 1088);
}

TEST_F(Calendar, MonthAtQuarterlyIsItsQuarter) {
    SetFrequency(200);
    const period_date_type may = Notation(FreqMONTHLY, 90, 5);
    // May lies in the second quarter: 4 x 90 + 1 = 361. A finer notation at a coarser session has
    // the same first and last period.
    EXPECT_EQ(DateToPeriod(may, true), 361);
    EXPECT_EQ(DateToPeriod(may, false), 361);
}

TEST_F(Calendar, AnnualPeriodIsTheYear) {
    // At one period a year the period number is simply the year since 1900.
    EXPECT_EQ(DateToPeriod(Notation(FreqANNUAL, 1990, 1), true), 90);
    period_date_type date;
    PeriodToDate(90, true, date);
    EXPECT_EQ(date.notation_year, 90);
    EXPECT_EQ(date.period, 1);
    EXPECT_EQ(YmdOf(date), Ymd(1990, 1, 1));
    EXPECT_EQ(DateText(date).view(), "90A1");
    PeriodToDate(90, false, date);
    EXPECT_EQ(YmdOf(date), Ymd(1990, 12, 31));
}

// Code 701 pairs December with January, so the first period of 1990 opens in 1989 and 15 December
// 1989 already belongs to it. Code 700 pairs January with February.
TEST_F(Calendar, BimonthlyVariantsStartInDecemberOrJanuary) {
    SetFrequency(701);
    const std::int32_t p = DateToPeriod(Notation(FreqBIMONTHLY, 1990, 1), true);
    EXPECT_EQ(Start(p), Ymd(1989, 12, 1));
    EXPECT_EQ(End(p), Ymd(1990, 1, 31));
    EXPECT_EQ(DateToPeriod(MakeDate(1989, 12, 15), true), p);
    SetFrequency(700);
    const std::int32_t q = DateToPeriod(Notation(FreqBIMONTHLY, 1990, 1), true);
    EXPECT_EQ(Start(q), Ymd(1990, 1, 1));
    EXPECT_EQ(End(q), Ymd(1990, 2, 28));
}

// Periods end on the 10th, the 20th and the last day of the month, so a step is not a fixed ten
// days: 20 to 31 January is eleven. The first period of February is number 4, after the three of
// January.
TEST_F(Calendar, TendayThirdPeriodRunsToTheMonthEnd) {
    SetFrequency(800);
    EXPECT_EQ(DateToPeriod(MakeDate(1990, 1, 31), true), DateToPeriod(MakeDate(1990, 1, 21), true));
    period_date_type date;
    std::int32_t p = DateToPeriod(MakeDate(1990, 1, 20), false);
    PeriodToDate(p, false, date);
    EXPECT_EQ(YmdOf(date), Ymd(1990, 1, 20));
    // Starts true so that the false result shows that the step wrote it.
    bool flag = true;
    NextPeriodDate(date, p, flag);
    EXPECT_EQ(YmdOf(date), Ymd(1990, 1, 31));
    EXPECT_FALSE(flag);
    NextPeriodDate(date, p, flag);
    EXPECT_EQ(YmdOf(date), Ymd(1990, 2, 10));
    EXPECT_EQ(date.period, 4);
}

// Counting live days from Wednesday 2 January 1901 as period 1 gives Thursday 2, Friday 3, Monday
// 4 and Tuesday the 8th 5. A Saturday or Sunday moves forward to Monday even when converted as the
// end of a range, not back to Friday.
TEST_F(Calendar, DailyWeekendDatesGiveTheFollowingMonday) {
    SetFrequency(462);
    EXPECT_EQ(Start(1), Ymd(1901, 1, 2));
    EXPECT_EQ(Start(5), Ymd(1901, 1, 8));
    const std::int32_t monday = DateToPeriod(MakeDate(1990, 3, 12), true);
    EXPECT_EQ(DateToPeriod(MakeDate(1990, 3, 10), true), monday);
    EXPECT_EQ(DateToPeriod(MakeDate(1990, 3, 11), false), monday);
}

// At code 402 weeks run Saturday to Friday. 1 January 1901 is a Tuesday, so the first Friday is
// the 4th and week 1 starts six days before it, in 1900. The first week of a year is the one that
// holds its first Friday.
TEST_F(Calendar, WeeklyWeeksAreCountedByTheirLastDay) {
    SetFrequency(402);
    EXPECT_EQ(End(1), Ymd(1901, 1, 4));
    EXPECT_EQ(Start(1), Ymd(1900, 12, 29));
    // 1999 begins on a Friday: its first week ends on 1 January.
    EXPECT_EQ(YmdOf(Completed(Notation(FreqWEEKLY, 1999, 1), false)), Ymd(1999, 1, 1));
    EXPECT_EQ(YmdOf(Completed(Notation(FreqWEEKLY, 1999, 1), true)), Ymd(1998, 12, 26));
}

TEST_F(Calendar, WeeklyEndDayComesFromWeekendOutsideWeekly) {
    // The session is ANNUAL here, so it has no week end of its own and the setting decides. 1
    // January 1990 is itself a Monday and so ends week 1.
    Dates.calendar.WEEKEND = 1;  // Monday
    period_date_type date = Notation(FreqWEEKLY, 1990, 1);
    CompleteDate(date, false);
    EXPECT_EQ(YmdOf(date), Ymd(1990, 1, 1));
    EXPECT_EQ(date.weekday, 1);
}

TEST_F(Calendar, LunarPeriodStartingOnFirstJanuaryIsPeriodOne) {
    // 1 January 1980 is day 28854, phase 14.
    SetFrequency(914);
    // A lunar period is 28 days and the phase is the day number of its start modulo 28: 28854 = 28
    // x 1030 + 14, hence code 914. The period then ends on 28 January.
    const std::int32_t p = DateToPeriod(MakeDate(1980, 1, 1), true);
    period_date_type date;
    PeriodToDate(p, true, date);
    EXPECT_EQ(YmdOf(date), Ymd(1980, 1, 1));
    EXPECT_EQ(date.notation_year, 80);
    EXPECT_EQ(date.period, 1);
    EXPECT_EQ(DateToPeriod(Notation(FreqLUNAR, 1980, 1), true), p);
    EXPECT_EQ(End(p), Ymd(1980, 1, 28));
}

// The null date stands outside the calendar, so the answer is 1 at each of these frequencies
// rather than a count from some year.
TEST_F(Calendar, NullDateConvertsToPeriodOne) {
    for (std::int32_t code : {100, 300, 402, 462, 914, 12}) {
        SetFrequency(code);
        EXPECT_EQ(DateToPeriod(NullDate, true), 1) << code;
        EXPECT_EQ(DateToPeriod(NullDate, false), 1) << code;
    }
    period_date_type date = NullDate;
    // The offset replaces the 1 rather than adding to it: offset 5 gives period 5, not 6.
    date.offset = 5;
    EXPECT_EQ(DateToPeriod(date, true), 5);
}

TEST_F(Calendar, OffsetIsAddedAfterConversionAndResultStaysPositive) {
    SetFrequency(300);
    period_date_type date = Notation(FreqMONTHLY, 1990, 1);
    // January 1990 is 1080, so offsets of 3 and -3 give 1083 and 1077. With -30000 the sum falls
    // below zero and is held at 1.
    date.offset = 3;
    EXPECT_EQ(DateToPeriod(date, true), 1083);
    date.offset = -3;
    EXPECT_EQ(DateToPeriod(date, true), 1077);
    date.offset = -30000;
    EXPECT_EQ(DateToPeriod(date, true), 1);
}

// ---- Validation ----------------------------------------------------------------------------

TEST_F(Calendar, ValidYearsAre1901To2099) {
    struct Case {
        int year;
        bool ok;
    };
    for (const Case& c :
         {Case{1, true}, Case{199, true}, Case{200, false}, Case{1900, false}, Case{-1, false}}) {
        CommandStatus = 1;
        period_date_type date = MakeDate(1990, 6, 15);
        // Written straight into the field, which counts years since 1900: 199 is 2099 and 200
        // would be 2100. The value 1900 is not reduced here, so it is out of range.
        date.year = static_cast<std::int16_t>(c.year);
        ValidateDate(date, true);
        EXPECT_EQ(CommandStatus == 1, c.ok) << c.year;
        if (!c.ok) {
            EXPECT_TRUE(Failed("BADDATE"));
            EXPECT_EQ(date.year, c.year);  // the field keeps its value
        }
    }
}

// A 0 means the field was not given and becomes the lowest value for a start or the highest for an
// end. The highest day depends on the month and year, so day 0 of February 2000 becomes 29.
TEST_F(Calendar, ZeroFieldsTakeTheFirstOrLastValue) {
    // As read from 1990: the period field is 0 in a y:m:d form.
    EXPECT_EQ(YmdOf(Validated(Notation(CalendarDateKind, 1990, 0), true)), Ymd(1990, 1, 1));
    EXPECT_EQ(YmdOf(Validated(Notation(CalendarDateKind, 1990, 0), false)), Ymd(1990, 12, 31));
    EXPECT_EQ(YmdOf(Validated(MakeDate(2000, 2, 0), false)), Ymd(2000, 2, 29));
    EXPECT_EQ(Validated(Notation(FreqQUARTERLY, 1990, 0), false).period, 4);
    EXPECT_EQ(Validated(Notation(FreqWEEKLY, 1990, 0), true).period, 1);
    EXPECT_EQ(CommandStatus, 1);
}

// The limits go with the frequency of the notation, not of the session, apart from PERIODIC, whose
// count is the session's own, here 7. LUNAR allows 14: when a period starts on 1 January, the
// fourteenth starts on day 13 x 28 + 1 = 365 of the year.
TEST_F(Calendar, PeriodBeyondItsFrequencyIsBadDate) {
    struct Case {
        std::uint8_t kind;
        int last;
    };
    SetFrequency(7);
    for (const Case& c : {Case{FreqANNUAL, 1}, Case{FreqSEMIANNUAL, 2}, Case{FreqQUARTERLY, 4},
                          Case{FreqBIMONTHLY, 6}, Case{FreqMONTHLY, 12}, Case{FreqTENDAY, 36},
                          Case{FreqLUNAR, 14}, Case{FreqWEEKLY, 53}, Case{FreqPERIODIC, 7}}) {
        // The previous case ended in a failure, so the status must be cleared before a valid date
        // can be seen to pass.
        CommandStatus = 1;
        period_date_type date = Notation(c.kind, 1990, c.last);
        ValidateDate(date, true);
        EXPECT_EQ(CommandStatus, 1) << int(c.kind);
        date = Notation(c.kind, 1990, c.last + 1);
        ValidateDate(date, true);
        EXPECT_TRUE(Failed("BADDATE")) << int(c.kind);
    }
}

// 29 February passes in 2000 and fails in 1901, which has no leap day. A negative day is an error,
// unlike 0, which would be filled in.
TEST_F(Calendar, CalendarDateFieldsAreChecked) {
    struct Case {
        int year, month, day;
        bool ok;
    };
    for (const Case& c :
         {Case{2000, 2, 29, true}, Case{1901, 2, 29, false}, Case{1990, 13, 1, false},
          Case{1990, 4, 31, false}, Case{1990, 12, 31, true}, Case{1990, 1, -1, false}}) {
        CommandStatus = 1;
        period_date_type date =
            MakeDate(static_cast<std::int16_t>(c.year), static_cast<std::int16_t>(c.month),
                     static_cast<std::int16_t>(c.day));
        ValidateDate(date, true);
        EXPECT_EQ(CommandStatus == 1, c.ok) << c.year << "-" << c.month << "-" << c.day;
    }
}

// A day of the year becomes the calendar date it names, whatever the session frequency.
TEST_F(Calendar, DayOfYearIsTheDayItNames) {
    SetFrequency(300);
    // Kind DAILY with a period and no month or day means a day of the year: 45 - 31 days of
    // January = 14 February.
    period_date_type date = Notation(FreqDAILY, 1990, 45);
    ValidateDate(date, true);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(YmdOf(date), Ymd(1990, 2, 14));
    // The number is cleared once month and day are set, so later conversions go by the calendar
    // date and do not take 45 as a period.
    EXPECT_EQ(date.period, 0);
    EXPECT_EQ(DateToPeriod(date, true), 1081);  // February 1990, not 44 months on
    date = Notation(FreqDAILY, 2000, 366);
    ValidateDate(date, true);
    EXPECT_EQ(YmdOf(date), Ymd(2000, 12, 31));
    // 1990 has 365 days, so day 366 is refused, while the same number was valid in 2000.
    date = Notation(FreqDAILY, 1990, 366);
    ValidateDate(date, true);
    EXPECT_TRUE(Failed("BADDATE"));
}

// A calendar date built with MakeDate keeps its month and day through validation.
TEST_F(Calendar, MadeDateSurvivesValidation) {
    period_date_type date = MakeDate(1990, 12, 31);
    EXPECT_EQ(date.period, 1);
    EXPECT_EQ(date.kind, CalendarDateKind);
    EXPECT_EQ(date.year, 90);
    ValidateDate(date, true);
    EXPECT_EQ(YmdOf(date), Ymd(1990, 12, 31));
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(MakeDate(5, 1, 1).year, 5);
}

// ---- Session frequency state ---------------------------------------------------------------

TEST_F(Calendar, FrequencyCodesSetTheWholeState) {
    struct Case {
        std::int32_t code;
        std::uint8_t kind, per_year;
        std::int32_t width;
        std::uint8_t live;
    };
    const Case cases[] = {
        {4, FreqPERIODIC, 4, 2, 5},    {100, FreqANNUAL, 1, 4, 5},
        {200, FreqQUARTERLY, 4, 3, 5}, {300, FreqMONTHLY, 12, 3, 5},
        {402, FreqWEEKLY, 5, 6, 1},    {462, FreqDAILY, 5, 6, 5},
        {527, FreqDAILY, 7, 6, 7},     {600, FreqSEMIANNUAL, 2, 3, 5},
        {700, FreqBIMONTHLY, 6, 3, 2}, {701, FreqBIMONTHLY, 6, 3, 1},
        {800, FreqTENDAY, 36, 3, 5},   {917, FreqLUNAR, 17, 6, 1},
    };
    for (const Case& c : cases) {
        // Starts each case from the defaults, so the live_day_count of 5 expected for code 800
        // does not depend on the 1 that code 701 set just before.
        InitDates();
        SetFrequency(c.code);
        EXPECT_EQ(Settings.session.frequency_code, c.code);
        EXPECT_EQ(Settings.session.frequency_kind, c.kind) << c.code;
        EXPECT_EQ(Dates.periods_per_year, c.per_year) << c.code;
        EXPECT_EQ(Dates.date_width, c.width) << c.code;
        EXPECT_EQ(Dates.live_day_count, c.live) << c.code;
    }
    SetFrequency(402);
    EXPECT_EQ(Dates.weekday_mask, (weekday_mask_type{0, 0, 0, 0, 0, 1, 0}));
    SetFrequency(464);
    // 464 is 400 + 64, a week ending on Sunday.
    EXPECT_EQ(Dates.weekday_mask, (weekday_mask_type{1, 0, 0, 0, 0, 0, 0}));
    SetFrequency(527);
    EXPECT_EQ(Dates.weekday_mask, (weekday_mask_type{1, 1, 1, 1, 1, 1, 1}));
    // Day 5 is a day on which a period of phase 5 starts, and day 0 is a Tuesday, weekday 2. The
    // same sum gives the start weekday for any phase, since 28 days are whole weeks.
    SetFrequency(905);
    EXPECT_EQ(Dates.weekday_mask, (weekday_mask_type{1, 0, 0, 0, 0, 0, 0}));  // (5 + 2) mod 7
}

// The code and the rest of the state can part company: 1234 is stored, but the kind and the twelve
// periods a year are still those of code 300.
TEST_F(Calendar, UnknownCodeChangesOnlyTheStoredCode) {
    SetFrequency(300);
    SetFrequency(1234);
    EXPECT_EQ(Settings.session.frequency_code, 1234);
    EXPECT_EQ(Settings.session.frequency_kind, FreqMONTHLY);
    EXPECT_EQ(Dates.periods_per_year, 12);
}

// 463 is Monday to Saturday, so its count and mask differ from the defaults. A restore that fell
// back on defaults would therefore fail here.
TEST_F(Calendar, SavedFrequencyComesBackWhole) {
    SetFrequency(463);
    frequency_state_type saved;
    SaveFrequency(saved);
    SetFrequency(914);
    EXPECT_EQ(Settings.session.frequency_kind, FreqLUNAR);
    RestoreFrequency(saved);
    EXPECT_EQ(Settings.session.frequency_code, 463);
    EXPECT_EQ(Settings.session.frequency_kind, FreqDAILY);
    EXPECT_EQ(Dates.live_day_count, 6);
    EXPECT_EQ(Dates.periods_per_year, 6);
    EXPECT_EQ(Dates.weekday_mask, (weekday_mask_type{0, 1, 1, 1, 1, 1, 1}));
}

// Putting back a saved session record brings the rest of the frequency state with it.
TEST_F(Calendar, RestoredSessionRecordBringsItsFrequencyBack) {
    SetFrequency(300);
    const session_type monthly = Settings.session;
    SetFrequency(402);
    // Assigning the record changes the code without calling SetFrequency, so Dates still holds the
    // weekly state. The mismatch with its state_code makes the next conversion set the monthly
    // state again.
    Settings.session = monthly;
    EXPECT_EQ(Start(1086), Ymd(1990, 7, 1));
    frequency_state_type state;
    SaveFrequency(state);
    EXPECT_EQ(state.periods_per_year, 12);
    // Read directly from Dates, which is up to date only because Start and SaveFrequency ran after
    // the record was assigned.
    EXPECT_EQ(Dates.date_width, 3);
}

// Both At functions switch to code 300 and back. The session is DAILY so that a lost weekday mask
// would show up as well as a lost code.
TEST_F(Calendar, ConversionAtAnotherFrequencyLeavesTheSessionAlone) {
    SetFrequency(462);
    frequency_state_type before;
    SaveFrequency(before);
    period_date_type date;
    PeriodToDateAt(1086, 300, true, date);
    EXPECT_EQ(YmdOf(date), Ymd(1990, 7, 1));
    std::int32_t period = 0;
    DateToPeriodAt(Notation(FreqQUARTERLY, 1990, 3), false, 300, period);
    EXPECT_EQ(period, 1088);
    frequency_state_type after;
    SaveFrequency(after);
    EXPECT_EQ(after.frequency_code, before.frequency_code);
    EXPECT_EQ(after.kind, before.kind);
    EXPECT_EQ(after.weekday_mask, before.weekday_mask);
    EXPECT_EQ(after.periods_per_year, before.periods_per_year);
}

TEST_F(Calendar, ConvertedRangeLeavesTheSessionAtTheNewFrequency) {
    SetFrequency(300);
    std::int32_t first = 1086;
    std::int32_t last = 1088;
    // Changes both numbers in place. July to September 1990 collapse into one quarter, 4 x 90 + 2
    // = 362, and the next call takes that quarter as its input.
    ConvertPeriodRange(200, first, last);
    EXPECT_EQ(first, 362);
    EXPECT_EQ(last, 362);
    EXPECT_EQ(Settings.session.frequency_code, 200);
    ConvertPeriodRange(462, first, last);
    SetFrequency(462);
    EXPECT_EQ(Start(first), Ymd(1990, 7, 2));  // 1 July 1990 is a Sunday
    // The quarter ends on 30 September 1990, a Sunday, so the last daily period is the Monday
    // after it, outside the quarter.
    EXPECT_EQ(End(last), Ymd(1990, 10, 1));    // a weekend belongs to the following Monday
}

// ---- Session PERIOD --------------------------------------------------------------------------

TEST_F(Calendar, DefaultPeriodIs1980To1985) {
    CalendarDefaults();
    SetSessionPeriod();
    EXPECT_EQ(Settings.session.first_period, 80);
    EXPECT_EQ(Settings.session.last_period, 85);
    SetFrequency(200);
    SetSessionPeriod();
    // The PERIOD is kept as dates, so it can be counted again at any frequency: 1980 starts at 4 x
    // 80 = 320, and 1985 ends at 4 x 85 + 3 = 343.
    EXPECT_EQ(Settings.session.first_period, 320);
    EXPECT_EQ(Settings.session.last_period, 343);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(Calendar, PeriodOf8000PeriodsIsTheLimit) {
    SetFrequency(462);
    period_date_type from;
    PeriodToDate(100, true, from);
    Dates.period_start = from;
    // 100 to 8099 is exactly 8000 periods, since both ends count.
    PeriodToDate(8099, false, Dates.period_end);
    SetSessionPeriod();
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(Settings.session.first_period, 100);
    EXPECT_EQ(Settings.session.last_period, 8099);
    PeriodToDate(8100, false, Dates.period_end);
    SetSessionPeriod();
    EXPECT_TRUE(Failed("BADTPER"));
    // One period more is refused, and the range shrinks to its first period instead of keeping
    // 8100.
    EXPECT_EQ(Settings.session.last_period, 100);
}

TEST_F(Calendar, LongPeriodIsAcceptedWhileOptionsAreRead) {
    SetFrequency(462);
    PeriodToDate(100, true, Dates.period_start);
    PeriodToDate(9000, false, Dates.period_end);
    // While options are being read the length limit is not applied, so 8901 periods pass without
    // an error.
    Settings.options_being_parsed = true;
    SetSessionPeriod();
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(Settings.session.last_period, 9000);
}

// The last period is set to the first, so after the error the session still has a range in order,
// 90 to 90.
TEST_F(Calendar, PeriodEndingBeforeItStartsIsEmpty) {
    Dates.period_start = MakeDate(1990, 1, 1);
    Dates.period_end = MakeDate(1985, 12, 31);
    SetSessionPeriod();
    EXPECT_TRUE(Failed("NULLTPER"));
    EXPECT_EQ(Settings.session.first_period, 90);
    EXPECT_EQ(Settings.session.last_period, 90);
}

// The dates are the valid default 1980 to 1985, yet a status that is already 0 makes the range one
// period long.
TEST_F(Calendar, EarlierErrorCollapsesThePeriod) {
    CommandStatus = 0;
    SetSessionPeriod();
    EXPECT_EQ(Settings.session.first_period, 80);
    EXPECT_EQ(Settings.session.last_period, 80);
}

// ---- Stepping --------------------------------------------------------------------------------

TEST_F(Calendar, SteppingFlagsTheStartOfAHigherUnit) {
    struct Case {
        std::int32_t code;
        Ymd from;
        bool start;
        Ymd to;
        bool flag;
    };
    // The flag follows the year a period is counted in, not the calendar year of the date. At code
    // 701, December 1990 opens 1991. At code 914, the period ending 26 January 1981 started in
    // 1980 and is its fourteenth, so the step to 23 February enters a new year. WEEKLY goes by the
    // month of the date itself: from 20 to 27 January is no change, though the second week ends in
    // February.
    const Case cases[] = {
        {100, {1990, 1, 1}, true, {1991, 1, 1}, false},
        {300, {1990, 12, 31}, false, {1991, 1, 31}, true},
        {300, {1990, 1, 31}, false, {1990, 2, 28}, false},
        {300, {1990, 1, 1}, true, {1990, 2, 1}, false},
        {200, {1990, 10, 1}, true, {1991, 1, 1}, true},
        {600, {1990, 6, 30}, false, {1990, 12, 31}, false},
        {701, {1990, 10, 1}, true, {1990, 12, 1}, true},
        {700, {1990, 9, 1}, true, {1990, 11, 1}, false},
        {800, {1990, 12, 21}, true, {1991, 1, 1}, true},
        {402, {1990, 1, 26}, false, {1990, 2, 2}, true},
        {402, {1990, 1, 19}, false, {1990, 1, 26}, false},
        {402, {1990, 1, 20}, true, {1990, 1, 27}, false},
        {462, {1990, 1, 5}, true, {1990, 1, 8}, true},
        {462, {1990, 1, 8}, true, {1990, 1, 9}, false},
        {914, {1980, 12, 2}, true, {1980, 12, 30}, false},
        {914, {1980, 12, 30}, true, {1981, 1, 27}, true},
        {914, {1981, 1, 26}, false, {1981, 2, 23}, true},
        {12, {1990, 12, 1}, true, {1991, 1, 1}, true},
        {12, {1990, 1, 31}, false, {1990, 2, 28}, false},
    };
    for (const Case& c : cases) {
        SetFrequency(c.code);
        const auto [y, m, d] = c.from;
        std::int32_t p = DateToPeriod(MakeDate(y, m, d), c.start);
        period_date_type date;
        // Stepping uses the date as PeriodToDate fills it, with its notation, so the case's plain
        // date serves only to find the period.
        PeriodToDate(p, c.start, date);
        // Confirms that the case really names the first or last day of a period; otherwise the
        // expected step would mean nothing.
        ASSERT_EQ(YmdOf(date), c.from) << c.code;
        // Starts as the opposite of the expected value, so a flag that was not written fails.
        bool flag = !c.flag;
        NextPeriodDate(date, p, flag);
        EXPECT_EQ(YmdOf(date), c.to) << c.code;
        EXPECT_EQ(flag, c.flag) << c.code;
        EXPECT_EQ(DateToPeriod(date, c.start), p) << c.code;
    }
}

TEST_F(Calendar, DailySteppingSkipsDeadDays) {
    // 410 is 400 + 8 for Wednesday + 2 for Friday. From Friday 5 January the next live day is
    // Wednesday the 10th, in a new week, so the flag is set.
    SetFrequency(410);  // Wednesday and Friday
    std::int32_t p = DateToPeriod(MakeDate(1990, 1, 5), true);
    period_date_type date;
    PeriodToDate(p, true, date);
    bool flag = false;
    NextPeriodDate(date, p, flag);
    EXPECT_EQ(YmdOf(date), Ymd(1990, 1, 10));
    EXPECT_TRUE(flag);
    EXPECT_EQ(date.weekday, 3);
}

// ---- Coarser frequency ---------------------------------------------------------------------

TEST_F(Calendar, CoarserFrequencyFollowsTheConversionRules) {
    struct Case {
        std::int32_t a, b;
        bool coarser;
    };
    // Between frequencies the one with fewer periods a year is the coarser, and code 0 counts as
    // coarser than 300. Variants of one frequency are ordered by code so that a pair collapses one
    // way only: 402 to 401 does and 401 to 402 does not, while for LUNAR it is the higher phase,
    // 914 to 920.
    const Case cases[] = {
        {300, 0, true},    {300, 300, false}, {12, 4, true},     {4, 12, false},
        {100, 200, false}, {200, 100, true},  {200, 600, true},  {200, 300, false},
        {300, 200, true},  {300, 700, true},  {300, 800, false}, {402, 300, true},
        {462, 402, true},  {402, 462, false}, {462, 410, true},  {410, 462, false},
        {402, 401, true},  {401, 402, false}, {527, 462, true},  {527, 526, true},
        {526, 527, false}, {600, 100, true},  {600, 200, false}, {701, 700, true},
        {700, 701, false}, {700, 200, true},  {800, 300, true},  {800, 914, true},
        {800, 402, false}, {914, 920, true},  {920, 914, false}, {914, 300, true},
        {914, 800, false},
    };
    for (const Case& c : cases) {
        CommandStatus = 1;
        EXPECT_EQ(IsCoarserFrequency(c.a, c.b), c.coarser) << c.a << " " << c.b;
        // PERIODIC codes may be compared with each other, as 12 and 4 are; none of these pairs
        // counts as mixed.
        EXPECT_EQ(CommandStatus, 1);
    }
}

TEST_F(Calendar, PeriodicAgainstAnotherFamilyIsMixedFrequency) {
    // Only the error matters here, so the result is dropped.
    IsCoarserFrequency(12, 300);
    EXPECT_TRUE(Failed("MIXFREQ"));
}

TEST_F(Calendar, PeriodicNotationWithoutDayAtAnotherFrequencyIsMixed) {
    SetFrequency(300);
    // A PERIODIC notation does not say how many periods its year has, so number 2 cannot be placed
    // in a month. With a calendar day filled in, the date could be converted through that day.
    DateToPeriod(Notation(FreqPERIODIC, 1990, 2), true);
    EXPECT_TRUE(Failed("MIXFREQ"));
}

// ---- CALENDAR settings -----------------------------------------------------------------------

TEST_F(Calendar, CalendarDefaults) {
    // These fields are moved away from their defaults first, so that the checks below show them
    // being put back.
    Dates.calendar.WEEKEND = 2;
    Dates.calendar.NOTATION = true;
    Dates.live_day_count = 3;
    Dates.period_start = MakeDate(2000, 5, 5);
    CalendarDefaults();
    const calendar_settings_type& cal = Dates.calendar;
    EXPECT_EQ(cal.LIVEDAYS, DefaultLiveDays);
    EXPECT_EQ(cal.WEEKEND, 5);
    EXPECT_EQ(YmdOf(cal.MOONDATE), Ymd(1980, 1, 1));
    EXPECT_EQ(cal.MONTHEND, 2);
    EXPECT_FALSE(cal.NOTATION);
    EXPECT_EQ(cal.COLLAPSE, CollapseEMPTY);
    EXPECT_EQ(cal.INTERPOL, InterpolPRORATE);
    EXPECT_TRUE(cal.PARTIAL);
    EXPECT_EQ(YmdOf(Dates.period_start), Ymd(1980, 1, 1));
    EXPECT_EQ(YmdOf(Dates.period_end), Ymd(1985, 12, 31));
    // The defaults cover the live days and widths in the frequency state as well as the settings,
    // so they match an ANNUAL session with Monday to Friday.
    EXPECT_EQ(Dates.live_day_count, 5);
    EXPECT_EQ(Dates.weekday_mask, DefaultLiveDays);
    EXPECT_EQ(Dates.date_width, 4);
    EXPECT_EQ(Dates.periods_per_year, 1);
}

TEST_F(Calendar, ChangedCalendarSettingsRecomputeTheSessionCode) {
    SetFrequency(462);
    // Seven live days add up to 127, so the code becomes 527.
    Dates.calendar.LIVEDAYS = {1, 1, 1, 1, 1, 1, 1};
    ApplyCalendarSettings();
    EXPECT_EQ(Settings.session.frequency_code, 527);
    EXPECT_EQ(Dates.live_day_count, 7);

    SetFrequency(402);
    // A WEEKLY session takes its day from WEEKEND and ignores LIVEDAYS, which is still set to
    // seven days here: Sunday gives 400 + 64 = 464.
    Dates.calendar.WEEKEND = 0;
    ApplyCalendarSettings();
    EXPECT_EQ(Settings.session.frequency_code, 464);

    SetFrequency(900);
    ApplyCalendarSettings();  // MOONDATE 1 January 1980: phase 14
    EXPECT_EQ(Settings.session.frequency_code, 914);

    SetFrequency(700);
    Dates.calendar.MONTHEND = 1;
    ApplyCalendarSettings();
    EXPECT_EQ(Settings.session.frequency_code, 701);

    SetFrequency(300);
    // A MONTHLY code has no variants, so none of the settings changed above affects it.
    ApplyCalendarSettings();
    EXPECT_EQ(Settings.session.frequency_code, 300);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(Calendar, ChangedCalendarSettingsRecomputeThePeriod) {
    SetFrequency(402);
    Dates.period_start = MakeDate(1990, 1, 1);
    Dates.period_end = MakeDate(1990, 1, 31);
    SetSessionPeriod();
    Dates.calendar.WEEKEND = 1;  // Monday: 1 January 1990 ends a week
    ApplyCalendarSettings();
    EXPECT_EQ(End(Settings.session.first_period), Ymd(1990, 1, 1));
    // The numbers are worked out again from the PERIOD dates. 31 January 1990 is a Wednesday, so
    // with weeks ending on Monday its week runs to 5 February.
    EXPECT_EQ(End(Settings.session.last_period), Ymd(1990, 2, 5));
}

TEST_F(Calendar, FailedCommandLeavesTheCodeAlone) {
    SetFrequency(402);
    Dates.calendar.WEEKEND = 0;
    // Without the failed status the Sunday week end would have changed the code to 464.
    CommandStatus = 0;
    ApplyCalendarSettings();
    EXPECT_EQ(Settings.session.frequency_code, 402);
}

// ---- Notation ----------------------------------------------------------------------------------

TEST_F(Calendar, DatesAreWrittenInTheirNotation) {
    EXPECT_EQ(DateText(Notation(FreqQUARTERLY, 1990, 3)).view(), "90Q3");
    EXPECT_EQ(DateText(Notation(FreqMONTHLY, 2005, 1)).view(), "2005M1");
    EXPECT_EQ(DateText(Notation(FreqANNUAL, 1925, 1)).view(), "1925A1");
    EXPECT_EQ(DateText(MakeDate(1995, 3, 15)).view(), "95:3:15");
    EXPECT_EQ(DateText(MakeDate(1930, 1, 1)).view(), "30:1:1");
    EXPECT_EQ(DateText(MakeDate(1929, 12, 31)).view(), "1929:12:31");
    EXPECT_EQ(DateText(Notation(FreqTENDAY, 2099, 36)).view(), "2099T36");
    SetFrequency(701);
    EXPECT_EQ(PeriodText(DateToPeriod(Notation(FreqBIMONTHLY, 1990, 1), true), true).view(),
              "90B1");
    SetFrequency(402);
    // A weekly period is written as the calendar day at its start or end, not as a year and a week
    // number, so the start argument changes the text.
    EXPECT_EQ(PeriodText(1, false).view(), "1901:1:4");
    EXPECT_EQ(PeriodText(1, true).view(), "1900:12:29");
    SetFrequency(12);
    // At 12 periods a year, 1080 = 12 x 90 is the first period of 1990.
    EXPECT_EQ(PeriodText(1080, true).view(), "90P1");
    SetFrequency(914);
    EXPECT_EQ(PeriodText(DateToPeriod(MakeDate(1980, 1, 1), true), true).view(), "80L1");
}

TEST_F(Calendar, FrequencyLettersAreTheFirstLettersOfTheWords) {
    const std::string letters = "ASQBMTLWDP";
    for (std::uint8_t k = 0; k < FrequencyKinds; ++k) {
        EXPECT_EQ(FrequencyLetter(k), letters[k]);
        std::uint8_t kind = 99;
        EXPECT_TRUE(FrequencyOfLetter(letters[k], kind));
        EXPECT_EQ(kind, k);
        // Reset so that the lower-case lookup has to write the kind itself and cannot pass on the
        // earlier result.
        kind = 99;
        EXPECT_TRUE(FrequencyOfLetter(static_cast<char>(letters[k] - 'A' + 'a'), kind));
        EXPECT_EQ(kind, k);
    }
    std::uint8_t kind = 99;
    EXPECT_FALSE(FrequencyOfLetter('X', kind));
    EXPECT_FALSE(FrequencyOfLetter(' ', kind));
    // A letter that is not found leaves the caller's kind as it was.
    EXPECT_EQ(kind, 99);
    // A kind past the last frequency gives a blank instead of reading beyond the words.
    EXPECT_EQ(FrequencyLetter(10), ' ');
}

TEST_F(Calendar, WrittenYearsAbove1900LoseIt) {
    EXPECT_EQ(WrittenYear(1990), 90);
    EXPECT_EQ(WrittenYear(90), 90);
    EXPECT_EQ(WrittenYear(5), 5);
    EXPECT_EQ(WrittenYear(2099), 199);
    // Only numbers above 1900 are reduced, so 1900 stays as it is and later fails validation,
    // where the highest year is 199.
    EXPECT_EQ(WrittenYear(1900), 1900);
    EXPECT_EQ(WrittenYear(1901), 1);
}

// ---- Soundness where a naive reading goes wrong --------------------------------------------

// With a count that does not divide 360, first and last days still belong to their period.
TEST_F(Calendar, PeriodicDatesConvertBackToTheirPeriod) {
    for (std::int32_t n = 1; n <= 99; ++n) {
        SetFrequency(n);
        for (int year : {1901, 1904, 1990}) {
            // The n periods of a year run from n x (year - 1900) up to just before the first of
            // the next year. 1904 brings in a leap year.
            for (std::int32_t p = n * (year - 1900); p < n * (year - 1899); ++p) {
                period_date_type start;
                period_date_type end;
                PeriodToDate(p, true, start);
                PeriodToDate(p, false, end);
                ASSERT_EQ(DateToPeriod(start, true), p) << n << " " << p;
                ASSERT_EQ(DateToPeriod(end, false), p) << n << " " << p;
                // Within its year the number starts at 1, while the running period number starts
                // each year at a multiple of n.
                ASSERT_EQ(start.period, p - n * (year - 1900) + 1);
            }
        }
    }
}

// A month at a PERIODIC session ends in the last period that holds one of its days.
TEST_F(Calendar, NotationAtPeriodicSessionEndsInTheLastPeriodItTouches) {
    SetFrequency(50);
    const period_date_type january = Notation(FreqMONTHLY, 1990, 1);
    const std::int32_t last = DateToPeriod(january, false);
    EXPECT_EQ(last, DateToPeriod(MakeDate(1990, 1, 31), false));
    // At 50 periods a year each lasts a little over seven days, so 31 January falls in the fifth
    // period, index 4.
    EXPECT_EQ(last, 50 * 90 + 4);
    SetFrequency(5);
    // Each period lasts about 73 days here, so 31 March, around day 90, lies in the second one.
    EXPECT_EQ(DateToPeriod(Notation(FreqMONTHLY, 1990, 3), false), 5 * 90 + 1);
}

// A session BIMONTHLY frequency decides its own periods whatever MONTHEND says.
TEST_F(Calendar, BimonthlySessionVariantWinsOverMonthend) {
    SetFrequency(700);
    Dates.calendar.MONTHEND = 1;
    const std::int32_t p = DateToPeriod(Notation(FreqBIMONTHLY, 1990, 1), true);
    EXPECT_EQ(Start(p), Ymd(1990, 1, 1));
    EXPECT_EQ(p, DateToPeriod(MakeDate(1990, 1, 1), true));
    // Outside BIMONTHLY the setting decides.
    SetFrequency(300);
    // With MONTHEND 1 the period starts in December 1989, and a month's number is 12 x years +
    // month - 1, so December adds 11.
    EXPECT_EQ(DateToPeriod(Notation(FreqBIMONTHLY, 1990, 1), true), 12 * 89 + 11);
}

// Dates that carry their day convert through it, not through a notation of another phase,
// end day or period count.
TEST_F(Calendar, DatesOfAnotherVariantConvertThroughTheirDay) {
    period_date_type date;
    PeriodToDateAt(4 * 90 + 1, 4, true, date);  // second of four periods of 1990
    std::int32_t period = 0;
    DateToPeriodAt(date, true, 12, period);
    // The second of four periods starts on 1 April. The number 2 taken as it stands at 12 periods
    // a year would have meant February.
    EXPECT_EQ(period, 12 * 90 + 3);  // April, not February

    PeriodToDateAt(500, 402, false, date);  // a week ending on a Friday
    DateToPeriodAt(date, false, 401, period);
    period_date_type saturday;
    PeriodToDateAt(period, 401, false, saturday);
    std::int32_t friday_day = 0;
    std::int32_t saturday_day = 0;
    std::uint8_t weekday = 0;
    DateToDayNumber(date, friday_day, weekday);
    DateToDayNumber(saturday, saturday_day, weekday);
    // The Friday lies in the week that ends on the following day, so the two end days differ by
    // exactly one.
    EXPECT_EQ(saturday_day, friday_day + 1);

    PeriodToDateAt(800, 903, true, date);
    DateToPeriodAt(date, true, 910, period);
    period_date_type other;
    PeriodToDateAt(period, 910, true, other);
    std::int32_t a = 0;
    std::int32_t b = 0;
    DateToDayNumber(date, a, weekday);
    DateToDayNumber(other, b, weekday);
    // The period found at phase 10 must contain the first day of the phase 3 period, so it starts
    // on that day or less than 28 days before it.
    EXPECT_LE(b, a);
    EXPECT_GT(b + 28, a);
}

// ---- Bad input never breaks the calendar -----------------------------------------------------

TEST_F(Calendar, ExtremeValuesAreHandledWithoutFault) {
    const std::int32_t codes[] = {0,   1,   99,  100, 200, 300, 400, 401, 462, 527,
                                  599, 600, 700, 701, 799, 800, 900, 927, 999, -5};
    const std::int32_t periods[] = {std::numeric_limits<std::int32_t>::min(), -100000, -1, 0, 1,
                                    std::numeric_limits<std::int32_t>::max()};
    for (std::int32_t code : codes) {
        SetFrequency(code);
        for (std::int32_t p : periods) {
            for (bool start : {true, false}) {
                period_date_type date;
                PeriodToDate(p, start, date);
                DateToPeriod(date, start);
                // For the largest value, one period on no longer fits in 32 bits, so the step has
                // to cope with that as well.
                std::int32_t q = p;
                bool flag = false;
                NextPeriodDate(date, q, flag);
                DateText(date);
                ValidateDate(date, start);
            }
        }
        for (std::int16_t v :
             {std::numeric_limits<std::int16_t>::min(), std::int16_t{-1}, std::int16_t{0},
              std::int16_t{13}, std::int16_t{32}, std::numeric_limits<std::int16_t>::max()}) {
            // Goes past the last valid kind, 9, so that kinds 10 and 11 are tried too.
            for (std::uint8_t kind = 0; kind < 12; ++kind) {
                period_date_type date;
                date.kind = kind;
                date.year = v;
                date.notation_year = v;
                date.period = v;
                date.month = v;
                // Even kinds carry a day and odd kinds have none, so both the route through the
                // calendar day and the route through the notation are run.
                date.day = kind % 2 == 0 ? v : 0;
                date.offset = v;
                // CompleteDate, ValidateDate and NextPeriodDate change the date they are given, so
                // they work on a copy and each starts from the same raw fields.
                period_date_type copy = date;
                DateToPeriod(copy, true);
                CompleteDate(copy, false);
                copy = date;
                ValidateDate(copy, true);
                std::int32_t day = 0;
                std::uint8_t weekday = 0;
                DateToDayNumber(date, day, weekday);
                EXPECT_LT(weekday, 7);
                std::int32_t q = 0;
                bool flag = false;
                copy = date;
                NextPeriodDate(copy, q, flag);
                DateText(date);
            }
        }
        IsCoarserFrequency(code, 462);
        IsCoarserFrequency(462, code);
    }
}

}  // namespace
}  // namespace quorin
