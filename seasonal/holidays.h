// The moving holidays of the monthly program's holiday adjustment: their date numbers for
// any year of the Gregorian calendar, and the numbers laid out at the positions of the two
// months each holiday moves activity between.
#pragma once

#include <vector>

namespace quorin::seasonal {

struct HolidayDateNumbers {
    int easter = 0;        // Easter Sunday as days after 22 March: 0..34
    int laborDay = 0;      // the day of September of its first Monday: 1..7
    int thanksgiving = 0;  // the day of November of its fourth Thursday, minus 21: 1..7
};

HolidayDateNumbers HolidayDatesOf(int year);

// The date numbers of the years firstYear .. firstYear + yearCount - 1 by position
// (1 = January of firstYear): Easter's at March and April, Labor Day's at August and
// September, Thanksgiving's at November and December; 0 at the other months.
std::vector<int> HolidayDatePositions(int firstYear, int yearCount);

}  // namespace quorin::seasonal
