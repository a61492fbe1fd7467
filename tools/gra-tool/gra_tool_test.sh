#!/bin/sh
# gra-tool on a graph file the editor wrote: its dump is the kept text, a copy is the same
# bytes, a text in the model code page is shown as UTF-8; a missing file, a bad header and
# wrong arguments are refused with their messages and exit codes; draw says what it cannot do.
set -eu
tool="$1"
dir="$2"
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$here/../../tests/gra"
rm -rf "$dir"
mkdir -p "$dir"
# The renderer's defaults come from its settings: a home of the test's own holds none.
HOME="$dir"
export HOME
failed=0
fail() {
    echo "$1"
    failed=1
}
"$tool" dump "$fixtures/editor_graph.gra" >"$dir/dump.txt" || fail "dump failed"
diff -u "$fixtures/editor_graph_dump.txt" "$dir/dump.txt" || fail "the dump differs"
"$tool" copy "$fixtures/editor_graph.gra" "$dir/copy.gra" || fail "copy failed"
cmp "$fixtures/editor_graph.gra" "$dir/copy.gra" || fail "the copy differs"

# The description "Output and prices" becomes "Output and pr\xE9\xE7es" (e acute, c cedilla).
sed 's/Output and prices/Output and pr\xe9\xe7es/' "$fixtures/editor_graph.gra" >"$dir/accents.gra"
"$tool" dump "$dir/accents.gra" | head -1 >"$dir/accents.txt" || fail "no dump of accents"
printf 'description = "Output and pr\303\251\303\247es"\n' | cmp - "$dir/accents.txt" ||
    fail "the description is not shown as UTF-8"

status=0
"$tool" dump "$dir/none.gra" 2>"$dir/err.txt" || status=$?
[ "$status" = 2 ] || fail "a missing file exits $status"
grep -q "none.gra: File not found (53)" "$dir/err.txt" || fail "no message for a missing file"
printf '2.01xxxx' >"$dir/bad.gra"
status=0
"$tool" copy "$dir/bad.gra" "$dir/out.gra" 2>"$dir/err.txt" || status=$?
[ "$status" = 2 ] || fail "a bad header exits $status"
grep -q "Unsupported file format (32767)" "$dir/err.txt" || fail "no message for a bad header"
[ ! -e "$dir/out.gra" ] || fail "a failed copy left a file"
status=0
"$tool" dump 2>/dev/null || status=$?
[ "$status" = 1 ] || fail "no arguments exits $status"
status=0
"$tool" draw "$fixtures/editor_graph.gra" "$dir/graph.png" 2>"$dir/err.txt" || status=$?
[ "$status" = 3 ] || fail "draw exits $status"
# The renderer's reader took the handed-off graph; only the drawing is missing.
grep -q "cannot draw" "$dir/err.txt" || fail "draw does not say what it cannot do"
! grep -q "cannot read" "$dir/err.txt" || fail "the renderer did not read the graph"
exit $failed
