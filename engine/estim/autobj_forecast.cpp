/*
 * Supplies the arithmetic behind ARIMA forecasts: differencing polynomials, psi weights,
 * predictions of the differenced series and half-widths of the confidence bands. The functions are
 * stateless and work on dense arrays indexed by lag or period. A differencing polynomial can be
 * passed to the psi weight recursion, which folds it into the autoregressive side, and the
 * resulting weights are what the band calculation accumulates. Missing values travel as NA through
 * the Na helpers, so sums that may meet one should use those rather than plain operators.
 */
#include "estim/autobj_forecast.h"

#include <algorithm>

#include "kernel/engine_base.h"
#include "kernel/missing_values.h"

namespace quorin {

// Starts from 1 and multiplies by (1 - B^lag) degree times for each pair. The pairs (1, 1) and (1,
// 3) give 1 - B - B^3 + B^4. Products beyond DifferencingTop are dropped.
differencing_polynomial DifferencingPolynomial(
    const std::vector<std::pair<std::int32_t, std::int32_t>>& degree_lag_pairs, bool* overflow) {
    differencing_polynomial a{};
    a[0] = 1;
    if (overflow != nullptr) *overflow = false;
    for (const auto& [degree, lag] : degree_lag_pairs) {
        // A pair with a lag outside the array is skipped and does not set the overflow flag.
        if (lag < 1 || lag > DifferencingTop) continue;
        // The inner loop runs downwards so that a[j - lag] still holds the coefficient from before
        // this multiplication; upwards, the factor would be applied to its own results.
        for (std::int32_t d = 0; d < degree; ++d)
            for (std::int32_t j = DifferencingTop; j >= lag; --j) {
                std::int32_t& place = a[static_cast<std::size_t>(j)];
                if (__builtin_sub_overflow(place, a[static_cast<std::size_t>(j - lag)], &place)) {
                    // The polynomial is only partly multiplied at this point, so a caller must
                    // test the flag before using it.
                    if (overflow != nullptr) *overflow = true;
                    return a;
                }
            }
    }
    return a;
}

std::int32_t PolynomialDegree(const differencing_polynomial& a) {
    for (std::int32_t i = DifferencingTop; i > 0; --i)
        if (a[static_cast<std::size_t>(i)] != 0) return i;
    return 0;
}

namespace {

// Coefficients 1..top of a lag list as a dense vector (0 where there is no term; a later
// term at the same lag adds to it).
std::vector<double> Dense(const std::vector<lag_coefficient>& terms, std::int32_t top) {
    std::vector<double> dense(static_cast<std::size_t>(top) + 1, 0.0);
    for (const lag_coefficient& term : terms)
        if (term.lag >= 1 && term.lag <= top) {
            double& place = dense[static_cast<std::size_t>(term.lag)];
            place = NaAdd(place, term.value >= NA ? NA : term.value);
        }
    return dense;
}

// Gives 0 for an empty list, for which Dense then returns just the unused place 0.
std::int32_t TopLag(const std::vector<lag_coefficient>& terms) {
    std::int32_t top = 0;
    for (const lag_coefficient& term : terms)
        top = std::max(top, term.lag);
    return top;
}

}  // namespace

// Solves psi(j) = theta(j) + sum of phi*(i) psi(j - i), with psi(0) = 1. For AR 0.6 and one
// difference, (1 - 0.6B)(1 - B) = 1 - 1.6B + 0.6B^2, so phi* is 1.6, -0.6 and the weights run 1,
// 1.6, 1.96.
std::vector<double> PsiWeights(const std::vector<lag_coefficient>& ar,
                               const std::vector<lag_coefficient>& ma, std::int32_t count,
                               const differencing_polynomial* differencing) {
    std::vector<double> psi(static_cast<std::size_t>(std::max(count, 0)), 0.0);
    if (psi.empty()) return psi;
    psi[0] = 1.0;
    // phi*(i): minus the coefficients of (1 - sum phi B^l) a(B) from lag 1 on.
    const std::int32_t ar_top = TopLag(ar);
    std::vector<double> phi = Dense(ar, ar_top);
    if (differencing != nullptr) {
        const std::int32_t d = PolynomialDegree(*differencing);
        std::vector<double> product(static_cast<std::size_t>(ar_top + d) + 1, 0.0);
        for (std::int32_t i = 0; i <= ar_top; ++i) {
            const double left = i == 0 ? 1.0 : NaNegate(phi[static_cast<std::size_t>(i)]);
            for (std::int32_t k = 0; k <= d; ++k) {
                const auto a = static_cast<double>((*differencing)[static_cast<std::size_t>(k)]);
                if (a != 0.0) NaAddProduct(product[static_cast<std::size_t>(i + k)], left, a);
            }
        }
        phi.assign(product.size(), 0.0);
        for (std::size_t i = 1; i < product.size(); ++i)
            phi[i] = NaNegate(product[i]);
    }
    const std::int32_t ma_top = TopLag(ma);
    const std::vector<double> theta = Dense(ma, ma_top);
    const auto phi_top = static_cast<std::int32_t>(phi.size()) - 1;
    for (std::int32_t j = 1; j < count; ++j) {
        double sum = j <= ma_top ? theta[static_cast<std::size_t>(j)] : 0.0;
        for (std::int32_t i = 1; i <= std::min(j, phi_top); ++i) {
            const double p = phi[static_cast<std::size_t>(i)];
            // Skipping zero coefficients keeps a missing weight from entering through a lag the
            // model does not have.
            if (p != 0.0) NaAddProduct(sum, p, psi[static_cast<std::size_t>(j - i)]);
        }
        psi[static_cast<std::size_t>(j)] = sum;
    }
    return psi;
}

// The constant is the mean of w, not an intercept, so AR terms act on deviations from it. With
// constant 10, AR 0.6 and a last value of 15, the forecasts are 13, then 11.8.
std::vector<double> ArmaPredictions(const std::vector<double>& w, const std::vector<double>& e,
                                    std::int32_t in_sample, std::int32_t total, double constant,
                                    const std::vector<lag_coefficient>& ar,
                                    const std::vector<lag_coefficient>& ma) {
    std::vector<double> predicted(static_cast<std::size_t>(std::max(total, 0)), NA);
    const auto value = [](const std::vector<double>& v, std::int32_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)]
                                                                : NA;
    };
    for (std::int32_t t = 0; t < std::min(in_sample, total); ++t)
        predicted[static_cast<std::size_t>(t)] = NaSubtract(value(w, t), value(e, t));
    // Must run forwards, as later forecasts read earlier ones from predicted; lags must therefore
    // be at least 1.
    for (std::int32_t j = std::max(in_sample, 0); j < total; ++j) {
        double sum = constant;
        for (const lag_coefficient& term : ar) {
            const std::int32_t s = j - term.lag;
            const double x = s < in_sample ? value(w, s) : value(predicted, s);
            NaAddProduct(sum, term.value, NaSubtract(x, constant));
        }
        for (const lag_coefficient& term : ma) {
            const std::int32_t s = j - term.lag;
            // Errors after the sample are taken at their expected value, zero.
            NaAddProduct(sum, term.value, s < in_sample ? value(e, s) : 0.0);
        }
        predicted[static_cast<std::size_t>(j)] = sum;
    }
    return predicted;
}

std::vector<double> BandHalfWidths(double s2, double z, const std::vector<double>& psi,
                                   std::int32_t count) {
    std::vector<double> half(static_cast<std::size_t>(std::max(count, 0)), NA);
    double squares = 0.0;
    for (std::int32_t h = 1; h <= count; ++h) {
        const double weight = static_cast<std::size_t>(h - 1) < psi.size()
                                  ? psi[static_cast<std::size_t>(h - 1)]
                                  : NA;
        // The sum carries over from horizon to horizon, so horizon h uses weights 0 to h - 1. With
        // s2 = 4, z = 1.96 and weights 1, 1.6 the half-widths are 3.92 and about 7.40.
        NaAddProduct(squares, weight, weight);
        half[static_cast<std::size_t>(h - 1)] = NaMultiply(z, NaSqrt(NaMultiply(s2, squares)));
    }
    return half;
}

}  // namespace quorin
