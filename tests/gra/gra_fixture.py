#!/usr/bin/env python3
"""Writes graph files (".gra") of every layout from the graph file's item list, with chosen
values, and says what a reader must make of them: for each file a list of lines that the
renderer's listing (`gradraw --dump`) must hold, and the byte offset at which each item
ends, so a test can cut the file at every item boundary.

The layouts are "1.50" (minor version 0) and "2.00" with minor versions 0 to 15. Values differ
between layouts so that an item read at the wrong place shows. Old codes are turned into what
the reader must land with this script's own tables.

tests/gra/page_graph.gra and page_graph.items are this script's minor-15 file and its item ends
(v200_15), kept for the unit tests that cut it and read it from a batch folder.

Usage: gra_fixture.py OUTDIR   writes LAYOUT.gra, LAYOUT.expect and LAYOUT.items per layout
       gra_fixture.py --bench OUTDIR   writes the benchmark's files: bench_v15.gra (20 groups
           and plots, 18 frills, 50 messages) and bench_v150.gra ("1.50", twelve old series)
"""

import os
import struct
import sys

OLD_COLOURS = [0xFFFFFF, 0x7F0000, 0x007F00, 0x7F7F00, 0x00007F, 0x7F007F, 0x007F7F, 0x7F7F7F,
               0xCFCFCF, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0x000000]
FONTS = ["Courier New", "Arial", "Times New Roman", "Wingdings", "Symbol",
         "Clarendon Condensed", "Albertus Extra Bold"]
NOT_SET = 0x7FFF
NOT_SET_SINGLE = 1.0E+15


def fmt(v):
    """A number as the listing prints it (C's %g)."""
    return "%g" % v


def fifteenths(n):
    return struct.unpack("<f", struct.pack("<f", n * 0.06666667))[0]


class Writer:
    def __init__(self, minor):
        self.v = minor
        self.data = bytearray()
        self.ends = []
        self.expect = []
        self.marks = {}

    def item(self, raw):
        self.data += raw
        self.ends.append(len(self.data))

    def mark(self, name):
        """Names the offset of the next item, for tests that damage it."""
        self.marks[name] = len(self.data)

    def want(self, line):
        self.expect.append(line)

    # ---- item kinds
    def byte(self, b):
        self.item(struct.pack("<B", b))

    def int16(self, n):
        self.item(struct.pack("<h", n))

    def single(self, x):
        self.item(struct.pack("<f", x))

    def text(self, t):
        raw = t.encode("cp1252")
        self.item(struct.pack("<B", len(raw)) + raw)

    def fixed(self, t):
        self.item(t.encode("cp1252").ljust(4, b"\0")[:4])

    def boolean(self, b):
        self.byte(1 if b else 0)

    def skip(self, n):
        self.item(bytes(n))

    def colour(self, index):
        """A colour chosen by old index; returns the value the reader lands."""
        if self.v < 15:
            self.int16(index)
            return OLD_COLOURS[index] if index < 16 else 0
        rgb = OLD_COLOURS[index] if index < 16 else 0x123456
        self.item(struct.pack("<i", rgb))
        return rgb

    def opt_colour(self, index):
        """None for not set."""
        if self.v < 15:
            self.int16(NOT_SET if index is None else index)
        else:
            self.int16(0 if index is None else 1)
            self.item(struct.pack("<i", 0 if index is None else OLD_COLOURS[index]))
        return None if index is None else OLD_COLOURS[index]

    def size(self, n):
        self.int16(n)
        return fifteenths(n)

    def opt_byte(self, b):
        self.byte(255 if b is None else b)

    def opt_bool(self, b):
        self.byte(255 if b is None else (1 if b else 0))

    def opt_single(self, x):
        self.single(NOT_SET_SINGLE if x is None else x)

    def date(self, d):
        if d is None:
            self.item(struct.pack("<hhh", 0, 0, 0))
        else:
            self.item(struct.pack("<hhh", d[0] - 1900, d[1], d[2]))

    # ---- groups
    def font_record(self, name, own=True, bold=False, italic=False, underline=False,
                    colour=None, size=None):
        """A font record; a name is an entry number below minor 10."""
        self.boolean(own)
        if self.v >= 10:
            self.text(name)
        else:
            self.byte(name)
        self.boolean(bold)
        self.boolean(italic)
        self.boolean(underline)
        c = self.opt_colour(colour)
        self.int16(NOT_SET if size is None else size)
        return {"FontName": '"%s"' % (name if self.v >= 10 else FONTS[name]),
                "Bold": "1" if bold else "0", "Italic": "1" if italic else "0",
                "Underline": "1" if underline else "0",
                "Colour": None if c is None else str(c),
                "Size": None if size is None else fmt(fifteenths(size))}

    def want_font(self, prefix, font):
        for key, value in font.items():
            if value is not None:
                self.want("%s.%s own %s" % (prefix, key, value))

    def line_block(self, colour, pattern, weight):
        self.opt_colour(colour)
        self.opt_byte(pattern)
        self.opt_byte(weight)

    def fill_block(self, colour, fill):
        self.opt_colour(colour)
        self.opt_byte(fill)

    def grid_block(self, prefix, shown, colour):
        self.boolean(shown)
        self.line_block(colour, 5, 1)
        self.opt_bool(True)
        self.fill_block(None, None)
        self.opt_bool(None)
        self.want("%s.Shown1 shown %d" % (prefix, 1 if shown else 0))
        self.want("%s.Line.Colour own %d" % (prefix, OLD_COLOURS[colour]))
        self.want("%s.Line.Pattern own 8" % prefix)
        self.want("%s.Line.Weight own 1" % prefix)
        self.want("%s.Line.Visible own 1" % prefix)
        self.want("%s.Layer own 1" % prefix)
        self.want("%s.BandPhase inherit" % prefix)

    def edge_group(self, edge, colour, weight):
        self.byte(edge)
        c = self.colour(colour)
        self.byte(weight)
        return c

    def fill_group(self, fill, colour):
        self.byte(fill)
        return self.colour(colour)


