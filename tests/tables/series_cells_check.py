#!/usr/bin/env python3
"""Series cells of tables checked from outside the engine.

Each case writes a table file with tools/fixtures/gen_table_fixtures.py's writer, fills a WORK bank
with series whose values are known, exports the table to CSV with the engine in console
mode, and compares cells with values worked out here by hand: dates of every notation,
"+" and "-", $PER2, $LATEST, labels and names, conversion by each method with missing
values, headings, the transposed orientation, DATES, REPLACE, GROUP and text placeholders.
Usage: series_cells_check.py path/to/squor32
"""
import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "fixtures"))
from gen_table_fixtures import Table  # noqa: E402

# Monthly M: 1994M1.. 1996M12 holds 1..36, 1996M2 missing; quarterly Q: 1995Q1..1996Q4 holds
# 10..80; annual A: 1990..1996 holds 100..106.
SERIES = """SET FREQ MONTHLY;
SET PERIOD 1994M1 1996M12;
SERIES M = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, MISSING, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36;
SET FREQ QUARTERLY;
SET PERIOD 1995Q1 1996Q4;
SERIES Q LABEL 'Quarterly sales in the north' SOURCE 'Survey' = 10, 20, 30, 40, 50, 60, 70, 80;
SET FREQ ANNUAL;
SET PERIOD 1990 1996;
SERIES A = 100, 101, 102, 103, 104, 105, 106;
SET FREQ QUARTERLY;
SET PERIOD 1995Q1 1996Q4;
"""

