#!/usr/bin/env python3
"""Writes engine/kernel/series_functions_test_table.inc: input series and the values the 48
built-in series functions must give over a quarterly PERIOD, computed here from the plain
definition of each function, for the functions' tests to check the engine against.

Run from the repository root: python3 tools/gen_series_function_fixtures.py
"""
import datetime as dt
import math
import os

NA = None  # a missing value
FREQUENCY = 200  # quarterly
PPY = 4
FIRST, LAST = 90 * 4 + 0, 92 * 4 + 3  # 1990Q1 .. 1992Q4
PERIODS = list(range(FIRST, LAST + 1))

# Input series: first period and values (None = missing).
SERIES = {
    # 1989Q1 .. 1992Q4, missing at 1991Q2 (365), negative and fractional values
    "X": (356, [3.0, 4.5, -2.0, 7.5, 8.0, 6.25, 10.0, -7.0, 9.5, NA, 12.0, 11.0, 2.5, 14.0,
                15.0, 13.5]),
    # 1989Q3 .. 1992Q4: starts after X, has negatives
    "Y": (358, [2.0, 2.5, 3.0, -4.0, -5.0, 6.0, 6.6, 7.0, 8.5, 9.0, 10.0, 9.0, 12.5, 13.0]),
    # ends before the PERIOD does: for FORECAST
    "Z": (356, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0]),
    # cost and benefit flows over the PERIOD, and a rate
    "C": (360, [100.0, 50.0, 10.0, 0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0, 20.0]),
    "B": (360, [0.0, 0.0, 20.0, 25.0, 30.0, 30.0, 30.0, 30.0, 25.0, 25.0, 20.0, 20.0]),
    "R": (360, [8.0, 8.0, 8.0, 8.0, 6.0, 6.0, 6.0, 6.0, 5.0, 5.0, 5.0, 5.0]),
    "CM": (360, [100.0, 50.0, NA, 0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0, 20.0]),
}


def at(name, p):
    first, values = SERIES[name]
    i = p - first
    return values[i] if 0 <= i < len(values) else NA


def per_period(f, *names_and_lags):
    """f over each PERIOD period of the values at (name, lag) pairs; NA when any is missing."""
    out = []
    for t in PERIODS:
        args = [at(n, t - lag) for n, lag in names_and_lags]
        out.append(NA if any(a is None for a in args) else f(t, *args))
    return out


def safe(f):
    def g(*a):
        try:
            r = f(*a)
        except (ValueError, ZeroDivisionError, OverflowError):
            return NA
        if r is None or not math.isfinite(r) or abs(r) > 1e15:
            return NA
        return r
    return g


def sign(v):
    return -1.0 if v < 0 else 1.0


def dot(x1, x2):
    return sign(x2) * 100.0 * (x1 / x2 - 1.0)


def compound(x1, x2, p):
    r = x1 / x2
    return sign(x2) * 100.0 * (sign(r) * abs(r) ** p - 1.0)


def simple(x1, x2, p):
    return sign(x2) * 100.0 * (x1 / x2 - 1.0) * p


def rnd(x):
    return float(round(x + 0.0001 if x >= 0 else x - 0.0001))


