#!/usr/bin/env python3
"""Writes the table files the table tests read, in the layout the engine's table reader
expects (the tables program writes the same layout): every version the tests name, each a
small table of two rows groups' worth of rows, dated columns, notes, values and stored text.

Usage: gen_table_fixtures.py OUTPUT_FOLDER
"""
import os
import struct
import sys


def b(*values):
    return bytes(values)


def i16(v):
    return struct.pack("<h", v)


def i32(v):
    return struct.pack("<i", v)


def counted(text):
    data = text.encode("latin-1")
    return bytes([len(data)]) + data


class Table:
    def __init__(self, version):
        self.version = version
        self.notes = []  # (number, text)
        self.defaults = [16, 8, 0, 0, 0, 1, 1, 0, 0, 0, 0]
        self.rows = []  # dict(group,row,column_group,decimals,thousands,currency,negative,missing,text)
        self.columns = []  # dict(group,column,position,width,row_group,flags,decimals,...,text)
        self.values = []  # (line, column, value)
        self.row_marks = []  # (group,row,which,value)
        self.zero_styles = []
        self.missing_zero = []
        self.decimal_comma = 0
        self.print_area = [255, 255, 255, 255, 0, 0, 0, 0]
        self.title_items = []  # (item, line, alignment, first, last, style)
        self.transposed = 0
        self.text_mode = 0
        self.columns_first = 1
        self.un_style = 3
        self.nc_style = 3
        self.conversion_default = 1
        self.conversions = []  # (group,row,method)
        self.hidden = []  # (group, column, [(line, text)])
        self.display = [0, 2, 0]
        self.grid = []  # version >= 1010: (line, column, text); before: list of lines
        self.styles = None  # list of style dicts, first is the default
        self.borders = []
        self.column_twips = None
        self.line_twips = None

    def row(self, group, row, text, column_group=1, decimals=0, thousands=0, currency=0,
            negative=0, missing=1):
        self.rows.append(dict(group=group, row=row, text=text, column_group=column_group,
                              decimals=decimals, thousands=thousands, currency=currency,
                              negative=negative, missing=missing))

    def column(self, group, column, text, position, width, row_group=1, flags=(0,) * 6,
               decimals=0, thousands=0, currency=0, negative=0, missing=1):
        self.columns.append(dict(group=group, column=column, text=text, position=position,
                                 width=width, row_group=row_group, flags=flags,
                                 decimals=decimals, thousands=thousands, currency=currency,
                                 negative=negative, missing=missing))

    def encode(self):
        v = self.version
        out = bytearray()
        if v >= 1000:
            out += i16(v) + i16(len(self.rows))
        else:
            out += i16(len(self.rows))
        out += i16(len(self.columns))
        if v >= 1003:
            for number, text in self.notes:
                out += b(number) + counted(text)
            out += b(0)
        if v >= 1004:
            out += bytes(self.defaults)
        for r in self.rows:
            out += b(r["group"], r["row"])
            if v >= 1006:
                out += i16(r["column_group"]) + i16(r["decimals"])
                out += b(r["thousands"], r["currency"], r["negative"]) + i16(r["missing"])
                if v >= 1011:
                    out += b(0xEE, 0xEE)
                out += counted(r["text"])
            else:
                block = bytearray(62)
                block[0:2] = i16(r["column_group"])
                block[2:4] = i16(r["decimals"])
                block[4] = r["thousands"]
                block[5] = r["currency"]
                block[6] = r["negative"]
                block[8:10] = i16(r["missing"])
                text = r["text"].encode("latin-1")[:40].ljust(40)
                block[11:51] = text
                out += block
        for c in self.columns:
            out += b(c["group"], c["column"])
            if v >= 1006:
                out += i16(c["position"]) + i16(c["width"]) + i16(c["row_group"])
                out += bytes(c["flags"]) + i16(c["decimals"])
                out += b(c["thousands"], c["currency"], c["negative"]) + i16(c["missing"])
                out += counted(c["text"])
            else:
                block = bytearray(62)
                block[0:2] = i16(c["position"])
                block[2:4] = i16(c["width"])
                block[5:37] = c["text"].encode("latin-1")[:32].ljust(32)
                block[38:40] = i16(c["row_group"])
                block[40:46] = bytes(c["flags"])
                block[46:48] = i16(c["decimals"])
                block[48] = c["thousands"]
                block[49] = c["currency"]
                block[50] = c["negative"]
                block[51:53] = i16(c["missing"])
                out += block
        for line, column, value in self.values:
            out += b(line, column)
            out += struct.pack("<d", value) if v >= 1015 else struct.pack("<f", value)
        out += b(0)
        if v >= 1000:
            for mark in self.row_marks:
                out += bytes(mark)
            out += b(0)
        if v >= 1002:
            for z in self.zero_styles:
                out += bytes(z)
            out += b(0)
            for m in self.missing_zero:
                out += bytes(m)
            out += b(0)
            out += b(self.decimal_comma)
            if v >= 1009:
                out += bytes(self.print_area)
            else:
                out += b"".join(i16(x) for x in self.print_area[:4])
        if v >= 1003:
            for item in self.title_items:
                out += bytes(item)
            out += b(0)
            out += b(self.transposed) + i16(self.text_mode)
        if v >= 1006:
            out += b(self.columns_first) + i16(self.un_style) + i16(self.nc_style)
            out += i16(self.conversion_default)
            for conv in self.conversions:
                out += bytes(conv)
            out += b(0)
        if v >= 1007:
            for group, column, texts in self.hidden:
                out += b(group, column)
                if v < 1010:
                    width = next(c["width"] for c in self.columns
                                 if c["group"] == group and c["column"] == column)
                    body = bytearray()
                    for line, text in texts:
                        body += b(line) + text.encode("latin-1")[:width + 1].ljust(width + 1)
                    body += b(0)
                    out += b(len(body)) + body
            out += b(0)
        if v >= 1008:
            out += bytes(self.display)
        if v >= 1009:
            out += b(2)  # printer kind: laser
            out += b(2, 3, 2) + i16(5) + i16(3) + i16(32767) + b(0)
            for text in ("INIT", "KEPT3", "KEPT1", "FONT"):
                out += counted(text)
            out += i16(32767) + i16(80) + i16(60)
            out += b(0) + i16(1) + i16(2) + counted("EPINIT") + counted("EPKEPT")
            out += b(1, 0, 1, 2) + i16(32767)
            out += b(0) + i16(1) + i16(2) + counted("OTINIT") + counted("OTKEPT")
            out += counted("Header") + counted("Footer") + i16(3)
        if v >= 1010:
            for line, column, text in self.grid:
                out += b(line, column) + counted(text)
            out += b(0)
        else:
            for line_no, text in enumerate(self.grid, start=1):
                out += text.encode("latin-1").replace(b"\r", b"\x15") + b(13)
        if v >= 1010 and self.styles is not None:
            for k, s in enumerate(self.styles):
                if k > 0:
                    out += b(s["column"])
                out += counted(s["font"]) + struct.pack("<f", s["size"])
                out += b(s["italic"], s["bold"], 0, 0, s["align"])
                out += i32(s["colour"]) + i32(s["back"])
                out += b(self.styles[k + 1]["line"] if k + 1 < len(self.styles) else 0)
            for line, column, kept, code in self.borders:
                out += b(line, column) + i16(kept) + i16(code)
            out += b(0)
            if v >= 1016:
                out += b"".join(i32(x) for x in self.column_twips)
            if v >= 1017:
                out += b"".join(i32(x) for x in self.line_twips)
        return bytes(out)


