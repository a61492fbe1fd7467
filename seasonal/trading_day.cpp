/*
 * Sorts months by length and starting weekday, drops extreme irregulars and fits daily weights to
 * the months that remain. MonthTypes builds the type vector that the other functions share. Both
 * exclusion functions mark a month in place by raising its type above kMonthTypes, and the loops
 * through ForEachIncluded then skip it, so exclusion has to come before the fit it is meant to
 * influence. The fit forms 6 x 6 normal equations for Monday to Saturday, inverts them and gets
 * Sunday from the rule that the seven coefficients sum to zero.
 */
#include "seasonal/trading_day.h"

#include <cassert>
#include <chrono>
#include <cmath>

#include "seasonal/numerics.h"
#include "seasonal/spans.h"
#include "seasonal/x11_run.h"

namespace quorin::seasonal {

namespace {

template <typename T>
T& At(std::vector<T>& v, int position) {
    return v[static_cast<std::size_t>(position)];
}
template <typename T>
const T& At(const std::vector<T>& v, int position) {
    return v[static_cast<std::size_t>(position)];
}

// The month of a type: its weekday of the first day and its days beyond the 28th.
struct TypeDays {
    int firstDay = 1;
    int extraDays = 0;
};

// Expects a type still in the fit, 1 to 22. Type 10 gives {3, 3}: a 31-day month from Wednesday,
// whose extra days are Wednesday, Thursday and Friday. A 28-day February has no extra day, so its
// firstDay is unused.
TypeDays DaysOf(int type) {
    if (type <= 7) return {type, 2};
    if (type <= 14) return {type - 7, 3};
    if (type == 15) return {1, 0};
    return {type - 15, 1};
}

// Brings a weekday counted past Sunday back into 1..7, so 8 becomes 1 and 9 becomes 2. The day
// must be at least 1.
int Wrap(int day) {
    return (day - 1) % 7 + 1;
}

// The type is read afresh at each position and handed over by value, so a visitor may mark its own
// month while the loop runs. A type of 0 would count as included, so start..last must hold typed
// months.
template <typename Visit>
void ForEachIncluded(const std::vector<int>& types, int start, int last, Visit visit) {
    for (int t = start; t <= last; ++t)
        if (At(types, t) <= kMonthTypes) visit(t, At(types, t));
}

}  // namespace

std::vector<int> MonthTypes(int firstYear, int start, int last) {
    // Position 1 is January of the first year.
    assert(start >= 1);
    namespace chrono = std::chrono;
    std::vector<int> types(static_cast<std::size_t>(last + 1), 0);
    for (int t = start; t <= last; ++t) {
        const chrono::year year{firstYear + (t - 1) / 12};
        const chrono::month month{static_cast<unsigned>((t - 1) % 12 + 1)};
        const auto days =
            static_cast<int>(static_cast<unsigned>((year / month / chrono::last).day()));
        const auto weekday =
            static_cast<int>(chrono::weekday{chrono::sys_days{year / month / 1}}.iso_encoding());
        // January 2001 has 31 days and begins on a Monday, giving 8; February 2024 has 29 and
        // begins on a Thursday, giving 19.
        At(types, t) = days == 30   ? weekday
                       : days == 31 ? weekday + 7
                       : days == 28 ? 15
                                    : weekday + 15;
    }
    return types;
}

void ExcludeAgainstTypeMeans(std::vector<int>& types, const std::vector<double>& irregular,
                             int start, int last, double sigmaLimit, double centre,
                             ExcludedIrregulars& excluded) {
    assert(SpanFits(types, start, last) && SpanFits(irregular, start, last));
    excluded.assign(irregular.size(), kBlankCell);
    // The second pass recomputes means and limit without the months dropped in the first, so an
    // extreme hidden by a larger one can still be caught. Cells filled by the first pass stay
    // filled.
    for (int pass = 0; pass < 2; ++pass) {
        std::array<double, 16> sum{};
        std::array<int, 16> count{};
        ForEachIncluded(types, start, last, [&](int t, int type) {
            if (type > 15) return;
            sum[static_cast<std::size_t>(type)] += At(irregular, t);
            ++count[static_cast<std::size_t>(type)];
        });
        std::array<double, 16> mean{};
        // The 0 for an empty type only avoids dividing by zero; no included month reads it.
        for (std::size_t k = 1; k <= 15; ++k)
            mean[k] = count[k] > 0 ? sum[k] / count[k] : 0.0;
        double squares = 0;
        int n = 0;
        ForEachIncluded(types, start, last, [&](int t, int type) {
            if (type > 15) return;
            const double d = At(irregular, t) - mean[static_cast<std::size_t>(type)];
            squares += d * d;
            ++n;
        });
        if (n == 0) return;
        const double limit = sigmaLimit * std::sqrt(squares / n);
        ForEachIncluded(types, start, last, [&](int t, int type) {
            const double expected = type > 15 ? centre : mean[static_cast<std::size_t>(type)];
            // With sigmaLimit 2.5 and a root mean square of 1.2 the limit is 3.0, so a month at
            // 103.4 against a mean of 100.1 goes out. A deviation equal to the limit stays, which
            // keeps every month when all deviations are zero.
            if (std::fabs(At(irregular, t) - expected) <= limit) return;
            At(types, t) += kMonthTypes;
            At(excluded, t) = At(irregular, t);
        });
    }
}

void ExcludeAgainstFactors(std::vector<int>& types, const std::vector<double>& irregular,
                           const std::vector<double>& factors, int start, int last,
                           double sigmaLimit, ExcludedIrregulars& excluded) {
    assert(SpanFits(types, start, last) && SpanFits(irregular, start, last) &&
           SpanFits(factors, start, last));
    // Gives back the original types, 31 becoming 9, so that months dropped earlier are tested
    // again.
    for (int t = start; t <= last; ++t)
        while (At(types, t) > kMonthTypes)
            At(types, t) -= kMonthTypes;
    excluded.assign(irregular.size(), kBlankCell);
    for (int pass = 0; pass < 2; ++pass) {
        double squares = 0;
        int n = 0;
        // Leap Februaries count towards the limit here, because the comparison is with the month's
        // own factor and not with a type mean.
        ForEachIncluded(types, start, last, [&](int t, int) {
            const double d = At(irregular, t) - At(factors, t);
            squares += d * d;
            ++n;
        });
        if (n == 0) return;
        const double limit = sigmaLimit * std::sqrt(squares / n);
        ForEachIncluded(types, start, last, [&](int t, int) {
            if (std::fabs(At(irregular, t) - At(factors, t)) <= limit) return;
            At(types, t) += kMonthTypes;
            At(excluded, t) = At(irregular, t);
        });
    }
}

TradingDayRegressionResult FitTradingDayRegression(const std::vector<int>& types,
                                                   const std::vector<double>& irregular, int start,
                                                   int last,
                                                   const TradingDayRegressionSettings& settings) {
    assert(SpanFits(types, start, last) && SpanFits(irregular, start, last));
    TradingDayRegressionResult r;
    const auto& w = settings.priorDailyWeights;
    const auto weight = [&](int day) { return w[static_cast<std::size_t>(Wrap(day) - 1)]; };
    // Single-precision constants: the 28-day February's share of 28.25 and of 28 days.
    const double shortFebruary = static_cast<double>(0.2825f);
    const double priorFebruary = static_cast<double>(0.28f);

    // Cross products with the x-times-y vector as column 6.
    std::array<std::array<double, 7>, 6> a{};
    double sumY = 0;
    ForEachIncluded(types, start, last, [&](int t, int type) {
        const double i = At(irregular, t);
        const TypeDays days = DaysOf(type);
        double extraWeights = 28;
        for (int k = 0; k < days.extraDays; ++k)
            extraWeights += weight(days.firstDay + k);
        double y = i;
        // Turns a per cent irregular into a surplus of days. With unit weights a 31-day month at
        // 101 gives 0.01 * 31 = 0.31. Without prior weights an irregular of 100 gives about 0.25
        // for a short February and -0.75 for a leap one, the distance of 28.25 from 28 and 29. An
        // additive irregular is used as it stands.
        if (!settings.additive) {
            if (type == 15)
                y = settings.priorWeights ? i * priorFebruary - 28 : i * shortFebruary - 28;
            else if (type > 15 && !settings.priorWeights)
                y = i * shortFebruary - 29;
            else
                y = (i * 0.01 - 1) * extraWeights;
        }
        // For type 13 the extra days are Saturday, Sunday and Monday. Sunday's entry takes 1 from
        // the other six, leaving 0 for Monday and Saturday and -1 for Tuesday to Friday.
        std::array<double, 7> x{};
        for (int k = 0; k < days.extraDays; ++k)
            x[static_cast<std::size_t>(Wrap(days.firstDay + k) - 1)] = 1;
        // Sunday's weight is minus the sum of the others.
        if (x[6] == 1)
            for (int k = 0; k < 6; ++k)
                x[static_cast<std::size_t>(k)] -= 1;
        for (std::size_t j = 0; j < 6; ++j) {
            for (std::size_t k = 0; k < 6; ++k)
                a[j][k] += x[j] * x[k];
            a[j][6] += x[j] * y;
        }
        // A 28-day February has a zero x, so it adds to the total squares and the month count but
        // not to the cross products.
        sumY += y * y;
        ++r.months;
    });
    r.totalSquares = sumY;
    // Saved now because the elimination overwrites column 6 with the solution, while the
    // regression squares need the original products.
    const std::array<double, 6> xy{a[0][6], a[1][6], a[2][6], a[3][6], a[4][6], a[5][6]};
    // Six coefficients are estimated, so at least seven months are needed for a positive divisor
    // in the error mean square.
    if (r.months <= 6) {
        r.failure = TradingDayFailure::TooFewMonths;
        return r;
    }

    // Gauss-Jordan down the diagonal, without pivoting; the inverse is built beside.
    std::array<std::array<double, 6>, 6> inverse{};
    for (std::size_t k = 0; k < 6; ++k)
        inverse[k][k] = 1;
    for (std::size_t p = 0; p < 6; ++p) {
        const double pivot = a[p][p];
        // A column of zeros in x leaves an exact zero here. Stopping keeps infinities out of the
        // results; months and totalSquares are already set.
        if (pivot == 0 || !std::isfinite(pivot)) {
            r.failure = TradingDayFailure::ZeroPivot;
            return r;
        }
        for (std::size_t c = 0; c < 7; ++c)
            a[p][c] /= pivot;
        for (std::size_t c = 0; c < 6; ++c)
            inverse[p][c] /= pivot;
        for (std::size_t row = 0; row < 6; ++row) {
            if (row == p) continue;
            // Taken before the row changes, since the loop below clears this very element.
            const double factor = a[row][p];
            if (factor == 0) continue;
            for (std::size_t c = 0; c < 7; ++c)
                a[row][c] -= factor * a[p][c];
            for (std::size_t c = 0; c < 6; ++c)
                inverse[row][c] -= factor * inverse[p][c];
        }
    }
    double sumB = 0;
    for (std::size_t k = 0; k < 6; ++k) {
        r.coefficients[k] = a[k][6];
        sumB += a[k][6];
        r.regressionSquares += a[k][6] * xy[k];
    }
    r.coefficients[6] = -sumB;
    double all = 0;
    for (std::size_t j = 0; j < 6; ++j)
        for (std::size_t k = 0; k < 6; ++k) {
            r.inverse[j * 6 + k] = inverse[j][k];
            // The sum of all elements, times the error variance, is the variance of b1+..+b6 and
            // so of Sunday's coefficient.
            all += inverse[j][k];
        }

    r.errorSquares = r.totalSquares - r.regressionSquares;
    const int df = r.months - 6;
    r.errorMeanSquare = r.errorSquares / df;
    // Rounding can push a near-perfect fit's error slightly below zero, hence the floor before the
    // root.
    const double s = std::sqrt(std::max(r.errorMeanSquare, 0.0));
    r.f = r.errorMeanSquare > 0 ? r.regressionSquares / 6 / r.errorMeanSquare : 0.0;
    r.probability = 100 * FProbability(r.f, 6, df);
    r.significant = r.probability < 1;

    for (std::size_t k = 0; k < 6; ++k)
        r.standardErrors[k] = s * std::sqrt(std::max(inverse[k][k], 0.0));
    r.standardErrors[6] = s * std::sqrt(std::max(all, 0.0));
    // Summing the leading n x n block gives the variance of b1+..+bn, the n extra days of a month
    // beginning on Monday. That error, scaled to per cent, stands for every month of the same
    // length.
    const auto block = [&](std::size_t n) {
        double sum = 0;
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k)
                sum += inverse[j][k];
        return 100 * s * std::sqrt(std::max(sum, 0.0));
    };
    const bool lom = settings.lengthTable == 4;
    r.factorError31 = block(3) / (lom ? 30.4375 : 31);
    r.factorError30 = block(2) / (lom ? 30.4375 : 30);
    r.factorError29 = block(1) / (lom ? 30.4375 : 29);
    return r;
}

}  // namespace quorin::seasonal
