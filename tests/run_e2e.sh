#!/usr/bin/env bash
# Runs one end-to-end script: squor32 -c reads the script in a fresh folder; its standard
# output and exit status are compared with NAME.out and, when present, NAME.status: the
# status of each session in turn, separated by blanks (default 0 for each).
# A NAME.then is run as a second session in the same folder when the first one ended (status
# 0, or 2 after a failed command).
# With a NAME.tty the script is typed at a terminal (tests/run_on_tty.py), so that the
# questions asked after a failure are answered by the script's lines.
# The files of a folder NAME.files, when there is one, are copied into the test folder first
# (command files for the script to obey, for instance).
# A NAME.gen instead of NAME.cmd is a program whose output is the input (for inputs that are
# too large or too odd to keep as a file).
# With QUORIN_BLESS=1 the expected output is written instead of compared.
# The engine finds the SUPPORT bank that the build wrote beside it (engine/support) along
# APATH; it is copied into the folder first, so that the path the engine shows for it is
# the same on every machine.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
engine="$1"
script="$2"
support="$(cd "$(dirname "$engine")" && pwd)/support/SUPPORT.BNK"
base="${script%.*}"
expected="$base.out"
want_status=0
[ -f "$base.then" ] && want_status="0 0"
[ -f "$base.status" ] && want_status="$(tr -s ' \n' '  ' < "$base.status" | sed 's/ *$//')"
console=()
[ -f "$base.tty" ] && console=(python3 "$here/run_on_tty.py")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
input="$script"
if [ "${script##*.}" = gen ]; then
    input="$work/.input"
    "$script" > "$input"
fi
if [ -d "$base.files" ]; then
    cp -R "$base.files/." "$work/" || exit 1
fi
cd "$work"
mkdir support && cp "$support" support/ || exit 1
export APATH=support
actual="$work/.actual"
"${console[@]}" "$engine" -c < "$input" > "$actual" 2> "$work/.stderr"
status=$?
# A NAME.then file is a second session run afterwards in the same folder.
if [ "$status" = 0 -o "$status" = 2 ] && [ -f "$base.then" ]; then
    "$engine" -c < "$base.then" >> "$actual" 2>> "$work/.stderr"
    status="$status $?"
fi
if [ "${QUORIN_BLESS:-0}" = 1 ]; then
    cp "$actual" "$expected"
fi
fail=0
if [ "$status" != "$want_status" ]; then
    echo "exit status $status, expected $want_status"
    fail=1
fi
if ! diff -u "$expected" "$actual"; then
    fail=1
fi
if [ -s "$work/.stderr" ]; then
    echo "--- standard error:"
    cat "$work/.stderr"
    fail=1
fi
exit $fail
