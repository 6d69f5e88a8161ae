#!/usr/bin/env bash
# Builds every preset and runs the host suites: plain (with the Windows programs under
# Wine, both architectures), ASan+UBSan, TSan; the fuzz targets; and the hidraw backend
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
# session at a time in each of two prefixes: the window's programs in one, the command's
# in the other. The sanitizer suites run meanwhile, and the Wine logs follow them.
wine_log=build/host/wine-tests.log
ctest --preset host -L '^wine$' >"$wine_log" 2>&1 &
wine_tests=$!
command_log=build/host/wine-command-tests.log
ctest --preset host -L '^wine-command$' >"$command_log" 2>&1 &
command_tests=$!
trap 'kill "$wine_tests" "$command_tests" 2>/dev/null || true' EXIT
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
trap 'kill "$wine_tests" "$command_tests" "$bench_build" 2>/dev/null || true' EXIT
echo "== test fuzz"
ctest --preset fuzz
echo "== build bench"
bench_status=0
wait "$bench_build" || bench_status=$?
if [ "$bench_status" -ne 0 ]; then
  cat "$bench_log"
  exit "$bench_status"
fi
tail -n 1 "$bench_log"
# The virtual machine runs emulated on one core, its pauses sped up against the kernel's
# own timing: it starts once the suites and builds above are done, beside the Wine
# sessions alone, which leave a core idle while they wait on their paced devices.
vm_log=build/linux/vm-tests.log
ctest --preset linux >"$vm_log" 2>&1 &
vm_tests=$!
trap 'kill "$wine_tests" "$command_tests" "$vm_tests" 2>/dev/null || true' EXIT
wine_status=0
wait "$wine_tests" || wine_status=$?
command_status=0
wait "$command_tests" || command_status=$?
vm_status=0
wait "$vm_tests" || vm_status=$?
trap - EXIT
echo "== test host: the Windows programs under Wine"
cat "$wine_log"
echo "== test host: orvik-ota.exe under Wine"
cat "$command_log"
echo "== test linux"
cat "$vm_log"
[ "$wine_status" -eq 0 ] || exit "$wine_status"
[ "$command_status" -eq 0 ] || exit "$command_status"
[ "$vm_status" -eq 0 ] || exit "$vm_status"

echo "== reliability figures"
for preset in host host-asan host-tsan; do
  sed "s/^/$preset: /" "build/$preset/reliability-figures.txt"
done
