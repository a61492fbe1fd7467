#!/usr/bin/env python3
"""Writes worksheet fixtures for the engine's tests, independently of the engine's own code.

Two outputs:
  * engine/datacmd/worksheet_extended_test_table.inc: 10-byte extended reals and the doubles they
    stand for, computed with Python integers and Fractions (float(Fraction) rounds to the
    nearest double, ties to even), so the engine's integer conversion is checked against an
    unrelated computation.
  * tests/data/worksheets/*: small worksheet files (one-sheet WKS and WK1, several-sheet WK3)
    built record by record, with the values each one holds listed in a .expect file beside it.

Run from the repository root: python3 tools/gen_worksheet_fixtures.py
"""
import math
import os
import struct
import sys
from fractions import Fraction

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# --- 10-byte extended reals -------------------------------------------------------------

def ext_bytes(sign, exponent, significand):
    return significand.to_bytes(8, "little") + ((sign << 15) | exponent).to_bytes(2, "little")


def ext_from_double(x):
    """The exact extended form of a double, from its bits."""
    bits = struct.unpack("<Q", struct.pack("<d", x))[0]
    sign = bits >> 63
    biased = (bits >> 52) & 0x7FF
    frac = bits & ((1 << 52) - 1)
    if biased == 0x7FF:
        return ext_bytes(sign, 0x7FFF, (1 << 63) | (frac << 11))
    if biased == 0 and frac == 0:
        return ext_bytes(sign, 0, 0)
    # value = sig * 2^exp2 with sig an integer
    if biased == 0:
        sig, exp2 = frac, -1074
    else:
        sig, exp2 = (1 << 52) | frac, biased - 1075
    shift = 63 - (sig.bit_length() - 1)
    sig <<= shift
    exp2 -= shift
    # the integer bit stands for 2^(e - 16383)
    return ext_bytes(sign, exp2 + 63 + 16383, sig)


def double_from_ext(raw):
    """The nearest double to an extended value (ties to even); infinities and NaNs as such."""
    sig = int.from_bytes(raw[:8], "little")
    top = int.from_bytes(raw[8:], "little")
    sign = -1 if top >> 15 else 1
    exponent = top & 0x7FFF
    if exponent == 0x7FFF:
        if (sig << 1) & ((1 << 64) - 1) == 0:
            return sign * math.inf
        return math.copysign(math.nan, sign)
    if sig == 0:
        return math.copysign(0.0, sign)
    scale = (exponent if exponent else 1) - 16383 - 63
    value = Fraction(sig) * (Fraction(2) ** scale)
    try:
        return sign * float(value)
    except OverflowError:
        return sign * math.inf


def double_bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def extended_cases():
    cases = []
    doubles = [0.0, -0.0, 1.0 / 3.0, -1.0 / 3.0, 1.0, -2.5, 5e-324, 2.2250738585072009e-308,
               2.2250738585072014e-308, 1.7976931348623157e308, -1.7976931348623157e308,
               1e15, 123456.789, math.inf, -math.inf]
    for x in doubles:
        cases.append(("double %r" % x, ext_from_double(x), double_bits(x), True))
    # NaN patterns: quiet and signalling, both signs.
    for sign, sig in ((0, 0xC000000000000000), (1, 0xC000000000000000), (0, 0x8000000000000001)):
        raw = ext_bytes(sign, 0x7FFF, sig)
        cases.append(("nan sign %d" % sign, raw, double_bits(double_from_ext(raw)), False))
    # Values that need rounding: 1 + 2^-53 (tie, stays 1), 1 + 3*2^-54 (rounds up),
    # 1 + 2^-53 + 2^-63 (above the tie), 3 + 2^-52 (tie, odd: up to even).
    one = 1 << 63
    extra = [
        ("tie to even down", ext_bytes(0, 16383, one | (1 << 10))),
        ("above half up", ext_bytes(0, 16383, one | (3 << 9))),
        ("just above tie", ext_bytes(0, 16383, one | (1 << 10) | 1)),
        ("tie to even up", ext_bytes(0, 16384, (3 << 62) | (3 << 10))),
        ("beyond double range", ext_bytes(0, 16383 + 1024, one)),
        ("below least subnormal", ext_bytes(0, 16383 - 1076, one)),
        ("half least subnormal", ext_bytes(0, 16383 - 1075, one)),
        ("above half least subnormal", ext_bytes(1, 16383 - 1075, one | 1)),
        ("subnormal rounding", ext_bytes(0, 16383 - 1060, one | (1 << 50) | (1 << 49))),
        ("extended denormal", ext_bytes(0, 0, 12345)),
        ("pseudo denormal", ext_bytes(0, 0, one)),
        ("unnormal", ext_bytes(0, 16383, 1 << 62)),
    ]
    for name, raw in extra:
        cases.append((name, raw, double_bits(double_from_ext(raw)), False))
    return cases