def median(values):
    v = sorted(values)
    m = len(v)
    return v[m // 2] if m % 2 else (v[m // 2 - 1] + v[m // 2]) / 2.0


def variance(values):
    m = len(values)
    mean = sum(values) / m
    return sum((x - mean) ** 2 for x in values) / m if m > 1 else 0.0


def std(values):
    m = len(values)
    mean = sum(values) / m
    return math.sqrt(sum((x - mean) ** 2 for x in values) / (m - 1)) if m > 1 else 0.0


def year_and_quarter(p):
    return p // PPY, p % PPY + 1


def window(name, t, count, step):
    return [at(name, t - k * step) for k in range(count)]


def looped(f, name, count, step):
    out = []
    for t in PERIODS:
        v = window(name, t, count, step)
        out.append(NA if any(x is None for x in v) else f(t, v))
    return out


# ---- financial functions ----

def factor(rate, k):
    if rate is None:
        return NA
    base = 1.0 + rate / (PPY * 100.0)
    if base <= 0 or -k * math.log(base) >= 50:
        return NA
    return base ** (-k)


def npv(cost, benefit, rate, upto, off1=0.0, off2=1.0):
    total = 0.0
    for p in range(FIRST, upto + 1):
        c, b = at(cost, p), at(benefit, p)
        k = p - FIRST
        f1, f2 = factor(rate, k + off1), factor(rate, k + off2)
        if None in (c, b, f1, f2):
            return NA
        total += b * f2 - c * f1
    return total


def future(cost, benefit, rate):
    total = 0.0
    for p in PERIODS:
        c, b = at(cost, p), at(benefit, p)
        k = LAST - p
        f1, f2 = factor(rate, k - 0.0), factor(rate, k - 1.0)
        if None in (c, b, f1, f2):
            return NA
        total += b / f2 - c / f1
    return total


def bencost(cost, benefit, rate):
    pc = pb = 0.0
    for p in PERIODS:
        c, b = at(cost, p), at(benefit, p)
        k = p - FIRST
        f1, f2 = factor(rate, k), factor(rate, k + 1)
        if None in (c, b, f1, f2):
            return NA
        pc += c * f1
        pb += b * f2
    return NA if pc == 0 else pb / pc


def irr(cost, benefit, guess):
    value0 = npv(cost, benefit, 0.0, LAST)
    if value0 is None:
        return NA
    if guess is None or not guess > 0:
        guess = 10.0
    prev_rate, prev_value, trial = 0.0, value0, guess
    for _ in range(50):
        value = npv(cost, benefit, trial, LAST)
        if value is None or value == prev_value:
            return trial
        nxt = trial - value * (trial - prev_rate) / (value - prev_value)
        if abs(value) <= 0.01:
            return nxt
        prev_rate, prev_value, trial = trial, value, nxt
    return NA


def constant(value):
    return [value] * len(PERIODS)


def randu_sequence(n):
    seed, out = 0.3142857142857143, []
    for _ in range(n):
        v = seed
        v = 0.00001 if not v > 0 else (0.99999 if v >= 1 else v)
        a = int(math.trunc(v * 2147483647.0)) + 1
        v = ((a * 65539) % 2147483647) / 2147483648.0
        v = 0.00001 if not v > 0 else (0.99999 if v >= 1 else v)
        seed = v
        out.append(v)
    return out


def forecast_z():
    first, values = SERIES["Z"]
    z = {first + i: v for i, v in enumerate(values)}
    last_held = first + len(values) - 1
    for t in range(last_held + 1, LAST + 1):
        z[t] = z[t - 1] * 1.1
    return [z[t] for t in PERIODS]


def engine_weekday(y, m, d):
    return float(dt.date(y, m, d).isoweekday() % 7)  # 0 = Sunday


CASES = [
    ("LOG(Y)", per_period(lambda t, y: safe(math.log)(y), ("Y", 0))),
    ("EXP(X / 10)", per_period(lambda t, x: math.exp(x / 10), ("X", 0))),
    ("DIFF(X)", per_period(lambda t, a, b: a - b, ("X", 0), ("X", 1))),
    ("DIFF(2, X)", per_period(lambda t, a, b: a - b, ("X", 0), ("X", 2))),
    ("DIFF(8, X)", per_period(lambda t, a, b: a - b, ("X", 0), ("X", 8))),
    ("DOT(Y)", per_period(lambda t, a, b: dot(a, b), ("Y", 0), ("Y", 1))),
    ("DOT(3, Y)", per_period(lambda t, a, b: dot(a, b), ("Y", 0), ("Y", 3))),
    ("DLOG(Y)", per_period(lambda t, a, b: safe(lambda: math.log(a / b))(), ("Y", 0), ("Y", 1))),
    ("DLOG(2, Y)",
     per_period(lambda t, a, b: safe(lambda: math.log(a / b))(), ("Y", 0), ("Y", 2))),
    ("ADIFF(X)", per_period(lambda t, a, b: a - b, ("X", 0), ("X", 4))),
    ("ADOT(Y)", per_period(lambda t, a, b: dot(a, b), ("Y", 0), ("Y", 4))),
    ("ADLOG(Y)",
     per_period(lambda t, a, b: safe(lambda: math.log(a / b))(), ("Y", 0), ("Y", 4))),
    ("ABS(Y)", per_period(lambda t, y: abs(y), ("Y", 0))),
    ("RND(X / 3)", per_period(lambda t, x: rnd(x / 3), ("X", 0))),
    ("SQRT(ABS(Y))", per_period(lambda t, y: math.sqrt(abs(y)), ("Y", 0))),
    ("SQRT(Y)", per_period(lambda t, y: safe(math.sqrt)(y), ("Y", 0))),
    ("MAX(X, Y, 5)", per_period(lambda t, x, y: max(x, y, 5.0), ("X", 0), ("Y", 0))),
    ("MEAN(X, Y)", per_period(lambda t, x, y: (x + y) / 2, ("X", 0), ("Y", 0))),
    ("MIN(X, Y)", per_period(lambda t, x, y: min(x, y), ("X", 0), ("Y", 0))),
    ("SUM(X, Y, 1)", per_period(lambda t, x, y: x + y + 1, ("X", 0), ("Y", 0))),
    ("SUM2(X, Y)", per_period(lambda t, x, y: x * x + y * y, ("X", 0), ("Y", 0))),
    ("VARIANCE(X, Y, 2)", per_period(lambda t, x, y: variance([x, y, 2.0]), ("X", 0), ("Y", 0))),
    ("VARIANCE(Y)", constant(variance([at("Y", p) for p in PERIODS]))),
    ("STD(X, Y, 1)", per_period(lambda t, x, y: std([x, y, 1.0]), ("X", 0), ("Y", 0))),
    ("MEDIAN(X, Y, 3, 7)", per_period(lambda t, x, y: median([x, y, 3.0, 7.0]), ("X", 0),
                                      ("Y", 0))),
    ("MEDIAN(Y[1990Q1-1990Q3])", constant(median([at("Y", p) for p in range(360, 363)]))),
    ("MEAN(X)", constant(NA)),
    ("MAX(Y)", constant(max(at("Y", p) for p in PERIODS))),
    ("SUM(X[1989Q1-1990Q4])", constant(sum(at("X", p) for p in range(356, 364)))),
    ("DATEWDAY(1990:3:15)", constant(engine_weekday(1990, 3, 15))),
    ("DATEWDAY(1991Q2)", constant(engine_weekday(1991, 4, 1))),
    ("DATEYEAR(2003:7:4)", constant(103.0)),
    ("DATEMONTH(1991Q3)", constant(7.0)),
    ("DATEDAY(1990:12:25)", constant(25.0)),
    ("IRR(C, B)", constant(irr("C", "B", None))),
    ("IRR(C, B, R)", constant(irr("C", "B", at("R", FIRST)))),
    ("CIRR(C, B)", constant(100.0 * math.log(1.0 + irr("C", "B", None) / 100.0))),
    ("NPV(C, B, R)", constant(npv("C", "B", at("R", FIRST), LAST))),
    ("NPV(C, B, 8, 0, 0)", constant(npv("C", "B", 8.0, LAST, 0.0, 0.0))),
    ("NPV(CM, B, 8)", constant(NA)),
    ("PAYBACK(C, B, 8)", [NA if npv("C", "B", 8.0, t) is None
                          else (1.0 if npv("C", "B", 8.0, t) >= 0 else 0.0) for t in PERIODS]),
    ("BENCOST(C, B, 8)", constant(bencost("C", "B", 8.0))),
    ("FUTURE(C, B, 8)", constant(future("C", "B", 8.0))),
    ("STEP(1991, 2)", [1.0 if t >= 91 * 4 + 1 else 0.0 for t in PERIODS]),
    ("SPIKE(0, 3)", [1.0 if year_and_quarter(t)[1] == 3 else 0.0 for t in PERIODS]),
    ("SPIKE(1991, 0)", [1.0 if year_and_quarter(t)[0] == 91 else 0.0 for t in PERIODS]),
    ("SPIKE(91, 4)", [1.0 if year_and_quarter(t) == (91, 4) else 0.0 for t in PERIODS]),
    ("SWITCH(Y, X, 100)", per_period(lambda t, y, x: 100.0 if y >= 0 else x, ("Y", 0), ("X", 0))),
    ("FORECAST(Z, Z[-1] * 1.1)", forecast_z()),
    ("ZCAR(Y)", per_period(lambda t, a, b: compound(a, b, 4), ("Y", 0), ("Y", 1))),
    ("MOVAVG(3, X)", looped(lambda t, v: sum(v) / 3, "X", 3, 1)),
    ("MOVAVG(-2, X)", looped(lambda t, v: sum(v) / 2, "X", 2, -1)),
    ("ZSAR(Y)", per_period(lambda t, a, b: simple(a, b, 4), ("Y", 0), ("Y", 1))),
    ("MISSING(X)", [1.0 if at("X", t) is None else 0.0 for t in PERIODS]),
    ("YTDMEAN(X)",
     looped(lambda t, v: sum(v[:year_and_quarter(t)[1]]) / year_and_quarter(t)[1], "X", 4, 1)),
    ("YTDSUM(X)", looped(lambda t, v: sum(v[:year_and_quarter(t)[1]]), "X", 4, 1)),
    ("RANDU(0)", randu_sequence(len(PERIODS))),
    ("PERIOD(1990Q3, 1991Q2)", [1.0 if 362 <= t <= 365 else 0.0 for t in PERIODS]),
    ("AFTER(1991Q1)", [1.0 if t > 364 else 0.0 for t in PERIODS]),
    ("BEFORE(1991Q1)", [1.0 if t < 364 else 0.0 for t in PERIODS]),
    ("AFTER(1990)", [1.0 if t > 363 else 0.0 for t in PERIODS]),
    ("CALENDAR(0)", [float(year_and_quarter(t)[0] * 100 + year_and_quarter(t)[1])
                     for t in PERIODS]),
    ("TIMEPOINT(0)", [float(t) for t in PERIODS]),
    ("CARN(2, Y)", per_period(lambda t, a, b: compound(a, b, 2), ("Y", 0), ("Y", 2))),
    ("SARN(2, Y)", per_period(lambda t, a, b: simple(a, b, 2), ("Y", 0), ("Y", 2))),
    ("MOD(X, 3)", per_period(lambda t, x: math.fmod(round(x), 3), ("X", 0))),
    ("MOD(17, Y)", per_period(lambda t, y: math.fmod(17, round(y)), ("Y", 0))),
]


def c_number(v):
    return "NA" if v is None else repr(float(v))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "engine", "kernel", "series_functions_test_table.inc")
    lines = [
        "// Generated by tools/gen_series_function_fixtures.py from its own formulas; do not edit.",
        f"inline constexpr std::int32_t FixtureFrequency = {FREQUENCY};",
        f"inline constexpr std::int32_t FixtureFirst = {FIRST};",
        f"inline constexpr std::int32_t FixtureLast = {LAST};",
        "inline const fixture_series FixtureSeries[] = {",
    ]
    for name, (first, values) in SERIES.items():
        body = ", ".join(c_number(v) for v in values)
        lines.append(f'    {{"{name}", {first}, {{{body}}}}},')
    lines.append("};")
    lines.append("inline const fixture_case FixtureCases[] = {")
    for text, expected in CASES:
        assert len(expected) == len(PERIODS), text
        body = ", ".join(c_number(v) for v in expected)
        lines.append(f'    {{"{text}", {{{body}}}}},')
    lines.append("};")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
