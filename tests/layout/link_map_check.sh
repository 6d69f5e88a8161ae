#!/usr/bin/env bash
# Reads what the linker put into each shipped program (its map, written beside it: the
# programs ship stripped) and fails on any object of a test-only target of that build.
# Usage: link_map_check.sh BUILD_DIR PROGRAM... (programs relative to BUILD_DIR/bin); a
# BUILD_DIR that does not exist skips (77).
set -uo pipefail
build=$1
shift
[ -d "$build" ] || { echo "skipped: $build is not built"; exit 77; }
names=$build/test-only-targets.txt
[ -s "$names" ] || { echo "FAIL: no list of test-only targets in $build"; exit 1; }
failures=0
for program in "$@"; do
  map=$build/bin/$program.map
  if [ ! -s "$map" ]; then
    echo "FAIL $program: no linker map at $map"; failures=$((failures + 1)); continue
  fi
  # A map that shows none of the program's own logic is not the map of this program.
  if ! grep -q 'liborvik_update\.a(' "$map"; then
    echo "FAIL $program: the map names no object of the update logic"; failures=$((failures + 1))
    continue
  fi
  found=0
  while read -r target; do
    [ -n "$target" ] || continue
    if grep -q -e "lib$target\.a(" -e "CMakeFiles/$target\.dir/" "$map"; then
      echo "FAIL $program: holds objects of the test-only target $target:"
      grep -e "lib$target\.a(" -e "CMakeFiles/$target\.dir/" "$map" | head -n 3
      found=1
    fi
  done <"$names"
  if [ "$found" -eq 0 ]; then
    echo "ok   $program: $(grep -c '\.a(' "$map") archive members, none of $(wc -l <"$names") test-only targets"
  else
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
