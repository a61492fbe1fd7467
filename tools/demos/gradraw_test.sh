#!/bin/sh
# The renderer's test page: its PNG render, the same page in a picture box (headless, or with
# "--qt" a real window's screenshot) agreeing with it within 0.02 RMSE, a JPEG of 432 x 288
# pixels, PostScript that Ghostscript renders, an HPGL program (read back by hp2xx when it is
# installed), and a page in a missing folder refused with no file left.
set -eu
tool="$1"
dir="$2"
mode="${3:-}"
rm -rf "$dir"
mkdir -p "$dir"
failed=0
fail() {
    echo "$1"
    failed=1
}
"$tool" --test-page "$dir/page.png" || fail "no PNG render"
[ "$(identify -format '%w %h' "$dir/page.png")" = "576 384" ] || fail "PNG is not 576 x 384"
[ "$(identify -format '%k' "$dir/page.png")" -gt 8 ] || fail "PNG has too few colours"
if [ "$mode" = "--qt" ]; then
    "$tool" --show --qt "$dir/window.png" || fail "no window screenshot"
    shown="$dir/window.png"
else
    "$tool" --show "$dir/box.png" || fail "no picture box"
    shown="$dir/box.png"
fi
# compare prints the normalised RMSE in brackets on standard error.
rmse=$(compare -metric RMSE "$dir/page.png" "$shown" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
awk -v e="$rmse" 'BEGIN { exit !(e <= 0.02) }' || fail "$shown differs from the PNG render (RMSE $rmse)"
[ "$mode" = "--qt" ] && exit $failed
"$tool" --test-page "$dir/page.jpg" || fail "no JPEG"
djpeg -pnm "$dir/page.jpg" | head -c 20 | tr '\n' ' ' | grep -q "^P6 432 288 " || fail "JPEG is not 432 x 288"
"$tool" --test-page "$dir/page.ps" || fail "no PostScript"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -sOutputFile="$dir/ps.png" "$dir/page.ps" ||
    fail "Ghostscript cannot render the PostScript"
[ "$(identify -format '%k' "$dir/ps.png")" -gt 8 ] || fail "the PostScript renders blank"
"$tool" --test-page "$dir/page.hpgl" || fail "no HPGL"
head -c 3 "$dir/page.hpgl" | grep -q "IN;" || fail "HPGL does not start with IN;"
if command -v hp2xx >/dev/null; then
    hp2xx -q -m png -f "$dir/hpgl.png" "$dir/page.hpgl" || fail "hp2xx cannot read the HPGL"
fi
if "$tool" --test-page "$dir/missing/page.ps" 2>/dev/null; then fail "a missing folder was no failure"; fi
[ ! -e "$dir/missing/page.ps" ] || fail "a file appeared in a missing folder"
exit $failed
