/*
 * Checks the holiday date numbers and the factors estimated from them, first against tables and
 * then against rules worked out by hand. The date tests call HolidayDatesOf and
 * HolidayDatePositions for known years. The factor tests build a 1-based irregular, set the states
 * in a HolidayOutcome, run the estimation and compare arrays.factors month by month, mostly
 * including the year after the last observation. Factors start at 100 in each of these tests, so a
 * value other than 100 shows where an estimate was applied.
 */
#include "seasonal/holidays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace quorin::seasonal {
namespace {

// Every year 1901..2099 against dateutil's Easter and Python's calendar
// (tools/fixtures/gen_x11_holiday_fixture.py).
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
    // 2099 - 1901 + 1 = 199. A missing or cut-off table ends the loop early without any failed
    // comparison, so only this count notices it.
    EXPECT_EQ(years, 199);
}

// Easter counts from 22 March, so 25 April is 9 days to the end of March plus 25 = 34. The years
// 1818 and 2285 lie outside the range of the table test.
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
    // Three years of twelve months plus the unused element 0.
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

struct RegressionCase {
    std::string name, holiday;
    int year = 0, first = 0, last = 0;
    std::vector<double> irregular;  // 1-based
    double a = 0, b = 0, f = 0, df = 0, dropped = 0;
};

// Each case takes three lines: the header, the irregular and the results. The last two start with
// one marker character, which substr(1) drops; an empty line in their place would throw.
std::vector<RegressionCase> ReadRegressionCases() {
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/holiday_regression.txt");
    std::vector<RegressionCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        RegressionCase c;
        std::istringstream(line) >> c.name >> c.holiday >> c.year >> c.first >> c.last;
        std::getline(in, line);
        std::istringstream w(line.substr(1));
        // Element 0 is a filler, so that the first value read lands at position 1.
        c.irregular.push_back(0.0);
        for (double v = 0; w >> v;)
            c.irregular.push_back(v);
        std::getline(in, line);
        std::istringstream(line.substr(1)) >> c.a >> c.b >> c.f >> c.df >> c.dropped;
        cases.push_back(c);
    }
    return cases;
}

// Rounds last + 12 up to whole years: last = 144 gives 167 / 12 = 13 years and 158 factors, that
// is element 0, positions 1..156 and one more. The dates stay empty here because
// EstimateHolidayFactors sets them up.
HolidayArrays ArraysOver(const std::vector<double>& irregular, int last) {
    const int years = (last + 12 + 11) / 12;
    HolidayArrays arrays;
    arrays.irregular = irregular;
    arrays.factors.assign(static_cast<std::size_t>(12 * years + 2), 100.0);
    return arrays;
}

// Labor Day and Thanksgiving lines against R's lm on the same irregular, with the
// exclusion of far months (tools/fixtures/gen_x11_holiday_regression_fixture.R).
TEST(HolidayFactors, LaborDayAndThanksgivingLinesAgreeWithLm) {
    const std::vector<RegressionCase> cases = ReadRegressionCases();
    ASSERT_EQ(cases.size(), 4u);
    for (const RegressionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool labor = c.holiday == "labor";
        HolidayArrays arrays = ArraysOver(c.irregular, c.last);
        // Only the holiday of the case gets a state other than 0, so the months of the other
        // holidays must keep the factor 100.
        HolidayOutcome outcome;
        (labor ? outcome.laborDayState : outcome.thanksgivingState) = 1;
        const int years = (c.last + 12 + 11) / 12;
        EstimateHolidayFactors(arrays, years, c.first, c.year, c.last, outcome);
        EXPECT_NEAR(labor ? outcome.laborDayF : outcome.thanksgivingF, c.f, 1e-8 * (1 + c.f));
        EXPECT_EQ(labor ? outcome.laborDayDf : outcome.thanksgivingDf, static_cast<int>(c.df));
        EXPECT_EQ(labor ? outcome.laborDayState : outcome.thanksgivingState, 1);

        const int month = labor ? 8 : 11;
        for (int k = 1; k <= 12 * years; ++k) {
            // Calendar month of position k: 12 gives 12 and 13 gives 1 again.
            const int m = (k - 1) % 12 + 1;
            const double factor = arrays.factors[static_cast<std::size_t>(k)];
            const HolidayDateNumbers n = HolidayDatesOf(c.year + (k - 1) / 12);
            const double x = labor ? n.laborDay : n.thanksgiving;
            const double fitted = c.a + c.b * x;
            // The first month of a pair takes the fitted value and the second its mirror about
            // 100: a fit of 101.5 in August means 98.5 in September. The second month may reach
            // last + 13, because a series ending in August has its year-ahead August at last + 12
            // and the September after it.
            if (k >= c.first && k <= c.last + 12 && m == month) {
                EXPECT_NEAR(factor, fitted, 1e-9) << k;
            } else if (k >= c.first && m == month + 1 && k <= c.last + 13) {
                // also the first month of a series that starts just after a holiday month
                EXPECT_NEAR(factor, 200.0 - fitted, 1e-9) << k;
            } else {
                // Compared exactly, since a month without a holiday must keep its starting value
                // and not a rounded 100.
                EXPECT_EQ(factor, 100.0) << k;
            }
        }
    }
}