QUARTERS = ["1995Q1", "1995Q2", "1995Q3", "1995Q4"]


def basic(version):
    """Two label rows, three series rows and a formula row over four quarterly columns."""
    t = Table(version)
    t.notes = [(1, "Quarterly sales"), (2, "by region")]
    t.row(1, 1, "!Heading", column_group=0)
    t.row(1, 3, "SALES", decimals=1, thousands=1)
    t.row(1, 4, "COSTS", decimals=1)
    t.row(1, 5, "=R3-R4", decimals=1, negative=1)
    t.column(1, 1, " ", 1, 12, row_group=0)
    for k, q in enumerate(QUARTERS, start=2):
        t.column(1, k, q, 1 + 13 + (k - 2) * 11, 10, decimals=0)
    t.values = [(3, 2, 1234.5), (3, 3, -2.25), (4, 2, 1000.0)]
    if version >= 1010:
        t.grid = [(1, 1, "Sales table"), (3, 1, "Sales"), (4, 1, "Costs"), (5, 1, "Margin"),
                  (7, 1, "a     b")]
    else:
        t.grid = ["Sales table", "", "Sales", "Costs", "Margin"]
    t.title_items = [(3, 2, 2, 2, 5, ord("-"))]
    return t


def store(version=1009):
    """Typed-in values to store as series: a stored name, a new one, an assignment, a row an
    earlier store marked, an expression and a table formula (neither stored), labels over two
    $LABEL cells and a source under $SOURCE; 1995Q3 has no column."""
    t = Table(version)
    t.row(1, 1, "!Stored rows", column_group=0)
    t.row(1, 3, "SALES", decimals=1)
    t.row(1, 4, "NEWS", decimals=1)
    t.row(1, 5, "PROFIT = SALES - COSTS", decimals=1)
    t.row(1, 6, "!MARKED", decimals=1)
    t.row(1, 7, "SALES*2", decimals=1)
    t.row(1, 8, "=R3-R4", decimals=1)
    t.column(1, 1, " ", 1, 12, row_group=0)
    t.column(1, 2, "$LABEL", 14, 10)
    t.column(1, 3, "$LABEL", 25, 10)
    t.column(1, 4, "$SOURCE", 36, 10)
    for k, q in ((5, "1995Q1"), (6, "1995Q2"), (7, "1995Q4")):
        t.column(1, k, q, 47 + (k - 5) * 9, 8)
    t.values = [(3, 5, 10.0), (3, 6, 20.0), (3, 7, 40.0),
                (4, 5, 1.0), (4, 6, 1.0E+16), (4, 7, 3.0),
                (5, 5, 5.0), (5, 6, 6.0), (5, 7, 8.0),
                (6, 5, 7.0),
                (7, 5, 99.0)]
    line = lambda *parts: "".join(p.ljust(n) for p, n in parts)
    t.grid = ["Stored rows", "",
              line(("Sales", 13), ("Sales of t", 11), ("he year", 11), ("Typed", 11)),
              line(("News", 13), ("Newly made", 11), ("", 11), ("", 11)),
              line(("Profit", 13), ("Profit", 11), ("", 11), ("Typed", 11)),
              line(("Marked", 13), ("", 11), ("", 11), ("", 11)),
              line(("Doubled", 13))]
    return t


