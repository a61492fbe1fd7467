#!/usr/bin/env python3
"""Axis scales and value labels, written out once from the rules in plain Python.

Writes scale_cases.txt beside this script: one line per data set, its inputs and the scale
and label texts these rules give. The renderer's unit test (GraScale.MatchesPythonTranscription)
reads the file and makes the same scales in C++. Run again only when a rule changes:

    python3 tests/gra_draw/scale_check.py
"""

import math
import os
import struct

MISSING = 1.0e15
LINEAR, LOGEXP, LOGARITH = 0, 1, 2


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


class Scale:
    def __init__(self):
        self.lo = 0.0
        self.hi = 0.0
        self.log = 0
        self.rev = 0
        self.count = 0
        self.ticks = []


def widen_zero(sc):
    if sc.hi - sc.lo != 0:
        return
    sc.hi = sc.hi + abs(sc.hi) / 2
    sc.lo = sc.lo - abs(sc.lo) / 2
    if sc.hi - sc.lo == 0:
        sc.lo, sc.hi = -0.5, 0.5


def smallest_step(m, target):
    # m * 10**k for the smallest integer k that reaches target
    k = math.floor(math.log10(target / m))
    while m * 10.0 ** k < target:
        k += 1
    while m * 10.0 ** (k - 1) >= target:
        k -= 1
    return m * 10.0 ** k


def linear(sc, low_fixed, high_fixed, wider_low, fixed_switch, fixed_count):
    if not (math.isfinite(sc.lo) and math.isfinite(sc.hi)):
        return False
    widen_zero(sc)
    span = sc.hi - sc.lo
    if not math.isfinite(span) or span / 8 < 2.2250738585072014e-308:
        return False
    start = sc.lo - span / 19 if wider_low else sc.lo
    if fixed_switch and fixed_count >= 2:
        counts, table = [fixed_count], list(range(1, 10))
    else:
        counts, table = list(range(5, 10)), [1, 2, 5]
    best = None
    for n in counts:
        for m in table:
            s = smallest_step(m, span / (n - 1))
            first = math.floor(start / s) * s
            last = first + s * (n - 1)
            if last >= sc.hi and (best is None or last - first < best[2] - best[1]):
                best = (n, first, last)
    if best is None:
        return False
    n, first, last = best
    a = sc.lo if low_fixed else first
    b = sc.hi if high_fixed else last
    sc.count = n
    sc.ticks = [a + (b - a) * i / (n - 1) for i in range(n)]
    sc.lo, sc.hi = a, b
    return all(math.isfinite(t) for t in sc.ticks + [sc.lo, sc.hi])


def decade_under(v):
    d = math.floor(math.log10(v))
    while 10.0 ** d >= v:
        d -= 1
    while 10.0 ** (d + 1) < v:
        d += 1
    return d


def snap(m):
    r = float(round(m))
    return r if abs(m - r) < 0.0001 else m


