#!/usr/bin/env python3
"""The accuracy a double-precision fit can reach on the NIST StRD linear sets: the data are
read into doubles (as strtod rounds the decimal text), and the least-squares solution of
those doubles (powers of a polynomial's predictor taken exactly) is computed in rational
arithmetic. The log relative error of that
exact solution against the certified values is the ceiling for any method that starts from
the rounded data. The figures are kept in tools/nist_exact_limit.txt.

Run from the repository root: python3 tools/nist_exact_limit.py > tools/nist_exact_limit.txt
"""
import glob
import math
import os
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_nist_fit_fixtures import read_set  # noqa: E402


def solve_exact(columns, y):
    p = len(columns)
    a = [[sum(ci * cj for ci, cj in zip(columns[i], columns[j])) for j in range(p)]
         for i in range(p)]
    g = [sum(ci * yi for ci, yi in zip(columns[i], y)) for i in range(p)]
    m = [a[i] + [g[i]] for i in range(p)]
    for i in range(p):
        for k in range(i + 1, p):
            f = m[k][i] / m[i][i]
            m[k] = [u - f * v for u, v in zip(m[k], m[i])]
    b = [Fraction(0)] * p
    for i in reversed(range(p)):
        b[i] = (m[i][p] - sum(m[i][j] * b[j] for j in range(i + 1, p))) / m[i][i]
    return b


def lre(value, certified):
    if certified == 0:
        error = abs(value)
    else:
        error = abs(value - certified) / abs(certified)
    return 15.0 if error == 0 else min(15.0, max(0.0, -math.log10(float(error))))


def main():
    print("# set: smallest LRE of the exact least-squares coefficients of the data as doubles")
    for path in sorted(glob.glob("tests/data/nist/linear/*.dat")):
        header, rows, params, _, polynomial, intercept = read_set(path)
        values = [[Fraction(float(v)) for v in row] for row in rows]
        y = [row[0] for row in values]
        if polynomial:
            x = [row[1] for row in values]
            slopes = sorted(k for k in params if k > 0)
            columns = [[xi ** k for xi in x] for k in slopes]
        else:
            columns = [[row[j] for row in values] for j in range(1, len(header))]
        keys = sorted(k for k in params if k > 0)
        if intercept:
            columns.append([Fraction(1)] * len(y))
            keys.append(0)
        b = solve_exact(columns, y)
        worst = min(lre(bi, Fraction(params[k][0])) for bi, k in zip(b, keys))
        print(f"{os.path.basename(path)[:-4]} {worst:.1f}")


if __name__ == "__main__":
    main()
