#!/bin/sh
# Without a display wquor32 says that it needs one and ends with status 1.
# Argument: the wquor32 program.
set -u
message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" 2>&1)
status=$?
[ "$status" -eq 1 ] || { echo "status $status, not 1" >&2; exit 1; }
case "$message" in
*"no display"*) echo "ok: $message" ;;
*) echo "unexpected: $message" >&2; exit 1 ;;
esac