def title_record(w, prefix, align, text, font_index, want_text):
    w.skip(1)
    w.byte(align)
    if w.v >= 10:
        w.text(text)
        font = w.font_record("Arial Narrow", bold=True, underline=True, colour=12, size=30)
        w.want_font(prefix + ".Font", font)
    else:
        w.skip(2)
        w.opt_colour(12)
        w.int16(30)
        w.text(text)
        w.int16(font_index)
        w.skip(6)
        w.skip(4)
        if font_index == 6:
            w.want(prefix + '.Font.FontName own "Arial"')
            w.want(prefix + ".Font.Bold own 1")
            w.want(prefix + ".Font.Italic own 0")
            w.want(prefix + ".Font.Colour own %d" % OLD_COLOURS[12])
            w.want(prefix + ".Font.Size own 2")
    if align == 1:
        w.want(prefix + ".Justification inherit")
    else:
        w.want(prefix + ".Justification own %d" % align)
    w.want('%s.Text = "%s"' % (prefix, want_text))
    w.want("%s.Shown1 shown %d" % (prefix, 1 if want_text else 0))


def x_axis(w):
    v = w.v
    p = "Axes.XBottom"
    if v >= 8:
        w.grid_block("Grid.XBottom", True, 9)
    w.boolean(True)
    w.boolean(True)
    if v < 8:
        w.byte(2)  # pair A: shown, first setting off
        w.want("Grid.XBottom.Shown1 shown 1")
        w.want("Grid.XBottom.Layer own 0")
    w.byte(4)  # triple: on, 0, off
    w.want(p + ".Tick.Shown1 shown 1")
    w.want(p + ".Tick.LowEnd own 0")
    w.want(p + ".Tick.Placement own 0")
    w.boolean(True)
    w.want(p + ".Label.Overlap own 0")
    w.boolean(False)
    w.want(p + ".Border.Line.Visible own 0")
    w.boolean(False)
    w.want(p + ".Tick.Setting3 own 1")
    date_code = 4 if v % 3 == 0 else 11
    w.byte(date_code)  # old date label code
    w.byte(3)
    w.want(p + ".Time.Placement own 1")
    w.boolean(True)
    w.want(p + ".Tick.OwnValues own 1")
    w.date((1990, 3, 1))
    w.date(None)
    w.want(p + ".Time.FirstExplicit own 1")
    w.want(p + ".Time.FirstDate own 1990-03-01")
    w.want(p + ".Time.LastExplicit own 0")
    if v < 8:
        w.int16(5)  # old line style: pattern 1, weight 1
        w.byte(1)
        w.byte(5)
        w.want("Grid.XBottom.Line.Pattern own 1")
        w.want("Grid.XBottom.Line.Weight own 1")
        w.want("Grid.XBottom.Face.Visible own 1")
        w.want("Grid.XBottom.BandPhase own 1")
        w.want("Grid.XBottom.Face.Pattern own 4")
    if v < 5:
        w.colour(4)
        w.size(45)
        w.want(p + ".Title.Text.Colour own %d" % OLD_COLOURS[4])
        w.want(p + ".Title.Text.Size own 3")
    w.int16(2)
    w.int16(0)
    w.want(p + ".Label.Step own 2")
    w.want(p + ".Label.FirstLabel inherit")
    w.text("Years <v%d>" % v)
    w.want(p + '.Title.Title own "Years &lt;v%d&gt;"' % v)
    w.want(p + ".Title.Shown1 shown 1")
    w.text("" if v % 3 == 0 else ("$Mon 'x' Y" if v % 3 == 1 else "one\\two~2"))
    w.byte(4)  # tick frequency: quarterly
    w.byte(8 if v % 2 else 7)
    w.opt_single(1.5)
    w.opt_single(None)
    w.want(p + ".LowExplicit own 1")
    w.want(p + ".Low own 1.5")
    w.want(p + ".HighExplicit inherit")
    if v >= 5:
        w.line_block(10, 2, 2)
        w.line_block(None, None, 1)
        w.int16(60)
        w.int16(NOT_SET)
        label = w.font_record("Times" if v >= 10 else 2, italic=True, size=24)
        title = w.font_record("Courier" if v >= 10 else 0, bold=True)
        w.want_font(p + ".Label.Text", label)
        w.want_font(p + ".Title.Text", title)
        w.want(p + ".Border.Line.Colour own %d" % OLD_COLOURS[10])
        w.want(p + ".Border.Line.Pattern own 2")
        w.want(p + ".Border.Line.Weight own 3")
        w.want(p + ".Tick.Line.Colour inherit")
        w.want(p + ".Tick.Line.Weight own 1")
        w.want(p + ".Tick.MajorLength own 4")
        w.want(p + ".Tick.MinorLength inherit")
    else:
        w.opt_colour(13)
        w.int16(NOT_SET)
        w.int16(11)  # title font: Times italic
        w.int16(0)  # label font: none of its own
        w.want(p + ".Border.Line.Colour own %d" % OLD_COLOURS[13])
        w.want(p + '.Title.Text.FontName own "Times New Roman"')
        w.want(p + ".Title.Text.Italic own 1")
        w.want(p + ".Label.Text.FontName inherit")
    w.int16(7)
    w.int16(NOT_SET)
    w.int16(100)
    w.int16(3)
    w.want(p + ".Label.WidthGiven own 1")
    w.want(p + ".Label.Width own 7")
    w.want(p + ".Label.DecimalsGiven inherit")
    w.want(p + ".Tick.FixedCountSwitch inherit")
    w.want(p + ".Tick.Setting6 own 1")
    w.want(p + ".Tick.MinorCount own 3")
    weekdays = v % 2 == 1
    w.boolean(weekdays)
    w.want(p + ".Time.Weekdays own %d" % weekdays)
    w.want(p + ".Tick.MajorFrequency = code 300")
    w.want(p + ".Tick.MinorFrequency = code %d" % (
        (462 if weekdays else 527) if v % 2 else (464 if weekdays else 401)))
    w.boolean(True)
    w.want(p + ".Time.Join own 1")
    w.boolean(True)
    w.want(p + ".Reverse own 1")
    w.byte(1)
    w.want(p + ".Scale own 1")
    w.skip(4)
    if v >= 5:
        w.line_block(14, 0, 0)
        w.want("Axes.XTop.Border.Line.Colour own %d" % OLD_COLOURS[14])
    # The date label code comes after the custom text: 4 sets its picture, 11 keeps the text's.
    if v % 3 == 0:
        w.want(p + ".Label.CustomLabels inherit")
        w.want(p + '.Label.DatePicture own "n:3')
    elif v % 3 == 1:
        w.want(p + ".Label.CustomLabels inherit")
        w.want(p + '.Label.DatePicture own "mon\'x\'y"')
    else:
        w.want(p + '.Label.CustomLabels own "one')
        w.want('two<br>2" parent Axes.X.Label.CustomLabels')
        w.want(p + ".Label.DatePicture inherit")
    w.want(p + ".Label.Shown1 shown 1")
    w.want("Grid.XTop.Shown1 shown 0")


