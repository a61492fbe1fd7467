#!/usr/bin/env bash
# Instructions per FIT of one equation of 400 quarterly observations, nine regressors and the
# constant, counted by callgrind on whole squor32 runs with the bank in memory (/dev/shm): a
# session of K fits less the same session without them, over K. With gretl installed, its
# `ols` of the same shape of data is counted the same way beside it (a loop of K + 1 less a
# loop of 1), quiet and with its report printed to /dev/null; FIT prints its report, here to
# standard output thrown away, so the printed figure is its like.
#   tools/peers/fit_instructions.sh build/optimised/engine/squor32 build/optimised/engine/support [K]
set -euo pipefail
engine=$(realpath "$1")
support=$(realpath "$2")
k=${3:-200}
work=$(mktemp -d /dev/shm/fit-instructions-XXXXXX)
trap 'rm -rf "$work"' EXIT

session() {  # $1: the number of fits
    python3 - "$1" <<'PY'
import random, sys
random.seed(400)
rows, regressors = 400, 9
columns = [[0.0] * rows for _ in range(regressors + 1)]
u = 0.0
for t in range(rows):
    y = 1.0
    for j in range(regressors):
        x = random.gauss(0, 1) * (j + 1) + j
        columns[j][t] = x
        y += 0.5 * (j + 1) * x
    u = 0.6 * u + random.gauss(0, 1)
    columns[regressors][t] = y + u
out = ["SET FREQ QUARTERLY;", "SET PERIOD 1901Q1 2000Q4;", "SET EQUATION AUTOFIT NO;"]
for j, column in enumerate(columns):
    values = ["%.17g" % v for v in column]
    lines = [", ".join(values[i:i + 8]) for i in range(0, rows, 8)]
    name = "Y" if j == regressors else "X%d" % j
    out.append("SERIES %s = %s;" % (name, ",\n".join(lines)))
out.append("EQUATION E Y = X0, X1, X2, X3, X4, X5, X6, X7, X8;")
out += ["FIT;"] * int(sys.argv[1])
out.append("STOP;")
print("\n".join(out))
PY
}

# The instructions callgrind counts for a command reading the file $1, run in a fresh folder.
count() {
    local input=$1 folder
    shift
    folder=$(mktemp -d "$work/run-XXXXXX")
    (cd "$folder" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
        <"$input" >/dev/null 2>"$folder/log")
    grep -o 'Collected : [0-9]*' "$folder/log" | awk '{ print $3 }'
}

session 0 >"$work/empty.cmd"
session "$k" >"$work/fits.cmd"
empty=$(APATH="$support" count "$work/empty.cmd" "$engine" -c)
fits=$(APATH="$support" count "$work/fits.cmd" "$engine" -c)
echo "squor32 fit_instructions $(((fits - empty) / k))"

command -v gretlcli >/dev/null || exit 0
gretl_script() {  # $1: loop count, $2: quiet or printed
    cat <<GRETL
set messages off
set echo off
nulldata 400 --preserve
setobs 4 1901:1 --time-series
set seed 400
series y = 1
loop j=0..8 --quiet
    series x\$j = normal() * (j + 1) + j
    series y = y + 0.5 * (j + 1) * x\$j
endloop
series e = normal()
series u = e
smpl 1901:2 ;
series u = 0.6 * u(-1) + e
smpl full
series y = y + u
GRETL
    if [ "$2" = quiet ]; then
        printf 'loop %s --quiet\n    ols y const x0 x1 x2 x3 x4 x5 x6 x7 x8 --quiet\nendloop\n' "$1"
    else
        printf 'outfile /dev/null\nloop %s\n    ols y const x0 x1 x2 x3 x4 x5 x6 x7 x8\nendloop\nend outfile\n' "$1"
    fi
}
for mode in quiet printed; do
    gretl_script 1 "$mode" >"$work/one.inp"
    gretl_script $((k + 1)) "$mode" >"$work/many.inp"
    one=$(count /dev/null gretlcli -b "$work/one.inp")
    many=$(count /dev/null gretlcli -b "$work/many.inp")
    echo "gretl ols_${mode}_instructions $(((many - one) / k))"
done
