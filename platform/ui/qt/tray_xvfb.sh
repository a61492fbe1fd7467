#!/bin/sh
# Runs the tray icon's tests on the X server xvfb-run started, with trayer as the tray host.
# Exit 77 (skipped) when trayer is not installed.
program=$1
command -v trayer >/dev/null 2>&1 || { echo "trayer is not installed: test skipped"; exit 77; }
trayer --edge top --align left --widthtype pixel --width 160 --heighttype pixel --height 40 \
       --tint 0xffffff --transparent false >/dev/null 2>&1 &
tray=$!
QT_QPA_PLATFORM=xcb "$program" --gtest_filter='TrayIcon.*'
status=$?
kill "$tray" 2>/dev/null
wait "$tray" 2>/dev/null
exit $status
