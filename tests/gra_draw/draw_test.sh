#!/bin/sh
# Graphs drawn end to end: gradraw --need fetches each description's series from a real engine
# and --out draws the graph with graDraw on a 6 x 4 in window view; the picture must agree with
# its reviewed golden PNG within 0.02 normalised RMSE (ImageMagick's compare).
# Usage: draw_test.sh GRADRAW SQUOR32 SUPPORT_DIR OUT_DIR
set -u
gradraw=$1 engine=$2 support=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out" "$out/config"
cd "$out" || exit 1
export APATH="$support" XDG_CONFIG_HOME="$out/config"
failed=0
for name in lines_bars xy_lines; do
    rm -f "$out/$name.png"
    if ! "$gradraw" --need "$here/$name.txt" --engine "$engine" --out "$out/$name.png" \
        >"$out/$name.got" 2>"$out/$name.err"; then
        echo "FAIL $name: gradraw failed"; cat "$out/$name.err"; failed=1; continue
    fi
    grep -q '^graDraw: 0$' "$out/$name.got" || { echo "FAIL $name: graDraw"; failed=1; }
    rmse=$(compare -metric RMSE "$here/$name.png" "$out/$name.png" null: 2>&1 |
        sed 's/.*(\(.*\))/\1/')
    if ! awk -v e="$rmse" 'BEGIN { exit !(e <= 0.02) }'; then
        echo "FAIL $name differs from its golden picture (RMSE $rmse)"; failed=1
    fi
done
exit $failed
