#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# When clang is present, the libFuzzer targets are built too and run for a short, bounded time.
# With --all (as CI runs it) the optimised tree with its tests and the benchmarks is compiled
# as well; the other arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
all=0
if [ "${1:-}" = "--all" ]; then
    all=1
    shift
fi
"$root/scripts/deps.sh"
jobs="$(nproc)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths inside the checkout are hashed relative to it: clones in other folders share the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

build="$root/build/asan"
if [ ! -f "$build/build.ninja" ]; then
    echo "Building everything with the sanitizers in $build for the first time: about 20 minutes on" \
         "8 cores, 1 hour 45 on 2, tests included; later runs build only what changed." >&2
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DQUORIN_SANITIZE=ON -DQUORIN_TESTS=ON -DQUORIN_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

# The optimised tree with its tests and the benchmarks is compiled under --all (never timed here), so
# that neither rots unseen: an optimiser finds warnings that a debug build does not. It carries
# no debug information: with it the tree is as large as the sanitizer tree, and a small disk
# ran full.
if ((all)); then
    optimised="$root/build/optimised"
    cmake -S "$root" -B "$optimised" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DQUORIN_TESTS=ON -DQUORIN_BENCH=ON -DQUORIN_WERROR=ON >/dev/null
    cmake --build "$optimised" -j "$jobs"
fi

fuzz="$root/build/fuzz"
if command -v clang++ >/dev/null; then
    CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DQUORIN_FUZZ=ON -DQUORIN_TESTS=OFF -DQUORIN_WERROR=ON >/dev/null
    cmake --build "$fuzz" -j "$jobs"
fi

ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
if [ -d "$fuzz" ] && command -v clang++ >/dev/null; then
    ctest --test-dir "$fuzz" --output-on-failure -j "$jobs" "$@"
fi