def y_styles(w, p, colour):
    if w.v >= 5:
        w.line_block(colour, 1, None)
        w.boolean(False)
        w.line_block(None, None, None)
        w.int16(NOT_SET)
        w.int16(15)
        label = w.font_record("Symbol" if w.v >= 10 else 4, underline=True)
        w.font_record("" if w.v >= 10 else 0, own=False)
        w.want_font(p + ".Label.Text", label)
        w.want(p + ".Title.Text.FontName inherit")
        w.want(p + ".Border.Line.Colour own %d" % OLD_COLOURS[colour])
        w.want(p + ".Border.Line.Pattern own 1")
        w.want(p + ".Tick.Shown1 shown 0")
        w.want(p + ".Tick.MinorLength own 1")
    else:
        w.opt_colour(colour)
        w.int16(30)
        w.int16(14)
        w.int16(8)
        w.want(p + ".Border.Line.Colour own %d" % OLD_COLOURS[colour])
        w.want(p + ".Label.Text.Size own 2")
        w.want(p + '.Label.Text.FontName own "Arial"')
        w.want(p + ".Label.Text.Bold own 1")
        w.want(p + ".Label.Text.Italic own 1")
        w.want(p + '.Title.Text.FontName own "Symbol"')


def y_axis(w):
    v = w.v
    l, r = "Axes.YLeft", "Axes.YRight"
    if v >= 8:
        w.grid_block("Grid.YLeft", False, 2)
    w.byte(2)
    w.want(l + ".Scale own 2")
    if v < 8:
        w.byte(1)
        w.want("Grid.YLeft.Shown1 shown 1")
        w.want("Grid.YLeft.Layer own 1")
    w.boolean(True)
    w.want(l + ".Label.Shown1 shown 0")
    w.byte(1)  # triple: on, 0, on
    w.want(l + ".Tick.Major own 1")
    w.want(l + ".Tick.Placement own 0")
    w.boolean(True)
    w.want(l + ".Border.Line.Visible own 1")
    w.skip(1)
    if v >= 7:
        w.boolean(True)
        w.colour(5)
        w.byte(3)
        w.byte(1)
        w.want("Crossing.Line.Colour own %d" % OLD_COLOURS[5])
        w.want("Crossing.Line.Pattern own 3")
        w.want("Crossing.Line.Weight own 1")
    else:
        w.int16(9)
        w.want("Crossing.Line.Pattern own 2")
        w.want("Crossing.Line.Weight own 3")
    if v < 8:
        w.int16(10)
        w.want("Grid.YLeft.Line.Pattern own 3")
    w.int16(6)
    w.int16(NOT_SET)
    w.int16(2)
    w.want(l + ".Tick.FixedCountSwitch own 1")
    w.want(l + ".Tick.FixedTickCount own 6")
    w.want(l + ".Label.Decimals own 2")
    if v < 8:
        w.byte(2)
        w.byte(11)
        w.want("Grid.YLeft.BandPhase own 0")
        w.want("Grid.YLeft.Face.Pattern own 3")
    if v < 5:
        w.colour(6)
        w.size(15)
        w.want(l + ".Title.Text.Colour own %d" % OLD_COLOURS[6])
    w.text("!/nonexistent/quorin-message-file")
    w.want(l + '.Title.Title own "Bad Message File"')
    w.fixed("$^")
    w.want(l + '.Label.Prefix own "$"')
    w.want(l + ".Label.Suffix inherit")
    w.want(l + ".Label.Setting10 own 1")
    w.opt_single(2.5)
    w.want("Crossing.LeftValue = 2.5")
    w.opt_single(None)
    w.opt_single(80)
    w.want(l + ".High own 80")
    y_styles(w, l, 1)
    w.int16(NOT_SET)
    w.want(l + ".Tick.Minor own 0")
    w.skip(6)
    w.boolean(True)
    w.want(l + ".Reverse own 1")
    w.boolean(False)
    if v >= 11:
        w.byte(1)
        w.want(l + ".Mode own 1")
    else:
        w.skip(2)
    # The right axis.
    if v >= 8:
        w.grid_block("Grid.YRight", True, 3)
    w.skip(1)
    w.boolean(False)
    w.want(r + ".Label.Shown1 shown 1")
    w.byte(1)
    w.want(r + ".Scale own 1")
    w.boolean(False)
    w.want(r + ".Border.Line.Visible own 0")
    if v < 8:
        w.byte(0)
        w.byte(0)
        w.want("Grid.YRight.Face.Visible own 0")
    if v < 5:
        w.size(60)
        w.colour(7)
        w.want(r + ".Title.Text.Size own 4")
        w.want(r + ".Title.Text.Colour own %d" % OLD_COLOURS[7])
    w.int16(NOT_SET)
    w.int16(9)
    w.int16(NOT_SET)
    w.want(r + ".Label.Width own 9")
    w.text("Right (^15)")
    w.want(r + '.Title.Title own "Right (^15)"')
    w.opt_single(-1)
    w.opt_single(None)
    w.want(r + ".Low own -1")
    w.fixed("a.%")
    w.want(r + '.Label.Prefix own "a"')
    w.want(r + '.Label.Suffix own "%"')
    w.want(r + ".Label.Setting10 own 0")
    y_styles(w, r, 11)
    w.opt_single(None)
    w.want("Crossing.RightValue = 0")
    w.int16(4)
    w.want(r + ".Tick.Setting6 own 1")
    w.want(r + ".Tick.MinorCount own 4")
    w.want(r + ".Tick.Minor own 1")
    if v < 8:
        w.byte(4)
        w.want("Grid.YRight.Line.Weight own 1")
    if v >= 11:
        w.byte(2)
        w.want(r + ".Mode own 2")
    # Only the left crossing value is set: the crossing is shown and crosses the left scale.
    w.want("Crossing.Shown1 shown 1")
    w.want("Crossing.CrossingMode = 0")
    if v < 7:
        w.byte(3)
    w.boolean(True)
    w.want(r + ".Reverse own 1")
    w.boolean(False)
    if v < 8:
        w.byte(0)
        w.want("Grid.YRight.Shown1 shown 0")
    w.boolean(True)
    w.want(r + ".Tick.OwnValues own 1")