def store_clash(version=1009):
    """The store table with an annual series named first: storing stops there."""
    t = store(version)
    t.rows = [r for r in t.rows if r["row"] not in (3, 4)]
    t.row(1, 3, "YEARLY.A", decimals=1)
    t.row(1, 4, "LATER", decimals=1)
    return t


def labels(version=1015):
    """A label column that belongs to the rows' group: its text is blank, so its cells keep
    the labels the grid holds, whatever the rows' missing styles (blanks, or "NA")."""
    t = Table(version)
    t.row(1, 1, "!Heading", column_group=0)
    t.row(1, 3, "SALES", decimals=1, missing=3)
    t.row(1, 4, "COSTS", decimals=1)
    t.row(1, 5, "=R3-R4", decimals=1, missing=3)
    t.column(1, 1, " ", 1, 12, row_group=1)
    for k, q in enumerate(QUARTERS, start=2):
        t.column(1, k, q, 1 + 13 + (k - 2) * 11, 10)
    t.grid = [(1, 1, "Sales table"), (3, 1, "Sales"), (4, 1, "Costs"), (5, 1, "Margin")]
    t.styles = [dict(line=0, column=0, font="Arial", size=10.0, italic=0, bold=0, align=0,
                     colour=0, back=0xFFFFFF)]
    return t


def circular(version=1010):
    """Rows 5 and 6 refer to each other; the series rows above them still compute."""
    t = basic(version)
    t.rows = [r for r in t.rows if r["row"] != 5]
    t.row(1, 5, "=R6+R3", decimals=1)
    t.row(1, 6, "=R5", decimals=1)
    t.grid = [g for g in t.grid if g[0] != 7] + [(6, 1, "Loop")]
    return t


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for version in (0, 1000, 1002, 1003, 1004, 1005, 1006, 1009, 1010, 1011, 1015, 1016, 1017):
        t = basic(version)
        if version >= 1007:
            t.display = [0, 2, 1]
        if version >= 1010:
            # Column 6 is stored with width 0: hidden.
            t.column(1, 6, "HIDE", 60, 0)
        if version >= 1016:
            t.styles = [dict(line=0, column=0, font="Arial", size=10.0, italic=0, bold=0,
                             align=0, colour=0, back=0xFFFFFF),
                        dict(line=1, column=1, font="Times", size=float("nan"), italic=1,
                             bold=1, align=2, colour=0x0000FF, back=0xFFFFFF)]
            t.borders = [(3, 2, 7, 8), (5, 2, 0, 12)]
            t.column_twips = list(range(51))
            t.line_twips = list(range(121))
        name = "V%d.TBL" % version
        with open(os.path.join(out, name), "wb") as f:
            f.write(t.encode())
    # Version 1009 with a hidden column and its stored texts.
    t = basic(1009)
    t.hidden = [(1, 3, [(3, "abcdefghijk"), (4, "xyz")])]
    with open(os.path.join(out, "HIDDEN.TBL"), "wb") as f:
        f.write(t.encode())
    # Version 0 stream with 70 lines: only 60 are read.
    t = Table(0)
    t.row(1, 1, "A")
    t.column(1, 1, "1995", 1, 8)
    t.grid = ["line %d" % n for n in range(1, 71)]
    with open(os.path.join(out, "LONG0.TBL"), "wb") as f:
        f.write(t.encode())
    for name, t in (("LABELS.TBL", labels()), ("CIRCLE.TBL", circular())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(t.encode())
    # Columns with a gap: column 1 and column 4 stored, 2 and 3 spread between them.
    t = Table(1006)
    t.row(1, 1, "A")
    t.column(1, 1, "X", 1, 10)
    t.column(1, 4, "Y", 41, 10)
    with open(os.path.join(out, "GAP.TBL"), "wb") as f:
        f.write(t.encode())


if __name__ == "__main__":
    main()
