#!/usr/bin/env python3
"""Theil's statistics of a few solution/baseline pairs, computed once with exact rational
sums (fractions) and numpy's square roots, for engine/model/compare_statistics_test.cpp.

Cases: a level of 1e7 with differences of about 1e-3, a baseline holding a 0 (%RMSE not
known), a constant solution (no spread: r taken as 0), and an ordinary pair with a missing
value. Writes engine/model/compare_statistics_test_table.inc.
"""
import math
import os
from fractions import Fraction

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "engine", "model", "compare_statistics_test_table.inc")
NA = 1.0e15


def cases():
    level = [1.0e7 + 0.37 * i for i in range(12)]
    shifted = [a + 1.0e-3 * math.sin(i + 1.0) for i, a in enumerate(level)]
    yield "Level1e7", shifted, level
    yield "ZeroInBaseline", [1.5, 2.5, 2.0, 4.5, 3.0], [1.0, 0.0, 2.5, 4.0, 3.5]
    yield "ConstantSolution", [5.0] * 6, [4.0, 6.0, 5.5, 3.0, 7.0, 4.5]
    yield "MissingPair", [10.0, 12.0, NA, 13.5, 15.0, 14.0], [9.5, 12.5, 11.0, 13.0, 16.0, 14.5]


def stats(p, a):
    pairs = [(Fraction(x), Fraction(y)) for x, y in zip(p, a) if x < NA and y < NA]
    n = len(pairs)
    sp = sum(x for x, _ in pairs)
    sa = sum(y for _, y in pairs)
    mp, ma = sp / n, sa / n
    mse = sum((x - y) ** 2 for x, y in pairs) / n
    ca2 = sum((y - ma) ** 2 for _, y in pairs) / n
    cp2 = sum((x - mp) ** 2 for x, _ in pairs) / n
    cpa = sum((x - mp) * (y - ma) for x, y in pairs) / n
    sd_a, sd_p = np.sqrt(float(ca2)), np.sqrt(float(cp2))
    r = float(cpa) / (sd_a * sd_p) if cp2 > 0 else 0.0
    zero = any(y == 0 for _, y in pairs)
    prmse = -1.0 if zero else 100.0 * np.sqrt(float(sum(((x - y) / y) ** 2 for x, y in pairs) / n))
    sa2 = sum(y * y for _, y in pairs) / n
    return {
        "used": n,
        "skipped": len(p) - n,
        "u": np.sqrt(float(mse / sa2)),
        "rmse": np.sqrt(float(mse)),
        "mean_difference": float(100 * (sp - sa) / sa),
        "percent_rmse": prmse,
        "um": float((mp - ma) ** 2 / mse),
        "ur": float((sd_p - r * sd_a) ** 2 / float(mse)),
        "ud": float(sd_a ** 2 * (1 - r * r) / float(mse)),
    }


def values(xs):
    return "{" + ", ".join("%.17g" % x for x in xs) + "}"


def main():
    with open(OUT, "w") as f:
        f.write("// Made by tools/gen_compare_fixture.py (exact sums, numpy square roots).\n")
        f.write("// name, P, A, used, skipped, U, RMSE, %mean difference, %RMSE (-1: not known),"
                " UM, UR, UD\n")
        for name, p, a in cases():
            s = stats(p, a)
            f.write('{"%s", %s, %s, %d, %d, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g},\n'
                    % (name, values(p), values(a), s["used"], s["skipped"], s["u"], s["rmse"],
                       s["mean_difference"], s["percent_rmse"], s["um"], s["ur"], s["ud"]))


if __name__ == "__main__":
    main()
