#!/bin/sh
# Graphs drawn end to end: gradraw --need fetches each description's series from a real engine
# and --out draws the graph with graDraw on a 6 x 4 in window view; the picture must agree with
# its reviewed golden PNG within 0.02 normalised RMSE (ImageMagick's compare). Two of them are
# also drawn as PDF and SVG, rasterised at 96 pixels an inch (poppler, rsvg) and held to the
# PNG within 0.05 (the vector renderers smooth edges their own way; poppler draws thin lines
# thinner still, and a graph's grid and legend are many of them, so the PDF is held within
# 0.12), as a
# 432 x 288 JPEG, and in a picture box, whose saved pixels must agree with the PNG. Pages of
# two to nine of them (page_*.txt, batch page requests whose USING names are the descriptions)
# are drawn with graDrawPage on a 9 x 6 in view against their goldens. With "--qt"
# only the picture box is drawn, in a real window whose screenshot must agree with the golden.
# Usage: draw_test.sh GRADRAW SQUOR32 SUPPORT_DIR OUT_DIR [--qt]
set -u
gradraw=$1 engine=$2 support=$3 out=$4 mode=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out" "$out/config"
cd "$out" || exit 1
export APATH="$support" XDG_CONFIG_HOME="$out/config"
failed=0

# rmse A B: the normalised RMSE of two pictures of one size.
rmse() {
    compare -metric RMSE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/'
}
# within LIMIT A B WHAT: fails unless the two pictures agree within LIMIT.
within() {
    e=$(rmse "$2" "$3")
    if ! awk -v e="$e" -v l="$1" 'BEGIN { exit !(e <= l) }'; then
        echo "FAIL $4 (RMSE $e)"; failed=1
    fi
}
# draw NAME ARGS...: gradraw on the description NAME with ARGS; false when it fails.
draw() {
    name=$1; shift
    if ! "$gradraw" --need "$here/$name.txt" --engine "$engine" "$@" \
        >"$out/$name.got" 2>"$out/$name.err"; then
        echo "FAIL $name $*: gradraw failed"; cat "$out/$name.err"; failed=1; return 1
    fi
    grep -q '^graDraw: 0$' "$out/$name.got" || { echo "FAIL $name $*: graDraw"; failed=1; return 1; }
}

if [ "$mode" = "--qt" ]; then
    for name in lines_bars line_kinds; do
        rm -f "$out/$name.window.png"
        draw "$name" --window-qt "$out/$name.window.png" &&
            within 0.02 "$here/$name.png" "$out/$name.window.png" "$name: window screenshot"
    done
    exit $failed
fi

for name in lines_bars xy_lines line_kinds bar_kinds shading stacked_areas log_right; do
    rm -f "$out/$name.png"
    draw "$name" --out "$out/$name.png" &&
        within 0.02 "$here/$name.png" "$out/$name.png" "$name differs from its golden picture"
done
# Pages of two, four and nine of the described graphs from batch page requests, with headings
# in lines and columns, placed by their codes and a WINDOW rectangle.
for name in page_two page_four page_nine; do
    rm -f "$out/$name.png"
    if "$gradraw" --page "$here/$name.txt" --engine "$engine" --out "$out/$name.png" \
        >"$out/$name.got" 2>"$out/$name.err" && grep -q '^graDrawPage: 0$' "$out/$name.got"; then
        within 0.02 "$here/$name.png" "$out/$name.png" "$name differs from its golden picture"
    else
        echo "FAIL $name: gradraw --page failed"; cat "$out/$name.got" "$out/$name.err"; failed=1
    fi
done
for name in lines_bars line_kinds; do
    rm -f "$out/$name".pdf "$out/$name".svg "$out/$name".jpg "$out/$name".box.png
    draw "$name" --out "$out/$name.pdf" && pdftoppm -r 96 -png -singlefile "$out/$name.pdf" \
        "$out/$name.pdf" && within 0.12 "$out/$name.png" "$out/$name.pdf.png" "$name: PDF"
    draw "$name" --out "$out/$name.svg" &&
        rsvg-convert -w 576 -h 384 -b white -o "$out/$name.svg.png" "$out/$name.svg" &&
        within 0.05 "$out/$name.png" "$out/$name.svg.png" "$name: SVG"
    if draw "$name" --out "$out/$name.jpg"; then
        size=$(identify -format '%wx%h' "$out/$name.jpg" 2>&1)
        [ "$size" = "432x288" ] || { echo "FAIL $name: JPEG is $size"; failed=1; }
    fi
    draw "$name" --window "$out/$name.box.png" &&
        within 0.02 "$out/$name.png" "$out/$name.box.png" "$name: picture box"
done
exit $failed
