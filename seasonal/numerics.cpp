/*
 * Computes F-test probabilities, solves small linear systems and splits the variance of a series
 * among its components. StationaryVarianceShares ties most of it together: it fits a trend through
 * PiecewiseLinearTrend, which builds normal equations for SolveLinearSystem, and then compares
 * sums of squares of the components with that of the detrended series. A multiplicative run does
 * the fit in logarithms and turns the result back before dividing by it. No state is kept between
 * calls.
 */
#include "seasonal/numerics.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "seasonal/spans.h"

namespace quorin::seasonal {

// Starts from a closed form for the lower tail at the smallest degrees of freedom with the
// parities of m and n, then raises the denominator to n and after that the numerator to m, two at
// a time. The order matters, because the numerator steps already use the final n.
double FProbability(double& fValue, int numeratorDf, int denominatorDf) {
    assert(numeratorDf > 0 && denominatorDf > 0);
    const double f = fValue;
    const int m = numeratorDf;
    const int n = denominatorDf;
    if (f <= 0) {
        fValue = 0;
        return 1;
    }
    // Deliberate cut-offs: far in the tail the probability is taken as 0.
    if (f > 90) return 0;
    if (f > 40 && n > 150) return 0;

    constexpr double kInversePi = 0.31830988618379;
    constexpr double kTwoOverPi = 0.63661977236758;
    const double x = m * f / n;
    // An exact test against 0 catches underflow; the starting terms below divide by x or its
    // square root.
    if (x == 0) {  // F so small that the lower tail is nothing
        fValue = 0;
        return 1;
    }
    const double t = 1 / (1 + x);
    // The smallest degrees of freedom of the same parity: m = 11 and n = 24 start from 1 and 2.
    const int a = m % 2 == 1 ? 1 : 2;
    const int b = n % 2 == 1 ? 1 : 2;
    const bool mEven = a == 2;
    const bool nEven = b == 2;
    double term = 0;
    double lower = 0;
    if (mEven && nEven) {
        term = t * t;
        lower = x * t;
    } else if (mEven) {
        term = t * std::sqrt(t) / 2;
        lower = 1 - std::sqrt(t);
    } else if (nEven) {
        term = t * std::sqrt(x * t) / (2 * x);
        lower = std::sqrt(x * t);
    } else {
        term = t * kInversePi / std::sqrt(x);
        lower = kTwoOverPi * std::atan(std::sqrt(x));
    }
    const double u = 2 * x / t;
    if (b + 2 <= n) {
        if (mEven) {
            // For even m the denominator steps sum to a geometric series, so no loop is needed.
            // With m = 2, n = 4, F = 2: x = 1, t = 0.5, powers = 1, lower = 0.5 * 0.5 + 0.5 =
            // 0.75, and the result is 0.25.
            const int powers = (n - 1) / 2;
            const double p = std::pow(t, powers);
            term = term * (static_cast<double>(n) / b) * p;
            // (p - 1) / (t - 1) sums t^0 .. t^(powers - 1); at t = 1 that sum is `powers`.
            const double geometric = t == 1 ? powers : (p - 1) / (t - 1);
            lower = lower * p + x * t * geometric;
        } else {
            for (int k = b + 2; k <= n; k += 2) {
                // The term must advance to k before it is added to the lower tail.
                term = term * t * (k - 1) / (k - 2);
                lower = lower + u * term / (k - 1);
            }
        }
    }
    // With x fixed, each two further numerator degrees take something off the lower tail. For m =
    // 4, n = 2, x = 1 it goes from 0.5 to 0.25.
    if (a + 2 <= m) {
        const double v = x * t;
        const double w = 2 / t;
        for (int k = a + 2; k <= m; k += 2) {
            term = term * v * (k + n - 2) / (k - 2);
            lower = lower - w * term / (k + n - 2);
        }
    }
    // Rounding can carry the sum past either end of 0..1; both ends are clamped.
    if (lower >= 1) return 0;
    if (lower <= 0) {
        fValue = 0;
        return 1;
    }
    return 1 - lower;
}

// Works on a copy, so the caller's matrix and right-hand side are not changed.
int SolveLinearSystem(int unknowns, const std::vector<double>& matrix,
                      const std::vector<double>& rightHandSide, int leadingDimension,
                      std::vector<double>& solution) {
    const int n = unknowns;
    if (n < 1 || leadingDimension < n) return kSingular;
    // Column order: the last element read is (n, n), the right-hand side's is n.
    assert(matrix.size() >= static_cast<std::size_t>((n - 1) * leadingDimension + n));
    assert(rightHandSide.size() >= static_cast<std::size_t>(n));
    // Working rows scaled by their largest coefficient; column n holds the right-hand side.
    std::vector<std::vector<double>> w(n, std::vector<double>(n + 1, 0));
    for (int i = 0; i < n; ++i) {
        double scale = 0;
        for (int j = 0; j < n; ++j)
            scale = std::max(scale, std::abs(matrix[j * leadingDimension + i]));
        if (scale == 0) return kSingular;
        // Dividing the right-hand side by the same number as its row leaves the solution as it
        // was, while making pivots of different rows comparable.
        const double inverse = 1 / scale;
        for (int j = 0; j < n; ++j)
            w[i][j] = matrix[j * leadingDimension + i] * inverse;
        w[i][n] = rightHandSide[i] * inverse;
    }
    for (int i = 0; i < n - 1; ++i) {
        int pivot = i;
        for (int k = i + 1; k < n; ++k)
            if (std::abs(w[k][i]) > std::abs(w[pivot][i])) pivot = k;
        // Only an exact zero counts as singular; a pivot that is merely tiny from rounding goes
        // through as solved.
        if (w[pivot][i] == 0) return kSingular;
        if (pivot != i)
            for (int c = i; c <= n; ++c)
                std::swap(w[i][c], w[pivot][c]);
        // Column i below the pivot is not cleared, since nothing reads it again.
        for (int r = i + 1; r < n; ++r) {
            const double factor = w[r][i] / w[i][i];
            for (int c = i + 1; c <= n; ++c)
                w[r][c] -= factor * w[i][c];
        }
    }
    // The elimination loop stops before the last row, so its pivot is tested here.
    if (w[n - 1][n - 1] == 0) return kSingular;
    // The first write to solution comes after the last singular exit, which keeps it unchanged on
    // failure.
    solution.assign(n, 0);
    // Back substitution from the last unknown. For 2x + y = 3, x + 3y = 5 the reduced rows give y
    // = (7/6) / (5/6) = 1.4 and then x = 1.5 - 0.5 * 1.4 = 0.8.
    for (int i = n - 1; i >= 0; --i) {
        double sum = w[i][n];
        for (int c = i + 1; c < n; ++c)
            sum -= w[i][c] * solution[c];
        solution[i] = sum / w[i][i];
    }
    return kSolved;
}

double SumOfFirstIntegers(int n) {
    // The cast comes first so that the product is formed in double: n = 50000 would overflow an
    // int.
    return static_cast<double>(n) * (n + 1) / 2;
}

double SumOfFirstSquares(int n) {
    return static_cast<double>(n) * (n + 1) * (2.0 * n + 1) * (1.0 / 6);
}

// In a multiplicative run the values must be positive, as their logarithms are taken.
double SumOfSquares(const std::vector<double>& values, int first, int last, int mode,
                    bool additive) {
    assert(SpanInside(values, first, last));
    assert(mode == 0 || mode == 1 || (additive && mode == 2));
    double sum = 0;
    if (mode == 0) {
        double mean = 0;
        for (int t = first; t <= last; ++t)
            mean += additive ? values[t] : std::log(values[t]);
        mean /= last - first + 1;
        for (int t = first; t <= last; ++t) {
            const double d = (additive ? values[t] : std::log(values[t])) - mean;
            sum += d * d;
        }
        return sum;
    }
    // Only additive mode 2 has a centre other than 0; the multiplicative branch puts its neutral
    // level of 100 at 0 through the logarithm.
    const double centre = additive && mode == 2 ? 100 : 0;
    for (int t = first; t <= last; ++t) {
        const double d = additive ? values[t] - centre : std::log(values[t] * 0.01);
        sum += d * d;
    }
    return sum;
}

void LogInPlace(std::vector<double>& values, int first, int last) {
    assert(SpanFits(values, first, last));
    for (int t = first; t <= last; ++t)
        values[t] = std::log(values[t]);
}

void ExpInPlace(std::vector<double>& values, int first, int last) {
    assert(SpanFits(values, first, last));
    for (int t = first; t <= last; ++t)
        values[t] = std::exp(values[t]);
}

namespace {

// The trend fitted by least squares on a constant and one ramp per year: ramp k is 0 before
// January of year k, rises 1..p over that year and stays at p. The ramp of a first year
// with a single period is constant over the data and is left out. Empty when singular.
std::vector<double> PiecewiseLinearTrend(const std::vector<double>& y, int p, int first, int last) {
    const int years = (last - 1) / p + 1;
    // When first equals p, ramp 1 is already at p for all the data and would duplicate the
    // constant, making the system singular.
    const int firstRamp = first % p == 0 ? 2 : 1;
    std::vector<int> ramps;
    for (int k = firstRamp; k <= years; ++k)
        ramps.push_back(k);
    const int unknowns = static_cast<int>(ramps.size()) + 1;
    auto regressor = [&](int j, int t) -> double {
        if (j == 0) return 1;
        // For p = 12 the ramp of year 2 is 0 at t = 12, 3 at t = 15 and 12 from t = 24 on.
        return std::clamp(t - (ramps[j - 1] - 1) * p, 0, p);
    };
    const int kLeading = std::max(kTrendLeadingDimension, unknowns);
    std::vector<double> normal(static_cast<std::size_t>(kLeading) * unknowns, 0);
    std::vector<double> rhs(unknowns, 0);
    // Accumulates the normal equations X'X and X'y one period at a time.
    for (int t = first; t <= last; ++t) {
        for (int i = 0; i < unknowns; ++i) {
            const double ri = regressor(i, t);
            rhs[i] += ri * y[t];
            for (int j = 0; j < unknowns; ++j)
                normal[j * kLeading + i] += ri * regressor(j, t);
        }
    }
    std::vector<double> coefficients;
    if (SolveLinearSystem(unknowns, normal, rhs, kLeading, coefficients) != kSolved) return {};
    std::vector<double> fitted(y.size(), 0);
    for (int t = first; t <= last; ++t) {
        double sum = 0;
        for (int j = 0; j < unknowns; ++j)
            sum += coefficients[j] * regressor(j, t);
        fitted[t] = sum;
    }
    return fitted;
}

}  // namespace

VarianceShares StationaryVarianceShares(const VarianceInputs& in) {
    VarianceShares shares;
    const int n1 = in.firstObs;
    const int n2 = in.lastObs;
    assert(in.trendCycle && in.seasonalFactors && in.irregular && in.modifiedOriginal);
    assert(SpanInside(*in.trendCycle, n1, n2) && SpanInside(*in.seasonalFactors, n1, n2) &&
           SpanInside(*in.irregular, n1, n2) && SpanInside(*in.modifiedOriginal, n1, n2));
    assert(!in.priorFactors || SpanInside(*in.priorFactors, n1, n2));
    const bool additive = in.additive;
    // A copy, since the logarithms would otherwise overwrite the run's trend-cycle.
    std::vector<double> trend = *in.trendCycle;
    if (!additive) LogInPlace(trend, n1, n2);
    std::vector<double> fitted = PiecewiseLinearTrend(trend, in.periods, n1, n2);
    if (fitted.empty()) {
        shares.singular = true;
        return shares;
    }
    if (!additive) ExpInPlace(fitted, n1, n2);

    auto relative = [&](const std::vector<double>& a) {
        std::vector<double> out(a.size(), 0);
        for (int t = n1; t <= n2; ++t)
            out[t] = additive ? a[t] - fitted[t] : a[t] / fitted[t];
        return out;
    };
    const std::vector<double> detrended = relative(*in.modifiedOriginal);
    // The factor 0.01 makes each later division by total come out in per cent.
    const double total = SumOfSquares(detrended, n1, n2, 0, additive) * 0.01;
    // Deviations below 1e-6 of the level are rounding left by the filters, not variance:
    // dividing by them would print shares of any size.
    const double count = n2 - n1 + 1;
    double level = 1;  // the logarithmic deviations are already relative
    if (additive) {
        level = 0;
        for (int t = n1; t <= n2; ++t)
            level += (*in.modifiedOriginal)[t] * (*in.modifiedOriginal)[t];
        level /= count;
    }
    // total * 100 restores the plain sum of squares. An additive series near 200 over 48 months
    // has the limit 1e-12 * 40000 * 48, about 1.9e-6.
    if (!std::isfinite(total) || total * 100 <= 1e-12 * level * count) {
        shares.noVariance = true;
        return shares;
    }
    shares.seasonal = SumOfSquares(*in.seasonalFactors, n1, n2, 1, additive) / total;
    shares.irregular = SumOfSquares(*in.irregular, n1, n2, 1, additive) / total;
    // Mode 0 removes the mean, so it does not matter that these ratios lie around 1 and not 100.
    shares.cycle = SumOfSquares(relative(*in.trendCycle), n1, n2, 0, additive) / total;
    if (in.priorFactors != nullptr)
        shares.prior = SumOfSquares(*in.priorFactors, n1, n2, 1, additive) / total;
    shares.tradingDay = in.tradingDaySquares / total;
    // The total is the plain sum of the shares and is not scaled to 100.
    shares.total =
        shares.cycle + shares.prior + shares.tradingDay + shares.seasonal + shares.irregular;
    return shares;
}

}  // namespace quorin::seasonal
