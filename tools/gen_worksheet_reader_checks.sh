#!/usr/bin/env bash
# Checks that independent spreadsheet readers read the worksheets the engine writes, and keeps
# what they read as CSV fixtures (tests/data/worksheets/readers/). Run by hand from the
# repository root after a build; needs gnumeric's ssconvert and LibreOffice (headless), which
# the build itself does not.
#   tools/gen_worksheet_reader_checks.sh [build/asan]
# The engine writes WKS files (names along COLUMNS and ROWS, the first updated twice with the
# same cells) and WK3 files (FLAT, HORIZ, VERTICAL); ssconvert reads the WKS ones, LibreOffice
# all of them, one CSV per sheet.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/asan}"
engine="$build/engine/squor32"
support="$build/engine/support/SUPPORT.BNK"
out="$root/tests/data/worksheets/readers"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir support && cp "$support" support/
cp "$root/tests/data/worksheets/readers/written.cmd" .
APATH=support "$engine" -c < written.cmd > engine.out
mkdir -p "$out"
rm -f "$out"/*.csv
for f in cols rows; do
    ssconvert "$f.WKS" "$out/ssconvert-$f.csv" 2>/dev/null
done
soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
    --outdir lo cols.WKS rows.WKS flat3.WK3 horiz.WK3 vert.WK3 > /dev/null 2>&1
for f in lo/*.csv; do cp "$f" "$out/libreoffice-$(basename "$f")"; done
ls "$out"
