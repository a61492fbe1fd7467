// The numerical routines shared by both programs: the upper-tail F probability of every
// F-test, a small dense linear solver, sums of squares of a span in the sense of the run
// (logarithmic or additive), and the relative contributions of the components to the
// stationary part of the variance. Arrays are the run's 1-based work arrays. Nothing prints.
#pragma once

#include <vector>

namespace quorin::seasonal {

// The probability that an F(m, n) variable exceeds fValue. Returns 0 above 90, and above 40
// when n exceeds 150; returns 1 and sets fValue to 0 when fValue or the accumulated
// lower-tail probability is not positive. m and n are positive.
double FProbability(double& fValue, int numeratorDf, int denominatorDf);

inline constexpr int kSolved = 1;
inline constexpr int kSingular = 2;

// Solves matrix * solution = rightHandSide by Gaussian elimination with scaled partial
// pivoting. `matrix` holds n by n values in column order with the given leading dimension
// (element (i, j) at (j - 1) * leadingDimension + i - 1). Returns kSolved, or kSingular on
// an exactly zero pivot or a row of zeros (solution then unchanged). The trend fit passes
// its normal equations with leading dimension 31, or its number of unknowns when larger
// (a 30-year monthly series has 31).
inline constexpr int kTrendLeadingDimension = 31;
int SolveLinearSystem(int unknowns, const std::vector<double>& matrix,
                      const std::vector<double>& rightHandSide, int leadingDimension,
                      std::vector<double>& solution);

double SumOfFirstIntegers(int n);
double SumOfFirstSquares(int n);

// Sum of squared deviations over first..last. Multiplicative: mode 0 of the logarithms
// about their mean, mode 1 of ln(value / 100). Additive: mode 0 about the mean, mode 1 about
// 0, mode 2 about 100.
double SumOfSquares(const std::vector<double>& values, int first, int last, int mode,
                    bool additive);

void LogInPlace(std::vector<double>& values, int first, int last);
void ExpInPlace(std::vector<double>& values, int first, int last);

// The relative contributions (per cent) of the irregular, trend-cycle, seasonal, prior and
// trading-day components to the variance of the series about a piecewise-linear trend with
// a knot at every January (every first quarter).
struct VarianceShares {
    double irregular = 0;
    double cycle = 0;
    double seasonal = 0;
    double prior = 0;
    double tradingDay = 0;
    double total = 0;
    bool singular = false;    // the trend fit could not be solved
    bool noVariance = false;  // the series does not vary about its trend: shares left at 0
};

struct VarianceInputs {
    int periods = 12;
    bool additive = false;
    int firstObs = 1;  // positions counted from the first period of the first year
    int lastObs = 0;
    const std::vector<double>* trendCycle = nullptr;        // D 12
    const std::vector<double>* seasonalFactors = nullptr;   // D 10
    const std::vector<double>* irregular = nullptr;         // E 3
    const std::vector<double>* modifiedOriginal = nullptr;  // E 1
    const std::vector<double>* priorFactors = nullptr;      // none: no prior share
    double tradingDaySquares = 0;                           // kept by the decomposition
};

VarianceShares StationaryVarianceShares(const VarianceInputs& in);

}  // namespace quorin::seasonal
