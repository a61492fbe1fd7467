#!/usr/bin/env bash
# Runs one end-to-end case of the seasonal adjustment programs. The case folder holds a
# command file and a data file (msadj.* or qsadj.*, which also chooses the program); they
# are copied into a fresh folder where the program runs without arguments, as its caller
# starts it. The printout, the error file, the console lines and the exit status must equal
# expected.out, expected.err, expected.console and expected.status (default 0).
# When the case holds expected.tbl, the table file must equal it. When it holds engine.cmd,
# the engine given as the third argument then reads that script in the same folder (where
# it finds the table file) and its output must equal expected.engine.
# With QUORIN_BLESS=1 the expected files are written instead of compared.
set -uo pipefail
bindir="$(cd "$1" && pwd)"
case_dir="$(cd "$2" && pwd)"
engine=""
[ -n "${3:-}" ] && engine="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
program=qsadj
[ -f "$case_dir/msadj.opt" ] && program=msadj
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$case_dir/$program.opt" "$case_dir/$program.dat" "$work/" || exit 1
cd "$work"
"$bindir/$program" > console.txt 2> stderr.txt
status=$?
if [ -f "$case_dir/engine.cmd" ]; then
    [ -n "$engine" ] || { echo "engine.cmd needs the engine as the third argument"; exit 1; }
    mkdir support && cp "$(dirname "$engine")/support/SUPPORT.BNK" support/ || exit 1
    APATH=support "$engine" -c < "$case_dir/engine.cmd" > engine.txt 2>> stderr.txt
fi
if [ "${QUORIN_BLESS:-0}" = 1 ]; then
    [ -f "$case_dir/expected.tbl" ] && cp "$program.tbl" "$case_dir/expected.tbl"
    [ -f "$case_dir/engine.cmd" ] && cp engine.txt "$case_dir/expected.engine"
    cp "$program.out" "$case_dir/expected.out"
    cp "$program.err" "$case_dir/expected.err"
    cp console.txt "$case_dir/expected.console"
    [ "$status" = 0 ] || echo "$status" > "$case_dir/expected.status"
fi
want_status=0
[ -f "$case_dir/expected.status" ] && want_status="$(tr -d ' \n' < "$case_dir/expected.status")"
fail=0
if [ "$status" != "$want_status" ]; then
    echo "exit status $status, expected $want_status"
    fail=1
fi
diff -u "$case_dir/expected.out" "$program.out" || fail=1
diff -u "$case_dir/expected.err" "$program.err" || fail=1
diff -u "$case_dir/expected.console" console.txt || fail=1
if [ -f "$case_dir/expected.tbl" ]; then
    cmp "$case_dir/expected.tbl" "$program.tbl" || fail=1
fi
if [ -f "$case_dir/engine.cmd" ]; then
    diff -u "$case_dir/expected.engine" engine.txt || fail=1
fi
for input in "$program.opt" "$program.dat"; do
    cmp -s "$case_dir/$input" "$input" || { echo "$input was changed"; fail=1; }
done
if [ -s stderr.txt ]; then
    echo "--- standard error:"
    cat stderr.txt
    fail=1
fi
exit $fail
