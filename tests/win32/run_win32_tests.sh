#!/usr/bin/env bash
# Runs orvik-win32-tests.exe of one Windows build under Wine on a private Xvfb display.
#   usage: run_win32_tests.sh BIN_DIR OUT_DIR [GTEST_ARGS...]
# Writes the test program's output to OUT_DIR/gtest.log and its exit status to
# OUT_DIR/exit-status, and exits with that status; exits 77 (skipped) when BIN_DIR holds
# no test program.
set -euo pipefail
program_dir=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
if [ ! -f "$program_dir/orvik-win32-tests.exe" ]; then
  echo "skipped: $program_dir/orvik-win32-tests.exe is not built; its Windows preset builds it"
  exit 77
fi
bin=$(cd "$program_dir" && pwd)
rm -f "$out/gtest.log" "$out/exit-status"
source "$(dirname "${BASH_SOURCE[0]}")/../wine/wine_session.sh" "$out"
# A test program that crashes ends at once instead of waiting in Wine's debugger.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d"

# Measured: about 5 s for the 64-bit program, 65 to 100 s for the 32-bit one, which runs
# emulated.
started=$(date +%s)
status=0
wine_run 600 "$bin/orvik-win32-tests.exe" --gtest_color=no "$@" >"$out/gtest.log" 2>&1 ||
  status=$?
echo "$status" >"$out/exit-status"
echo "orvik-win32-tests.exe of $bin: exit status $status after $(($(date +%s) - started)) s;" \
  "output in $out/gtest.log"
tail -n 3 "$out/gtest.log"
exit "$status"
