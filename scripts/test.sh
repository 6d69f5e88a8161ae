#!/usr/bin/env bash
# Builds every preset and runs the host suites: plain (with the Windows programs under
# Wine, both architectures), ASan+UBSan, TSan; the fuzz targets; then the hidraw backend
# under the real Linux kernel in QEMU.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

jobs=$(nproc)
# The Windows builds come first: the plain host suite runs their programs.
for preset in windows windows-x86 host host-asan host-tsan linux fuzz; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
echo "== test host"
ctest --preset host -j "$jobs" -LE wine
# The Windows programs under Wine spend their time waiting on paced devices, one Wine
# session at a time: the sanitizer suites run meanwhile, and the Wine log follows them.
wine_log=build/host/wine-tests.log
ctest --preset host -L wine >"$wine_log" 2>&1 &
wine_tests=$!
trap 'kill "$wine_tests" 2>/dev/null || true' EXIT
for preset in host-asan host-tsan; do
  echo "== test $preset"
  ctest --preset "$preset" -j "$jobs"
done
# The optimised benchmarks are built, not run (scripts/bench.sh runs them), so that the
# performance command cannot break unseen; with the fuzz targets, one after the other for
# a bounded time each, they take the cores the Wine sessions leave idle.
bench_log=build/bench-build.log
mkdir -p build
(cmake --preset bench >/dev/null && cmake --build --preset bench --target orvik_benchmarks -j 1) \
  >"$bench_log" 2>&1 &
bench_build=$!
trap 'kill "$wine_tests" "$bench_build" 2>/dev/null || true' EXIT
echo "== test fuzz"
ctest --preset fuzz
wine_status=0
wait "$wine_tests" || wine_status=$?
echo "== test host: the Windows programs under Wine"
cat "$wine_log"
[ "$wine_status" -eq 0 ] || exit "$wine_status"
echo "== test linux"
ctest --preset linux
echo "== build bench"
bench_status=0
wait "$bench_build" || bench_status=$?
trap - EXIT
if [ "$bench_status" -ne 0 ]; then
  cat "$bench_log"
  exit "$bench_status"
fi
tail -n 1 "$bench_log"

echo "== reliability figures"
for preset in host host-asan host-tsan; do
  sed "s/^/$preset: /" "build/$preset/reliability-figures.txt"
done
