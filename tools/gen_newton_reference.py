#!/usr/bin/env python3
"""A small nonlinear model solved by scipy.optimize.fsolve, once, as the reference of the
Newton check of tests/model/solve_check.py.

    C = 100 - 0.015 * Y * Y
    Y = C + LOG(I) * G

At the solution the sweep's slope in Y is about -1.8, so damped Gauss-Seidel (OMEGA 0.2)
does not converge; Newton steps do. Writes tests/model/newton_reference.txt: year, Y, C.
"""
import math
import os

from scipy.optimize import fsolve

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "model", "newton_reference.txt")
YEARS = range(2000, 2006)
G = [10.0, 11.0, 12.0, 13.0, 14.0, 15.0]
I = [5.0, 5.5, 6.0, 6.5, 7.0, 7.5]


def main():
    with open(OUT, "w") as f:
        f.write("# year Y C (scipy.optimize.fsolve, xtol 1e-13)\n")
        for k, year in enumerate(YEARS):
            def residual(v):
                y, c = v
                return [c - (100.0 - 0.015 * y * y), y - (c + math.log(I[k]) * G[k])]
            y, c = fsolve(residual, [60.0, 45.0], xtol=1e-13)
            f.write("%d %.12f %.12f\n" % (year, y, c))


if __name__ == "__main__":
    main()
