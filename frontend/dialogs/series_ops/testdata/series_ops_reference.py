"""Reference values for series_ops_dialogs_test.cpp, computed from the textbook definitions
with exact fractions (no engine code, no C++ code). Run: python3 series_ops_reference.py"""
from fractions import Fraction as F
import math

X = [3, 5, 4, 8, 7, 9, 12, 10, 13, 15, 14, 18]          # quarterly 1980Q1..1982Q4
XM = [3, 5, None, 8, 7, None, 12, 10, 13, 15, 14, 18]


def show(name, values):
    print(name, ", ".join("M" if v is None else repr(round(float(v), 10)) for v in values))


def rolling_mean(x, n):
    return [None if i + 1 < n else F(sum(x[i - n + 1:i + 1]), n) for i in range(len(x))]


def weighted(x, n):
    total = n * (n + 1) // 2
    return [None if i + 1 < n else F(sum((n - k) * x[i - k] for k in range(n)), total)
            for i in range(len(x))]


def exp_smooth(x, c):
    out, s = [], None
    for v in x:
        if v is None:
            out.append(None)
            continue
        s = F(v) if s is None else c * v + (1 - c) * s
        out.append(s)
    return out


def solve(a, b):
    """Gauss-Jordan on exact fractions."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = next(r for r in range(c, n) if m[r][c] != 0)
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c and m[r][c] != 0:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] for i in range(n)]


def ols(rows, y):
    k = len(rows[0])
    xtx = [[sum(F(r[i]) * r[j] for r in rows) for j in range(k)] for i in range(k)]
    xty = [sum(F(r[i]) * v for r, v in zip(rows, y)) for i in range(k)]
    return solve(xtx, xty)


def trend(x, terms, seasons, log=False):
    def row(i):
        t = i + 1
        r = terms(t)
        if seasons > 1:
            r += [1 if i % seasons == s else 0 for s in range(1, seasons)]
        return r
    present = [i for i, v in enumerate(x) if v is not None]
    if log:
        y = [math.log(x[i]) for i in present]
        rows = [[float(v) for v in row(i)] for i in present]
        # Normal equations in floating point for the logarithmic curves.
        k = len(rows[0])
        xtx = [[sum(r[a] * r[b] for r in rows) for b in range(k)] for a in range(k)]
        xty = [sum(r[a] * v for r, v in zip(rows, y)) for a in range(k)]
        beta = solve([[F(v) for v in r] for r in xtx], [F(v) for v in xty])
    else:
        beta = ols([row(i) for i in present], [x[i] for i in present])
    last = present[-1]
    out = list(x)
    for i in range(last + 1, len(x)):
        fit = sum(float(b) * float(v) for b, v in zip(beta, row(i)))
        out[i] = math.exp(fit) if log else fit
    return out


T8 = X[:8] + [None] * 4
show("MOVAVG3", rolling_mean(X, 3))
show("WEIGHTED3", weighted(X, 3))
show("EXPSMOOTH.3", exp_smooth(XM, F(3, 10)))
show("LINEAR", trend(T8, lambda t: [1, t], 0))
show("PARABOLIC_SEASONAL", trend(T8, lambda t: [1, t, t * t], 4))
show("EXPONENTIAL", trend(T8, lambda t: [1, t], 0, log=True))
show("INVERSE", trend(T8, lambda t: [1, F(1, t)], 0))
show("SQUARE_ROOT", trend(T8, lambda t: [1, math.sqrt(t)], 0))
show("LOG_PARABOLIC_SEASONAL", trend(T8, lambda t: [1, t, t * t], 4, log=True))
base = F(sum(X[4:8]), 4)
show("REBASE", [100 * F(v) / base for v in X])
print("COLLAPSE_TOTAL", [sum(X[4 * k:4 * k + 4]) for k in range(3)])
print("COLLAPSE_AVERAGE", [F(sum(X[4 * k:4 * k + 4]), 4) for k in range(3)])
# Linear interpolation through the annual values placed at the middle of their years
# (t = 2.5, 6.5, 10.5 in quarters from 1980Q1 = 1), extended on the end segments' lines:
# each year's four quarters then average to its annual value.
Y = [10, 20, 30]
mid = [2.5, 6.5, 10.5]
def interp(t):
    k = 0 if t < mid[1] else 1
    return Y[k] + (Y[k + 1] - Y[k]) * (t - mid[k]) / (mid[k + 1] - mid[k])
show("INTERPOLATE_LINEAR", [interp(t) for t in range(1, 13)])
# Splice at 1981Q2 (index 5): the first series scaled by the ratio of the two there.
S1 = [1, 2, 3, 4, 5, 6] + [None] * 6
S2 = [None] * 4 + [10, 12, 14, 16, 18, 20, 22, 24]
ratio = F(S2[5], S1[5])
show("SPLICE", [S1[i] * ratio if i < 5 else S2[i] for i in range(12)])
# Linear filling of missing values between present neighbours.
show("SMOOTH_LINEAR", [3, 5, F(5 + 8, 2), 8, 7, F(7 + 12, 2), 12, 10, 13, 15, 14, 18])
