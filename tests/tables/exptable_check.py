#!/usr/bin/env python3
"""EXPTABLE checked from outside the engine.

Table files of versions 1009, 1010 and 1017 (tools/fixtures/gen_table_fixtures.py) are exported to
PRI, TXT and CSV by the engine in console mode in a scratch folder; each file must equal its
golden file beside this script, and Python's csv module must read the CSV back to the cell
texts. With QUORIN_BLESS=1 the golden files are written instead.
A table with a label column of its rows' own group (its text blank) must keep its row
labels in every format; a table whose formulas refer to each other in a circle must still be
written, with the failing rows empty, the other rows computed and the command failed.
Usage: exptable_check.py path/to/squor32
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
TABLES = os.path.join(HERE, "..", "data", "tables")
SCRIPT = """SET FREQ QUARTERLY;
SET PERIOD 1995Q1 1995Q4;
SERIES SALES = 1234.5, 2000, 2500.25, -300;
SERIES COSTS = 1000, 1100, 1200, 1300;
EXPTABLE <FORMAT=PRI> USING sales;
EXPTABLE <FORMAT=TXT> USING sales;
EXPTABLE <FORMAT=CSV> USING sales;
STOP;
"""
# The cells of the CSV, as the table shows them.
CELLS = [
    ["Sales table", "", "", "", ""],
    ["", "", "", "", ""],
    ["Sales", "1 234.5", "2 000.0", "2 500.3", "-300.0"],
    ["Costs", "1000.0", "1100.0", "1200.0", "1300.0"],
    ["Margin", "234.5", "900.0", "1300.3", "(1600.0)"],
]

# The labels of LABELS.TBL's rows, as every format must show them in the first cell.
LABELS = {1: "Sales table", 3: "Sales", 4: "Costs", 5: "Margin"}
LABEL_SCRIPT = """SET FREQ QUARTERLY;
SET PERIOD 1995Q1 1995Q4;
SERIES SALES = 1234.5, 2000, 2500.25, -300;
SERIES COSTS = 1000, 1100, 1200, 1300;
EXPTABLE <FORMAT=PRI> USING labels;
EXPTABLE <FORMAT=TXT> USING labels;
EXPTABLE <FORMAT=CSV> USING labels;
EXPTABLE <FORMAT=RTF> USING labels;
EXPTABLE <FORMAT=HTM> USING labels;
STOP;
"""
CIRCLE_SCRIPT = LABEL_SCRIPT.split("EXPTABLE")[0] + "EXPTABLE <FORMAT=CSV> USING circle;\nSTOP;\n"
CIRCLE_CELLS = [
    ["Sales table", "", "", "", ""],
    ["", "", "", "", ""],
    ["Sales", "1 234.5", "2 000.0", "2 500.3", "-300.0"],
    ["Costs", "1000.0", "1100.0", "1200.0", "1300.0"],
    ["Margin", "", "", "", ""],
    ["Loop", "", "", "", ""],
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def main():
    engine = os.path.abspath(sys.argv[1])
    support = os.path.join(os.path.dirname(engine), "support", "SUPPORT.BNK")
    bless = os.environ.get("QUORIN_BLESS") == "1"
    for version in (1009, 1010, 1017):
        work = tempfile.mkdtemp()
        try:
            os.mkdir(os.path.join(work, "support"))
            shutil.copy(support, os.path.join(work, "support"))
            shutil.copy(os.path.join(TABLES, "V%d.TBL" % version), os.path.join(work, "sales.TBL"))
            run = subprocess.run([engine, "-c"], input=SCRIPT.encode(), cwd=work,
                                 env=dict(os.environ, APATH="support"), capture_output=True,
                                 timeout=120)
            check(run.returncode == 0, "engine exit status %d" % run.returncode)
            for ext in ("PRI", "TXT", "CSV"):
                path = os.path.join(work, "sales." + ext)
                golden = os.path.join(HERE, "V%d.%s" % (version, ext))
                if not os.path.exists(path):
                    check(False, "%d: no sales.%s" % (version, ext))
                    continue
                data = open(path, "rb").read()
                if bless:
                    open(golden, "wb").write(data)
                check(data == open(golden, "rb").read(), "%d: sales.%s differs" % (version, ext))
                check(all(line.endswith(b"\r") for line in data.split(b"\n")[:-1]),
                      "%d: sales.%s lines end in CR LF" % (version, ext))
                if ext == "CSV":
                    rows = list(csv.reader(io.StringIO(data.decode("latin-1"), newline="")))
                    check(rows[:len(CELLS)] == CELLS, "%d: CSV cells %r" % (version, rows))
        finally:
            shutil.rmtree(work)
    check_labels(engine, support)
    check_circle(engine, support)
    if failures:
        sys.exit(1)
    print("ok")


def run_engine(engine, support, script, tables):
    """Runs the script in a scratch folder holding the named table files; gives the folder
    (the caller removes it) and the finished process."""
    work = tempfile.mkdtemp()
    os.mkdir(os.path.join(work, "support"))
    shutil.copy(support, os.path.join(work, "support"))
    for source, name in tables:
        shutil.copy(os.path.join(TABLES, source), os.path.join(work, name))
    run = subprocess.run([engine, "-c"], input=script.encode(), cwd=work,
                         env=dict(os.environ, APATH="support"), capture_output=True, timeout=120)
    return work, run


def first_cells(ext, data):
    """The text of the first cell of each line, by line number."""
    text = data.decode("latin-1")
    if ext == "CSV":
        rows = list(csv.reader(io.StringIO(text, newline="")))
        return {n: row[0] for n, row in enumerate(rows, start=1) if row}
    if ext in ("PRI", "TXT"):
        # TXT separates by blanks and writes a cell's own blanks as "_".
        separator = "\t" if ext == "PRI" else " "
        return {n: line.split(separator)[0].replace("_", " ")
                for n, line in enumerate(text.split("\r\n"), start=1)}
    if ext == "RTF":
        rows = text.split("\\row }")[:-1]
        firsts = {}
        for n, row in enumerate(rows, start=1):
            cells = [line for line in row.split("\r\n") if line.endswith("\\cell }")]
            body = cells[0][cells[0].index("{") + 1:-len("\\cell }")] if cells else ""
            firsts[n] = body[body.index(" ") + 1:] if " " in body else ""
        return firsts
    rows = re.findall(r"<TR>(.*?)</TR>", text, re.S)
    firsts = {}
    for n, row in enumerate(rows, start=1):
        cell = re.search(r"<TD[^>]*><FONT[^>]*>(.*?)</FONT></TD>", row)
        firsts[n] = cell.group(1).replace("&nbsp;", " ").strip() if cell else ""
    return firsts


def check_labels(engine, support):
    work, run = run_engine(engine, support, LABEL_SCRIPT, [("LABELS.TBL", "labels.TBL")])
    try:
        check(run.returncode == 0, "labels: engine exit status %d" % run.returncode)
        for ext in ("PRI", "TXT", "CSV", "RTF", "HTM"):
            path = os.path.join(work, "labels." + ext)
            if not os.path.exists(path):
                check(False, "labels: no labels." + ext)
                continue
            firsts = first_cells(ext, open(path, "rb").read())
            for line, label in LABELS.items():
                check(firsts.get(line) == label, "labels.%s line %d: %r, not %r" %
                      (ext, line, firsts.get(line), label))
    finally:
        shutil.rmtree(work)


def check_circle(engine, support):
    work, run = run_engine(engine, support, CIRCLE_SCRIPT, [("CIRCLE.TBL", "circle.TBL")])
    try:
        out = run.stdout.decode("latin-1")
        check(run.returncode == 2, "circle: engine exit status %d, not 2" % run.returncode)
        check("    Circular label definition" in out, "circle: no circular line in %r" % out)
        path = os.path.join(work, "circle.CSV")
        if not os.path.exists(path):
            check(False, "circle: no circle.CSV")
            return
        data = open(path, "rb").read().decode("latin-1")
        rows = list(csv.reader(io.StringIO(data, newline="")))
        check(rows[:len(CIRCLE_CELLS)] == CIRCLE_CELLS, "circle: CSV cells %r" % rows)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
