#include "seasonal/holidays.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace quorin::seasonal {
namespace {

// Every year 1901..2099 against dateutil's Easter and Python's calendar
// (tools/gen_x11_holiday_fixture.py).
TEST(Holidays, DateNumbersAgreeWithAnIndependentCalendar) {
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/holidays.txt");
    int year = 0, easter = 0, labor = 0, thanksgiving = 0, years = 0;
    while (in >> year >> easter >> labor >> thanksgiving) {
        const HolidayDateNumbers n = HolidayDatesOf(year);
        EXPECT_EQ(n.easter, easter) << year;
        EXPECT_EQ(n.laborDay, labor) << year;
        EXPECT_EQ(n.thanksgiving, thanksgiving) << year;
        ++years;
    }
    EXPECT_EQ(years, 199);
}

TEST(Holidays, DateNumbersOfTheWorkedCases) {
    struct Case {
        int year, easter, laborDay, thanksgiving;
    };
    const Case cases[] = {
        {1951, 3, 3, 1},   // Easter 25 March
        {1956, 10, 3, 1},  // Easter 1 April
        {1961, 11, 4, 2},  // Easter 2 April
        {1954, 27, 6, 4},  // Easter 18 April
        {2038, 34, 6, 4},  // the latest Easter, 25 April
        {2285, 0, 7, 5},   // the earliest, 22 March
        {1818, 0, 7, 5},
    };
    for (const Case& c : cases) {
        const HolidayDateNumbers n = HolidayDatesOf(c.year);
        EXPECT_EQ(n.easter, c.easter) << c.year;
        EXPECT_EQ(n.laborDay, c.laborDay) << c.year;
        EXPECT_EQ(n.thanksgiving, c.thanksgiving) << c.year;
    }
}

TEST(Holidays, DateNumbersSitAtBothMonthsOfEachPair) {
    const std::vector<int> dates = HolidayDatePositions(1999, 3);
    ASSERT_EQ(dates.size(), 37u);
    for (int k = 0; k < 3; ++k) {
        const HolidayDateNumbers n = HolidayDatesOf(1999 + k);
        for (int m = 1; m <= 12; ++m) {
            const int want = m == 3 || m == 4     ? n.easter
                             : m == 8 || m == 9   ? n.laborDay
                             : m == 11 || m == 12 ? n.thanksgiving
                                                  : 0;
            EXPECT_EQ(dates[static_cast<std::size_t>(12 * k + m)], want) << 1999 + k << " " << m;
        }
    }
}

}  // namespace
}  // namespace quorin::seasonal