def write_extended_table():
    path = os.path.join(ROOT, "engine", "datacmd", "worksheet_extended_test_table.inc")
    lines = ["// Made by tools/gen_worksheet_fixtures.py: name, 10 bytes, bits of the double,",
             "// whether the double's own bytes are these (both directions).", ""]
    for name, raw, bits, both in extended_cases():
        b = ", ".join("0x%02X" % c for c in raw)
        lines.append('{"%s", {%s}, 0x%016XULL, %s},' % (name, b, bits, "true" if both else "false"))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


# --- worksheet files --------------------------------------------------------------------

def rec(rtype, body):
    return struct.pack("<HH", rtype, len(body)) + body


class Sheet:
    """Records of one worksheet in the order written."""

    def __init__(self, fmt):
        self.fmt = fmt  # "wks" or "wk3"
        self.records = []

    def addr(self, row, col, sheet=0):
        if self.fmt == "wk3":
            return struct.pack("<hBB", row, sheet, col)
        return struct.pack("<hh", col, row)

    def bof(self, version=None):
        if self.fmt == "wk3":
            body = struct.pack("<HH", 0x1000, 4) + self.addr(0, 0) + self.addr(0, 0)
            body += struct.pack("<HHBB", 1, 0, 1, 10) + bytes(8)
        else:
            body = struct.pack("<H", version or 0x0404)
        self.records.append(rec(0, body))

    def raw(self, rtype, body):
        self.records.append(rec(rtype, body))

    def name(self, name, first, last, rtype=None, first_word=0, extra=b""):
        field = name.encode()[:16].ljust(16, b"\0")
        if self.fmt == "wk3":
            body = struct.pack("<H", first_word) + field + self.addr(*first) + self.addr(*last)
            self.raw(rtype or 9, body + extra)
        else:
            body = field + self.addr(*first) + self.addr(*last)
            if (rtype or 11) == 71:
                body += b"\x07"
            self.raw(rtype or 11, body)

    def label(self, cell, text, prefix="'"):
        data = (prefix + text).encode("latin-1") + b"\0"
        if self.fmt == "wk3":
            self.raw(22, self.addr(*cell) + data)
        else:
            self.raw(15, b"\xff" + self.addr(*cell) + data)

    def string_cell(self, cell, text):
        self.raw(51, b"\xff" + self.addr(*cell) + ("'" + text).encode() + b"\0")

    def number(self, cell, value):
        if self.fmt == "wk3":
            self.raw(23, self.addr(*cell) + ext_from_double(value))
        else:
            self.raw(14, b"\x02" + self.addr(*cell) + struct.pack("<d", value))

    def number_bits(self, cell, bits):
        self.raw(14, b"\x02" + self.addr(*cell) + struct.pack("<Q", bits))

    def integer(self, cell, value):
        self.raw(13, b"\x00" + self.addr(*cell) + struct.pack("<h", value))

    def formula(self, cell, value, formula=b"\x01\x02\x03"):
        if self.fmt == "wk3":
            self.raw(25, self.addr(*cell) + ext_from_double(value) + formula)
        else:
            self.raw(16, b"\x02" + self.addr(*cell) + struct.pack("<d", value)
                     + struct.pack("<H", len(formula)) + formula)

    def small(self, cell, word):
        self.raw(24, self.addr(*cell) + struct.pack("<H", word))

    def na(self, cell):
        self.raw(21, self.addr(*cell))

    def eof(self):
        self.raw(1, b"")

    def bytes(self):
        return b"".join(self.records)


