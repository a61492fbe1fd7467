#!/usr/bin/env python3
"""Smoothed plots against scipy's CubicHermiteSpline with the same tangents.

Writes smooth_cases.txt beside this script: for each case its source points and the curve
that scipy gives through them, segment by segment, with the tangents the rules give (central
differences, one-sided beside a missing point, 0 at a missing point). Points of a segment that
touches a missing observation are missing. The renderer's unit test (GraSmoothing.*) reads the
file. Run again only when a rule changes (needs python3-scipy):

    /usr/bin/python3 tests/gra_draw/smooth_check.py
"""

import math
import os
import struct

from scipy.interpolate import CubicHermiteSpline

MISSING = struct.unpack("f", struct.pack("f", 1.0e15))[0]


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def slopes(ys):
    n = len(ys)
    out = []
    for i in range(n):
        prev = i > 0 and ys[i - 1] != MISSING
        nxt = i + 1 < n and ys[i + 1] != MISSING
        if prev and nxt:
            out.append((ys[i + 1] - ys[i - 1]) * 0.5)
        elif ys[i] == MISSING:
            out.append(0.0)
        elif prev:
            out.append(ys[i] - ys[i - 1])
        elif nxt:
            out.append(ys[i + 1] - ys[i])
        else:
            out.append(0.0)
    return out


def curve(xs, ys):
    n = len(xs)
    steps = (999 - n) // (n - 1) + 1
    h = xs[1] - xs[0]
    m = slopes(ys)
    out = []
    for i in range(n):
        out.append((xs[i], ys[i]))
        if i + 1 == n:
            break
        ts = [k / (steps + 1) for k in range(1, steps + 1)]
        if ys[i] == MISSING or ys[i + 1] == MISSING:
            out += [(xs[i] + t * h, None) for t in ts]
            continue
        spline = CubicHermiteSpline([xs[i], xs[i + 1]], [ys[i], ys[i + 1]],
                                    [m[i] / h, m[i + 1] / h])
        out += [(xs[i] + t * h, float(spline(xs[i] + t * h))) for t in ts]
    return out


def case(name, x0, h, ys):
    xs = [f32(x0 + i * h) for i in range(len(ys))]
    return name, xs, [MISSING if y is None else f32(y) for y in ys]


CASES = [
    case("three_points", 0.0, 1.0, [0.0, 2.0, 0.0]),
    case("missing_middle", 0.0, 1.0, [1.0, 3.0, None, 2.0, 5.0]),
    case("missing_first", 10.0, 0.5, [None, 4.0, 1.0, 6.0]),
    case("pair_between_gaps", 0.0, 2.0, [None, 1.0, 4.0, None, 7.0, 2.0, 3.0]),
    case("wavy_fifty", 3.0, 0.75, [50 * math.sin(i / 3.0) + i for i in range(50)]),
    case("most_points", 100.0, 0.25,
         [None if i % 97 == 40 else 20 * math.cos(i / 17.0) + (i % 7) for i in range(999)]),
]


def text(v):
    # Nine significant digits hold a single-precision number exactly.
    return "M" if v is None or v == MISSING else "%.9g" % v


def main():
    lines = ["# case NAME N, N source points 'x y', then 'curve COUNT' and the curve points"]
    for name, xs, ys in CASES:
        lines.append("case %s %d" % (name, len(xs)))
        lines += ["%s %s" % (text(x), text(y)) for x, y in zip(xs, ys)]
        pts = curve(xs, ys)
        lines.append("curve %d" % len(pts))
        lines += ["%s %s" % (text(x), text(y)) for x, y in pts]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "smooth_cases.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