TEST(HolidayFactors, AnInsignificantFitIsNotAppliedWhenAskedForSignificance) {
    for (const RegressionCase& c : ReadRegressionCases()) {
        SCOPED_TRACE(c.name);
        const bool labor = c.holiday == "labor";
        HolidayArrays arrays = ArraysOver(c.irregular, c.last);
        HolidayOutcome outcome;
        (labor ? outcome.laborDayState : outcome.thanksgivingState) = 2;
        EstimateHolidayFactors(arrays, (c.last + 23) / 12, c.first, c.year, c.last, outcome);
        // One cut serves all cases as long as no F falls between about 4.30 and 4.67, the 5
        // percent points for 22 and 13 degrees of freedom. A new case in that gap needs its own
        // limit.
        const bool significant = c.f > 4.6;  // F(1, 13..22) at 5 percent is below 4.7
        EXPECT_EQ(labor ? outcome.laborDayState : outcome.thanksgivingState, significant ? 2 : -1);
        // The F value is reported even when the fit is rejected.
        EXPECT_NEAR(labor ? outcome.laborDayF : outcome.thanksgivingF, c.f, 1e-8 * (1 + c.f));
        int moved = 0;
        for (double f : arrays.factors)
            moved += f != 100.0;
        EXPECT_EQ(moved > 0, significant);
    }
}

// Too few months, or one date for every year, leaves no line to fit: factors stay 100.
TEST(HolidayFactors, AFitWithoutALineGivesNoFactors) {
    struct Case {
        const char* name;
        int last;
        bool equalDates;
    };
    // With last = 9 only the August at position 8 is in range. With last = 60 there are five
    // Augusts, enough for a line, so that case can fail only because of its equal dates.
    for (const Case& c : {Case{"one pair", 9, false}, Case{"equal dates", 60, true}}) {
        SCOPED_TRACE(c.name);
        HolidayArrays arrays;
        arrays.irregular.assign(80, 100.0);
        // The sine makes the irregular vary, so that a missing line is not due to flat data.
        for (std::size_t k = 1; k < 80; ++k)
            arrays.irregular[k] += std::sin(double(k));
        arrays.factors.assign(80, 100.0);
        arrays.residuals.assign(80, 0.0);
        arrays.dates = HolidayDatePositions(1990, 6);
        if (c.equalDates)
            for (int& d : arrays.dates)
                d = d ? 3 : 0;
        // The 7 and the state 1 are markers: the expected 0 and -1 prove that the call wrote them.
        double f = 7;
        int df = 7, state = 1;
        EXPECT_FALSE(FitHolidayRegression(arrays, 8, 0, c.last, f, df, state));
        EXPECT_EQ(state, -1);
        EXPECT_EQ(df, 0);
        for (double factor : arrays.factors)
            EXPECT_EQ(factor, 100.0);
    }
}