def flat_columns(fmt, names, dates, values, version=None, rtype=None):
    """Names along row 0 from column 1, dates down column 0 from row 1; values[i][j]."""
    s = Sheet(fmt)
    s.bof(version)
    s.name("NAMES", (0, 1), (0, len(names)), rtype=rtype)
    s.name("DATES", (1, 0), (len(dates), 0), rtype=rtype)
    for i, n in enumerate(names):
        s.label((0, i + 1), n)
    for j, d in enumerate(dates):
        s.label((j + 1, 0), d)
    for i in range(len(names)):
        for j in range(len(dates)):
            v = values[i][j]
            if v is not None:
                s.number((j + 1, i + 1), v)
    s.eof()
    return s


FIXTURES = {}
EXPECT = {}


def add(name, sheet, expect=""):
    FIXTURES[name] = sheet.bytes()
    if expect:
        EXPECT[name] = expect


def build_fixtures():
    # WKS, names along a row: two series, three annual dates, one relative date run.
    s = Sheet("wks")
    s.bof()
    s.raw(6, b"\x00\x00\x00\x00\x07\x00\x20\x00")  # a record the reader passes over
    s.name("OTHER", (5, 5), (6, 6))
    s.name("NAMES", (0, 1), (0, 3))
    s.name("DATES", (1, 0), (4, 0), rtype=71)
    s.label((0, 1), "GDP")
    s.label((0, 2), "cpi.a")
    s.label((0, 3), "")  # an empty name cell: out of use
    s.label((1, 0), "1990A")
    s.label((2, 0), "+")
    s.label((3, 0), "92a")
    s.label((4, 0), "DESC.A")
    s.label((4, 1), "Gross product")
    s.integer((1, 1), -7)
    s.number((2, 1), 1.0 / 3.0)
    s.formula((3, 1), 2.5)
    s.number_bits((1, 2), 0xFFF0000000000000)  # missing
    s.number((2, 2), 1.0e40)  # held to 1.0E+38
    s.number_bits((3, 2), 0x7FF8000000000000)  # NaN: 0
    s.string_cell((2, 3), "ignored")
    s.eof()
    add("columns.wks", s,
        "GDP.A 1990 -7\nGDP.A 1991 0.333333333333333315\nGDP.A 1992 2.5\n"
        "CPI.A 1990 NA\nCPI.A 1991 1e38\nCPI.A 1992 0\nLABEL GDP.A Gross product\n")

    # The same as a WK1 (BOF 0x0406) and as BOF 0x0405.
    base = flat_columns("wks", ["X", "Y"], ["2000Q1", "2000Q2"], [[1.5, 2.5], [None, 4]],
                        version=0x0406)
    add("plain.wk1", base, "X.Q 2000Q1 1.5\nX.Q 2000Q2 2.5\nY.Q 2000Q2 4\n")
    add("old.wks", flat_columns("wks", ["X", "Y"], ["2000Q1"], [[9.0], [None]], version=0x0405),
        "X.Q 2000Q1 9\n")

    # WKS, names down a column, dates along a row, annual and quarterly dates.
    s = Sheet("wks")
    s.bof()
    s.name("NAMES", (1, 0), (2, 0))
    s.name("DATES", (0, 1), (0, 3))
    s.label((1, 0), "A")
    s.label((2, 0), "B")
    s.label((0, 1), "1990A")
    s.label((0, 2), "1990Q1")
    s.label((0, 3), "1990Q2")
    for i, row in enumerate(((1, 2, 3), (4, 5, 6))):
        for j, v in enumerate(row):
            s.number((i + 1, j + 1), v)
    s.eof()
    add("rows.wks", s,
        "A.A 1990 1\nA.Q 1990Q1 2\nA.Q 1990Q2 3\nB.A 1990 4\nB.Q 1990Q1 5\nB.Q 1990Q2 6\n")

    # WK3 layouts: FLAT columns with every number kind, and the two several-sheet views.
    s = Sheet("wk3")
    s.bof()
    s.name("SKIP", (9, 9), (9, 9), first_word=1)  # not a range: passed over whole
    s.name("NAMES", (0, 1), (0, 2), extra=b"\x00\x00")
    s.name("DATES", (1, 0), (6, 0))
    s.label((0, 1), "S")
    s.label((0, 2), "T.M")
    for j, d in enumerate(["1995M1", "+", "+", "+", "+", "DESC.M"]):
        s.label((j + 1, 0), d)
    s.small((1, 1), 0x0FF2)
    s.small((2, 1), 0x0011)
    s.small((3, 1), 0xFFF1)
    s.small((4, 1), 0x0025)
    s.number((5, 1), 1.0 / 3.0)
    s.formula((1, 2), -2.75)
    s.na((2, 2))
    s.raw(20, s.addr(3, 2))  # an error cell: missing
    s.number((4, 2), 5e-324)
    s.number((5, 2), 1.7976931348623157e308)  # held to 1.0E+38
    s.label((6, 2), "Monthly T")
    s.eof()
    add("flat.wk3", s,
        "S.M 1995M1 2041\nS.M 1995M2 5000\nS.M 1995M3 -5000\nS.M 1995M4 0.1\n"
        "S.M 1995M5 0.333333333333333315\nT.M 1995M1 -2.75\nT.M 1995M2 NA\nT.M 1995M3 NA\n"
        "T.M 1995M4 4.94065645841246544e-324\nT.M 1995M5 1e38\nLABEL T.M Monthly T\n")

    # Names along a row of sheet 0, dates across sheets (cell A1 of sheets 1..3).
    s = Sheet("wk3")
    s.bof()
    s.name("NAMES", (0, 1, 0), (0, 2, 0))
    s.name("DATES", (0, 0, 1), (0, 0, 3))
    s.label((0, 1, 0), "H1")
    s.label((0, 2, 0), "H2")
    for k, d in enumerate(["2001A", "2002A", "2003A"]):
        s.label((0, 0, k + 1), d)
    for k in range(3):
        s.number((0, 1, k + 1), 10 + k)
        s.number((0, 2, k + 1), 20 + k)
    s.eof()
    add("horiz.wk3", s, "H1.A 2001 10\nH1.A 2002 11\nH1.A 2003 12\n"
        "H2.A 2001 20\nH2.A 2002 21\nH2.A 2003 22\n")

    # Names across sheets (cell A1 of sheets 1..2), dates down column 0 of sheet 0.
    s = Sheet("wk3")
    s.bof()
    s.name("NAMES", (0, 0, 1), (0, 0, 2))
    s.name("DATES", (1, 0, 0), (2, 0, 0))
    s.label((0, 0, 1), "V1")
    s.label((0, 0, 2), "V2")
    s.label((1, 0, 0), "1980A")
    s.label((2, 0, 0), "1981A")
    s.number((1, 0, 1), 1.25)
    s.number((2, 0, 2), -1.25)
    s.eof()
    add("vertical.wk3", s, "V1.A 1980 1.25\nV2.A 1981 -1.25\n")

    # Faults, one key each.
    def bad(name, build):
        s = Sheet(name.rsplit(".", 1)[1].replace("wk1", "wks"))
        build(s)
        FIXTURES["bad/" + name] = s.bytes()

    bad("EPA.wks", lambda s: (s.bof(), s.raw(11, b"NAMES")))  # cut short by the file's end
    FIXTURES["bad/EPA.wks"] = FIXTURES["bad/EPA.wks"][:-3]
    bad("EPB.wks", lambda s: s.raw(1, b""))
    bad("EPZ.wks", lambda s: (s.bof(), s.raw(75, b"\x01\x02\x03\x04"), s.eof()))
    bad("EPG.wks", lambda s: (s.bof(), s.name("DATES", (1, 0), (2, 0)), s.eof()))
    bad("EPH.wks", lambda s: (s.bof(), s.name("NAMES", (0, 1), (0, 2)), s.eof()))
    bad("EPI.wks", lambda s: (s.bof(), s.name("NAMES", (0, 1), (3, 2)),
                              s.name("DATES", (1, 0), (2, 0)), s.eof()))
    bad("EPJ.wks", lambda s: (s.bof(), s.name("NAMES", (0, 1), (0, 1)),
                              s.name("DATES", (1, 0), (1, 0)), s.eof()))
    bad("EPL.wks", lambda s: (s.bof(), s.name("NAMES", (0, 1), (0, 2)),
                              s.name("DATES", (1, 0), (751, 0)), s.eof()))
    bad("EPM.wks", lambda s: (s.bof(), s.name("NAMES", (0, 1), (0, 976)),
                              s.name("DATES", (1, 0), (2, 0)), s.eof()))
    bad("EPX.wks", lambda s: (s.bof(), s.name("NAMES", (0, 0), (4, 0)),
                              s.name("DATES", (0, 1), (0, 25)), s.eof()))
    bad("EPY.wks", lambda s: (s.bof(), s.name("NAMES", (1, 0), (4, 0)),
                              s.name("DATES", (0, 0), (0, 25)), s.eof()))

    def ranged(labels):
        def build(s):
            s.bof()
            s.name("NAMES", (0, 1), (0, 2))
            s.name("DATES", (1, 0), (3, 0))
            for cell, text in labels:
                s.label(cell, text)
            s.eof()
        return build

    good_dates = [((1, 0), "1990A"), ((2, 0), "1991A")]
    bad("EPN.wks", ranged([((0, 1), "A-B")] + good_dates))
    bad("EPO.wks", ranged([((0, 1), "X"), ((3, 0), "DESC.QX")] + good_dates))
    bad("EPP.wks", ranged([((0, 1), "X"), ((1, 0), "1990 Q1")]))
    bad("EPQ.wks", ranged([((0, 1), "X"), ((1, 0), "DESC.A"), ((2, 0), "desc.a"),
                           ((3, 0), "1990A")]))
    bad("EPV.wks", ranged([((0, 1), "X"), ((3, 0), "!UNITS 0")] + good_dates))
    bad("EPS.wks", ranged(good_dates))
    bad("EPT.wks", ranged([((0, 1), "X")]))
    bad("ESA.wks", ranged([((0, 1), "X"), ((1, 0), "+"), ((2, 0), "1990A")]))
    bad("ESB.wks", ranged([((0, 1), "GDP"), ((0, 2), "GDP.Q")] + good_dates))
    bad("ESC.wks", ranged([((0, 1), "X"), ((1, 0), "1990A"), ((2, 0), "90A")]))

    def epw(s):
        ranged([((0, 1), "X"), ((3, 0), "!UNITS 10")] + good_dates)(s)
        s.records.pop()
        s.number((3, 1), 4.0)
        s.eof()

    bad("EPW.wks", epw)

    bad("EPZ.wk3", lambda s: (s.bof(), s.raw(2, b"\x00\x00\x00\x00"), s.eof()))
    # a label whose text runs past its record
    def epi_label(s):
        s.bof()
        s.name("NAMES", (0, 1), (0, 1))
        s.name("DATES", (1, 0), (2, 0))
        s.raw(15, b"\xff" + s.addr(0, 1) + b"'ABC")
        s.eof()

    bad("EPI_label.wks", epi_label)


def write_fixtures():
    folder = os.path.join(ROOT, "tests", "data", "worksheets")
    os.makedirs(os.path.join(folder, "bad"), exist_ok=True)
    for name, data in FIXTURES.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    for name, text in EXPECT.items():
        with open(os.path.join(folder, name + ".expect"), "w") as out:
            out.write(text)


def main():
    write_extended_table()
    build_fixtures()
    write_fixtures()
    return 0


if __name__ == "__main__":
    sys.exit(main())
