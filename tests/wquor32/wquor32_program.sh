#!/bin/sh
# The wquor32 program as a user starts it, run by ctest under xvfb-run: it connects to a local
# engine at its start, xdotool types a command into the Commands window and presses Enter, the
# engine's answer reaches the last-output file and the main window is saved as a PNG; File >
# Exit asks to disconnect, Enter answers Yes, and the program ends well, its window's place kept.
# Arguments: the wquor32 program, the engine's folder, the SUPPORT bank's folder, the folder
# for the pictures.
set -eu
program=$1 engine_dir=$2 support=$3 pictures=$4
work=$(mktemp -d /tmp/wquor32_program.XXXXXX)
pid=
cleanup() {
    status=$?
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
mkdir -p "$work/data" "$work/config/Veltran" "$work/run" "$pictures"
chmod 700 "$work/run"
cat > "$work/config/Veltran/WQUORIN.INI" <<INI
[Login]
AutoStart=-1
LocalServer=-1
[WindowsLogin]
WorkDir=$work/data
INI
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" APATH="$support"
export PATH="$engine_dir:$PATH" QT_QPA_PLATFORM=xcb LANG=C
cd "$work/data"
"$program" > "$work/program.log" 2>&1 &
pid=$!
# The logo takes 5 seconds; the Commands window shows once the session is open.
commands=$(xdotool search --sync --onlyvisible --name '^QUORIN Commands$' | head -n 1)
main=$(xdotool search --onlyvisible --name '^QUORIN Windows$' | head -n 1)
xdotool windowfocus --sync "$commands"
xdotool type --window "$commands" --delay 20 "TELL 'typed into wquor32';"
xdotool key --window "$commands" Return
for _ in $(seq 1 100); do
    grep -q "typed into wquor32" "$work/data/\$LASTCMD.OUT" 2>/dev/null && break
    sleep 0.1
done
grep -q "typed into wquor32" "$work/data/\$LASTCMD.OUT" || {
    echo "the command's output never came" >&2
    cat "$work/program.log" >&2
    exit 1
}
sleep 0.5
import -window "$main" "$pictures/wquor32_program.png"
test -s "$pictures/wquor32_program.png"
echo "ok: the typed command ran on the engine"

xdotool windowfocus --sync "$main"
xdotool key --window "$main" alt+f
sleep 0.5
xdotool key x
sleep 1
xdotool key Return
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end after File > Exit" >&2
    exit 1
fi
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "the program ended with status $status" >&2; cat "$work/program.log" >&2; exit 1; }
grep -q '^\[WindowPosition\]' "$work/config/Veltran/WQUORIN.INI" || {
    echo "the window's place was not kept" >&2
    exit 1
}
echo "ok: File > Exit ends the program"
