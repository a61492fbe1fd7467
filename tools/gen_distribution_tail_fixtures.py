#!/usr/bin/env python3
"""Writes engine/estim/distribution_tails_test_table.inc: the tail probabilities of the
normal, t, chi-square and F distributions as the engine's recipe defines them, written out
here afresh in Python doubles, for the engine's tails to be checked against.

The recipe is a set of closed-form approximations and short series whose digits depend on
how each step is rounded (powers by repeated multiplication, powers through 2^(e log2 b),
a 2 pi of eleven decimals), so this transcription follows the same steps, not a library's
exact tails. Python floats are IEEE doubles and math uses the same C library as the engine.

Run from the repository root: python3 tools/gen_distribution_tail_fixtures.py
"""
import math
import os

NA = 1.0e15  # the engine's missing value


def power_of(base, exponent):
    """base ** exponent for a positive base, as 2 ** (exponent * log2 base) with the
    integer and the fractional part of that power of two taken apart."""
    if base == 0.0:
        return 0.0
    y = exponent * math.log2(base)
    if not abs(y) < 2048.0:  # beyond every double (or not a number): no split
        return math.exp2(y)
    whole = math.floor(y)
    return math.ldexp(math.exp2(y - whole), int(whole))


D = (0.049867347, 0.0211410061, 0.0032776263, 0.0000380036, 0.0000488906, 0.000005383)


def normal_cdf(x):
    x2 = x * x
    x3 = x2 * x
    x4 = x3 * x
    x5 = x4 * x
    x6 = x5 * x
    bracket = 1.0 + D[0] * x + D[1] * x2 + D[2] * x3 + D[3] * x4 + D[4] * x5 + D[5] * x6
    return 1.0 - 0.5 * power_of(bracket, -16.0)


def normal_upper_tail(x):
    if x < 0.0:
        return 1.0 - normal_upper_tail(-x)
    return 1.0 - normal_cdf(x)


def normal_density(x):
    return math.exp(-(x * x) / 2.0) * 0.3989422804014195499


def chi_square_fisher_tail(n, x):
    return normal_upper_tail(math.sqrt(2.0 * x) - math.sqrt(2.0 * n - 1.0))


def chi_square_wilson_hilferty_tail(n, x):
    c = 2.0 / (9.0 * n)
    z = (power_of(x / n, 0.3333333333333333) - (1.0 - c)) / math.sqrt(c)
    return normal_upper_tail(z)


