#!/usr/bin/env bash
# Configures the small project once per way of reaching a test-only target from a shipped
# program: each must stop the configure step and name the target; the clean case must not.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for case in clean direct through_a_library link_group link_only alias objects object_library \
            platform_backend config_expression; do
  log=$work/$case.log
  cmake -S "$source_dir/tests/layout/test_only_project" -B "$work/$case" -G Ninja \
        -DORVIK_SOURCE_DIR="$source_dir" -DCASE="$case" >"$log" 2>&1
  status=$?
  if [ "$case" = clean ]; then
    if [ "$status" -ne 0 ]; then
      echo "FAIL $case: the configure step failed"; cat "$log"; failures=$((failures + 1))
    else
      echo "ok   $case: configured"
    fi
  elif [ "$status" -eq 0 ]; then
    echo "FAIL $case: configured although the program reaches a test-only target"
    failures=$((failures + 1))
  elif ! grep -q "program ships and would link fake" "$log" \
       && ! grep -q "program ships and would link fake_objects" "$log"; then
    echo "FAIL $case: failed for another reason"; cat "$log"; failures=$((failures + 1))
  else
    echo "ok   $case: $(grep -o 'program ships and would link.*' "$log" | head -n 1)"
  fi
done
exit $((failures > 0))
