/*
 * Checks the calendar in both directions, from date to period and from period to its first and
 * last day. A table of reference rows covers the code groups, and hand-picked cases cover the leap
 * rule before 1901, the borders between periods and input beyond the calendar's reach. Results are
 * compared as whole dates, so the time of day is checked as well.
 */
#include "portlib/web_calendar.h"

#include <gtest/gtest.h>

namespace {

struct Ymd {
    std::int32_t year, month, day;
};

// One row: a date, the period it must fall in under the code, and that period's first and last
// day.
struct CalendarCase {
    std::int32_t code;
    Ymd date;
    std::int32_t period;
    Ymd first;
    Ymd last;
};

// Worked out with Python's datetime for every code group.
constexpr CalendarCase kReference[] = {
#include "tools/fixtures/web_calendar_tables.inc"
};

WebCalendarDate at(Ymd d, std::int32_t h = 0, std::int32_t m = 0, std::int32_t s = 0) {
    return {d.year, d.month, d.day, h, m, s};
}

TEST(WebCalendar, PeriodsAndTheirDaysMatchTheReferenceForEveryCodeGroup) {
    for (const auto& c : kReference) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " date " << c.date.year << "/"
                                        << c.date.month << "/" << c.date.day);
        EXPECT_EQ(webDateToPeriod(at(c.date), c.code), c.period);
        // A first day with year 0 marks a row for which webPeriodToDay must return the all-zero
        // date.
        const bool outside = c.first.year == 0;
        EXPECT_EQ(webPeriodToDay(c.period, c.code, false),
                  outside ? WebCalendarDate{} : at(c.first));
        EXPECT_EQ(webPeriodToDay(c.period, c.code, true),
                  outside ? WebCalendarDate{} : at(c.last, 23, 59, 59));
    }
}

TEST(WebCalendar, DayNumbersRoundTripAndCountFrom1901) {
    EXPECT_EQ(webDayNumber({1901, 1, 1}), 0);
    EXPECT_EQ(webWeekday(0), 2);  // a Tuesday
    // The last day of the first four-year cycle, where the remainder by 1461 is 0.
    EXPECT_EQ(webDayNumber({1904, 12, 31}), 1460);
    EXPECT_EQ(webDayNumber({1999, 12, 31}), 36158);
    EXPECT_EQ(webDayNumber({2000, 3, 1}), 36158 + 1 + 31 + 29);
    // Runs from 1898 into 2100; a step of 13 shares no factor with 7 or 1461, so weekdays and
    // places in the leap cycle vary.
    for (std::int32_t n = -800; n < 73000; n += 13) {
        const WebCalendarDate date = webDayDate(n);
        ASSERT_EQ(webDayNumber(date), n) << n;
        // webDayNumber accepts day 0 as the end of the month before, so the round trip alone would
        // not catch it.
        ASSERT_GE(date.day, 1);
    }
    // Before 1901 every fourth year stays a leap year.
    EXPECT_EQ(webDayDate(-1), (WebCalendarDate{1900, 12, 31}));
    EXPECT_EQ(webDayDate(-366), (WebCalendarDate{1900, 1, 1}));
    EXPECT_EQ(webDayDate(-307), (WebCalendarDate{1900, 2, 29}));
}

TEST(WebCalendar, EdgesOfTheCodeGroups) {
    // A Saturday belongs to the following Monday's period in a Monday-to-Friday calendar.
    const std::int32_t saturday = webDateToPeriod({2000, 1, 1}, 462);
    // Code 462 has the mask 62, binary 0111110, which is Monday to Friday.
    EXPECT_EQ(saturday, webDateToPeriod({2000, 1, 3}, 462));
    EXPECT_EQ(webPeriodToDay(saturday, 462, false), (WebCalendarDate{2000, 1, 3}));
    EXPECT_EQ(webPeriodToDay(saturday, 462, true), (WebCalendarDate{2000, 1, 3, 23, 59, 59}));
    // 28-day periods with phase 5: day numbers 0 to 32 are period 1.
    for (std::int32_t n : {0, 4, 5, 32})
        EXPECT_EQ(webDateToPeriod(webDayDate(n), 905), 1) << n;
    EXPECT_EQ(webDateToPeriod(webDayDate(33), 905), 2);
    // Twelve periods a year by the 360-day rule: 31 January counts as day 30.
    EXPECT_EQ(webDateToPeriod({1999, 1, 31}, 12), 12 * 99);
    // Code 701 moves December into the next year's count, while 700 below keeps it as the sixth
    // period of 1999.
    EXPECT_EQ(webDateToPeriod({1999, 12, 31}, 701), 6 * 100);
    EXPECT_EQ(webDateToPeriod({1999, 12, 31}, 700), 6 * 99 + 5);
    // Higher bits of a weekday mask are ignored; a mask without days is no calendar.
    EXPECT_EQ(webDateToPeriod({2000, 1, 3}, 462 + 128), saturday);
    // Code 400 leaves the mask 0, and so does 528 below, since 128 lies above the seven weekday
    // bits.
    EXPECT_EQ(webDateToPeriod({2000, 1, 3}, 400), 0);
    EXPECT_EQ(webPeriodToDay(5, 528, false), WebCalendarDate{});
}

TEST(WebCalendar, OutOfReachInputsGiveNothingRatherThanOverflow) {
    const std::int32_t codes[] = {100, 300, 99, 462, 402, 927};
    for (std::int32_t code : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(webPeriodToDay(2147483647, code, true), WebCalendarDate{});
        EXPECT_EQ(webPeriodToDay(-2147483647 - 1, code, false), WebCalendarDate{});
        EXPECT_EQ(webDateToPeriod({2147483647, 12, 31}, code), 0);
        EXPECT_EQ(webDateToPeriod({1999, 13, 1}, code), 0);
        EXPECT_EQ(webDateToPeriod({1999, 3, 2147483647}, code), 0);
        // The reach itself is still inside, although the last day is worked out from the period
        // after it.
        EXPECT_NE(webPeriodToDay(kWebCalendarReach, code, true), WebCalendarDate{});
    }
}

TEST(WebCalendar, DateTextsHaveNoLeadingZeros) {
    EXPECT_EQ(webDateText({1999, 3, 5}), "1999/3/5");
    // The time of day is left out of the text.
    EXPECT_EQ(webDateText({2000, 12, 31, 23, 59, 59}), "2000/12/31");
}

}  // namespace
