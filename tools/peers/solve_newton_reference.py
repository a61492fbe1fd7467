#!/usr/bin/env python3
"""Times, in scipy, what bench/model_solve_bench.cpp times in the engine beside it: Klein's
model I replicated COPIES times, solved dynamically over 1921-1941 by Newton steps on the
whole system of each year, the sparse Jacobian factored by scipy.sparse.linalg.splu at every
step; the same coefficients, data and convergence test (relative 1e-4 or absolute 0.1 on
every variable, at least two steps) as the engine's SOLVE <METHOD NEWTON>.

Copy k (from 0) has its own C, I, WP, X, P and K, their data Klein's scaled by 1 + 0.001 k;
WG, G, T and A are shared. Prints, for each of REPEATS solutions, its seconds of processor
time and of wall time, then a line "sum" with the sum of the last year's values (to check
both sides solve the same model):
    /usr/bin/python3 tools/peers/solve_newton_reference.py COPIES REPEATS
"""
import sys
import time

import numpy as np
import scipy.sparse as sp
from scipy.sparse.linalg import splu

# Klein's data, 1920..1941.
C = [39.8, 41.9, 45.0, 49.2, 50.6, 52.6, 55.1, 56.2, 57.3, 57.8, 55.0, 50.9, 45.6, 46.5, 48.7,
     51.3, 57.7, 58.7, 57.5, 61.6, 65.0, 69.7]
P = [12.7, 12.4, 16.9, 18.4, 19.4, 20.1, 19.6, 19.8, 21.1, 21.7, 15.6, 11.4, 7.0, 11.2, 12.3,
     14.0, 17.6, 17.3, 15.3, 19.0, 21.1, 23.5]
WP = [28.8, 25.5, 29.3, 34.1, 33.9, 35.4, 37.4, 37.9, 39.2, 41.3, 37.9, 34.5, 29.0, 28.5, 30.6,
      33.2, 36.8, 41.0, 38.2, 41.6, 45.0, 53.3]
I = [2.7, -0.2, 1.9, 5.2, 3.0, 5.1, 5.6, 4.2, 3.0, 5.1, 1.0, -3.4, -6.2, -5.1, -3.0, -1.3, 2.1,
     2.0, -1.9, 1.3, 3.3, 4.9]
K = [182.8, 182.6, 184.5, 189.7, 192.7, 197.8, 203.4, 207.6, 210.6, 215.7, 216.7, 213.3, 207.1,
     202.0, 199.0, 197.7, 199.8, 201.8, 199.9, 201.2, 204.5, 209.4]
X = [44.9, 45.6, 50.1, 57.2, 57.1, 61.0, 64.0, 64.4, 64.5, 67.0, 61.2, 53.4, 44.3, 45.1, 49.7,
     54.4, 62.7, 65.0, 60.9, 69.5, 75.7, 88.4]
WG = [2.2, 2.7, 2.9, 2.9, 3.1, 3.2, 3.3, 3.6, 3.7, 4.0, 4.2, 4.8, 5.3, 5.6, 6.0, 6.1, 7.4, 6.7,
      7.7, 7.8, 8.0, 8.5]
G = [2.4, 3.9, 3.2, 2.8, 3.5, 3.3, 3.3, 4.0, 4.2, 4.1, 5.2, 5.9, 4.9, 3.7, 4.0, 4.4, 2.9, 4.3,
     5.3, 6.6, 7.4, 13.8]
T = [3.4, 7.7, 3.9, 4.7, 3.8, 5.5, 7.0, 6.7, 4.2, 4.0, 7.7, 7.5, 8.3, 5.4, 6.8, 7.2, 8.3, 6.7,
     7.4, 8.9, 9.6, 11.6]
A = [float(v) for v in range(-11, 11)]

# The coefficients as the benchmark imposes them: the terms in order, then the constant.
CONS = (0.19293, 0.08988, 0.79622, 16.2366)  # P, P[-1], (WP + WG)
INV = (0.47964, 0.33304, -0.11179, 10.1258)  # P, P[-1], K[-1]
WAGE = (0.43948, 0.14609, 0.13025, 1.49704)  # X, X[-1], A

RELATIVE = 1e-4
ABSOLUTE = 0.1
FLOOR = 2
LIMIT = 25


def solve(copies):
    n = copies
    scale = 1.0 + 0.001 * np.arange(n)
    data = {name: np.outer(scale, values) for name, values in
            (("C", C), ("I", I), ("WP", WP), ("X", X), ("P", P), ("K", K))}
    # Unknowns of a year: C, I, WP, X, P, K of copy k at 6 k + 0..5.
    ci, ii, wi, xi, pi, ki = (np.arange(n) * 6 + j for j in range(6))
    years = len(C)
    solution = {name: values.copy() for name, values in data.items()}
    for t in range(1, years):
        lag_p, lag_x, lag_k = solution["P"][:, t - 1], solution["X"][:, t - 1], \
            solution["K"][:, t - 1]
        # The value of every equation from y.
        def equations(y):
            g = np.empty(6 * n)
            g[ci] = CONS[0] * y[pi] + CONS[1] * lag_p + CONS[2] * (y[wi] + WG[t]) + CONS[3]
            g[ii] = INV[0] * y[pi] + INV[1] * lag_p + INV[2] * lag_k + INV[3]
            g[wi] = WAGE[0] * y[xi] + WAGE[1] * lag_x + WAGE[2] * A[t] + WAGE[3]
            g[xi] = y[ci] + y[ii] + G[t]
            g[pi] = y[xi] - T[t] - y[wi]
            g[ki] = lag_k + y[ii]
            return g

        # The Jacobian of y - g(y).
        def jacobian():
            rows = np.concatenate([ci, ci, ii, wi, xi, xi, pi, pi, ki])
            cols = np.concatenate([pi, wi, pi, xi, ci, ii, xi, wi, ii])
            vals = np.concatenate([np.full(n, -CONS[0]), np.full(n, -CONS[2]),
                                   np.full(n, -INV[0]), np.full(n, -WAGE[0]),
                                   np.full(n, -1.0), np.full(n, -1.0), np.full(n, -1.0),
                                   np.full(n, 1.0), np.full(n, -1.0)])
            return (sp.identity(6 * n, format="csc") +
                    sp.csc_matrix((vals, (rows, cols)), shape=(6 * n, 6 * n)))

        y = np.empty(6 * n)
        for j, name in enumerate(("C", "I", "WP", "X", "P", "K")):
            y[np.arange(n) * 6 + j] = data[name][:, t]
        iteration = 0
        while True:
            iteration += 1
            step = splu(jacobian()).solve(equations(y) - y)
            new = y + step
            d = np.abs(new - y)
            converged = bool(np.all((d < np.abs(new + y) * RELATIVE) | (d < ABSOLUTE)))
            y = new
            if (converged and iteration >= FLOOR) or iteration > LIMIT:
                break
        for j, name in enumerate(("C", "I", "WP", "X", "P", "K")):
            solution[name][:, t] = y[np.arange(n) * 6 + j]
    return sum(float(np.sum(solution[name][:, -1])) for name in solution)


def main():
    copies = int(sys.argv[1])
    repeats = int(sys.argv[2])
    total = 0.0
    for _ in range(repeats):
        start = time.perf_counter()
        cpu = time.process_time()
        total = solve(copies)
        print("%.9f %.9f" % (time.process_time() - cpu, time.perf_counter() - start), flush=True)
    print("sum %.6f" % total)


if __name__ == "__main__":
    main()