def decades(sc, low_fixed, high_fixed):
    widen_zero(sc)
    if not sc.lo > 0 or not math.isfinite(sc.hi):
        return False
    a, b = math.log10(sc.lo), math.log10(sc.hi)
    margin = (b - a) / 19
    du, dt = decade_under(sc.lo), decade_under(sc.hi)
    if du == dt:
        return False
    lm = 10.0 ** ((a if low_fixed else a - margin) - du)
    if not lm > 0:
        return False
    while lm < 1 and snap(lm) != 1:
        lm *= 10
        du -= 1
    lm = snap(lm)
    if lm == 1:
        lm, du = 10.0, du - 1
    hm = snap(sc.hi / 10.0 ** dt)
    if hm == 1:
        hm, dt = 10.0, dt - 1
    if dt <= du:
        return False

    per_decade = {1: 9, 2: 5, 5: 2}
    options = []
    for s in (1, 2, 5):
        if lm < s:
            bottom = 1.0
            bottom_values = [1.0] + [float(j) for j in range(s, 11, s)]
        else:
            bottom = math.floor(lm / s) * s
            bottom_values = []
            v = bottom
            while v <= 10:
                bottom_values.append(v)
                v += s
        top = math.ceil(hm / s) * s
        top_values = [float(j) for j in range(2 if s == 1 else s, int(top) + 1, s)]
        middle = max(0, dt - du - 1) * per_decade[s]
        options.append((s, len(bottom_values) + middle + len(top_values), bottom, top,
                        bottom_values, top_values))

    chosen = None
    for opt in options:
        if 5 <= opt[1] <= 9:
            width = math.log10(opt[3] * 10.0 ** dt) - math.log10(opt[2] * 10.0 ** du)
            if chosen is None or width < chosen[0]:
                chosen = (width, opt)
    if chosen is None:
        if all(opt[1] > 9 for opt in options):
            first = du + 1 if lm == 10 else du
            sc.ticks = [10.0 ** k for k in range(first, dt + 2)]
            sc.lo, sc.hi = sc.ticks[0], sc.ticks[-1]
            sc.count = len(sc.ticks)
            return True
        return False
    s, _, bottom, top, bottom_values, top_values = chosen[1]
    values = [m * 10.0 ** du for m in bottom_values]
    for d in range(du + 1, dt):
        values += [float(m) * 10.0 ** d for m in range(2 if s == 1 else s, 11, s)]
    values += [m * 10.0 ** dt for m in top_values]
    ticks = []
    for v in values:
        if high_fixed and v > sc.hi:
            ticks.append(sc.hi)
            break
        ticks.append(v)
    sc.ticks = ticks
    sc.lo = bottom * 10.0 ** du
    if not high_fixed:
        sc.hi = top * 10.0 ** dt
    sc.count = len(ticks)
    return True


def finish(kind, is_y, fixed_switch, fixed_count, sc, low_fixed, high_fixed):
    if kind == LOGEXP:
        trial = Scale()
        trial.__dict__.update({k: (list(v) if isinstance(v, list) else v)
                               for k, v in sc.__dict__.items()})
        if decades(trial, low_fixed, high_fixed):
            sc.__dict__.update(trial.__dict__)
            return 0
    lf = bool(sc.log) or low_fixed
    return 0 if linear(sc, lf, high_fixed, is_y and not lf, fixed_switch, fixed_count) else 15


def make(case):
    sc = Scale()
    sc.log = 1 if case["kind"] != LINEAR else 0
    sc.rev = case["reverse"]
    if not case["groups"]:
        sc.lo, sc.hi = (0.1 if sc.log else 0.0), 1.0
        return finish(case["kind"], case["y"], case["fs"], case["fc"], sc, True, True), sc
    dmin, dmax = case["dmin"], case["dmax"]
    if dmin == MISSING:
        return (16 if sc.log else 17), sc
    sc.lo, sc.hi = dmin, dmax
    le, he, low, high = case["le"], case["he"], case["low"], case["high"]
    if (le and not math.isfinite(low)) or (he and not math.isfinite(high)):
        return 15, sc
    lf = hf = False
    if le and he:
        if sc.log and (low <= 0 or high <= 0):
            return 18, sc
        if low == high:
            return 19, sc
        sc.lo, sc.hi = min(low, high), max(low, high)
        lf = hf = True
    elif le:
        if sc.log and low <= 0:
            return 18, sc
        if low < dmax:
            sc.lo, lf = low, True
    elif he:
        if sc.log and high <= 0:
            return 18, sc
        if high > dmin:
            sc.hi, hf = high, True
    return finish(case["kind"], case["y"], case["fs"], case["fc"], sc, lf, hf), sc


def copy_of(other, case):
    sc = Scale()
    sc.lo, sc.hi, sc.log, sc.rev = other.lo, other.hi, other.log, other.rev
    if case["copy"] == 2:
        sc.count, sc.ticks = other.count, list(other.ticks)
        return 0, sc
    return finish(case["ckind"], case["y"], case["fs"], case["fc"], sc, True, True), sc


