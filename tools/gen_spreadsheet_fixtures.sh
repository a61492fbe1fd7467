#!/usr/bin/env bash
# Writes the spreadsheet fixtures of the DIF interchange, with gnumeric's ssconvert and
# LibreOffice (headless) as the independent readers and ssconvert as the writer (installed by
# hand: apt-get install gnumeric libreoffice-calc-nogui; not build dependencies):
#   - EXPORT DIF of both layouts by the engine, kept in tests/e2e/interchange_spreadsheet.files
#     (the end-to-end script checks that EXPORT still writes them byte for byte), and the CSV
#     that each spreadsheet reads from each, kept in tests/data/spreadsheet and checked here
#     against the names and numbers the series hold;
#   - a DIF written by ssconvert from a small CSV, which the end-to-end script imports.
#
# Run from the repository root: tools/gen_spreadsheet_fixtures.sh build/asan
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(pwd)"
files="$root/tests/e2e/interchange_spreadsheet.files"
data="$root/tests/data/spreadsheet"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir support && cp "$build/engine/support/SUPPORT.BNK" support/
APATH=support "$build/engine/squor32" -c > /dev/null <<'CMD'
SERIES GDP = 101.5, 103.25, MISSING, -4.75, 0.01, 1234567.5;
SERIES CPI = 1.5, 2.5, 3.5;
EXPORT <FORMAT=DIF> GDP, CPI ours_rows;
EXPORT <FORMAT=DIF ROWS> GDP, CPI ours_columns;
STOP;
CMD
cp ours_rows.DIF "$files/ours_rows.dif"
cp ours_columns.DIF "$files/ours_columns.dif"
ssconvert -T Gnumeric_stf:stf_csv ours_rows.DIF "$data/ours_rows.csv" 2>/dev/null
ssconvert -T Gnumeric_stf:stf_csv ours_columns.DIF "$data/ours_columns.csv" 2>/dev/null
for layout in rows columns; do
    soffice --headless --convert-to csv --outdir . "ours_$layout.DIF" > /dev/null 2>&1
    cp "ours_$layout.csv" "$data/libreoffice_$layout.csv"
done
python3 - "$data" <<'PY'
import csv, sys
series = {"GDP": [101.5, 103.25, None, -4.75, 0.01, 1234567.5],
          "CPI": [1.5, 2.5, 3.5, None, None, None]}
dates = ["1980", "1981", "1982", "1983", "1984", "1985"]
def check(rows):
    assert rows[0] == ["DATE"] + dates or rows[0] == ["DATE", "GDP", "CPI"], rows[0]
    if rows[0][1] == "1980":
        table = {row[0]: row[1:] for row in rows[1:]}
    else:
        table = {name: [row[i + 1] for row in rows[1:]] for i, name in enumerate(rows[0][1:])}
        assert [row[0] for row in rows[1:]] == dates
    assert sorted(table) == sorted(series), table
    for name, values in series.items():
        for cell, value in zip(table[name], values):
            assert (cell in ("#N/A", "NA")) if value is None else abs(float(cell) - value) < 0.005, \
                (name, cell, value)
for name in ("ours_rows.csv", "ours_columns.csv", "libreoffice_rows.csv",
             "libreoffice_columns.csv"):
    with open(sys.argv[1] + "/" + name) as f:
        check(list(csv.reader(f)))
print("ssconvert and LibreOffice read both layouts with the same names and numbers")
PY
printf 'DATE,GDP,CPI\n1980,1.5,10.25\n1981,-2,20\n1982,0.001,30.5\n' > "$data/from_gnumeric.csv"
ssconvert -T Gnumeric_dif:dif "$data/from_gnumeric.csv" "$files/from_gnumeric.dif" 2>/dev/null
