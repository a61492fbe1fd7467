// The quality statistics of an adjustment: the eleven measures M1..M11 on a scale from 0 to
// 3 (acceptable up to 1), their weighted average Q with its verdict, the printed table F 3,
// and the small statistics routines whose results feed the summary tables. Nothing but
// PrintQualityStatistics prints.
#pragma once

#include <array>
#include <vector>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// For spans k = 1..12 (quarterly 1..4) of the changes x(t + k) - x(t), t = n1..n2 - k (per
// cent of x(t) in the multiplicative mode): row 0 the mean absolute change, row 1 its
// square, row 2 the mean change, row 3 the standard deviation of the changes. Monthly mode
// 1: rows 0-1; 2: rows 0-3; 3: rows 0, 2, 3; 4: row 0. Quarterly: rows 0, 2, 3 always.
using SpanRows = std::array<std::array<double, 12>, 4>;
SpanRows SpanChangeStatistics(const std::vector<double>& x, int n1, int n2, int mode, int periods,
                              bool additive);

// The number of values over the number of runs up and down of x(n1..n2).
double AverageDurationOfRun(const std::vector<double>& x, int n1, int n2);
// Root-mean-square deviation of x(n1), x(n1 + s), .. about 100 (mode 2), 0 (mode 1) or
// their mean (mode 0).
double DeviationAbout(const std::vector<double>& x, int n1, int n2, int s, int mode);
// The sum of x(n1), x(n1 + s), .., divided by the number of terms when `mean`.
double StridedSum(const std::vector<double>& x, int n1, int n2, int s, bool mean);

struct QualityInputs {
    int periods = 12;
    bool additive = false;
    double irregularShortSpan = 0;   // monthly I3 as a fraction, quarterly I1 in per cent
    double priorShortSpan = 0;       // monthly P3 as a fraction
    double irregularStationary = 0;  // IF, per cent
    double priorStationary = 0;      // PF, per cent (monthly)
    double finalICRatio = 0;
    // Inputs that could not be computed: the measures made of them are named, not printed.
    bool icRatioUndefined = false;      // the final I/C ratio
    bool msrUndefined = false;          // the overall moving seasonality ratio
    bool stableFUndefined = false;      // the stable seasonality F (hence T1 and T2)
    int cyclicalDominance = 1;          // MCD
    std::array<double, 12> icBySpan{};  // R(1..P) at 0..P-1
    double averageDurationOfRun = 0;
    double movingSeasonalityRatio = 0;
    double t1 = 0, t2 = 0;
    const std::vector<double>* seasonalFactors = nullptr;  // D10
    // The largest magnitude of the series: additive factors spread less than a millionth of
    // it are rounding, as are multiplicative ones within a millionth of 100.
    double level = 0;
    int n1 = 1, n2 = 0;
    std::array<int, 12> seasonalFilter{};
};

struct QualityResult {
    std::array<double, 12> m{};  // M1..M11 at 1..11, clamped into 0..3
    int computed = 7;
    double q = 0;
    int failed = 0;
    std::vector<int> undefined;  // measures left at 0 for want of a denominator
};

QualityResult QualityMeasures(const QualityInputs& in);

// The page heading of the closing pages (F 2.F, F 3): the run's own heading, the quarterly
// one with the page number raised before it is printed.
void PrintSummaryPageHeading(X11Run& run);

// Table F 3 with the page heading, the measures, the verdict and the failed count.
void PrintQualityStatistics(X11Run& run, const QualityResult& result);

}  // namespace quorin::seasonal