def number_format(lo, hi, decimals, width):
    big = max(abs(lo), abs(hi))
    digits = 1 if big < 1 else int(math.log10(big)) + 1
    if decimals < 0:
        d = f32(hi - lo)
        for limit, n in ((1e-5, 7), (1e-4, 6), (1e-3, 5), (0.01, 4), (0.1, 3), (1.0, 2)):
            if d <= f32(limit):
                decimals = n
                break
        else:
            if d < 5:
                decimals = 1
            else:
                decimals = 1 if (lo != math.floor(lo) or hi != math.floor(hi)) else 0
    point = decimals != 0
    sign = 1 if lo < 0 else 0
    natural = int(point) + digits + decimals + sign
    if width >= 0 and width != natural:
        if width > natural:
            digits += width - natural
        elif decimals > natural - width:
            decimals -= natural - width
        else:
            decimals, point, digits = 0, False, max(0, width - sign)
        natural = width
    return digits, decimals, point, natural


def text_of(v, fmt):
    digits, decimals, point, _ = fmt
    s = ("%#.*f" if point and decimals == 0 else "%.*f") % (decimals, v)
    if digits == 0:
        if s.startswith("0."):
            s = s[1:]
        elif s.startswith("-0."):
            s = "-" + s[2:]
    return s


def case(name, **kw):
    c = dict(name=name, kind=LINEAR, y=1, le=0, he=0, low=0.0, high=0.0, fs=0, fc=0, groups=1,
             dmin=0.0, dmax=100.0, copy=0, ckind=LINEAR, dec=-1, width=-1, reverse=0)
    c.update(kw)
    return c


