#!/bin/sh
# gfxscene: a scene dumped, read back and dumped again gives the same text; a click selects
# the polygon in front; unreadable input fails with the right exit codes.
set -u
tool=$1
scenes=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$tool" "$scenes/tree.scene" --dump > "$out/first.scene" || fail "dump"
"$tool" "$out/first.scene" "$out/tree.png" --dump > "$out/second.scene" || fail "draw from the dump"
cmp -s "$out/first.scene" "$out/second.scene" || fail "the dump read back differs"
[ -s "$out/tree.png" ] || fail "no picture"

# The red square lies in front of the blue one where they overlap.
"$tool" "$scenes/tree.scene" "$out/tree.png" --select 150,290 > "$out/hits" || fail "select"
head -n 1 "$out/hits" | grep -q "polygon 0.000 /depth/red<" || fail "first hit: $(cat "$out/hits")"
sed -n 2p "$out/hits" | grep -q "polygon 0.000 /depth/blue<" || fail "related hit: $(cat "$out/hits")"
"$tool" "$scenes/tree.scene" "$out/tree.png" --select 5,330 > "$out/none" || fail "select"
grep -qx "nothing selected" "$out/none" || fail "empty corner: $(cat "$out/none")"

"$tool" "$out/missing.scene" "$out/x.png" 2> /dev/null; [ $? -eq 1 ] || fail "missing scene"
printf 'segment /a\n  line pattern: ~~\n' > "$out/bad.scene"
"$tool" "$out/bad.scene" "$out/x.png" 2> "$out/err"; [ $? -eq 1 ] || fail "bad scene"
grep -q "line 2" "$out/err" || fail "bad scene message: $(cat "$out/err")"
"$tool" "$scenes/tree.scene" "$out/x.cgm" 2> /dev/null; [ $? -eq 1 ] || fail "unknown ending"
"$tool" "$scenes/tree.scene" "$out/x.png" --size 12 2> /dev/null; [ $? -eq 2 ] || fail "bad size"
# A size in pixels is refused, and the message says the unit.
for size in 640x480 0x9 12x-1; do
    "$tool" "$scenes/tree.scene" "$out/x.png" --size $size 2> "$out/err"; [ $? -eq 2 ] || fail "size $size"
    grep -q "centimetres" "$out/err" || fail "size $size message: $(cat "$out/err")"
    [ ! -e "$out/x.png" ] || fail "size $size drew a picture"
done
"$tool" "$scenes/tree.scene" "$out/x.png" --size 20x15 || fail "size 20x15"
echo ok
