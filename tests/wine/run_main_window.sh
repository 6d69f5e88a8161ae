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
rm -f "$2/report.txt"
exec bash "$here/run_probe.sh" "$1/ORVIK-OTA-TOOLS.exe" "$2" "$3/orvik-window-probe.exe" \
  "$here/main_window.probe"