CASES = [
    case("zero_to_hundred_y"),
    case("zero_to_hundred_x", y=0),
    case("single_value", dmin=10.0, dmax=10.0),
    case("single_negative", dmin=-7.0, dmax=-7.0),
    case("all_zero", dmin=0.0, dmax=0.0),
    case("negative_span", dmin=-250.0, dmax=-3.0),
    case("both_signs", dmin=-17.3, dmax=42.9),
    case("tiny_span", dmin=0.002, dmax=0.009),
    case("tiny_span_offset", dmin=1000.0001, dmax=1000.0004),
    case("huge_span", dmin=-3.2e12, dmax=8.7e13),
    case("huge_values", dmin=1e250, dmax=4e251),
    case("fraction_values", dmin=10.5, dmax=500.0),
    case("whole_values", dmin=10.0, dmax=500.0),
    case("three_to_seven", dmin=3.0, dmax=7.0),
    case("reversed", dmin=2.0, dmax=97.0, reverse=1),
    case("fixed_low", le=1, low=-10.0, dmin=5.0, dmax=73.0),
    case("fixed_low_above_data", le=1, low=80.0, dmin=5.0, dmax=73.0),
    case("fixed_high", he=1, high=200.0, dmin=5.0, dmax=73.0),
    case("fixed_high_below_data", he=1, high=3.0, dmin=5.0, dmax=73.0),
    case("fixed_both", le=1, he=1, low=1.0, high=3.0, dmin=5.0, dmax=73.0),
    case("fixed_swapped", le=1, he=1, low=3.0, high=1.0),
    case("fixed_equal", le=1, he=1, low=2.0, high=2.0),
    case("fixed_not_finite", le=1, low=float("inf")),
    case("only_missing", dmin=MISSING, dmax=-MISSING),
    case("only_missing_log", kind=LOGEXP, dmin=MISSING, dmax=-MISSING),
    case("no_groups", groups=0),
    case("no_groups_log", groups=0, kind=LOGEXP),
    case("log_decades", kind=LOGEXP, dmin=3.0, dmax=4500.0),
    case("log_one_decade", kind=LOGEXP, dmin=1.5, dmax=8.0),
    case("log_across_one", kind=LOGEXP, dmin=2.0, dmax=35.0),
    case("log_small", kind=LOGEXP, dmin=0.003, dmax=0.2),
    case("log_margin_below_decade", kind=LOGEXP, dmin=1.02, dmax=5000.0),
    case("log_margin_at_decade", kind=LOGEXP, dmin=10.0001, dmax=30.0),
    case("log_wide", kind=LOGEXP, dmin=0.5, dmax=2.0e9),
    case("log_power_of_ten_ends", kind=LOGEXP, dmin=10.0, dmax=1000.0),
    case("log_fixed_low", kind=LOGEXP, le=1, low=1.0, dmin=3.0, dmax=800.0),
    case("log_fixed_high", kind=LOGEXP, he=1, high=700.0, dmin=3.0, dmax=450.0),
    case("log_fixed_both", kind=LOGEXP, le=1, he=1, low=2.0, high=300.0),
    case("log_fixed_low_not_positive", kind=LOGEXP, le=1, low=0.0, dmin=3.0, dmax=80.0),
    case("log_fixed_high_not_positive", kind=LOGEXP, he=1, high=-5.0, dmin=3.0, dmax=80.0),
    case("log_single_value", kind=LOGEXP, dmin=50.0, dmax=50.0),
    case("logarithmic_even", kind=LOGARITH, dmin=2.0, dmax=950.0),
    case("logarithmic_fixed_high", kind=LOGARITH, he=1, high=1000.0, dmin=2.0, dmax=950.0),
    case("fixed_count_4", fs=1, fc=4, dmin=0.0, dmax=100.0),
    case("fixed_count_11", fs=1, fc=11, dmin=-3.0, dmax=17.0),
    case("fixed_count_x", fs=1, fc=6, y=0, dmin=13.0, dmax=91.0),
    case("fixed_count_too_small", fs=1, fc=1, dmin=0.0, dmax=100.0),
    case("copy_range", dmin=-12.0, dmax=310.0, copy=1),
    case("copy_ticks", dmin=-12.0, dmax=310.0, copy=2),
    case("copy_log_ticks", kind=LOGEXP, dmin=3.0, dmax=4500.0, copy=2),
    case("copy_log_range_linear_kind", kind=LOGEXP, dmin=3.0, dmax=4500.0, copy=1),
    case("copy_log_range_decades", kind=LOGEXP, dmin=3.0, dmax=4500.0, copy=1, ckind=LOGEXP),
    case("given_decimals", dmin=0.0, dmax=100.0, dec=3),
    case("given_wider_width", dmin=0.0, dmax=100.0, width=8),
    case("given_narrower_width", dmin=0.002, dmax=0.009, width=4),
    case("given_width_drops_point", dmin=-0.5, dmax=0.5, width=2),
    case("given_width_no_digits", dmin=0.25, dmax=0.75, width=1),
]


def fmt(v):
    return repr(float(v))


def main():
    out = ["# name kind y le he low high fs fc groups dmin dmax copy ckind dec width reverse"
           " | result min max log reverse count ticks labels digits decimals width"]
    for c in CASES:
        result, sc = make(c)
        if result == 0 and c["copy"]:
            result, sc = copy_of(sc, c)
        inputs = [c["name"], c["kind"], c["y"], c["le"], c["he"], fmt(c["low"]), fmt(c["high"]),
                  c["fs"], c["fc"], c["groups"], fmt(c["dmin"]), fmt(c["dmax"]), c["copy"],
                  c["ckind"], c["dec"], c["width"], c["reverse"]]
        if result == 0:
            nf = number_format(sc.lo, sc.hi, c["dec"], c["width"])
            expected = [result, fmt(sc.lo), fmt(sc.hi), sc.log, sc.rev, sc.count,
                        ",".join(fmt(t) for t in sc.ticks),
                        ",".join(text_of(t, nf) for t in sc.ticks), nf[0], nf[1], nf[3]]
        else:
            expected = [result]
        out.append(" ".join(str(x) for x in inputs) + " | " + " ".join(str(x) for x in expected))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scale_cases.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
