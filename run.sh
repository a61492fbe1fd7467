#!/usr/bin/env bash
# Builds the engine and the programs a user runs, then starts the engine's console on a WORK
# bank in ./data; `./run.sh wquor32` starts the front end's main window there instead. A later
# run configures nothing and compiles only what changed.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/deps.sh"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build="$root/build/release"
if [ ! -f "$build/build.ninja" ]; then
    echo "Building the engine and its programs in $build for the first time: the whole system" \
         "is compiled once (about 8 minutes on 8 cores, 17 on 2); later runs build only what changed." >&2
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DQUORIN_TESTS=OFF -DQUORIN_WERROR=OFF >/dev/null
fi
# Ninja reconfigures by itself when a CMakeLists.txt changed.
cmake --build "$build" | { grep -v '^ninja: no work to do\.$' || true; }
mkdir -p "$root/data"
cd "$root/data"
# The SUPPORT bank written by the build comes first on the search path, then the model
# driver's DRIVER bank.
export APATH="$build/engine/support:$build/modeldrv/driver${APATH:+:$APATH}"
if [ "${1:-}" = wquor32 ]; then
    shift
    # The front end starts its local engine from the search path.
    export PATH="$build/engine:$PATH"
    exec "$build/frontend/main/wquor32" "$@"
fi
exec "$build/engine/squor32" -c "$@"
