#!/bin/sh
# chartview on the data texts of tests/chart: what the control holds (--dump) against the
# expected files, a PNG of the asked size, a one-page PDF, refusals, and the two windows saved
# as pictures that are neither empty nor one flat colour.
set -eu
tool="$1"
data="$2"
out="$3"
rm -rf "$out"
mkdir -p "$out"
failed=0
check() {
    if ! diff -u "$1" "$2"; then failed=1; fi
}

"$tool" "$data/three_sets.txt" --type line --legends GDP,CONS,INV --title "Three sets" \
    --bottom "Q  2001Q1 - 2002Q2" --dump >"$out/three_sets.dump"
check "$data/three_sets.dump" "$out/three_sets.dump"

# Declared counts win: the dropped fields are counted, short lines are missing at the end.
"$tool" "$data/ragged.txt" --sets 2 --points 3 --dump >"$out/ragged.dump" 2>"$out/ragged.err"
check "$data/ragged.dump" "$out/ragged.dump"
grep -q "4 fields lie beyond the declared sets and points" "$out/ragged.err" || { echo "ragged: no count"; failed=1; }

"$tool" "$data/three_sets.txt" --type bar --colour 1:9 --out "$out/bars.png" --size 640x480
set -- $(identify -format '%w %h %k' "$out/bars.png")
[ "$1 $2" = "640 480" ] && [ "$3" -gt 2 ] || { echo "bars.png: $*"; failed=1; }

"$tool" "$data/three_sets.txt" --type area --print-style 0 --out "$out/area.pdf"
pdfinfo "$out/area.pdf" | grep -q '^Pages: *1$' || { echo "area.pdf: not one page"; failed=1; }

for refused in "--type pie" "--print-style 4" "--colour 1:16" "--size big"; do
    if "$tool" "$data/three_sets.txt" $refused >/dev/null 2>&1; then
        echo "accepted: $refused"
        failed=1
    fi
done

"$tool" "$data/three_sets.txt" --type symbol --legends GDP,CONS,INV --size 480x320 \
    --screenshot "$out/windows" >/dev/null
for png in frmChart GraphToolSetup; do
    if [ ! -s "$out/windows/$png.png" ]; then
        echo "missing $png.png"
        failed=1
        continue
    fi
    set -- $(identify -format '%w %h %k' "$out/windows/$png.png")
    [ "$1" -gt 100 ] && [ "$3" -gt 2 ] || { echo "$png.png: $*"; failed=1; }
done
exit $failed