def legend(w):
    v = w.v
    w.boolean(True)
    w.boolean(False)
    w.want("Legend.OwnPlacement own 1")
    if v >= 9:
        w.edge_group(3, 4, 1)
        w.fill_group(0, 11)
        w.want("Legend.Edge.Visible own 1")
        w.want("Legend.Edge.Pattern own 2")
        w.want("Legend.Face.Colour own %d" % OLD_COLOURS[11])
    else:
        # Box flags code 4: no face, an edge.
        w.byte(4)
        w.want("Legend.Face.Visible own 0")
        w.want("Legend.Edge.Visible own 1")
    w.mark("legend_anchor")
    w.byte(10)
    w.want("Legend.Placement.Point.Value1 = 8")
    if v < 10:
        w.opt_colour(9)
        w.size(45)
        w.want("Legend.OwnTextColour own 1")
        w.want("Legend.Text.Colour own %d" % OLD_COLOURS[9])
    w.int16(3)
    w.want("Legend.Columns own 1")
    w.want("Legend.ColumnCount own 2")
    if v < 9:
        w.colour(8)
        w.skip(2)
        w.want("Legend.Face.ContrastColour own %d" % OLD_COLOURS[8])
    w.opt_single(0.25)
    w.opt_single(0.75)
    if v < 9:
        w.skip(4)
    if v >= 10:
        font = w.font_record("Verdana", size=20)
        w.want_font("Legend.Text", font)
    else:
        w.int16(9)
        w.want('Legend.Text.FontName own "Times New Roman"')
        w.want("Legend.Text.Size own 3")
    w.date(None)
    w.want("Legend.Placement.Kind = 0")
    w.want("Legend.Placement.Point.X = 0.75")
    w.want("Legend.Placement.Point.Y = 0.25")
    w.boolean(True)
    w.want("Legend.Reverse own 1")
    if v >= 9:
        w.byte(2)
        w.size(75)
        w.want("Legend.Justification own 2")
        w.want("Legend.IconSize own 5")
    else:
        w.skip(3)
        w.want("Legend.Justification own 0")
        w.want("Legend.IconSize own 8")


