#!/bin/sh
# A graph drawn end to end on the printer, metafile and clipboard outputs: gradraw --need
# fetches a description's series from a real engine and draws it 6 x 4 in as a placeable WMF,
# an EMF and a page printed to a PDF file. The WMF's headers and records are read by
# wmf_check.py; wmf2svg (libwmf) and emf2svg-conv read the metafiles, and their pictures,
# rasterised at 96 pixels an inch, must agree with the window view's PNG within a tolerance
# (normalised RMSE after a 2-pixel blur: the readers draw their own fonts and line ends;
# libwmf's SVG fills open polylines unless told not to, and it lays the picture out at the
# header's 100 units an inch, so it is scaled to the window's 576 x 384).
# The PDF must hold one page that pdftoppm renders with the graph at its top left, printed to a
# file and through a CUPS queue of the test's own scheduler (when cupsd is installed). With
# "--qt" the graph is captured to the clipboard in a Qt session under an X server and xclip
# reads the PNG (and the EMF) back as another program would.
# Usage: outputs_test.sh GRADRAW SQUOR32 SUPPORT_DIR OUT_DIR [--qt]
set -u
gradraw=$1 engine=$2 support=$3 out=$4 mode=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out" "$out/config"
cd "$out" || exit 1
export APATH="$support" XDG_CONFIG_HOME="$out/config"
failed=0
name=line_kinds

# within LIMIT A B WHAT: fails unless the two pictures, blurred, agree within LIMIT. The
# graph's outline runs along the picture's edge, half of it outside, and each reader clips that
# half its own way (libwmf loses the right and bottom lines at its 100 units an inch), so the
# outermost two pixels are left out of the comparison.
within() {
    convert "$2" -shave 2x2 -blur 0x2 "$out/a.png" &&
        convert "$3" -shave 2x2 -blur 0x2 "$out/b.png" || {
        echo "FAIL $4: cannot blur"; failed=1; return; }
    e=$(compare -metric RMSE "$out/a.png" "$out/b.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    echo "$4: RMSE $e"
    if ! awk -v e="$e" -v l="$1" 'BEGIN { exit !(e <= l) }'; then
        echo "FAIL $4 (RMSE $e above $1)"; failed=1
    fi
}
# draw ARGS...: gradraw on the description with ARGS; false when it fails.
draw() {
    if ! "$gradraw" --need "$here/$name.txt" --engine "$engine" "$@" \
        >"$out/$name.got" 2>"$out/$name.err"; then
        echo "FAIL $*: gradraw failed"; cat "$out/$name.err"; failed=1; return 1
    fi
    grep -q '^graDraw: 0$' "$out/$name.got" || { echo "FAIL $*: graDraw"; failed=1; return 1; }
}

rm -f "$out/$name".*
draw --out "$out/$name.png" || exit 1

if [ "$mode" = "--qt" ]; then
    if draw --clipboard-qt "$out/$name.clip.png"; then
        size=$(identify -format '%wx%h' "$out/$name.clip.png" 2>&1)
        [ "$size" = "576x384" ] || { echo "FAIL clipboard PNG is $size"; failed=1; }
        within 0.02 "$out/$name.png" "$out/$name.clip.png" "clipboard PNG"
        emf2svg-conv -i "$out/$name.clip.png.emf" -o "$out/$name.clip.svg" ||
            { echo "FAIL clipboard EMF: emf2svg-conv cannot read it"; failed=1; }
    fi
    exit $failed
fi

# Placeable WMF: a 6 x 4 in frame is 15240 x 10160 (0.01 mm), a box of 599 x 399 units.
if draw --out "$out/$name.wmf"; then
    python3 "$here/wmf_check.py" "$out/$name.wmf" 599 399 || failed=1
    if wmf2svg -o "$out/$name.wmf.svg" "$out/$name.wmf"; then
        sed 's/<polyline /<polyline fill="none" /' "$out/$name.wmf.svg" >"$out/$name.wmf.fill.svg"
        rsvg-convert -b white -o "$out/$name.wmf.full.png" "$out/$name.wmf.fill.svg" &&
            convert "$out/$name.wmf.full.png" -resize '576x384!' "$out/$name.wmf.png" &&
            within 0.02 "$out/$name.png" "$out/$name.wmf.png" "WMF read by wmf2svg"
    else
        echo "FAIL wmf2svg cannot read the WMF"; failed=1
    fi
fi

if draw --out "$out/$name.emf"; then
    if emf2svg-conv -i "$out/$name.emf" -o "$out/$name.emf.svg"; then
        rsvg-convert -b white -o "$out/$name.emf.full.png" "$out/$name.emf.svg" &&
            convert "$out/$name.emf.full.png" -background white -extent 576x384 \
                "$out/$name.emf.png" &&
            within 0.03 "$out/$name.png" "$out/$name.emf.png" "EMF read by emf2svg-conv"
    else
        echo "FAIL emf2svg-conv cannot read the EMF"; failed=1
    fi
fi

# Printed to a file on a letter page: the graph at its top left.
if draw --out "print:$out/$name.pdf"; then
    pages=$(pdfinfo "$out/$name.pdf" | awk '/^Pages:/ { print $2 }')
    [ "$pages" = "1" ] || { echo "FAIL the printed PDF has ${pages:-no} pages"; failed=1; }
    size=$(pdfinfo "$out/$name.pdf" | awk '/^Page size:/ { print $3 "x" $5 }')
    [ "$size" = "612x792" ] || { echo "FAIL the printed page is $size pt"; failed=1; }
    pdftoppm -r 96 -png -singlefile "$out/$name.pdf" "$out/$name.pdf" &&
        convert "$out/$name.pdf.png" -crop 576x384+0+0 +repage "$out/$name.printed.png" &&
        within 0.08 "$out/$name.png" "$out/$name.printed.png" "printed page"
fi

# Printed through a CUPS queue of the test's own scheduler: the job reaches the queue as the
# same one-page letter PDF, which pdftoppm renders with the graph at its top left.
if [ "$mode" != "--qt" ]; then
    . "$here/scratch_cups.sh"
    scratch_cups_start "$out/cups" >"$out/cups.why" 2>&1
    started=$?
    if [ $started -eq 0 ]; then
        if draw --out "printq:scratch" && scratch_cups_wait 1; then
            job=$(find "$out/cups/printed" -name '*.pdf' | head -n 1)
            size=$(pdfinfo "$job" | awk '/^Page size:/ { print $3 "x" $5 }')
            [ "$size" = "612x792" ] || { echo "FAIL the queued page is $size pt"; failed=1; }
            pdftoppm -r 96 -png -singlefile "$job" "$out/$name.queued" &&
                convert "$out/$name.queued.png" -crop 576x384+0+0 +repage \
                    "$out/$name.queued.png" &&
                within 0.08 "$out/$name.png" "$out/$name.queued.png" "page printed by CUPS"
        else
            failed=1
        fi
        # A queue the scheduler does not know: lp fails, and so does the printing.
        if "$gradraw" --need "$here/$name.txt" --engine "$engine" --out "printq:nosuchqueue" \
            >"$out/noqueue.got" 2>&1; then
            echo "FAIL printing to a missing queue was reported as done"; failed=1
        fi
        scratch_cups_stop
    elif [ $started -eq 2 ]; then
        echo "SKIP printing through CUPS: $(cat "$out/cups.why")"
    else
        echo "FAIL the test's CUPS scheduler: $(cat "$out/cups.why")"; failed=1
        scratch_cups_stop
    fi
fi
exit $failed
