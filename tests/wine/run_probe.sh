#!/usr/bin/env bash
# Starts a Windows program under Wine on a private Xvfb display and drives its main window
# with orvik-window-probe and the steps of SCRIPT; then waits for the program to end.
# ORVIK_WINE_LANG and ORVIK_WINE_DPI choose the session's language and scaling.
#   usage: run_probe.sh PROGRAM OUT_DIR PROBE SCRIPT
# Writes OUT_DIR/probe.log, the screenshots the script asks for and OUT_DIR/exit-status.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
probe=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
out=$(mkdir -p "$2" && cd "$2" && pwd)
rm -f "$out"/*.png "$out/probe.log" "$out/exit-status"
source "$here/wine_session.sh" "$out"

probe_status=0
wine_drive 900 "$program" "$probe" "$4" || probe_status=$?
status=0
wait "$wine_started" || status=$?
echo "$status" >"$out/exit-status"
exit "$probe_status"