def boxed_message(w, i, text):
    v = w.v
    if v >= 3:
        w.boolean(True)
    if v >= 4:
        w.edge_group(2, 15, 0)
        w.fill_group(1, 11)
        w.byte(2)
        w.byte(1)
        if v < 10:
            w.boolean(False)
    else:
        w.byte(5)
    w.byte(2)
    w.date(None)
    w.date((2001, 6, 30))
    if v < 10:
        w.colour(1)
        w.size(30)
    w.int16(4 if text else 0)
    w.text(text)
    w.opt_single(0.5)
    w.opt_single(10.0)
    w.opt_single(0.125)
    w.opt_single(None)
    if v >= 10:
        w.font_record("Georgia")
    else:
        w.int16(1)
    w.byte(5 if text else 0)
    w.skip(1)
    if text:
        shadow = "shadow 1 225"
        w.want('Message %d "%s" shown 1 1 at 0 !1901-01-01 x 0.125 y 0.5 align 3 justify 2 '
               'arrow 1 2 to 2 2001-06-30 x !0 y 10 %s' % (i, text, shadow))


def placed_message(w, i, text):
    v = w.v
    shown = 1
    if v >= 3:
        w.boolean(False)
        shown = 0
    w.date((1995, 1, 1))
    if v < 10:
        w.colour(3)
        w.size(15)
    w.opt_single(42.0)
    w.text(text)
    w.opt_single(None)
    if v >= 10:
        w.font_record("Tahoma", own=False)
    else:
        w.int16(13)
        w.int16(0)
    w.byte(3)
    if v >= 4:
        w.edge_group(0, 0, 0)
        w.fill_group(0, 0)
        w.byte(0)
        w.byte(0)
        if v < 10:
            w.boolean(True)
    else:
        w.byte(8 if text else 77)
        w.skip(2)
    if text:
        w.want('Message %d "%s" shown %d 1 at 2 1995-01-01 x !0 y 42 align 1 justify 0 '
               'arrow 0 0' % (i, text, shown))


def frill(w, kind):
    """One frill record: kinds 17 to 19 (line, box, oval) from minor 4, 2, 4 and 10 before."""
    v = w.v
    if v >= 3:
        w.boolean(True)
    w.date(None)
    w.date(None)
    w.opt_single(0.1)
    w.opt_single(0.9)
    if v >= 4:
        w.byte(kind)
        if 17 <= kind <= 19:
            w.edge_group(1, 12, 2)
        if kind in (18, 19):
            w.fill_group(4, 10)
        if kind == 18:
            w.byte(3)
            w.byte(0)
        if 17 <= kind <= 19:
            w.boolean(True)
    else:
        w.colour(12)
        w.int16(6 if kind != 5 else 2)
        w.byte(kind)
        w.skip(1)
    w.opt_single(0.2)
    w.opt_single(0.8)
    w.skip(2)


