// The calendar against tables written from Python's datetime (test/calendar_table.inc), both
// from dates to periods and from periods to dates, and the Part's worked examples.
#include "lite/calendar.h"

#include <gtest/gtest.h>

#include "lite/test/calendar_table.inc"

namespace lite {
namespace {

// The calendar stamps its dates 08:00:00 and DateTime's == compares all six fields, so the
// expected dates need that same hour to match.
DateTime Day(int y, int m, int d) {
    return DateTime{y, m, d, 8, 0, 0};
}

// Each row holds year, month and day, then one expected period number per column, so column c is
// read from row[3 + c]. A column is a pair of frequency code and direction flag. The calendar
// takes years as offsets from 1900, hence row[0] - 1900.
TEST(CalendarTable, DatesGiveThePeriodOfEveryFrequency) {
    for (const auto& row : kCalendarRows) {
        for (std::size_t c = 0; c < std::size(kCalendarColumns); ++c) {
            const int code = kCalendarColumns[c][0];
            const bool forward = kCalendarColumns[c][1] != 0;
            EXPECT_EQ(PeriodOfDate(code, row[0] - 1900, row[1], row[2], forward), row[3 + c])
                << code << " " << row[0] << "-" << row[1] << "-" << row[2] << " forward "
                << forward;
        }
    }
}

// Row layout: frequency code, period index, then year, month and day of the first day, then the
// same three of the last day.
TEST(CalendarTable, PeriodsGiveTheirFirstAndLastDays) {
    for (const auto& row : kPeriodDates) {
        const Period period(row[0], row[1]);
        // Year offset 0 is 1900, which lies before day number 0, so a period there must come out
        // invalid. Such rows have no dates to compare and are skipped.
        if (YearOfPeriod(row[0], row[1]) == 0) {
            EXPECT_FALSE(period.IsValidPeriod()) << row[0] << " " << row[1];
            continue;
        }
        ASSERT_TRUE(period.IsValidPeriod()) << row[0] << " " << row[1];
        EXPECT_EQ(period.DateOfPeriod(true), Day(row[2], row[3], row[4]))
            << row[0] << " " << row[1];
        EXPECT_EQ(period.DateOfPeriod(false), Day(row[5], row[6], row[7]))
            << row[0] << " " << row[1];
        // And back. A periodic frequency that does not divide the 360-day year starts its
        // periods on days that the day formula still counts to the period before.
        if (row[0] >= 100 || 360 % row[0] == 0) {
            // Codes below 100 are the number of periods per year. 360 % 7 is 3, so a Periodic 7
            // row skips this check, while a code of 12 would take it.
            EXPECT_EQ(PeriodOfDate(row[0], row[2] - 1900, row[3], row[4], true), row[1]);
        }
        // The last day is looked up backward and the first day forward, so each search starts at
        // the end of the period that the date came from.
        EXPECT_EQ(PeriodOfDate(row[0], row[5] - 1900, row[6], row[7], false), row[1]);
    }
}

TEST(Calendar, DayNumbersStartOnTuesdayFirstJanuary1901) {
    EXPECT_EQ(DayNumber(1, 1, 1), 0);
    EXPECT_EQ(DateOfDayNumber(0), Day(1901, 1, 1));
    // The numbers sit on the edges of months and years: 58 and 59 are 28 February and 1 March
    // 1901, 365 is 1 January 1902, 36524 is 31 December 2000, 72683 is 31 December 2099 and 73048
    // is 31 December 2100.
    for (std::int32_t n : {0, 58, 59, 365, 36524, 36583, 40000, 72683, 73048}) {
        const DateTime d = DateOfDayNumber(n);
        EXPECT_EQ(DayNumber(d.year - 1900, d.month, d.day), n);
    }
    EXPECT_EQ(DateOfDayNumber(DayNumber(200, 3, 1)), Day(2100, 3, 1));  // 2100 is no leap year
    // Offset 200 is 2100, divisible by 100 but not by 400. Offset 100 is 2000, which 400 divides,
    // so it does have a 29 February.
    EXPECT_FALSE(IsLeapYear(200));
    EXPECT_TRUE(IsLeapYear(100));
    EXPECT_EQ(MonthLength(104, 2), 29);
    EXPECT_EQ(MonthLength(103, 2), 28);
}

TEST(Calendar, WorkedExamplesOfDailyAndWeeklyIndexes) {
    // 9 April 2004 is day 37719. Counted from Monday 31 December 1900 that is 5388 full weeks and
    // 4 days, and 5388 * 5 + 4 - 1 gives 26943.
    EXPECT_EQ(PeriodOfDate(462, 104, 4, 9, true), 26943);
    // 10 and 11 April are a weekend, which a Monday-Friday frequency has no period for. Forward
    // moves them on to Monday's 26944, backward returns to Friday's 26943.
    EXPECT_EQ(PeriodOfDate(462, 104, 4, 10, true), 26944);
    EXPECT_EQ(PeriodOfDate(462, 104, 4, 11, true), 26944);
    EXPECT_EQ(PeriodOfDate(462, 104, 4, 10, false), 26943);
    EXPECT_EQ(PeriodOfDate(416, 1, 1, 1, true), 0);
    EXPECT_EQ(PeriodOfDate(408, 1, 1, 2, true), 1);
    // A month has three tendays, and the third also takes the 31st. March therefore ends with
    // period 2 * 3 + 3 = 9.
    EXPECT_EQ(PeriodOfDate(800, 104, 3, 31, true), PeriodIndex(800, 104, 9));
}

// For daily codes the yearly count is 52 times the number of days in the mask: 462 has five days
// and gives 260, 465 has two and gives 104. Codes that belong to no frequency answer 0, '?' and an
// empty name.
TEST(Calendar, FrequencyCodesNamesAndLetters) {
    const struct {
        std::int32_t code;
        std::int32_t per_year;
        char letter;
        const char* name;
    } cases[] = {
        {100, 1, 'A', "Annual"},
        {200, 4, 'Q', "Quarterly"},
        {300, 12, 'M', "Monthly"},
        {600, 2, 'S', "Semiannual"},
        {700, 6, 'B', "Bimonthly February"},
        {701, 6, 'B', "Bimonthly January"},
        {800, 36, 'T', "Tenday"},
        {402, 52, 'W', "Weekly Friday"},
        {432, 52, 'W', "Weekly Monday"},
        {464, 52, 'W', "Weekly Sunday"},
        {462, 260, 'D', "Daily Monday-Friday"},
        {463, 312, 'D', "Daily Monday-Saturday"},
        {527, 364, 'D', "Daily Monday-Sunday"},
        {465, 104, 'D', "Daily Sunday,Saturday"},
        {7, 7, 'P', "Periodic 7"},
        {120, 0, '?', ""},
        {900, 0, '?', ""},
        {0, 0, '?', ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeriodsPerYear(c.code), c.per_year) << c.code;
        EXPECT_EQ(FrequencyLetter(c.code), c.letter) << c.code;
        EXPECT_EQ(FrequencyName(c.code), c.name) << c.code;
        // An empty name parses to 0, so it could not lead back to codes such as 120 or 900. Only
        // named rows make the round trip.
        if (*c.name) {
            EXPECT_EQ(ParseFrequency(c.name), c.code) << c.name;
        }
    }
    EXPECT_TRUE(IsWeekly(401));
    EXPECT_FALSE(IsWeekly(462));
    EXPECT_TRUE(IsDaily(462));
    EXPECT_TRUE(IsDailyOrWeekly(464));
    EXPECT_FALSE(IsDailyOrWeekly(900));
}

// Names may be shortened, but a month or weekday needs at least three letters here: "Weekly Mon"
// is read and "Weekly Mo" gives 0. A bare "Bimonthly", "Weekly" or "Daily" falls back to 700, 402
// or 462. A weekday range may wrap round the week's end, as Fri-Mon does.
TEST(Calendar, ParsesFrequencyNames) {
    const struct {
        const char* text;
        std::int32_t code;
    } cases[] = {
        {"q", 200},
        {"Quart", 200},
        {"Quarterly", 200},
        {"Bimonthly Jan", 701},
        {"Bimonthly", 700},
        {"Bimonthly Feb", 700},
        {"Bimonthly Ja", 0},
        {"Weekly", 402},
        {"Weekly Mon", 432},
        {"Weekly Mo", 0},
        {"Daily", 462},
        {"Daily Monday-Sunday", 527},
        {"Daily Sunday,Saturday", 465},
        {"Daily Fri-Mon", 400 + 2 + 1 + 64 + 32},
        {"Daily Mon Mon", 464},
        {"Periodic 7", 7},
        {"Periodic 120", 0},
        {"Periodic", 0},
        {"Tenday", 800},
        {"x", 0},
        {"", 0},
        {"m", 300},
        {"s", 600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseFrequency(c.text), c.code) << c.text;
}

// The clock is shared by the whole program, so it is fixed before each test of this fixture and
// put back afterwards. Without the reset, later tests would still see 9 April 2004 as today.
class CalendarToday : public ::testing::Test {
  protected:
    void SetUp() override {
        SetClock([] { return DateTime{2004, 4, 9, 10, 30, 0}; });
    }
    void TearDown() override { SetClock(nullptr); }
};

// The years 2004, 104 and 4 all mean offset 104. An added number counts periods, not years: 2004Q2
// is 4 * 104 + 1 = 417, and 417 + 3 = 420 is 2005Q1. A period number past the year's end runs on
// in the same way, so 2004M13 is the index of 2005M1.
TEST_F(CalendarToday, ParsesPeriodTextsOfEveryForm) {
    const std::int32_t q2 = PeriodIndex(200, 104, 2);
    const struct {
        const char* text;
        std::int32_t code;
        // Picks the first or last period when the text is only a year, and the search direction
        // when a date falls on a day outside the frequency.
        bool first;
        // 0 here means that the text must be refused.
        std::int32_t index;
    } cases[] = {
        {"2004Q2", 200, true, q2},
        {"104Q2", 200, true, q2},
        {"4Q2", 200, true, q2},
        {"2004q2", 200, true, q2},
        {"2004", 200, true, PeriodIndex(200, 104, 1)},
        {"2004", 200, false, PeriodIndex(200, 104, 4)},
        {"95", 100, true, 95},
        {"2004Q2 + 3", 200, true, PeriodIndex(200, 105, 1)},
        {"2004Q2-1", 200, true, PeriodIndex(200, 104, 1)},
        {"2004:4:9", 200, true, q2},
        {"4/9/2004", 300, true, PeriodIndex(300, 104, 4)},
        {"Today", 200, true, q2},
        {"Today - 1", 200, true, q2 - 1},
        {"today+2", 300, true, PeriodIndex(300, 104, 6)},
        {"Toda", 200, true, 0},
        {"2004:4:9", 462, true, 26943},
        {"2004:4:10", 462, true, 26944},
        {"2004:4:10", 462, false, 26943},
        {"2004D1", 462, true, PeriodOfDate(462, 104, 1, 1, true)},
        {"2004W15", 402, true, PeriodOfDate(402, 104, 1, 1, true) + 14},
        {"2004P3", 7, true, 7 * 104 + 2},
        {"2004M13", 300, true, PeriodIndex(300, 104, 13)},
        {"2004Q", 200, true, 0},
        {"Q2", 200, true, 0},
        {"2004:13:1", 200, true, 0},
        {"2004:0:1", 200, true, 0},
        {"garbage", 200, true, 0},
        {"", 200, true, 0},
        {"2004Q2", 0, true, 0},
        // Years whose periods lie beyond the 32-bit period numbers are no periods.
        {"2147483647Q5", 200, true, 0},
        {"2147483647:1:1", 462, true, 0},
        {"2147483647:1:1", 7, true, 0},
        {"99999999999", 200, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParsePeriod(c.text, c.code, c.first), c.index) << c.text << " at " << c.code;
    }
}

TEST(Calendar, PeriodsKnowTheirYearTextAndOrder) {
    const Period q("Quarterly", "2004Q2", true);
    ASSERT_TRUE(q.IsValidPeriod());
    EXPECT_EQ(q.Text(), "2004Q2");
    EXPECT_EQ(q.PeriodInYear(), 2);
    EXPECT_EQ(q.Letter(), "Q");
    EXPECT_EQ(Period("Annual", "2004", true).Text(), "2004");
    // Indexes count periods from 0 within a year: 104 * 12 + 11 leaves remainder 11, which is
    // month 12.
    EXPECT_EQ(Period(300, 104 * 12 + 11).Text(), "2004M12");
    EXPECT_EQ(Period("Periodic 7", "2004P3", true).Text(), "2004P3");
    // 1 January 2004 is a Thursday and has index 26872, so 26943 is the 72nd weekday of that year.
    EXPECT_EQ(Period(462, 26943).Text(), "2004D72");
    EXPECT_EQ(Period("Weekly", "2004W15", true).Text(), "2004W15");
    const Period invalid(200, 0);
    EXPECT_FALSE(invalid.IsValidPeriod());
    EXPECT_EQ(invalid.Letter(), "?");
    EXPECT_EQ(invalid.Text(), "");
    EXPECT_FALSE(invalid.DateOfPeriod(true).has_value());
    EXPECT_FALSE(Period(200, 3).IsValidPeriod());  // a period of 1900
    EXPECT_TRUE(q.IsBefore(Period(200, q.Index() + 1)));
    EXPECT_TRUE(q.IsAfter(Period(200, q.Index() - 1)));
    // 418 is greater than 417, but the two count different frequencies, so neither order holds
    // between them.
    EXPECT_FALSE(q.IsBefore(Period(300, q.Index() + 1)));
    Period moved = q;
    // A text that cannot be read must leave the period as it was, which the next line checks.
    EXPECT_FALSE(moved.SetFromText("nonsense", true));
    EXPECT_EQ(moved.Text(), "2004Q2");
    EXPECT_TRUE(moved.SetFromText("2005Q1", true));
    EXPECT_EQ(moved.Text(), "2005Q1");
}

TEST(Calendar, DatesOfPeriodsFollowTheWorkedExamples) {
    EXPECT_EQ(Period("Q", "2004Q1", true).DateOfPeriod(true), Day(2004, 1, 1));
    EXPECT_EQ(Period("Q", "2004Q1", true).DateOfPeriod(false), Day(2004, 3, 31));
    EXPECT_EQ(Period("M", "2004M2", true).DateOfPeriod(false), Day(2004, 2, 29));
    EXPECT_EQ(Period("M", "2003M2", true).DateOfPeriod(false), Day(2003, 2, 28));
    const Period b("Bimonthly Jan", "2004B1", true);
    // With the January variant a period ends in an odd month, so the first one of 2004 already
    // begins in December 2003.
    EXPECT_EQ(b.DateOfPeriod(true), Day(2003, 12, 1));
    EXPECT_EQ(b.DateOfPeriod(false), Day(2004, 1, 31));
    const Period week("Weekly Friday", DateTime{2004, 4, 9}, true);
    EXPECT_EQ(week.DateOfPeriod(true), Day(2004, 4, 9));
    // A weekly period is dated by its closing weekday, Friday 9 April. StartDate goes back six
    // days to the Saturday on which that week begins.
    EXPECT_EQ(week.StartDate(), Day(2004, 4, 3));
}

// With first set, 2004Q3 becomes July, and without it September. The last quarter differs: 2004Q4
// is expected to give 2004M12 even with first set.
TEST(Calendar, ConvertsPeriodsToOtherFrequencies) {
    const struct {
        const char* from;
        bool first;
        const char* to;
        const char* result;
    } cases[] = {
        {"2004Q4", true, "Monthly", "2004M12"},          {"2004Q3", true, "Monthly", "2004M7"},
        {"2004Q3", false, "Monthly", "2004M9"},          {"2004Q1", true, "Monthly", "2004M1"},
        {"2004Q4", true, "Bimonthly January", "2004B6"}, {"2004Q2", true, "Annual", "2004"},
    };
    for (const auto& c : cases) {
        // ConvertTo changes the period in place, so each row starts from a new one.
        Period p("Quarterly", c.from, c.first);
        ASSERT_TRUE(p.ConvertTo(c.to, c.first)) << c.from << " to " << c.to;
        EXPECT_EQ(p.Text(), c.result) << c.from << " to " << c.to;
    }
    Period p("Quarterly", "2004Q2", true);
    // A failed conversion returns false and keeps the old frequency and index.
    EXPECT_FALSE(p.ConvertTo("Nonsense", true));
    EXPECT_EQ(p.Text(), "2004Q2");
}

// A negative style swaps day and month but leaves the year in its place: 12 gives 2004-4-9 and -12
// gives 2004-9-4. April's single digits show whether a style pads with zeros.
TEST(Calendar, FormatsTheTwentyEightDateStyles) {
    const struct {
        std::int32_t style;
        const char* april;     // 9 April 2004
        const char* december;  // 25 December 2010
    } cases[] = {
        {1, "Apr 9 2004", "Dec 25 2010"},
        {2, "April 9 2004", "December 25 2010"},
        {3, "Fri Apr 9 2004", "Sat Dec 25 2010"},
        {4, "Friday April 9 2004", "Saturday December 25 2010"},
        {5, "4/9/2004", "12/25/2010"},
        {6, "Fri 4/9/2004", "Sat 12/25/2010"},
        {7, "Friday 4/9/2004", "Saturday 12/25/2010"},
        {8, "4/9/04", "12/25/10"},
        {9, "Fri 4/9/04", "Sat 12/25/10"},
        {10, "Friday 4/9/04", "Saturday 12/25/10"},
        {11, "04-4-9", "10-12-25"},
        {12, "2004-4-9", "2010-12-25"},
        {13, "04-04-09", "10-12-25"},
        {14, "2004-04-09", "2010-12-25"},
        {-1, "9 Apr 2004", "25 Dec 2010"},
        {-2, "9 April 2004", "25 December 2010"},
        {-3, "Fri 9 Apr 2004", "Sat 25 Dec 2010"},
        {-4, "Friday 9 April 2004", "Saturday 25 December 2010"},
        {-5, "9/4/2004", "25/12/2010"},
        {-6, "Fri 9/4/2004", "Sat 25/12/2010"},
        {-7, "Friday 9/4/2004", "Saturday 25/12/2010"},
        {-8, "9/4/04", "25/12/10"},
        {-9, "Fri 9/4/04", "Sat 25/12/10"},
        {-10, "Friday 9/4/04", "Saturday 25/12/10"},
        {-11, "04-9-4", "10-25-12"},
        {-12, "2004-9-4", "2010-25-12"},
        {-13, "04-09-04", "10-25-12"},
        {-14, "2004-09-04", "2010-25-12"},
    };
    const Period april(462, 2004, 4, 9, true);
    // 25 December 2010 is a Saturday, so this needs the seven-day code 527. Under 462 the forward
    // search would move it to Monday the 27th.
    const Period december(527, 2010, 12, 25, true);
    for (const auto& c : cases) {
        EXPECT_EQ(april.FormatDate(true, c.style), c.april) << c.style;
        EXPECT_EQ(december.FormatDate(true, c.style), c.december) << c.style;
    }
    const Period q("Quarterly", "2004Q2", true);
    // Styles outside 1..14 and -1..-14 fall back to the period's own text, while an invalid period
    // gives an empty one whatever the style.
    EXPECT_EQ(q.FormatDate(true, 0), "2004Q2");
    EXPECT_EQ(q.FormatDate(true, 15), "2004Q2");
    EXPECT_EQ(q.FormatDate(false, 14), "2004-06-30");
    EXPECT_EQ(Period(200, 0).FormatDate(true, 1), "");
}

}  // namespace
}  // namespace lite
