#!/usr/bin/env python3
"""Reference values of the builder's transformation words on one quarterly series with a
missing value inside (1981Q2), computed from their textbook definitions, independent of the
engine: period-on-period and year-ago changes, annualised growth, year-to-date sums and
means. Prints, per word, the values of 1981Q1 to 1982Q4 (NA where an input is missing)."""
import math

X = [100.0, 102.0, 101.0, 105.0, 107.0, None, 110.0, 108.0, 112.0, 115.0, 113.0, 118.0]
FIRST = 4  # 1981Q1
PER_YEAR = 4


def lag(t, k):
    return X[t - k] if t - k >= 0 else None


def ok(*values):
    return all(v is not None for v in values)


def word(name, t):
    x, x1, x4 = X[t], lag(t, 1), lag(t, 4)
    if name == "DIFF":
        return x - x1 if ok(x, x1) else None
    if name == "LOG":
        return math.log(x) if ok(x) else None
    if name == "DLOG":
        return math.log(x / x1) if ok(x, x1) else None
    if name == "EXP":
        return math.exp(x / 100.0) if ok(x) else None
    if name == "PCH":
        return 100.0 * (x / x1 - 1.0) if ok(x, x1) else None
    if name == "CAR":
        return 100.0 * ((x / x1) ** PER_YEAR - 1.0) if ok(x, x1) else None
    if name == "DIFFYA":
        return x - x4 if ok(x, x4) else None
    if name == "DLOGYA":
        return math.log(x / x4) if ok(x, x4) else None
    if name == "PCHYA":
        return 100.0 * (x / x4 - 1.0) if ok(x, x4) else None
    if name == "SAR":
        return 100.0 * PER_YEAR * (x / x1 - 1.0) if ok(x, x1) else None
    if name in ("YTDMEAN", "YTDSUM"):
        start = t - t % PER_YEAR
        part = X[start:t + 1]
        if not ok(*part):
            return None
        return sum(part) / len(part) if name == "YTDMEAN" else sum(part)
    if name == "ABS":
        return abs(x - 106.0) if ok(x) else None
    raise ValueError(name)


for name in ["DIFF", "LOG", "DLOG", "EXP", "PCH", "CAR", "DIFFYA", "DLOGYA", "PCHYA", "SAR",
             "YTDMEAN", "YTDSUM", "ABS"]:
    values = [word(name, t) for t in range(FIRST, len(X))]
    print(name, " ".join("NA" if v is None else "%.12g" % v for v in values))
