#!/usr/bin/env bash
# Writes DRIVER.BNK: squor32 -c reads every procedure and function source of this folder
# into a new bank, in a scratch folder; any error line fails the build.
# Usage: build_bank.sh squor32 support_folder output_bank source...
set -uo pipefail
engine="$1"; support="$2"; output="$3"; shift 3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{
    echo "OPEN <PRIMARY=YES> DRIVER;"
    cat "$@"
    echo "CLOSE DRIVER;"
    echo "STOP;"
} > "$work/input.cmd"
(cd "$work" && APATH="$support" "$engine" -c < input.cmd > output.txt 2>&1)
status=$?
if [ "$status" != 0 ] || grep -q ' \*\* ' "$work/output.txt"; then
    cat "$work/output.txt" >&2
    echo "build_bank.sh: the DRIVER bank could not be written" >&2
    exit 1
fi
mv "$work/DRIVER.BNK" "$output"
