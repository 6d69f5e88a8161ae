#!/usr/bin/env bash
# Runs one fuzz target: first every input of its seed corpus once, then new inputs for a
# bounded time. Fails on any finding, leaving the input that found it in WORK_DIR.
#   usage: run_fuzzer.sh FUZZER SEED_CORPUS WORK_DIR SECONDS
# New inputs go to WORK_DIR/corpus, never into the committed seeds. Prints the target's
# figures: executions, and the corpus size at the end.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
name=$(basename "$fuzzer")
mkdir -p "$work/corpus" "$work/findings"
rm -f "$work/findings/"*

status=0
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" >"$work/log" 2>&1 || status=$?

executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' || echo 0)
corpus=$(find "$work/corpus" "$seeds" -type f | wc -l)
echo "$name: $executions executions in ${seconds} s, corpus of $corpus inputs, exit status $status"
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
  tail -n 60 "$work/log"
  echo "$name: finding in $work/findings" >&2
  exit 1
fi
