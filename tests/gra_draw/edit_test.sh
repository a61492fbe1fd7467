#!/bin/sh
# A graph on an editable page in a picture box: the main title clicked (its eight handles shown,
# released unchanged), taken at its right edge and moved (it only moves), a click on the empty
# page (nothing hit), the data background clicked and sized by its bottom-right handle, the
# legend moved, and a line frill clicked and moved. Headless, the box gets the mouse through the
# UI driver; with "--qt" the box is a real window under the test's own X server and xdotool moves the mouse.
# Both runs must give the same answers; the pictures before and after each release are kept.
# Usage: edit_test.sh GRADRAW SQUOR32 SUPPORT_DIR OUT_DIR [--qt]
set -u
gradraw=$1 engine=$2 support=$3 out=$4 mode=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out" "$out/config"
cd "$out" || exit 1
export APATH="$support" XDG_CONFIG_HOME="$out/config"
# The graph of every line kind, with a line frill in the bottom right corner of the graph.
desc="$out/edit_graph.txt"
{ cat "$here/line_kinds.txt"; echo; echo "frill line 0.80 0.93 0.95 0.88"; } >"$desc"

# Where the title is: its middle and its bottom-right corner in the box's pixels.
"$gradraw" --need "$desc" --engine "$engine" --edit "$out/probe" >"$out/probe.txt" 2>&1 ||
    { echo "FAIL probe"; cat "$out/probe.txt"; exit 1; }
set -- $(sed -n 's/^title \([0-9]*\) \([0-9]*\) corner \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p' \
    "$out/probe.txt")
[ $# -eq 4 ] || { echo "FAIL no title"; cat "$out/probe.txt"; exit 1; }
mx=$1 my=$2 cx=$3 cy=$4
# The data background (a point clear of curves and grid lines, and its bottom-right corner) and
# the legend's bottom-right corner.
set -- $(sed -n 's/^background \([0-9]*\) \([0-9]*\) corner \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p' \
    "$out/probe.txt") $(sed -n 's/^legend [0-9]* [0-9]* corner \([0-9]*\) \([0-9]*\)$/\1 \2/p' \
    "$out/probe.txt")
[ $# -eq 6 ] || { echo "FAIL no data background or legend"; cat "$out/probe.txt"; exit 1; }
set -- "$@" $(sed -n 's/^frillline \([0-9]*\) \([0-9]*\) corner [0-9]* [0-9]*$/\1 \2/p' \
    "$out/probe.txt")
[ $# -eq 8 ] || { echo "FAIL no line frill"; cat "$out/probe.txt"; exit 1; }
fx=$7 fy=$8
# The legend is taken inside its box's bottom-right corner, where no entry lies.
bx=$1 by=$2 bcx=$3 bcy=$4 lx=$(($5 - 4)) ly=$(($6 - 4))
# The title is taken at its right edge half-way up: its lower corner lies within a click's
# reach of the grid's top line, which a click there would take first. Then the data background
# is clicked (its handles shown), taken by its bottom-right handle and sized by (-40, -30), and
# the legend moved by (20, -10). The line frill is clicked at its middle, then moved by (-20, 15).
drags="$mx,$my,$mx,$my $cx,$my,$((cx + 30)),$((my + 40)) 3,380,40,300"
drags="$drags $bx,$by,$bx,$by $bcx,$bcy,$((bcx - 40)),$((bcy - 30)) $lx,$ly,$((lx + 20)),$((ly - 10))"
drags="$drags $fx,$fy,$fx,$fy $fx,$fy,$((fx - 20)),$((fy + 15))"
args=""
for d in $drags; do args="$args --drag $d"; done

answers() { grep -E '^(hit|release) ' "$1"; }

# The answers every run must give: the title hit (element 4) and released unchanged, hit by
# its edge and moved by 30 and 40 pixels of the 576 x 384 view, then the graph's empty corner,
# which is its bounding box (element 1), named but not taken.
check() {
    a="$1.answers"
    answers "$1" >"$a"
    set -- $(sed -n 2p "$a")
    [ "$4" = 0 ] || { echo "FAIL a click released as a change"; return 1; }
    set -- $(sed -n 4p "$a")
    [ "$4" = 1 ] || { echo "FAIL the move released unchanged"; return 1; }
    set -- $(sed -n 1p "$a") $(sed -n 3p "$a") $(sed -n 5p "$a")
    [ "$4 ${12} ${20} ${24}" = "4 4 1 0" ] || { echo "FAIL elements $4 ${12} ${20} ${24}"; return 1; }
    # The data background twice (clicked, then by its handle) and the legend, each taken.
    set -- $(sed -n 7p "$a") $(sed -n 9p "$a") $(sed -n 11p "$a")
    [ "$4 $8 ${12} ${16} ${20} ${24}" = "7 1 7 1 2 1" ] ||
        { echo "FAIL data background and legend hits: $*"; return 1; }
    set -- $(sed -n 8p "$a") $(sed -n 10p "$a") $(sed -n 12p "$a")
    [ "$4 ${12} ${20}" = "0 1 1" ] || { echo "FAIL data background and legend releases"; return 1; }
    # Sized by its bottom-right handle: the top left stays, the other corner moves by
    # (-40, -30) pixels of the 576 x 384 view.
    awk 'NR == 8 { split($0, a) } NR == 10 {
        if (($5 - a[5]) ^ 2 > 1e-5 || ($6 - a[6]) ^ 2 > 1e-5 ||
            (($7 - a[7]) + 40 / 576) ^ 2 > 1e-5 || (($8 - a[8]) + 30 / 384) ^ 2 > 1e-5) exit 1 }' \
        "$a" || { echo "FAIL the data area was not sized by its handle"; return 1; }
    # The line frill (element 54) hit twice, released unchanged after the click and moved by
    # (-20, 15) pixels after the drag, both ends alike.
    set -- $(sed -n 13p "$a") $(sed -n 15p "$a")
    [ "$4 $8 ${12} ${16}" = "54 1 54 1" ] || { echo "FAIL line frill hits: $*"; return 1; }
    awk 'NR == 14 { split($0, a); if ($4 != 0) exit 1 } NR == 16 { if ($4 != 1) exit 1
        for (i = 5; i <= 8; i += 2) if ((($i - a[i]) + 20 / 576) ^ 2 > 1e-5) exit 1
        for (i = 6; i <= 8; i += 2) if ((($i - a[i]) - 15 / 384) ^ 2 > 1e-5) exit 1 }' \
        "$a" || { echo "FAIL the line frill was not moved"; return 1; }
    return 0
}

if [ "$mode" != "--qt" ]; then
    # shellcheck disable=SC2086
    "$gradraw" --need "$desc" --engine "$engine" --edit "$out/headless" $args \
        >"$out/headless.txt" 2>&1 || { echo "FAIL headless"; cat "$out/headless.txt"; exit 1; }
    check "$out/headless.txt" || { cat "$out/headless.txt.answers"; exit 1; }
    # Moved by (30, 40) pixels: x by 30 / 576, y by 40 / 384 of the graph.
    awk 'NR == 2 { x = $5; y = $6 } NR == 4 {
        if ((($5 - x) - 30 / 576) ^ 2 > 1e-5 || (($6 - y) - 40 / 384) ^ 2 > 1e-5) exit 1 }' \
        "$out/headless.txt.answers" || { echo "FAIL move"; cat "$out/headless.txt.answers"; exit 1; }
    echo "headless answers:"; cat "$out/headless.txt.answers"
    exit 0
