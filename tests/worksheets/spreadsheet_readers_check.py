#!/usr/bin/env python3
"""Every kind of worksheet the engine writes, read back by gnumeric's ssconvert.

The engine runs tests/data/worksheets/readers/written.cmd (WKS in both layouts, the first
updated twice; WK3 flat, horizontal and vertical) and a script of wide WKS files (254 dates
and the descriptions along a row, 255 names along a row: both reach column 255, the last a
WKS holds) in a scratch folder.
ssconvert turns each into its own XML, whose cells carry their sheet, row and column. Every
cell must be where LibreOffice showed it when the fixtures were made (the CSV files beside
written.cmd), an error cell standing for an empty one; the wide files must hold their last
column's cells in place and their names untouched, and ssconvert must call no file corrupt.
The WK3 files are read with the Lotus importer named, as gnumeric's probe does not take
their version word.
Exits 77 (skipped) where ssconvert is not installed.
Usage: spreadsheet_readers_check.py path/to/squor32
"""
import csv
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
READERS = os.path.join(HERE, "..", "data", "worksheets", "readers")
GNM = "{http://www.gnumeric.org/v10.dtd}"
ERROR_TYPE = "50"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def gnumeric_cells(path, importer):
    """{(sheet, row, column): text} of the non-empty cells ssconvert reads; its warnings."""
    out = path + ".gnumeric"
    command = ["ssconvert"] + (["-I", importer] if importer else []) + [path, out]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    check(run.returncode == 0 and os.path.exists(out), "ssconvert read %s: %s" % (path, run.stderr))
    cells = {}
    if not os.path.exists(out):
        return cells, run.stderr
    with gzip.open(out) as f:
        root = ET.parse(f).getroot()
    for sheet_number, sheet in enumerate(root.iter(GNM + "Sheet")):
        for cell in sheet.iter(GNM + "Cell"):
            text = "" if cell.get("ValueType") == ERROR_TYPE else (cell.text or "")
            if text.strip():
                cells[(sheet_number, int(cell.get("Row")), int(cell.get("Col")))] = text.strip()
    return cells, run.stderr


def fixture_cells(stem, sheets):
    """The same from the CSV files LibreOffice wrote, one a sheet."""
    cells = {}
    for s in range(sheets):
        with open(os.path.join(READERS, "%s-Sheet%d.csv" % (stem, s + 1)), newline="") as f:
            for r, row in enumerate(csv.reader(f)):
                for c, text in enumerate(row):
                    if text.strip():
                        cells[(s, r, c)] = text.strip()
    return cells


def same_cell(a, b):
    try:
        return float(a) == float(b)
    except ValueError:
        return a == b


def compare(name, got, want):
    check(set(got) == set(want), "%s: cells at %s, LibreOffice showed %s" %
          (name, sorted(set(got) ^ set(want))[:10], "the others"))
    for place in sorted(set(got) & set(want)):
        check(same_cell(got[place], want[place]),
              "%s %s: %r, LibreOffice showed %r" % (name, place, got[place], want[place]))


def wide_script(periods):
    values = ", ".join(str(v) for v in range(1, periods + 1))
    lines = ["SET FREQ MONTHLY;", "SET PERIOD 2000M1 2021M2;",
             "SERIES A = %s;" % values, "SERIES B = %s;" % values,
             "WORKSHEET <FORMAT=ROWS> widerow = A, B;", "INSERT A, B;",
             "SET PERIOD 2000M1 2000M2;"]
    names = ["V%d" % k for k in range(1, periods + 2)]
    for k, name in enumerate(names, 1):
        lines.append("SERIES %s = %d, %d;" % (name, k, -k))
    lines.append("WORKSHEET widecol = %s;" % ", ".join(names))
    lines.append("INSERT %s;" % ", ".join(names))
    return "\n".join(lines) + "\n"


def main():
    if shutil.which("ssconvert") is None:
        print("ssconvert (gnumeric) is not installed: skipped")
        return 77
    engine = os.path.abspath(sys.argv[1])
    support = os.path.join(os.path.dirname(engine), "support", "SUPPORT.BNK")
    periods = 254
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "support"))
        shutil.copy(support, os.path.join(work, "support"))
        env = dict(os.environ, APATH="support", HOME=work)
        with open(os.path.join(READERS, "written.cmd")) as f:
            script = f.read()
        run = subprocess.run([engine, "-c"], input=script + wide_script(periods) + "STOP;\n",
                             cwd=work, env=env, capture_output=True, text=True, timeout=300)
        check(" ** " not in run.stdout, "the engine wrote every worksheet:\n" + run.stdout)

        lotus = "Gnumeric_lotus:lotus"
        for file, stem, sheets, importer in [("cols.WKS", "libreoffice-cols", 1, None),
                                             ("rows.WKS", "libreoffice-rows", 1, None),
                                             ("flat3.WK3", "libreoffice-flat3", 1, lotus),
                                             ("horiz.WK3", "libreoffice-horiz", 6, lotus),
                                             ("vert.WK3", "libreoffice-vert", 6, lotus)]:
            got, warnings = gnumeric_cells(os.path.join(work, file), importer)
            check("corrupt" not in warnings.lower(), "%s: %s" % (file, warnings))
            compare(file, got, fixture_cells(stem, sheets))

        got, warnings = gnumeric_cells(os.path.join(work, "widerow.WKS"), None)
        check("corrupt" not in warnings.lower(), "widerow.WKS: " + warnings)
        check(got.get((0, 1, 0), "").startswith("A") and got.get((0, 2, 0), "").startswith("B"),
              "widerow.WKS: the names stay in column A: %r %r" %
              (got.get((0, 1, 0)), got.get((0, 2, 0))))
        check(same_cell(got.get((0, 1, periods), "x"), str(periods)) and
              same_cell(got.get((0, 2, periods), "x"), str(periods)),
              "widerow.WKS: the last month in column %d: %r" % (periods, got.get((0, 1, periods))))
        check(got.get((0, 0, periods + 1), "").startswith("DESC"),
              "widerow.WKS: the descriptions in the last column: %r" % got.get((0, 0, periods + 1)))
        check(max(c for (_, _, c) in got) == periods + 1, "widerow.WKS: no cell past column 255")

        got, warnings = gnumeric_cells(os.path.join(work, "widecol.WKS"), None)
        check("corrupt" not in warnings.lower(), "widecol.WKS: " + warnings)
        last = periods + 1
        check(got.get((0, 0, last), "").startswith("V%d" % last),
              "widecol.WKS: the last name in column %d: %r" % (last, got.get((0, 0, last))))
        check(max(c for (_, _, c) in got) == last, "widecol.WKS: no cell past the last name")
        check(same_cell(got.get((0, 1, last), "x"), str(last)) and
              same_cell(got.get((0, 2, last), "x"), str(-last)),
              "widecol.WKS: the last series' values: %r %r" %
              (got.get((0, 1, last)), got.get((0, 2, last))))
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
