#!/usr/bin/env bash
# Builds the engine and starts its console on a WORK bank in ./data.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DQUORIN_TESTS=OFF -DQUORIN_WERROR=OFF >/dev/null
cmake --build "$build" --target squor32
mkdir -p "$root/data"
cd "$root/data"
# The SUPPORT bank written by the build comes first on the search path.
export APATH="$build/engine/support${APATH:+:$APATH}"
exec "$build/engine/squor32" -c "$@"
