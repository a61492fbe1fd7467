#!/bin/sh
# gradraw --need against a real engine: each description's printed requirements, fetched
# series and messages against its expected output; with --hold the engine stops answering, the
# wait dialog shows after five seconds and its Cancel ends the fetch with 14 (headless: the
# test clock and a scripted click; with --qt a real window whose screenshot is saved).
# Usage: need_test.sh GRADRAW SQUOR32 SUPPORT_DIR OUT_DIR [--qt]
set -u
gradraw=$1 engine=$2 support=$3 out=$4 qt=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out" "$out/config"
cd "$out" || exit 1
export APATH="$support" XDG_CONFIG_HOME="$out/config"
failed=0
compare() {
    name=$1 expected=$2
    shift 2
    if ! "$gradraw" --need "$here/$name.txt" --engine "$engine" "$@" >"$out/$expected.got" 2>"$out/$expected.err"; then
        echo "FAIL $expected: gradraw failed"; cat "$out/$expected.err"; failed=1; return
    fi
    if ! diff -u "$here/$expected.out" "$out/$expected.got"; then
        echo "FAIL $expected"; failed=1
    fi
}
if [ "$qt" = "--qt" ]; then
    rm -f "$out/dialog101.png"
    compare need_own_period need_cancel_qt --hold --qt "$out/dialog101.png"
    [ -s "$out/dialog101.png" ] || { echo "FAIL no screenshot of dialog 101"; failed=1; }
else
    compare need_two_groups need_two_groups
    compare need_own_period need_own_period
    compare need_own_period need_cancel --hold --cancel
fi
exit $failed
