#!/usr/bin/env bash
# Runs one end-to-end case of the seasonal adjustment programs. The case folder holds a
# command file and a data file (msadj.* or qsadj.*, which also chooses the program); they
# are copied into a fresh folder where the program runs without arguments, as its caller
# starts it. The printout, the error file, the console lines and the exit status must equal
# expected.out, expected.err, expected.console and expected.status (default 0).
# With QUORIN_BLESS=1 the expected files are written instead of compared.
set -uo pipefail
bindir="$(cd "$1" && pwd)"
case_dir="$(cd "$2" && pwd)"
program=qsadj
[ -f "$case_dir/msadj.opt" ] && program=msadj
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$case_dir/$program.opt" "$case_dir/$program.dat" "$work/" || exit 1
cd "$work"
"$bindir/$program" > console.txt 2> stderr.txt
status=$?
if [ "${QUORIN_BLESS:-0}" = 1 ]; then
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
for input in "$program.opt" "$program.dat"; do
    cmp -s "$case_dir/$input" "$input" || { echo "$input was changed"; fail=1; }
done
if [ -s stderr.txt ]; then
    echo "--- standard error:"
    cat stderr.txt
    fail=1
fi
exit $fail
