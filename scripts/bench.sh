#!/usr/bin/env bash
# Measures the tool's performance figures: builds the Windows program (for its size) and
# the optimised benchmarks, runs every benchmark three times and prints the five figures,
# each the best of its runs, beside its goal. The runs take about a minute, most of it on
# the real clock. Further arguments go to the benchmark program, such as
# --benchmark_filter=ScanCost or --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

cmake --preset windows >/dev/null
cmake --build --preset windows --target ORVIK-OTA-TOOLS -j "$(nproc)"
cmake --preset bench >/dev/null
cmake --build --preset bench --target orvik_benchmarks -j "$(nproc)"

exec build/bench/bin/orvik_benchmarks --benchmark_repetitions=3 "$@"