def chi_square_odd_tail(n, x):
    s = math.sqrt(x)
    total = 0.0
    for r in range(1, (n - 1) // 2 + 1):
        product = 1.0
        for j in range(1, r + 1):
            product *= 2.0 * j - 1.0
        total += power_of(s, 2.0 * r - 1.0) / product
    return 2.0 * normal_upper_tail(s) + 2.0 * normal_density(s) * total


def chi_square_even_tail(n, x):
    s = math.sqrt(x)
    total = 0.0
    for r in range(1, (n - 2) // 2 + 1):
        product = 1.0
        for j in range(1, r + 1):
            product *= 2.0 * j
        total += power_of(s, 2.0 * r) / product
    return math.sqrt(6.28318530718) * normal_density(s) * (1.0 + total)


def chi_square_upper(n, x):
    if n > 100:
        return chi_square_fisher_tail(n, x)
    if n > 30:
        return chi_square_wilson_hilferty_tail(n, x)
    p = chi_square_odd_tail(n, x) if n % 2 == 1 else chi_square_even_tail(n, x)
    # The engine keeps the short series (whose normal tail and 2 pi are approximate) a
    # probability: they may pass 1 by a few units of 1e-7 at small x.
    return min(max(p, 0.0), 1.0)


def chi_square_cdf(n, x):
    return 1.0 - chi_square_upper(n, x)


def f_upper_tail(n1, n2, x):
    a = power_of(x, 0.3333333333333333)
    b = power_of(x, 0.6666666666666666)
    e2 = 2.0 / (9.0 * n2)
    e1 = 2.0 / (9.0 * n1)
    z = (a * (1.0 - e2) - (1.0 - e1)) / math.sqrt(e1 + e2 * b)
    return normal_upper_tail(z)


def t_central_prob(n, x):
    q = x * x
    # t = 0 is the F statistic 0, whose upper tail is exactly 1.
    upper = 1.0 if q == 0.0 else f_upper_tail(1, n, q)
    return 1.0 - upper


# The checked entry points: (valid, value).
def normal_tail(x):
    return True, normal_upper_tail(x)


def t_dist_tail(n, x):
    if n <= 0:
        return False, NA
    return True, 1.0 - t_central_prob(n, x)


def chi_square_tail(n, x):
    if x < 0.0 or n <= 0:
        return False, NA
    if x == 0.0:
        return True, 1.0
    return True, 1.0 - chi_square_cdf(n, x)


def f_dist_tail(n1, n2, x):
    if x < 0.0 or n1 <= 0 or n2 <= 0:
        return False, NA
    if x == 0.0:
        return True, 1.0
    return True, f_upper_tail(n1, n2, x)


def cases():
    rows = []
    for x in (-1.0e15, -40.0, -8.0, -3.0, -1.96, -0.5, -1.0e-300, 0.0, 1.0e-10, 0.5, 1.0,
              1.645, 1.96, 2.576, 3.0, 5.0, 7.5, 8.0, 8.3, 9.0, 12.0, 38.0, 1.0e15):
        rows.append(("N", 0, 0, x) + normal_tail(x))
    # The chi-square methods change after 30 and after 100 degrees of freedom.
    for n in (1, 2, 3, 4, 5, 10, 15, 28, 29, 30, 31, 32, 50, 99, 100, 101, 102, 150, 500,
              8000):
        for x in (1.0e-12, 0.001, 0.5, 1.0, 3.841, float(n), 2.0 * n, 5.0 * n + 20.0,
                  200.0, 1.0e4, 1.0e15):
            rows.append(("C", n, 0, x) + chi_square_tail(n, x))
    for n, x in ((3, 0.0), (0, 5.0), (-3, 5.0), (3, -1.0), (40, -1.0e-9)):
        rows.append(("C", n, 0, x) + chi_square_tail(n, x))
    for n in (1, 2, 5, 10, 29, 30, 31, 100, 101, 8000):
        for x in (0.0, 1.0e-8, -1.0e-8, 0.5, -2.228, 2.0, 10.0, 100.0, 1.0e7, 1.0e15):
            rows.append(("T", n, 0, x) + t_dist_tail(n, x))
    for n, x in ((0, 1.0), (-1, 2.0)):
        rows.append(("T", n, 0, x) + t_dist_tail(n, x))
    for n1 in (1, 2, 5, 30, 101):
        for n2 in (1, 3, 30, 100, 8000):
            for x in (0.0, 1.0e-9, 0.5, 1.0, 3.49, 50.0, 1.0e6, 1.0e15):
                rows.append(("F", n1, n2, x) + f_dist_tail(n1, n2, x))
    for n1, n2, x in ((0, 3, 1.0), (2, 0, 1.0), (-2, 3, 1.0), (2, 3, -0.5)):
        rows.append(("F", n1, n2, x) + f_dist_tail(n1, n2, x))
    return rows


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "engine", "estim", "distribution_tails_test_table.inc")
    lines = [
        "// Written by tools/gen_distribution_tail_fixtures.py; do not edit.",
        "// distribution (N normal, T t, C chi-square, F), degrees of freedom, statistic,",
        "// valid, probability.",
    ]
    for kind, n1, n2, x, valid, p in cases():
        lines.append("{'%s', %d, %d, %r, %s, %r}," % (kind, n1, n2, x, "true" if valid else
                                                     "false", p))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
