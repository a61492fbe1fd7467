#!/bin/sh
# Each gallery form named (all when none are) is saved as a PNG of its window: the file exists, has the form's size in
# pixels (15 twips each) and is not one flat colour.
set -eu
tool="$1"
dir="$2"
forms="${3:-$("$tool" --list)}"
rm -rf "$dir"
"$tool" --screenshot "$dir" >/dev/null
"$tool" --dump >"$dir/dump.txt"
failed=0
for form in $forms; do
    png="$dir/$form.png"
    if [ ! -s "$png" ]; then
        echo "missing $png"
        failed=1
        continue
    fi
    size=$(awk -v f="Form $form" '$0 == f { on = 1; next } /^(Form|Begin) / { on = 0 }
        on && $1 == "Width" { w = $3 } on && $1 == "Height" { h = $3 }
        END { printf "%d %d", int(w / 15 + 0.5), int(h / 15 + 0.5) }' "$dir/dump.txt")
    seen=$(identify -format '%w %h %k' "$png")
    want_w=${size% *}
    want_h=${size#* }
    set -- $seen
    if [ "$1 $2" != "$want_w $want_h" ] || [ "$3" -le 1 ]; then
        echo "$form: picture $seen, form $size"
        failed=1
    fi
done
exit $failed
