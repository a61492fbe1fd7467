#!/usr/bin/env python3
"""Reference coefficients of the restricted fits the Restrict dialog's test checks: the
restriction substituted into the regression and solved exactly (normal equations over
fractions), as a linear model fit of the substituted form gives them. Prints each fit's
coefficients in the equation's order (INC, R, Z, constant) to 8 significant digits."""
from fractions import Fraction

CONS = list(range(10, 34))
INC = [12, 13, 15, 15, 17, 18, 18, 20, 21, 23, 22, 25, 26, 26, 28, 29, 31, 31, 33, 34, 35, 37, 37, 39]
R = [5, 4, 6, 5, 7, 6, 5, 4, 6, 5, 7, 8, 6, 5, 4, 6, 5, 7, 6, 5, 4, 6, 5, 6]
Z = [1, 3, 2, 4, 3, 5, 4, 6, 5, 7, 6, 8, 7, 9, 8, 10, 9, 11, 10, 12, 11, 13, 12, 14]


def ols(y, columns):
    k = len(columns)
    a = [[Fraction(sum(ci * cj for ci, cj in zip(columns[i], columns[j]))) for j in range(k)]
         for i in range(k)]
    b = [Fraction(sum(ci * yi for ci, yi in zip(columns[i], y))) for i in range(k)]
    for p in range(k):
        pivot = next(r for r in range(p, k) if a[r][p] != 0)
        a[p], a[pivot] = a[pivot], a[p]
        b[p], b[pivot] = b[pivot], b[p]
        for r in range(k):
            if r != p and a[r][p] != 0:
                f = a[r][p] / a[p][p]
                a[r] = [x - f * y for x, y in zip(a[r], a[p])]
                b[r] -= f * b[p]
    return [b[i] / a[i][i] for i in range(k)]


ones = [1] * len(CONS)
# INC and R equal: one coefficient on their sum.
s, z, c = ols(CONS, [[i + r for i, r in zip(INC, R)], Z, ones])
print("equal", *("%.8g" % float(v) for v in (s, s, z, c)))
# INC's coefficient fixed at 1 (a sum of 1 over one coefficient).
r, z, c = ols([y - i for y, i in zip(CONS, INC)], [R, Z, ones])
print("sum", *("%.8g" % float(v) for v in (1, r, z, c)))
