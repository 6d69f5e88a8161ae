#!/usr/bin/env bash
# Starts ORVIK-OTA-TOOLS.exe under Wine on a private Xvfb display, reads its main window
# with orvik-window-probe, takes a screenshot, closes the window with a click on Cancel
# and waits for the program to end. Every step is bounded by a timeout.
#   usage: run_main_window.sh BIN_DIR OUT_DIR
# BIN_DIR holds the Windows build's executables.
# Writes OUT_DIR/report.txt, OUT_DIR/main-window.png and OUT_DIR/exit-status.
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
rm -f "$out/report.txt" "$out/main-window.png" "$out/exit-status"
source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh" "$out"

wine_run 90 "$bin/ORVIK-OTA-TOOLS.exe" >/dev/null 2>&1 &
program=$!
wine_run 60 "$bin/orvik-window-probe.exe" report Talvex-Varno "$(windows_path "$out/report.txt")"
screenshot "$out/main-window.png"
wine_run 30 "$bin/orvik-window-probe.exe" cancel Talvex-Varno
status=0
wait "$program" || status=$?
echo "$status" >"$out/exit-status"
