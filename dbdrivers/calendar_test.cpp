/*
 * Checks the calendar in both directions, from date to period number and from period number to
 * first day. A fixture file and a table of chosen dates give expected results, while two sweeps
 * need no expected values: they convert a number to a date and back and demand the same number.
 * The last test covers codes the calendar must refuse. The fixture folder comes from the macro
 * QUORIN_DBDRIVERS_TESTDATA, which the build has to define.
 */
#include "dbdrivers/calendar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace cvn {
namespace {

// Dates are compared as text so that a failed check prints both of them readably, and the time
// fields take part, so a start that is not at 00:00:00 fails too.
std::string Text(const CvnTimestamp& t) {
    std::ostringstream out;
    out << t.year << '-' << t.month << '-' << t.day << ' ' << t.hour << ':' << t.minute << ':'
        << t.second;
    return out.str();
}

TEST(CvnCalendar, AgreesWithPythonDatetimeOverTheCentury) {
    std::ifstream in(QUORIN_DBDRIVERS_TESTDATA "/calendar_fixture.txt");
    ASSERT_TRUE(in) << "fixture missing";
    int code, y, m, d, period, fy, fm, fd;
    int lines = 0;
    while (in >> code >> y >> m >> d >> period >> fy >> fm >> fd) {
        ++lines;
        SCOPED_TRACE(testing::Message()
                     << "code " << code << " date " << y << '-' << m << '-' << d);
        EXPECT_EQ(day2per(y, m, d, code), period);
        EXPECT_EQ(Text(per2day(period, code)), Text(CvnTimestamp{fy, fm, fd, 0, 0, 0}));
    }
    // The loop ends at the first row it cannot read, so an empty file would otherwise pass without
    // a single check.
    EXPECT_GT(lines, 0);
}

TEST(CvnCalendar, DayNumbersAndWeekdays) {
    EXPECT_EQ(DayNumber(1901, 1, 1), 0);
    EXPECT_EQ(Weekday(0), 2);
    EXPECT_EQ(DayNumber(1900, 3, 1) - DayNumber(1900, 2, 28), 2);  // 1900 has a 29 February
    EXPECT_EQ(DayNumber(1904, 3, 1) - DayNumber(1904, 2, 28), 2);
    // Runs from 1898 into 2102, so negative day numbers are covered as well.
    for (int day = -800; day < 73500; day += 37) {
        const CvnTimestamp t = DateOfDay(day);
        EXPECT_EQ(DayNumber(t.year, t.month, t.day), day);
    }
}

// The first day can lie after the date: for code 462, Saturday 5 January 1901 belongs to the
// period that starts on Monday the 7th.
struct PeriodCase {
    int code;
    CvnTimestamp date;
    int period;
    CvnTimestamp first;
};

TEST(CvnCalendar, NamedPeriods) {
    const PeriodCase cases[] = {
        {462, {1901, 1, 1, 0, 0, 0}, 0, {1901, 1, 1, 0, 0, 0}},
        {462, {1901, 1, 2, 0, 0, 0}, 1, {1901, 1, 2, 0, 0, 0}},
        {462, {1901, 1, 7, 0, 0, 0}, 4, {1901, 1, 7, 0, 0, 0}},
        {462, {1901, 1, 8, 0, 0, 0}, 5, {1901, 1, 8, 0, 0, 0}},
        {462, {1901, 1, 5, 0, 0, 0}, 4, {1901, 1, 7, 0, 0, 0}},
        {462, {1901, 1, 6, 0, 0, 0}, 4, {1901, 1, 7, 0, 0, 0}},
        {402, {1901, 1, 4, 0, 0, 0}, 1, {1900, 12, 29, 0, 0, 0}},
        {402, {1900, 12, 29, 0, 0, 0}, 1, {1900, 12, 29, 0, 0, 0}},
        {701, {1990, 12, 15, 0, 0, 0}, 546, {1990, 12, 1, 0, 0, 0}},
        {701, {1991, 1, 15, 0, 0, 0}, 546, {1990, 12, 1, 0, 0, 0}},
        {701, {1991, 2, 1, 0, 0, 0}, 547, {1991, 2, 1, 0, 0, 0}},
        {800, {1990, 1, 31, 0, 0, 0}, 3242, {1990, 1, 21, 0, 0, 0}},
        {12, {1990, 5, 1, 0, 0, 0}, 1084, {1990, 5, 1, 0, 0, 0}},
        {300, {1990, 5, 1, 0, 0, 0}, 1084, {1990, 5, 1, 0, 0, 0}},
        {7, {1901, 2, 22, 0, 0, 0}, 7, {1901, 1, 1, 0, 0, 0}},
        {7, {1901, 2, 23, 0, 0, 0}, 8, {1901, 2, 23, 0, 0, 0}},
        {100, {1999, 7, 4, 0, 0, 0}, 99, {1999, 1, 1, 0, 0, 0}},
        {900, {1901, 1, 1, 0, 0, 0}, 1, {1901, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ' ' << Text(c.date));
        EXPECT_EQ(day2per(c.date, c.code), c.period);
        EXPECT_EQ(Text(per2day(c.period, c.code)), Text(c.first));
    }
}

// Each period's first day reads back as that period, and the next period starts after it:
// a writer stepping from value to value never lands twice on one time.
TEST(CvnCalendar, EveryPeriodStartReadsBackAndAdvances) {
    const int codes[] = {1,   2,   7,   11,  13,  17,  45,  52,  53,  90,  97,  99,  100, 200,
                         300, 401, 402, 410, 462, 465, 527, 600, 700, 701, 800, 900, 913, 927};
    for (int code : codes) {
        const int first = day2per(1901, 1, 1, code);
        const int last = day2per(2099, 12, 31, code);
        // Starts are taken for every number in the range, so a number that no date maps to would
        // fail the read-back.
        for (int p = first; p <= last; ++p) {
            const CvnTimestamp t = per2day(p, code);
            // ASSERT leaves the test at the first bad period, where EXPECT would report thousands
            // of following ones.
            ASSERT_EQ(day2per(t, code), p) << "code " << code << " period " << p;
            const CvnTimestamp next = NextPeriod(t, code);
            ASSERT_GT(DayNumber(next.year, next.month, next.day), DayNumber(t.year, t.month, t.day))
                << "code " << code << " period " << p;
        }
    }
}

TEST(CvnCalendar, EmptyWeekdayMasksAndOtherCodesAreUnknown) {
    for (int code : {0, 400, 528, 650, 928, 1000, -3}) {
        EXPECT_FALSE(IsKnownFrequency(code)) << code;
        // A known code can also give 0, as 462 does on 1 January 1901, so only IsKnownFrequency
        // tells the two cases apart.
        EXPECT_EQ(day2per(1990, 1, 1, code), 0) << code;
        EXPECT_EQ(per2day(5, code).year, 0) << code;
    }
    EXPECT_TRUE(IsKnownFrequency(529));  // bit 7 of the mask is ignored: Saturdays
}

}  // namespace
}  // namespace cvn
