// The arithmetic of an ARIMA model's forecasts: the differencing polynomial, the weights of
// the moving-average representation, the forecasts of the transformed series and the
// half-widths of their confidence bands. Plain functions on vectors: the command that
// stores the results reads and writes the series. Missing values follow the NA arithmetic
// (a missing coefficient or value carries through to every result that depends on it).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorin {

// One AR or MA term: its lag and coefficient.
struct lag_coefficient {
    std::int32_t lag = 0;
    double value = 0.0;
};

// a(0..99) of the product of (1 - B^lag)^degree over the (degree, lag) pairs, truncated at
// degree 99; a lag above 99 leaves the polynomial unchanged. A coefficient too large for
// 32 bits sets overflow, when given, and leaves the polynomial unfinished.
inline constexpr std::int32_t DifferencingTop = 99;
using differencing_polynomial = std::array<std::int32_t, DifferencingTop + 1>;
differencing_polynomial DifferencingPolynomial(
    const std::vector<std::pair<std::int32_t, std::int32_t>>& degree_lag_pairs,
    bool* overflow = nullptr);
// The largest i with a(i) not 0 (0 for the identity).
std::int32_t PolynomialDegree(const differencing_polynomial& a);

// psi(0..count - 1) of u = (1 + sum theta B^l) / (1 - sum phi B^l) e: psi(0) = 1 and
// psi(j) = sum over i = 1..j of phi(i) psi(j - i) + theta(j). With a differencing
// polynomial the AR side is (1 - sum phi B^l) a(B): the weights of the undifferenced
// (transformed) variable, which its forecast errors at horizon h carry.
std::vector<double> PsiWeights(const std::vector<lag_coefficient>& ar,
                               const std::vector<lag_coefficient>& ma, std::int32_t count,
                               const differencing_polynomial* differencing = nullptr);

// The predicted transformed series over indexes 0..total - 1 (index 0 the first period):
// fitted values w - e over the first in_sample indexes, then the forecasts
// c + sum phi (x(j - lag) - c) + sum theta e*(j - lag), where x is the observed w up to
// the last in-sample index and the earlier forecast after it, and e* is e in sample and 0
// beyond: the minimum mean-square-error forecast given the data. A lag reaching before
// index 0 reads a missing value.
std::vector<double> ArmaPredictions(const std::vector<double>& w, const std::vector<double>& e,
                                    std::int32_t in_sample, std::int32_t total, double constant,
                                    const std::vector<lag_coefficient>& ar,
                                    const std::vector<lag_coefficient>& ma);

// Half-widths H(1..count) (index h - 1) of the bands at horizons 1..count:
// z sqrt(s2 (psi(0)^2 + .. + psi(h - 1)^2)); NA where s2 or a weight is missing.
std::vector<double> BandHalfWidths(double s2, double z, const std::vector<double>& psi,
                                   std::int32_t count);

}  // namespace quorin