def old_series(w, i, expression, caption, right):
    v = w.v
    default_colour = i + 1
    if v > 1:
        w.byte(1)
        if i == 0:
            w.mark("series_colour")
        w.colour(default_colour)
        w.byte(1)
        w.fill_group(0, default_colour)
    else:
        w.opt_colour(default_colour)
        w.int16(1)
    w.text(expression)
    w.text(caption)
    w.boolean(right)
    w.byte(1 if expression else 0)
    if v >= 10:
        w.font_record("Arial")
        w.byte(2)
    else:
        w.byte(0)
        w.byte(2)
        w.opt_colour(None)
        w.int16(NOT_SET)
        w.skip(6)
    w.byte(ord("+*x.TSCDtscd"[i]))
    if v > 1:
        w.int16(NOT_SET)
        w.edge_group(0, 0, 0)
        w.fill_group(0, 0)
    else:
        w.byte(3)
    w.fixed("$.%^" if expression else "")


# The old series entries a file below minor 13 holds: (expression, caption, right, kind).
OLD_SERIES = [("GDP", "Output", False, 3), ("", "", False, 3), ("CPI", "Prices", True, 5),
              ("TIME", "x", False, 20), ("M1", "Money", False, 3), ("", "", False, 3),
              ("", "", False, 3), ("", "", False, 3), ("", "", False, 3), ("", "", False, 3),
              ("", "", False, 3), ("", "", False, 3)]


def plot_style(w):
    w.colour(9)
    w.byte(1)
    w.byte(1)
    w.edge_group(1, 9, 1)
    w.fill_group(2, 10)
    w.byte(ord("D"))
    w.int16(20)
    w.font_record("Calibri", colour=4)
    w.boolean(True)
    w.boolean(False)
    w.byte(3)
    w.text("<")
    w.text("pc")
    w.boolean(True)
    w.edge_group(0, 0, 0)
    w.fill_group(0, 0)


def groups(w, big=False):
    ndef = 20 if big else 2
    w.int16(ndef)
    for d in range(ndef):
        w.text("Def%02d" % d)
        w.boolean(d == 1)
        w.boolean(d != 1)
        w.byte(3)
        w.boolean(False)
        w.boolean(False)
        w.boolean(False)
        w.boolean(False)
        w.byte(2)
        w.single(0.5)
        w.single(0.0)
        w.int16(2)
        plot_style(w)
        plot_style(w)
    w.want('Definition "Def01" Right 1 Lines 0 PlotKind 3 Marked 0 MarkerOwnColour 0 '
           'StackedLines 0 ShadedAreas 0 BarKind 2 ThreeD 0 BarGap 0.5 BarOrigin 0')
    w.want("  Style 1 Marker Visible=- Colour=- Size=1.5 SizeUnits=- Symbol=15")
    w.want('  Style 0 Note drawn 1 above 0 decimals 3 prefix "<" suffix "pc" first 1')
    w.boolean(True)
    w.text("TIME")
    w.text("T")
    w.want("DataArea.XY = 1")
    w.want('DataArea.XSeries = "TIME"')
    ngroups = 20 if big else 2
    w.int16(ngroups)
    for g in range(ngroups):
        w.boolean(g != 1)
        w.text("Def%02d" % (g % ndef))
        w.int16(1 if not big else 1)
        w.boolean(True)
        w.text("S%d" % g)
        w.text("Series %d" % g)
    w.want('Plot 1 0 "S1" caption "Series 1"')
    w.want('Group 1 "Def01" shown 0 bottom 1 left 0')
    w.boolean(True)
    for b in (1, 0, 4, 0, 0):
        w.byte(b)
    w.want("DataArea.Shading = 1")
    w.want("DataArea.ShadingGroup = 1")
    w.want("DataArea.ShadingMode = 4")


