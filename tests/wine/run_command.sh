#!/usr/bin/env bash
# Runs orvik-ota.exe and its twin orvik-ota-sim.exe under Wine, one case after the other in
# one Wine session, for command_test.cpp to compare with the Linux front end's runs.
#   usage: run_command.sh BIN_DIR PROBE_DIR OUT_DIR CASES
# CASES holds one case per line, its fields separated by tabs: NAME, HOW, PROGRAM (in
# BIN_DIR), then the program's arguments. HOW is
#   alone          the program runs by itself
#   beside-window  ORVIK-OTA-TOOLS.exe runs meanwhile, its window open
#   under-program  the program runs in the background while ORVIK-OTA-TOOLS.exe starts,
#                  driven by OUT_DIR/NAME.probe (orvik-window-probe's steps)
#   probed         the program runs in the background while OUT_DIR/NAME.probe's steps
#                  run on their own
# and each case leaves OUT_DIR/NAME.out, NAME.err and NAME.status (the exit status), and
# for under-program NAME.probe.log. ORVIK_WINE_LANG chooses the session's language.
# Exits 77 when a program is not built, 1 when the session could not run.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for program in "$1/orvik-ota.exe" "$1/orvik-ota-sim.exe" "$1/ORVIK-OTA-TOOLS.exe" \
               "$2/orvik-window-probe.exe"; do
  if [ ! -f "$program" ]; then
    echo "skipped: $program is not built; the windows presets build it"
    exit 77
  fi
done
bin=$(cd "$1" && pwd)
probe=$(cd "$2" && pwd)/orvik-window-probe.exe
out=$(mkdir -p "$3" && cd "$3" && pwd)
cases=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
rm -f "$out"/*.out "$out"/*.err "$out"/*.status "$out"/*.log
source "$here/wine_session.sh" "$out"

# Waits until the window program's main window shows.
wait_for_window() {
  printf 'window Talvex-Varno\n' >"$out/window.probe"
  wine_probe 300 "$probe" "$out/window.probe" >"$out/window.probe.log"
}

stop_started() {
  kill "$wine_started" 2>/dev/null || true
  wait "$wine_started" 2>/dev/null || true
}

while IFS=$'\t' read -r -a fields; do
  [ "${#fields[@]}" -ge 3 ] || continue
  name=${fields[0]} how=${fields[1]} program=$bin/${fields[2]}
  args=("${fields[@]:3}")
  echo "== $name ($how): ${fields[2]} ${args[*]}"
  case "$how" in
    alone)
      wine_run 600 "$program" "${args[@]}" >"$out/$name.out" 2>"$out/$name.err"
      echo $? >"$out/$name.status"
      ;;
    beside-window)
      wine_start 600 "$bin/ORVIK-OTA-TOOLS.exe"
      wait_for_window || echo "the window did not show"
      wine_run 600 "$program" "${args[@]}" >"$out/$name.out" 2>"$out/$name.err"
      echo $? >"$out/$name.status"
      stop_started
      ;;
    under-program | probed)
      timeout 600 "$(wine_loader_for "$program")" "$program" "${args[@]}" </dev/null \
        >"$out/$name.out" 2>"$out/$name.err" 4>&- &
      command=$!
      wine_session_programs+=("$command")
      # The command holds the lock once it has said it started.
      for _ in $(seq 600); do grep -q '"started"' "$out/$name.out" 2>/dev/null && break; sleep 0.1; done
      [ "$how" = probed ] || wine_start 600 "$bin/ORVIK-OTA-TOOLS.exe"
      wine_probe 300 "$probe" "$out/$name.probe" >"$out/$name.probe.log" 2>&1
      echo $? >"$out/$name.probe.status"
      [ "$how" = probed ] || stop_started
      status=0
      wait "$command" || status=$?
      echo "$status" >"$out/$name.status"
      ;;
    *)
      echo "unknown way to run: $how"
      exit 1
      ;;
  esac
  echo "   exit $(cat "$out/$name.status")"
done <"$cases"
