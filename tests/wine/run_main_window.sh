#!/usr/bin/env bash
# Starts ORVIK-OTA-TOOLS.exe under Wine on a private Xvfb display, with no supported
# device attached, and drives its main window with orvik-window-probe and the steps of
# main_window.probe: the window's report, a screenshot, the refusal of an upgrade, the
# "check" button, and Cancel; then waits for the program to end. Every step is bounded.
#   usage: run_main_window.sh BIN_DIR OUT_DIR PROBE_DIR
# BIN_DIR holds the Windows build's executables, PROBE_DIR the 64-bit
# orvik-window-probe.exe, which drives programs of both architectures.
# Writes OUT_DIR/report.txt, OUT_DIR/main-window.png, OUT_DIR/probe.log and
# OUT_DIR/exit-status.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
probe=$(cd "$3" && pwd)/orvik-window-probe.exe
out=$(mkdir -p "$2" && cd "$2" && pwd)
rm -f "$out/report.txt" "$out/main-window.png" "$out/probe.log" "$out/exit-status"
source "$here/wine_session.sh" "$out"

probe_status=0
wine_drive 900 "$bin/ORVIK-OTA-TOOLS.exe" "$probe" "$here/main_window.probe" || probe_status=$?
status=0
wait "$wine_started" || status=$?
echo "$status" >"$out/exit-status"
exit "$probe_status"
