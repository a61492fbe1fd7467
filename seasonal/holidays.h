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

namespace quorin::seasonal {

// The arrays of the holiday estimation by period position (1 = January of the first year).
struct HolidayArrays {
    std::vector<double> factors;    // H 1: first..last + 12, 100 where no holiday acts
    std::vector<double> irregular;  // the irregular; second months of estimated pairs mirrored
    std::vector<int> dates;         // date numbers at both months of each pair
    std::vector<double> residuals;  // residuals of the Labor Day and Thanksgiving fits
};

// What the holiday estimation decides: it takes the states as the options set them.
struct HolidayOutcome {
    int easterAdjustment = 0;   // 1 estimate Easter; set to 0 when a window has no year
    int easterGap = 0;          // 1..4: the Easter window without any year
    int laborDayState = 0;      // 0 none, 1 always, 2 when significant; -1 not applied
    int thanksgivingState = 0;  // as laborDayState
    double laborDayF = 0.0;
    int laborDayDf = 0;
    bool laborDayEstimated = true;  // false: too few months or all dates equal
    double thanksgivingF = 0.0;
    int thanksgivingDf = 0;
    bool thanksgivingEstimated = true;
};

// One Labor Day or Thanksgiving fit over the holiday months holidayMonth, +12, ... up to
// last; monthBeforeStart is 0 or the skipped holiday month just before the series starts.
// A fit that cannot be made (fewer than three months, all dates equal) leaves the factors
// at 100, sets state to -1 and returns false.
bool FitHolidayRegression(HolidayArrays& arrays, int holidayMonth, int monthBeforeStart, int last,
                          double& fValue, int& degreesOfFreedom, int& state);

// The Easter factors from the March positions holidayMonth, +12, ... up to last.
void EstimateEasterFactors(HolidayArrays& arrays, int holidayMonth, int monthBeforeStart, int last,
                           HolidayOutcome& outcome);

// Sets up the dates of yearCount years from firstYear and runs the three estimations on
// arrays.irregular over first..last; arrays.factors must be 100 over first..last + 12.
void EstimateHolidayFactors(HolidayArrays& arrays, int yearCount, int first, int firstYear,
                            int last, HolidayOutcome& outcome);

}  // namespace quorin::seasonal
