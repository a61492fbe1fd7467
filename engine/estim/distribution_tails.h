// Upper-tail probabilities of the normal, t, F and chi-square distributions, as PVALUE
// gives them. They are the classic closed-form approximations, not exact tails: the normal
// tail is good to about 1e-7, the F and t tails (cube-root normal approximation) to a few
// thousandths once the degrees of freedom are not tiny. Each result comes with a defined
// flag; an undefined result is NA.
#pragma once

#include <cstdint>

namespace quorin {

// 1 - Phi(x) by the six-term polynomial form; always defined.
double NormalTail(double x, bool& defined);
// Two-sided tail of Student's t with n degrees of freedom at x: the F(1, n) tail at x^2.
// n <= 0 is undefined.
double TDistTail(std::int32_t n, double x, bool& defined);
// 1 - F(x) of chi-square with n degrees of freedom: exact sums for n up to 30, normal
// approximations beyond. x < 0 or n <= 0 is undefined; x = 0 gives 1.
double ChiSquareTail(std::int32_t n, double x, bool& defined);
// Upper tail of F(n1, n2) at x by the cube-root normal approximation. x < 0, n1 <= 0 or
// n2 <= 0 is undefined; x = 0 gives 1.
double FDistTail(std::int32_t n1, std::int32_t n2, double x, bool& defined);

}  // namespace quorin