fi

# shellcheck disable=SC2086
"$gradraw" --need "$desc" --engine "$engine" --edit "$out/headless" $args \
    >"$out/headless.txt" 2>&1 || { echo "FAIL headless"; exit 1; }
answers "$out/headless.txt" >"$out/headless.txt.answers"
# shellcheck disable=SC2086
"$gradraw" --need "$desc" --engine "$engine" --edit-qt "$out/window" $args \
    >"$out/window.txt" 2>&1 &
pid=$!
i=0
while ! grep -q '^ready ' "$out/window.txt" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 300 ] && { echo "FAIL the window never came"; kill "$pid"; exit 1; }
    sleep 0.1
done
set -- $(sed -n 's/^ready \(-*[0-9]*\) \(-*[0-9]*\)$/\1 \2/p' "$out/window.txt")
ox=$1 oy=$2
for d in $drags; do
    IFS=, read -r x0 y0 x1 y1 <<EOD
$d
EOD
    xdotool mousemove $((ox + x0)) $((oy + y0)) sleep 0.2 mousedown 1 sleep 0.2 \
        mousemove $((ox + x1)) $((oy + y1)) sleep 0.2 mouseup 1 sleep 0.3
done
wait "$pid" || { echo "FAIL window run"; cat "$out/window.txt"; exit 1; }
check "$out/window.txt" || { cat "$out/window.txt.answers"; exit 1; }
if ! cmp -s "$out/headless.txt.answers" "$out/window.txt.answers"; then
    echo "FAIL the window's answers differ from the headless run's"
    diff "$out/headless.txt.answers" "$out/window.txt.answers"
    exit 1
fi
# The window shows what the picture box holds headless, handles and all.
for shot in before 1 2 3 4 5 6 7 8; do
    e=$(compare -metric RMSE "$out/headless_$shot.png" "$out/window_$shot.png" null: 2>&1 |
        sed 's/.*(\(.*\))/\1/')
    awk -v e="$e" 'BEGIN { exit !(e <= 0.02) }' ||
        { echo "FAIL window picture $shot (RMSE $e)"; exit 1; }
done
echo "window answers:"; cat "$out/window.txt.answers"
exit 0
