// Upper-tail probabilities of the normal, t, chi-square and F distributions, and the
// five-character probability column of the estimation reports. The tails are fixed
// closed-form approximations and short series, not exact tails: the normal tail is good to
// about 1.5e-7, the chi-square series to twice that, the cube-root forms (F, t and the
// chi-square above 30 degrees of freedom) to a few thousandths once the degrees of freedom
// are not tiny. Every result costs a bounded number of operations and allocates nothing.
// The tails do not treat NA statistics as missing: their callers do.
#pragma once

#include <cstdint>
#include <string>

namespace quorin {

// The checked entry points. Each sets `valid`; an invalid call returns NA.
// 1 - Phi(x); always valid, always within [0, 1], exactly 0.5 at 0.
double NormalTail(double x, bool& valid);
// Two-sided tail P(|t(n)| > |x|), through t^2 ~ F(1, n); n <= 0 is invalid; 1 at x = 0.
double TDistTail(std::int32_t n, double x, bool& valid);
// P(chi-square(n) > x): exact series up to 30 degrees of freedom, Wilson and Hilferty's
// cube root up to 100, Fisher's square root beyond. x < 0 or n <= 0 is invalid; exactly 1
// at x = 0.
double ChiSquareTail(std::int32_t n, double x, bool& valid);
// P(F(n1, n2) > x) by Paulson's cube-root form. x < 0, n1 <= 0 or n2 <= 0 is invalid;
// exactly 1 at x = 0.
double FDistTail(std::int32_t n1, std::int32_t n2, double x, bool& valid);

// base^exponent for a positive base (0 for a base of 0), as 2^(exponent * log2 base) with
// the whole and the fractional part of the power of two taken apart.
double PowerOf(double base, double exponent);

// The probability column: " .ddd" (the probability in thousandths, halves to even, within
// .000 .. .999) or "  N/A" when the tail is invalid or the statistic is NA.
std::string FormatPValue(bool valid, double p, double statistic);
std::string TPValueText(std::int32_t n, double t);
std::string FPValueText(std::int32_t n1, std::int32_t n2, double f);
std::string ChiSquarePValueText(std::int32_t n, double statistic);

}  // namespace quorin