SETUPS = {
    "list rows": "LIST ROWSET = Q, A.A, Q;\n",
    "calendar days": """SET FREQ DAILY;
SET PERIOD 1995:3:1 1995:3:14;
SERIES D = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10;
SET FREQ WEEKLY;
SET PERIOD 1995:1:2 1995:5:19;
SERIES W = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20;
SET FREQ LUNAR;
SET PERIOD 1995:1:1 1995:6:30;
SERIES L = 1, 2, 3, 4, 5, 6;
SET FREQ QUARTERLY;
""",
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def table(rows, columns, version=1010, decimals=1, **extra):
    """rows: formula texts of row group 1; columns: date texts of column group 1, each 10
    wide after a 12-wide label column."""
    t = Table(version)
    t.display = [0, 2, 0]
    for r, text in enumerate(rows, start=1):
        t.row(1, r, text, decimals=decimals, missing=3)
    t.column(1, 1, " ", 1, 12, row_group=0)
    for c, text in enumerate(columns, start=2):
        t.column(1, c, text, 14 + (c - 2) * 11, 10)
    for key, value in extra.items():
        setattr(t, key, value)
    return t


def run(engine, t, options="", setup=""):
    work = tempfile.mkdtemp()
    try:
        os.mkdir(os.path.join(work, "support"))
        shutil.copy(os.path.join(os.path.dirname(engine), "support", "SUPPORT.BNK"),
                    os.path.join(work, "support"))
        with open(os.path.join(work, "t.TBL"), "wb") as f:
            f.write(t.encode())
        script = SERIES + setup + "EXPTABLE <FORMAT=CSV> USING t %s;\nSTOP;\n" % options
        result = subprocess.run([engine, "-c"], input=script.encode(), cwd=work,
                                env=dict(os.environ, APATH="support"), capture_output=True,
                                timeout=120)
        path = os.path.join(work, "t.CSV")
        if not os.path.exists(path):
            return None, result.stdout.decode("latin-1")
        data = open(path, "rb").read().decode("latin-1")
        return list(csv.reader(io.StringIO(data, newline=""))), result.stdout.decode("latin-1")
    finally:
        shutil.rmtree(work)


def cells(rows, line):
    return rows[line - 1][1:] if rows and len(rows) >= line else None


def main():
    engine = os.path.abspath(sys.argv[1])
    cases = []

    # Dates of each notation and relative entries, in a quarterly table.
    t = table(["Q", "M.M"], ["1995Q1", "+", "-", "+3", "1996:2", "1990Q1", "1995Q2", "$", "++"])
    # "$" stands for the previous date but is no number cell: nothing shows there.
    cases.append(("dates", t, "", {1: ["10.0", "20.0", "10.0", "40.0", "60.0", "UN", "20.0",
                                       "", "10.0"]}))
    # Days of the daily, weekly and lunar calendars: year, month, day; "+" the next period.
    # Daily D (Monday to Friday) from Wednesday 1995:3:1 holds 1..10; weekly W (weeks end on
    # Friday) from the week ending 1995:1:6 holds 1..20; lunar L (periods from 1980:1:1) from the one holding 1995:1:1 holds 1..6.
    # A "." ends the date, so "1995D3.2" is 1 March; a day outside its month dates nothing.
    # A heading shows each period's first day: the week ending 10 March starts on the 4th,
    # the lunar period holding 8 March on the 7th.
    t = table(["D.D", "W.W", "L.L", "$D'/'M"], ["1995D3/2", "+", "1995D3:3", "1995D3.2", "1995W3/8", "+",
                                      "1995L3/8", "1995D2/30", "1995W13/1"])
    cases.append(("calendar days", t, "", {
        1: ["2.0", "3.0", "3.0", "1.0", "NA", "NA", "NA", "NA", "NA"],
        2: ["NA", "NA", "NA", "NA", "10.0", "11.0", "NA", "NA", "NA"],
        3: ["NA", "NA", "NA", "NA", "NA", "NA", "4.0", "NA", "NA"],
        4: ["2/3", "3/3", "3/3", "1/3", "4/3", "11/3", "7/3", "", ""]}))
    # Conversion of a monthly series to annual dates by every method; 1996 has a gap.
    t = table(["M.M"] * 7, ["1995", "1996"])
    t.conversions = [(1, r, m) for r, m in zip(range(1, 8), (1, 2, 3, 4, 5, 6, 7))]
    cases.append(("conversion", t, "", {
        1: ["NA", "NA"], 2: ["222.0", "NA"], 3: ["13.0", "25.0"], 4: ["24.0", "36.0"],
        5: ["18.5", "NA"], 6: ["13.0", "25.0"], 7: ["24.0", "36.0"]}))
    # $PER2 and the observations before it; $LATEST; a code for another frequency.
    t = table(["Q", "A.A"], ["$PER2", "-", "-", "$LATEST", "$PER2.A", "-3"])
    # A code for another frequency stands for nothing: its cells stay missing.
    cases.append(("last values", t, "", {1: ["80.0", "70.0", "60.0", "80.0", "NA", "NA"],
                                         2: ["106.0", "105.0", "104.0", "NA", "NA", "NA"]}))
    # Texts of the series: label run on over three cells, source, name.
    t = table(["Q"], ["$LABEL", "$LABEL", "$LABEL", "$SOURCE", "$NAME"], version=1009)
    cases.append(("texts", t, "", {1: ["Quarterly", "sales in t", "he north", "Survey", "Q"]}))
    # Headings: the year in every cell, a span of the year, quarters as roman numbers.
    t = table(["$Y", "$L<Y>", "$Q", "$@Q'Q'I/@A'Year'", "$'Q'I$L'Quarters of 'YC1"],
              ["1995Q1", "1995Q2", "1995Q3", "1995Q4", "1996Q1"])
    cases.append(("headings", t, "", {1: ["1995", "1995", "1995", "1995", "1996"],
                                      3: ["I", "II", "III", "IV", "I"],
                                      4: ["Q1", "Q2", "Q3", "Q4", "Q1"],
                                      5: ["Q1", "Q2", "Q3", "Q4", "Q1"]}))
    # Dates and times in a style, the grid line's own text, items taken units back (shown
    # only on change), a width with zeros, and attribute marks at the ends of a centred span.
    t = table(["$P1", "$T1", "$X", "$Y.1", "$Q.1", "$Q.-1", "$'Q'I:2Z.1", "$C<Y>\x01\x02"],
              ["1995Q1", "1995Q2", "1995Q3", "1995Q4", "1996Q1"])
    t.grid = [(3, 1, "North")]
    cases.append(("heading items", t, "", {
        1: ["1/01/95", "4/01/95", "7/01/95", "10/01/95", "1/01/96"],
        3: ["North"] * 5, 4: ["1994", "", "", "", "1995"], 5: ["IV", "I", "II", "III", "IV"],
        6: ["II", "III", "IV", "I", "II"], 7: ["Q04", "Q01", "Q02", "Q03", "Q04"]}))
    # DATES and REPLACE.
    t = table(["#X*2"], ["#", "#", "+", "+", "+"])
    cases.append(("dates and replace", t, "DATES='1995Q2, 1996Q1(2)' REPLACE='X=Q'",
                  {1: ["40.0", "100.0", "120.0", "140.0", "160.0"]}))
    # A formula on two series rows; transposed orientation.
    t = table(["Q", "A.A", "=R1*2+1"], ["1995Q3"])
    cases.append(("formula", t, "", {3: ["61.0"]}))
    t = Table(1010)
    t.display = [0, 2, 0]
    t.transposed = 1
    t.column(1, 1, " ", 1, 12, row_group=0)
    t.column(1, 2, "Q", 14, 10, decimals=1)
    t.column(1, 3, "=C2/10", 25, 10, decimals=1)
    for r, text in enumerate(["1995Q1", "1995Q4"], start=1):
        t.row(1, r, text, column_group=1)
    cases.append(("transposed", t, "", {1: ["10", "1"], 2: ["40", "4"]}))
    # GROUP: only group 2 is computed; group 1 shows blanks.
    t = table(["Q"], ["1995Q1"])
    t.row(2, 2, "Q", column_group=2, decimals=0)
    t.column(2, 1, "1996Q1", 1, 10, row_group=2)
    cases.append(("group", t, "GROUP=2", {}))
    # Placeholders of text mode 1.
    t = table(["Q"], ["1995Q1"])
    t.text_mode = 1
    t.grid = [(5, 1, "[#REGION  ]"), (6, 1, "[         ]")]
    cases.append(("placeholders", t, "REPLTEXT='region=North' TEXT='Spring'",
                  {5: None, 6: None}))

    # A LIST object's entries fill the row that names it and the blank rows after it.
    t = table(["#ROWSET", "", "Q"], ["1995Q1"], decimals=0)
    cases.append(("list rows", t, "", {1: ["10"], 2: ["NA"], 3: ["10"], 4: None}))

    for name, t, options, expected in cases:
        setup = SETUPS.get(name, "")
        rows, out = run(engine, t, options, setup)
        if rows is None:
            check(False, "%s: no CSV\n%s" % (name, out))
            continue
        for line, want in expected.items():
            got = cells(rows, line)
            if want is None:
                continue
            check(got == want, "%s line %d: %r, expected %r\n%s" % (name, line, got, want, out))
        if name == "placeholders":
            check(rows[4][0] == "North", "placeholder REPLTEXT: %r" % rows[4])
            check(rows[5][0].strip() == "Spring", "placeholder TEXT: %r" % rows[5])
        if name == "group":
            # Group 2's column lies under column 1 of group 1, which lays out the cells.
            check(rows[:2] == [[], ["50"]], "group 2 alone: %r" % rows)
        if name == "heading items":
            times = cells(rows, 2) or []
            check(len(times) == 5 and all(re.fullmatch(r"\d{1,2}:\d\d", x) for x in times),
                  "time items: %r" % times)
            # The year's span starts with the first mark and ends with the second.
            marks = "".join(cells(rows, 8)[:4])
            check(marks.startswith("\x01") and marks.endswith("\x02") and "19" in marks,
                  "span marks: %r" % marks)
        if name == "headings":
            check(rows[4][0] == "Quarters of 1995", "stub: %r" % rows[4])
            check(rows[1][1:6] == ["1995", "", "", "", "1996"],
                  "span written once: %r" % rows[1])
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
