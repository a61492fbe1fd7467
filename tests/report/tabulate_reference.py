#!/usr/bin/python3
"""Cell values of tests/e2e/tabulate.cmd worked out with numpy, written once to
tabulate_reference.txt beside this script: one line a table, its cell values in the order
the table shows them, row by row and, within a row, line by line and column by column.
Usage: tabulate_reference.py > tabulate_reference.txt
"""
import numpy as np

AB1990 = np.array([1, 2, 3, 4, 5, 6], dtype=float)
AB1991 = np.array([10, 20, 30, 40, 50, 60], dtype=float)
CD1990 = np.array([2, 2, 2, 2, 2, 2], dtype=float)
DEF = np.array([1, 2, 2, 4, 5, 6], dtype=float)
YEARS = [slice(0, 4), slice(4, 6)]  # 1990Q1-Q4 and the partial 1991Q1-Q2
BASE = slice(0, 4)  # BASEDATE 1990


def interleave(*cells):
    """Row by row values of cells side by side (a missing cell is None)."""
    out = []
    for k in range(max(len(c) for c in cells if c is not None)):
        for c in cells:
            if c is not None:
                out.append(c[k])
    return out


def yearly(x, how):
    return np.array([how(x[y]) for y in YEARS])


def based(x):
    # (number of base periods) / their total: the values over their base average.
    return len(AB1990[BASE]) / x[BASE].sum()


tables = {
    "Quarters": interleave(AB1990, AB1991) + list(CD1990),
    "Fifteen": [7.0] * 6,
    "Years": interleave(yearly(AB1990, np.mean), yearly(AB1991, np.mean))
    + list(yearly(CD1990, np.mean)),
    "Span": [AB1990.mean(), AB1991.mean(), CD1990.mean()],
    "Based": list(yearly(AB1990, np.sum) * based(AB1990))
    + list(yearly(CD1990, np.sum) * based(CD1990)),
    "Deflated": list(yearly(AB1990, np.sum) / yearly(DEF, np.sum)),
}
for name, values in tables.items():
    print(name, " ".join("%.6f" % v for v in values))
