// The tail probabilities behind PVALUE and the estimation reports, and the probability
// column those reports print. Only arithmetic on doubles: no tables, no iteration to a
// tolerance, no state. The digits of every step are part of the result (peers and stored
// reports compare them), so the powers, the 2 pi constant and the order of the sums stay as
// they are written here.
#include "estim/distribution_tails.h"

#include <cmath>

#include "kernel/engine_base.h"

namespace quorin {

namespace {

double Invalid(bool& valid) {
    valid = false;
    return NA;
}

// Phi(x) for x >= 0 by the six-term polynomial form, the powers of x formed one from the
// other.
double NormalCdf(double x) {
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double x4 = x3 * x;
    const double x5 = x4 * x;
    const double x6 = x5 * x;
    const double bracket = 1.0 + 0.049867347 * x + 0.0211410061 * x2 + 0.0032776263 * x3 +
                           0.0000380036 * x4 + 0.0000488906 * x5 + 0.000005383 * x6;
    return 1.0 - 0.5 * PowerOf(bracket, -16.0);
}

// Below 0 the tail is reflected, so it never leaves [0, 1].
double NormalUpperTail(double x) {
    if (x < 0.0) return 1.0 - NormalUpperTail(-x);
    return 1.0 - NormalCdf(x);
}

double NormalDensity(double x) {
    return std::exp(-(x * x) / 2.0) * 0.3989422804014195499;
}

// sqrt(2 x) - sqrt(2 n - 1) is close to standard normal for large n.
double ChiSquareFisherTail(std::int32_t n, double x) {
    return NormalUpperTail(std::sqrt(2.0 * x) - std::sqrt(2.0 * n - 1.0));
}

// The cube root of x / n is close to normal.
double ChiSquareWilsonHilfertyTail(std::int32_t n, double x) {
    const double c = 2.0 / (9.0 * n);
    const double z = (PowerOf(x / n, 0.3333333333333333) - (1.0 - c)) / std::sqrt(c);
    return NormalUpperTail(z);
}

// Odd n: twice the normal tail at sqrt(x) plus a finite series in the normal density.
double ChiSquareOddTail(std::int32_t n, double x) {
    const double s = std::sqrt(x);
    double sum = 0.0;
    for (std::int32_t r = 1; r <= (n - 1) / 2; ++r) {
        double product = 1.0;
        for (std::int32_t j = 1; j <= r; ++j)
            product *= 2.0 * j - 1.0;
        sum += PowerOf(s, 2.0 * r - 1.0) / product;
    }
    return 2.0 * NormalUpperTail(s) + 2.0 * NormalDensity(s) * sum;
}

// Even n: exp(-x/2) times a finite Poisson sum, written through the normal density and a
// 2 pi of eleven decimals.
double ChiSquareEvenTail(std::int32_t n, double x) {
    const double s = std::sqrt(x);
    double sum = 0.0;
    for (std::int32_t r = 1; r <= (n - 2) / 2; ++r) {
        double product = 1.0;
        for (std::int32_t j = 1; j <= r; ++j)
            product *= 2.0 * j;
        sum += PowerOf(s, 2.0 * r) / product;
    }
    return std::sqrt(6.28318530718) * NormalDensity(s) * (1.0 + sum);
}

// The series carry the normal tail's error and the short 2 pi, and would pass 1 by up to
// about 3e-7 at small x: they are kept probabilities.
double ChiSquareUpper(std::int32_t n, double x) {
    if (n > 100) return ChiSquareFisherTail(n, x);
    if (n > 30) return ChiSquareWilsonHilfertyTail(n, x);
    const double p = n % 2 != 0 ? ChiSquareOddTail(n, x) : ChiSquareEvenTail(n, x);
    return std::fmin(std::fmax(p, 0.0), 1.0);
}

double ChiSquareCdf(std::int32_t n, double x) {
    return 1.0 - ChiSquareUpper(n, x);
}

// Paulson: a normal deviate from the cube roots of x.
double FUpperTail(std::int32_t n1, std::int32_t n2, double x) {
    const double a = PowerOf(x, 0.3333333333333333);
    const double b = PowerOf(x, 0.6666666666666666);
    const double e2 = 2.0 / (9.0 * n2);
    const double e1 = 2.0 / (9.0 * n1);
    const double z = (a * (1.0 - e2) - (1.0 - e1)) / std::sqrt(e1 + e2 * b);
    return NormalUpperTail(z);
}

// P(|t(n)| <= |x|). A t of 0 is an F of 0, whose upper tail is exactly 1 (Paulson's form
// would give about 0.95 there).
double TCentralProb(std::int32_t n, double x) {
    const double f = x * x;
    const double upper = f == 0.0 ? 1.0 : FUpperTail(1, n, f);
    return 1.0 - upper;
}

}  // namespace

double PowerOf(double base, double exponent) {
    if (base == 0.0) return 0.0;
    const double y = exponent * std::log2(base);
    // Beyond the range of a double (or not a number) there is nothing to split.
    if (!(std::fabs(y) < 2048.0)) return std::exp2(y);
    const double whole = std::floor(y);
    return std::ldexp(std::exp2(y - whole), static_cast<int>(whole));
}

double NormalTail(double x, bool& valid) {
    valid = true;
    return NormalUpperTail(x);
}

double TDistTail(std::int32_t n, double x, bool& valid) {
    if (n <= 0) return Invalid(valid);
    valid = true;
    return 1.0 - TCentralProb(n, x);
}

double ChiSquareTail(std::int32_t n, double x, bool& valid) {
    if (x < 0.0 || n <= 0) return Invalid(valid);
    valid = true;
    if (x == 0.0) return 1.0;
    return 1.0 - ChiSquareCdf(n, x);
}

double FDistTail(std::int32_t n1, std::int32_t n2, double x, bool& valid) {
    if (x < 0.0 || n1 <= 0 || n2 <= 0) return Invalid(valid);
    valid = true;
    if (x == 0.0) return 1.0;
    return FUpperTail(n1, n2, x);
}

std::string FormatPValue(bool valid, double p, double statistic) {
    if (valid) valid = statistic != NA;
    // An infinite statistic makes the cube-root forms 0/0: no probability to show.
    if (!valid || std::isnan(p)) return "  N/A";
    // nearbyint rounds halves to even in the default rounding mode.
    const double d = std::nearbyint(p * 1000.0);
    if (d >= 999.0) return " .999";
    if (d <= 0.0) return " .000";
    const int digits = static_cast<int>(d);
    std::string text = " .000";
    text[2] = static_cast<char>('0' + digits / 100);
    text[3] = static_cast<char>('0' + digits / 10 % 10);
    text[4] = static_cast<char>('0' + digits % 10);
    return text;
}

std::string TPValueText(std::int32_t n, double t) {
    bool valid = false;
    const double p = TDistTail(n, t, valid);
    return FormatPValue(valid, p, t);
}

std::string FPValueText(std::int32_t n1, std::int32_t n2, double f) {
    bool valid = false;
    const double p = FDistTail(n1, n2, f, valid);
    return FormatPValue(valid, p, f);
}

std::string ChiSquarePValueText(std::int32_t n, double statistic) {
    bool valid = false;
    const double p = ChiSquareTail(n, statistic, valid);
    return FormatPValue(valid, p, statistic);
}

}  // namespace quorin
