// Upper-tail probabilities for PVALUE: closed-form approximations chosen for speed and
// stability over the whole real line; no state.
#include "estim/distribution_tails.h"

#include <cmath>

#include "kernel/engine_base.h"

namespace quorin {

namespace {

constexpr double Sqrt2Pi = 2.5066282746310002;

double NormalDensity(double x) {
    return std::exp(-0.5 * x * x) / Sqrt2Pi;
}

// Tail of the normal for x >= 0: 0.5 * (1 + d1 x + ... + d6 x^6)^-16.
double UpperNormal(double x) {
    constexpr double d[6] = {0.0498673470, 0.0211410061, 0.0032776263,
                             0.0000380036, 0.0000488906, 0.0000053830};
    double poly = 0.0;
    for (int i = 5; i >= 0; --i)
        poly = (poly + d[i]) * x;
    return 0.5 * std::pow(1.0 + poly, -16.0);
}

double Undefined(bool& defined) {
    defined = false;
    return NA;
}

// Exact tail for an even number of degrees of freedom: a finite Poisson sum.
double EvenChiSquareTail(std::int32_t n, double x) {
    const double half = 0.5 * x;
    double term = 1.0;
    double sum = 1.0;
    for (std::int32_t r = 1; r < n / 2; ++r) {
        term *= half / r;
        sum += term;
    }
    return std::exp(-half) * sum;
}

// Exact tail for an odd number of degrees of freedom: the normal tail at sqrt(x) plus a
// finite series in the normal density.
double OddChiSquareTail(std::int32_t n, double x) {
    const double chi = std::sqrt(x);
    bool defined = true;
    double tail = 2.0 * NormalTail(chi, defined);
    double term = chi;
    double sum = 0.0;
    for (std::int32_t r = 1; r <= (n - 1) / 2; ++r) {
        if (r > 1) term *= x / (2.0 * r - 1.0);
        sum += term;
    }
    return tail + 2.0 * NormalDensity(chi) * sum;
}

double Clamp01(double p) {
    if (p < 0.0) return 0.0;
    if (p > 1.0) return 1.0;
    return p;
}

}  // namespace

double NormalTail(double x, bool& defined) {
    defined = true;
    return x >= 0.0 ? UpperNormal(x) : 1.0 - UpperNormal(-x);
}

double TDistTail(std::int32_t n, double x, bool& defined) {
    if (n <= 0) return Undefined(defined);
    return FDistTail(1, n, x * x, defined);
}

double ChiSquareTail(std::int32_t n, double x, bool& defined) {
    if (x < 0.0 || n <= 0) return Undefined(defined);
    defined = true;
    if (x == 0.0) return 1.0;
    bool normal_defined = true;
    if (n > 100) {
        // Fisher: sqrt(2x) - sqrt(2n - 1) is close to standard normal.
        const double z = std::sqrt(2.0 * x) - std::sqrt(2.0 * n - 1.0);
        return NormalTail(z, normal_defined);
    }
    if (n > 30) {
        // Wilson and Hilferty: the cube root of x/n is close to normal.
        const double v = 2.0 / (9.0 * n);
        const double z = (std::cbrt(x / n) - (1.0 - v)) / std::sqrt(v);
        return NormalTail(z, normal_defined);
    }
    const double p = n % 2 == 0 ? EvenChiSquareTail(n, x) : OddChiSquareTail(n, x);
    return Clamp01(p);
}

double FDistTail(std::int32_t n1, std::int32_t n2, double x, bool& defined) {
    if (x < 0.0 || n1 <= 0 || n2 <= 0) return Undefined(defined);
    defined = true;
    if (x == 0.0) return 1.0;
    const double c = std::cbrt(x);
    const double d = c * c;
    const double e = 2.0 / (9.0 * n2);
    const double f = 2.0 / (9.0 * n1);
    const double z = (c * (1.0 - e) - (1.0 - f)) / std::sqrt(f + e * d);
    bool normal_defined = true;
    return NormalTail(z, normal_defined);
}

}  // namespace quorin
