#!/usr/bin/env python3
"""EXPTABLE checked from outside the engine.

Table files of versions 1009, 1010 and 1017 (tools/gen_table_fixtures.py) are exported to
PRI, TXT and CSV by the engine in console mode in a scratch folder; each file must equal its
golden file beside this script, and Python's csv module must read the CSV back to the cell
texts. With QUORIN_BLESS=1 the golden files are written instead.
Usage: exptable_check.py path/to/squor32
"""
import csv
import io
import os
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
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
