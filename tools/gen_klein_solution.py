#!/usr/bin/env python3
"""Klein's model I solved by numpy, once, as the reference of the SOLVE checks.

The three behavioural equations are fitted by least squares (numpy lstsq) over 1921-1941 on
the data of tests/data/system/klein_gretl.txt; each period of 1921-1941 is then one linear
system in C, I, WP, X, P and K. DYNAMIC takes its lags from the solution (actual values
before 1921), STATIC from the data. Writes tests/model/klein_solution_reference.txt: one
line a year, the year and then C, I, WP, X, P, K of the dynamic and of the static solution.
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data", "system", "klein_gretl.txt")
OUT = os.path.join(HERE, "..", "tests", "model", "klein_solution_reference.txt")
NAMES = ["C", "P", "WP", "I", "K", "X", "WG", "G", "T", "A"]
FIRST_YEAR = 1919
VARIABLES = ["C", "I", "WP", "X", "P", "K"]


def read_data():
    rows = []
    with open(DATA) as f:
        for line in f:
            parts = line.split()
            if parts[:2] != ["klein", "data"]:
                continue
            rows.append([float("nan") if p == "NA" else float(p) for p in parts[2:12]])
    data = np.array(rows)
    return {name: data[:, k] for k, name in enumerate(NAMES)}


def fit(d):
    t = np.arange(2, len(d["C"]))  # 1921..1941
    lag = t - 1
    one = np.ones(len(t))
    cons = np.linalg.lstsq(
        np.column_stack([d["P"][t], d["P"][lag], d["WP"][t] + d["WG"][t], one]), d["C"][t],
        rcond=None)[0]
    inv = np.linalg.lstsq(np.column_stack([d["P"][t], d["P"][lag], d["K"][lag], one]),
                          d["I"][t], rcond=None)[0]
    wage = np.linalg.lstsq(np.column_stack([d["X"][t], d["X"][lag], d["A"][t], one]),
                           d["WP"][t], rcond=None)[0]
    return cons, inv, wage


def solve_year(t, lags, d, cons, inv, wage):
    """The period's linear system: unknowns C, I, WP, X, P, K."""
    a1, a2, a3, a0 = cons
    b1, b2, b3, b0 = inv
    c1, c2, c3, c0 = wage
    m = np.zeros((6, 6))
    r = np.zeros(6)
    C, I, WP, X, P, K = range(6)
    m[0, C], m[0, P], m[0, WP] = 1, -a1, -a3
    r[0] = a0 + a2 * lags["P"] + a3 * d["WG"][t]
    m[1, I], m[1, P] = 1, -b1
    r[1] = b0 + b2 * lags["P"] + b3 * lags["K"]
    m[2, WP], m[2, X] = 1, -c1
    r[2] = c0 + c2 * lags["X"] + c3 * d["A"][t]
    m[3, X], m[3, C], m[3, I] = 1, -1, -1
    r[3] = d["G"][t]
    m[4, P], m[4, X], m[4, WP] = 1, -1, 1
    r[4] = -d["T"][t]
    m[5, K], m[5, I] = 1, -1
    r[5] = lags["K"]
    return np.linalg.solve(m, r)


def main():
    d = read_data()
    cons, inv, wage = fit(d)
    dynamic = {}
    solved = {name: d[name].copy() for name in VARIABLES}
    static = {}
    for t in range(2, len(d["C"])):
        lags = {name: solved[name][t - 1] for name in ("P", "K", "X")}
        x = solve_year(t, lags, d, cons, inv, wage)
        for k, name in enumerate(VARIABLES):
            solved[name][t] = x[k]
        dynamic[t] = x
        actual = {name: d[name][t - 1] for name in ("P", "K", "X")}
        static[t] = solve_year(t, actual, d, cons, inv, wage)
    with open(OUT, "w") as f:
        f.write("# year, then C I WP X P K dynamic, then C I WP X P K static (numpy)\n")
        for t in sorted(dynamic):
            values = list(dynamic[t]) + list(static[t])
            f.write("%d %s\n" % (FIRST_YEAR + t, " ".join("%.12f" % v for v in values)))


if __name__ == "__main__":
    main()
