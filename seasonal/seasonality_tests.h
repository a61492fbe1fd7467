// The seasonality tests of the decomposition: the stable (one-way) and moving (two-way)
// analyses of variance of the final SI values, the combined verdict drawn from both, and the
// residual seasonality test of the changes of the seasonally adjusted series. The numbers
// come from pure routines; the Print routines write the printout. Probabilities are in per
// cent.
#pragma once

#include <string>
#include <vector>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// One-way analysis between calendar positions of x(n1..n2), every value counted.
struct StableSeasonality {
    double betweenSquares = 0, betweenMean = 0;
    double residualSquares = 0, residualMean = 0;
    double totalSquares = 0;
    int count = 0;
    double f = 0, probability = 100;
    bool undefined = false;  // no residual variance: F left at 0, not significant
};
// `level` as for the moving test below.
StableSeasonality StableSeasonalityTest(const std::vector<double>& x, int n1, int n2, int periods,
                                        double level = 0);

// Two-way analysis (years by periods) of |x - 100| (additive: |x|) over complete years.
struct MovingSeasonality {
    double yearSquares = 0, yearMean = 0;
    double errorSquares = 0, errorMean = 0;
    int years = 0;
    double f = 0, probability = 100;
    bool undefined = false;  // no error variance: F left at 0, not significant
};
// `level` is the largest magnitude of the series the values come from: additive SI values
// hold no level of their own to tell rounding from variance by.
MovingSeasonality MovingSeasonalityTest(const std::vector<double>& x, int n1, int n2, int periods,
                                        bool additive, double level = 0);

// The combined verdict: 0 present, 1 probably not present, 2 not present.
struct CombinedSeasonality {
    double t1 = 0, t2 = 0;
    int verdict = 0;
    bool undefined = false;  // the stable F is 0: T2 left at 0
};
CombinedSeasonality CombinedSeasonalityTest(const StableSeasonality& stable,
                                            const MovingSeasonality& moving);

// "**" below 0.1 per cent, "* " below 1 per cent, blanks otherwise.
std::string ResidualSeasonalityMarker(double probability);

// The residual test of x(n1..n2): the whole series, and the last three years when longer.
struct ResidualSeasonality {
    StableSeasonality entire;
    bool lastYearsTested = false;
    StableSeasonality lastYears;
};
ResidualSeasonality ResidualSeasonalityTest(const std::vector<double>& x, int n1, int n2,
                                            int periods);

// The results of the final SI tests kept for the summary and quality tables.
struct SeasonalityResults {
    StableSeasonality stable;
    MovingSeasonality moving;
    CombinedSeasonality combined;
};

// The three tests of table D 8 with their printout (the heading and title included).
SeasonalityResults PrintSeasonalityTests(X11Run& run, const std::vector<double>& d8, int n1,
                                         int n2);
// The residual test with its printout.
void PrintResidualSeasonalityTest(X11Run& run, const std::vector<double>& adjusted, int n1, int n2);

}  // namespace quorin::seasonal
