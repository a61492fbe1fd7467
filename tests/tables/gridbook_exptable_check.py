#!/usr/bin/env python3
"""A table file written by the tables program's own writer, exported by the engine's EXPTABLE to
CSV: the engine must load it and the CSV must hold the table's texts and computed values.
Usage: gridbook_exptable_check.py path/to/squor32 path/to/table_sample_writer
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

SCRIPT = """SET FREQ QUARTERLY;
SET PERIOD 1995Q1 1995Q4;
SERIES SALES = 1234.5, 2000, 2500.25, -300;
SERIES COSTS = 1000, 1100, 1200, 1300;
EXPTABLE <FORMAT=CSV> USING sample;
STOP;
"""


def main():
    engine, writer = sys.argv[1], sys.argv[2]
    support = os.path.join(os.path.dirname(engine), "support", "SUPPORT.BNK")
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(support, work)
        subprocess.run([writer, os.path.join(work, "SAMPLE.TBL")], check=True)
        run = subprocess.run([engine, "-c"], input=SCRIPT, text=True, cwd=work,
                             capture_output=True, timeout=120)
        names = [n for n in os.listdir(work) if n.upper().endswith(".CSV")]
        if not names:
            print(run.stdout, run.stderr)
            print("no CSV written")
            return 1
        with open(os.path.join(work, names[0]), newline="", encoding="cp1252") as f:
            rows = [[cell.strip() for cell in row] for row in csv.reader(f)]
    expected = [
        ["Sales table", "", "", "", ""],
        ["Sales", "1 234.5", "2 000.0", "2 500.3", "-300.0"],
        ["Costs", "1000.0", "1100.0", "1200.0", "1300.0"],
    ]
    failed = 0
    for want in expected:
        if want not in [row[:5] for row in rows]:
            print("missing row", want, "in", rows)
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
