#!/usr/bin/env bash
# Starts ORVIK-OTA-TOOLS-demo.exe under Wine on a private Xvfb display and drives its
# main window with orvik-window-probe and the steps of SCRIPT (demo_upgrades.probe: each
# simulated device updated, clicks while busy, screenshots, and the window closed
# during an upgrade, after which the program must end within a few seconds).
#   usage: run_demo.sh BIN_DIR OUT_DIR PROBE_DIR SCRIPT [EMULATED_SCRIPT]
# EMULATED_SCRIPT, given for a 32-bit program, takes SCRIPT's place where 32-bit code runs
# under qemu's user-mode emulation (registered by scripts/bootstrap.sh), many times slower.
# PROBE_DIR holds the 64-bit orvik-window-probe.exe, which drives programs of both
# architectures. Exit status 0 when every step held, 77 when a program is not built.
# Writes OUT_DIR/probe.log, OUT_DIR/demo-upgrading*.png and OUT_DIR/demo-success*.png.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for program in "$1/ORVIK-OTA-TOOLS-demo.exe" "$3/orvik-window-probe.exe"; do
  if [ ! -f "$program" ]; then
    echo "skipped: $program is not built; the windows presets build it"
    exit 77
  fi
done
bin=$(cd "$1" && pwd)
probe=$(cd "$3" && pwd)/orvik-window-probe.exe
out=$(mkdir -p "$2" && cd "$2" && pwd)
rm -f "$out"/*.png "$out/probe.log"
source "$here/wine_session.sh" "$out"

script=$4
if [ -n "${5:-}" ] && [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
  echo "32-bit code runs emulated here: the steps of $(basename "$5")"
  script=$5
fi

wine_drive 1200 "$bin/ORVIK-OTA-TOOLS-demo.exe" "$probe" "$script" || exit 1
program=$wine_started
# The window is gone: the process follows within a few seconds, and ends with status 0.
for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program" 2>/dev/null; then
  echo "FAIL: the program still runs 5 s after its window closed"
  kill "$program" 2>/dev/null || true
  exit 1
fi
status=0
wait "$program" || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: the program ended with status $status"
  exit 1
fi
echo "the program ended with status 0"