// An irregular constant within each Easter window: the window means are exact, so the
// factors follow from the rules alone. 1990-2001 has years in every window.
TEST(HolidayFactors, EasterFactorsFollowTheWindowMeans) {
    const double shift[5] = {0, 4.0, -3.0, 1.5, -0.5};  // by window
    // Windows by Easter date: 1 up to 1 April (10), 3 for 2 to 8 April (11..17), 4 for 9 to 15
    // April (18..24), 2 from 16 April (25).
    const auto window = [](int x) { return x <= 10 ? 1 : x >= 25 ? 2 : x <= 17 ? 3 : 4; };
    for (const int first : {1, 4}) {
        SCOPED_TRACE(first);
        const int last = 144;
        HolidayArrays arrays;
        arrays.irregular.assign(last + 1, 100.0);
        for (int y = 0; y < 12; ++y) {
            const double v = shift[window(HolidayDatesOf(1990 + y).easter)];
            arrays.irregular[static_cast<std::size_t>(12 * y + 3)] = 100.0 + v;
            arrays.irregular[static_cast<std::size_t>(12 * y + 4)] = 100.0 - v;
        }
        arrays.factors.assign(12 * 13 + 2, 100.0);
        HolidayOutcome outcome;
        outcome.easterAdjustment = 1;
        EstimateHolidayFactors(arrays, 13, first, 1990, last, outcome);
        EXPECT_EQ(outcome.easterGap, 0);
        EXPECT_EQ(outcome.easterAdjustment, 1);
        for (int y = 0; y < 13; ++y) {
            const int x = HolidayDatesOf(1990 + y).easter;
            const double march = arrays.factors[static_cast<std::size_t>(12 * y + 3)];
            const double april = arrays.factors[static_cast<std::size_t>(12 * y + 4)];
            SCOPED_TRACE(1990 + y);
            // When the series starts in April, March 1990 lies before it and stays at 100 while
            // April is adjusted, so that pair does not sum to 200.
            if (y > 0 || first <= 3) {
                EXPECT_NEAR(march + april, 200.0, 1e-12);
            }
            // 14 and 21 are the middles of windows 3 and 4; other dates between 10 and 25 get
            // interpolated values and are not compared here.
            if (x <= 10 || x >= 25 || x == 14 || x == 21) {  // the plain window means
                const int w = x <= 10 ? 1 : x >= 25 ? 2 : x == 14 ? 3 : 4;
                EXPECT_NEAR(march, 100.0 + shift[w], 1e-12);
            }
        }
        // 1990's Easter (15 April, 24) between m4 and m2; its April is the first of a series
        // from April, which has no March of its own.
        const double m2 = 97.0, m4 = 99.5;
        // March would be 97 + 2.5 / 4 = 97.625, so April is 102.375.
        EXPECT_NEAR(arrays.factors[4], 200.0 - (m2 + (m4 - m2) * 1 / 4.0), 1e-12);
        EXPECT_EQ(arrays.factors[3], first == 1 ? m2 + (m4 - m2) / 4.0 : 100.0);
    }
}

TEST(HolidayFactors, AnEasterWindowWithoutYearsGivesNoEasterFactors) {
    // 1991 (31 March, window 1), 1992 (19 April, window 2), 1993 (11 April, 4): no window 3.
    HolidayArrays arrays;
    // A level of 101 would show up in the factors if any window mean were applied.
    arrays.irregular.assign(37, 101.0);
    arrays.factors.assign(12 * 4 + 2, 100.0);
    HolidayOutcome outcome;
    outcome.easterAdjustment = 1;
    // The fourth year, 1994, has Easter on 3 April, in window 3, but the data end at position 36,
    // so it does not fill the gap.
    EstimateHolidayFactors(arrays, 4, 1, 1991, 36, outcome);
    EXPECT_EQ(outcome.easterGap, 3);
    EXPECT_EQ(outcome.easterAdjustment, 0);
    for (double f : arrays.factors)
        EXPECT_EQ(f, 100.0);
}

}  // namespace
}  // namespace quorin::seasonal