def write(minor, header="2.00", big=False):
    """The bytes of one graph file, its expected listing lines and item ends."""
    w = Writer(minor)
    v = minor
    if header == "1.50":
        w.fixed("1.50")
    else:
        w.fixed("2.00")
        w.int16(minor)
    w.text("graph v%d" % v)
    if v < 13:
        w.single(0.25)
        w.single(0.5)
    if v < 1:
        w.skip(16)
        w.want("BoundingBox.Width = 6")
        w.want("BoundingBox.Height = 4")
    else:
        w.single(5.5)
        w.single(3.25)
        w.want("BoundingBox.Width = 5.5")
        w.want("BoundingBox.Height = 3.25")
    if v >= 8:
        w.boolean(True)
        w.colour(13)
        w.byte(4)
        w.byte(2)
        w.boolean(True)
        w.byte(3)
        w.colour(2)
        w.boolean(False)
        w.want("Grid.Shown1 shown 1")
        w.want("Grid.Line.Colour own %d" % OLD_COLOURS[13])
        w.want("Grid.Line.Pattern own 7")
        w.want("Grid.Line.Weight own 3")
        w.want("Grid.Layer own 1")
        w.want("Grid.Face.Visible own 1")
        w.want("Grid.Face.Pattern own 1")
        w.want("Grid.Face.ContrastColour own %d" % OLD_COLOURS[2])
        w.want("Grid.BandPhase own 0")
    title_record(w, "Titles.Main", 0, "Main & <T>", 6, "Main &amp; &lt;T&gt;")
    title_record(w, "Titles.Subtitle", 2, "(^12)Sub\\line2", 6,
                 "<font size=0.8>Sub</font><br>line2")
    title_record(w, "Titles.Footnote", 1, "", 0, "")
    x_axis(w)
    y_axis(w)
    legend(w)
    nboxed = 20 if v >= 14 else 9
    nplaced = 30 if v >= 14 else 20
    messages = 0
    for i in range(nboxed):
        text = "Box %d" % i if (big or i in (0, nboxed - 1)) else ""
        boxed_message(w, messages, text)
        messages += 1 if text else 0
    for i in range(nplaced):
        text = "Note %d" % i if (big or i in (0, nplaced - 1)) else ""
        placed_message(w, messages, text)
        messages += 1 if text else 0
    series = OLD_SERIES if not big else [
        ("S%d" % i, "Series %d" % i, i % 2 == 1, 3 if i % 2 == 0 else 5) for i in range(12)]
    if v < 13:
        for i, (e, c, right, _) in enumerate(series):
            old_series(w, i, e, c, right)
    if v < 6:
        w.boolean(False)
        w.want("BoundingBox.Edge.Visible own 0")
    w.byte(3)
    w.want("SaveToFile = 1")
    if v < 12:
        w.skip(1)
    w.byte(2)
    w.want("Axes.Axis.DepthChoice own 2")
    w.boolean(True)
    w.want("Axes.XTop.Mode own 1")
    if v < 11:
        w.boolean(True)
        w.skip(1)
        w.boolean(False)
        w.want("Axes.YRight.Mode own 1")
    w.byte(2)
    w.want("Axes.YLeft.Title.Direction own 0")
    w.want("Axes.YRight.Title.Direction own 0")
    if v < 12:
        w.skip(1)
    kinds = [17, 18, 19, 1] if v >= 4 else [2, 3, 5, 10]
    for i in range(18):
        frill(w, kinds[i % 3] if big else kinds[i] if i < len(kinds) else 1)
    corners = "!1901-01-01 x 0.2 y 0.1 / !1901-01-01 x 0.8 y 0.9"
    if v >= 4:
        w.want("Line 0 shown 1 ends 0 %s layer 1" % corners)
        w.want("  Line Visible=1 Colour=%d Pattern=0 Weight=3" % OLD_COLOURS[12])
        w.want("Box 0 shown 1 rect 0 %s layer 1 shadow 1 135" % corners)
        w.want("Oval 0 shown 1 rect 0 %s layer 1 shadow 0 0" % corners)
        if not big:
            w.want("Frills messages 4 boxes 1 ovals 1 lines 1")
    else:
        w.want("Line 0 shown 1 ends 0 %s layer 0" % corners)
        w.want("  Line Visible=1 Colour=%d Pattern=2 Weight=1" % OLD_COLOURS[12])
        w.want("Box 0 shown 1 rect 0 %s layer 1 shadow 0 0" % corners)
        w.want("  Edge Visible=1 Colour=%d Pattern=2 Weight=1" % OLD_COLOURS[12])
        w.want("Box 1 shown 1 rect 0 %s layer 1 shadow 1 225" % corners)
        w.want("Oval 0 shown 1 rect 0 %s layer 1 shadow 0 0" % corners)
        w.want("  Face Visible=1 Colour=%d Pattern=0 ContrastColour=-" % OLD_COLOURS[12])
        w.want("Frills messages 4 boxes 2 ovals 1 lines 1")
    if v < 13:
        w.mark("series_kinds")
        for (_, _, _, kind) in series:
            w.byte(kind)
    if v >= 5:
        w.colour(4)
        w.byte(1)
        w.byte(1)
        w.boolean(True)
        # Each tick part's value follows its flag only when the flag is on.
        w.boolean(v % 2 == 1)
        if v % 2 == 1:
            w.colour(9)
        w.boolean(False)
        w.boolean(True)
        w.byte(2)
        w.size(45)
        w.size(15)
        font = w.font_record("Consolas" if v >= 10 else 1, bold=True)
        w.want_font("Axes.Axis.Label.Text", font)
        w.want("Axes.Axis.Border.Line.Colour own %d" % OLD_COLOURS[4])
        if v % 2 == 1:
            w.want("Axes.Axis.Tick.Line.Colour own %d" % OLD_COLOURS[9])
        else:
            w.want("Axes.Axis.Tick.Line.Colour inherit")
        w.want("Axes.Axis.Tick.Line.Pattern inherit")
        w.want("Axes.Axis.Tick.Line.Weight own 3")
        w.want("Axes.Axis.Tick.MajorLength own 3")
        w.want("Axes.Axis.Tick.MinorLength own 1")
    else:
        w.colour(4)
        w.want("Axes.Axis.Label.Text.Colour own %d" % OLD_COLOURS[4])
        w.want("Axes.Axis.Tick.MajorLength own 2")
    if v < 9:
        w.want("Legend.Edge.Colour own %d" % OLD_COLOURS[4])
    if v >= 6:
        w.edge_group(4, 15, 2)
        w.fill_group(0, 8)
        w.fill_block(0, 0)
        w.want("BoundingBox.Edge.Pattern own 3")
        w.want("Graph.Face.Colour own %d" % OLD_COLOURS[8])
        w.want("DataArea.Face.Colour own %d" % OLD_COLOURS[0])
        w.want("Background.Face.Colour own %d" % OLD_COLOURS[0])
    else:
        w.colour(15)
        w.want("BoundingBox.Edge.Colour own 0")
    if v < 5:
        w.size(30)
        w.want("Axes.Axis.Label.Text.Size own 2")
    if v < 12:
        w.skip(2)
    if v < 6:
        w.colour(11)
        w.want("BoundingBox.Face.Colour own %d" % OLD_COLOURS[11])
    w.int16(4)
    w.want("DataArea.ShadingPattern = 5")
    if v < 13:
        w.int16(3)
        w.int16(14)
        w.want("DataArea.Shading = 1")
        w.want("DataArea.ShadingMode = 3")
        w.want("DataArea.ShadingGroup = 1")
        w.want("DataArea.ShadingPlot = 0")
    if v < 12:
        for t in ("a", "b", "c", "d"):
            w.text(t)
        w.skip(1)
    if v >= 10:
        w.font_record("Segoe", italic=True)
        w.want('Graph.Text.FontName own "Segoe"')
    else:
        w.byte(16)
        w.want('Graph.Text.FontName own "Albertus Extra Bold"')
    w.size(NOT_SET)
    w.date((1985, 1, 1))
    w.date(None)
    w.want("DataArea.Start = date 1985-01-01")
    w.want("DataArea.End = date 2079-12-31")
    w.int16(3)
    w.want("DataArea.Frequency = code 300")
    if v < 12:
        w.skip(4)
        w.skip(2)
    w.int16(100)
    w.int16(NOT_SET)
    w.int16(900)
    w.int16(NOT_SET)
    w.want("Background.Top.Explicit = 1")
    w.want("Background.Top.Value = 0.1")
    w.want("Background.Left.Explicit = 0")
    w.want("Background.Bottom.Value = 0.9")
    if v < 12:
        # Unused by the renderer; the second byte says the graph font is set, as an old writer
        # left it for a graph whose font code names a face.
        w.skip(1)
        w.boolean(True)
    w.boolean(True)
    w.want("DataArea.OwnPeriod = 1")
    if v < 12:
        w.skip(1)
    w.text("pic%d.wmf" % v)
    w.want('SaveFileName = "pic%d.wmf"' % v)
    if v < 1:
        w.skip(11)
    if v < 12:
        w.skip(1)
    if v < 8:
        w.colour(10)
        w.want("Grid.Line.Colour own %d" % OLD_COLOURS[10])
        w.want("Grid.Face.ContrastColour own %d" % OLD_COLOURS[10])
    if v < 12:
        w.skip(90)
    w.single(2.0)
    w.want("FontSizeFactor = 3")
    if v < 13:
        w.single(1.0)
        w.single(2.0)
    if v < 6:
        w.byte(14)
        w.want("Graph.Face.Colour own %d" % OLD_COLOURS[14])
        w.want("Background.Face.Visible own 1")
    if v < 12:
        w.skip(1)
    if v >= 13:
        groups(w, big)
    else:
        w.want("DataArea.XY = 1")
        w.want('DataArea.XSeries = "TIME"')
        w.want('Group 0 "ConnectedLines" shown 1 bottom 1 left 1')
        w.want('Group 1 "RightClusteredBars" shown 1 bottom 1 left 0')
        w.want('Plot 0 1 "M1" caption "Money"')
        w.want("Definition \"RightClusteredBars\" Right 1 Lines 0 PlotKind 3 Marked 0 "
               "MarkerOwnColour 0 StackedLines 0 ShadedAreas 0 BarKind 0 ThreeD 0 BarGap 0.25 "
               "BarOrigin 0.5 Values 2 1")
    w.want("result 0")
    return bytes(w.data), w.expect, w.ends, w.marks


LAYOUTS = [("1.50", 0)] + [("2.00", m) for m in range(16)]


def name_of(header, minor):
    return "v150" if header == "1.50" else "v200_%02d" % minor


def main():
    if sys.argv[1] == "--bench":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        for name, minor, header in (("bench_v15", 15, "2.00"), ("bench_v150", 0, "1.50")):
            with open(os.path.join(out, name + ".gra"), "wb") as f:
                f.write(write(minor, header, big=True)[0])
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for header, minor in LAYOUTS:
        data, expect, ends, _ = write(minor, header)
        base = os.path.join(out, name_of(header, minor))
        with open(base + ".gra", "wb") as f:
            f.write(data)
        with open(base + ".expect", "w", encoding="latin-1") as f:
            f.write("\n".join(expect) + "\n")
        with open(base + ".items", "w") as f:
            f.write(" ".join(str(e) for e in ends) + "\n")


if __name__ == "__main__":
    main()
