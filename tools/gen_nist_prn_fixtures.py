#!/usr/bin/env python3
"""Writes engine/datacmd/interchange_nist_test_table.inc: the NIST StRD linear regression sets
(tests/data/nist/linear/*.dat) as PRN files with the series in columns under a line of names,
and every value as Python's float() reads its text, written as an exact hexadecimal literal.
IMPORT must give the same doubles bit for bit.

Run from the repository root: python3 tools/gen_nist_prn_fixtures.py
"""
import glob
import os


def read_set(path):
    with open(path) as f:
        lines = f.read().splitlines()
    starts = [i for i, line in enumerate(lines) if line.lstrip().startswith("Data:")]
    header = lines[starts[-1]].split()[1:]
    rows = [line.split() for line in lines[starts[-1] + 1:] if line.strip()]
    return header, rows


def main():
    out = ["// Written by tools/gen_nist_prn_fixtures.py from tests/data/nist/linear; do not edit.",
           "// {title, PRN text, series names, values by series (period after period)}"]
    for path in sorted(glob.glob("tests/data/nist/linear/*.dat")):
        title = os.path.splitext(os.path.basename(path))[0]
        header, rows = read_set(path)
        names = [name.upper() for name in header]
        text = " ".join(names) + "\n" + "".join(" ".join(row) + "\n" for row in rows)
        out.append("{\"%s\",\nR\"prn(%s)prn\",\n{%s},\n{" % (
            title, text, ", ".join('"%s"' % n for n in names)))
        for column in range(len(names)):
            values = [float(row[column]).hex() for row in rows]
            out.append("{" + ", ".join(values) + "},")
        out.append("}},")
    with open("engine/datacmd/interchange_nist_test_table.inc", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
