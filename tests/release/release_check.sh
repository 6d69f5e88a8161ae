#!/usr/bin/env bash
# What a release is made of: each release preset refuses to configure without the
# devices' firmware; a Windows build installs exactly the shipped files (the window, the
# command, the text for users: not the demo, the probe or the tests' programs beside
# them in bin/); the archive holds exactly those; SHA256SUMS checks them.
#   usage: release_check.sh SOURCE_DIR WINDOWS_BUILD_DIR   (exit 77 when it is not built)
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build=$2
source "$source_dir/scripts/release_steps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for preset in release-windows-x64 release-windows-x86 release-linux; do
  if (cd "$source_dir" && cmake --preset "$preset" -B "$work/$preset") >"$work/$preset.log" 2>&1; then
    fail "$preset configured without ORVIK_FIRMWARE_DIR"
  elif ! tr -s ' \n' ' ' <"$work/$preset.log" | grep -q "A release embeds the devices' firmware, never stand-ins"; then
    fail "$preset refused without saying why:"
    cat "$work/$preset.log"
  else
    echo "ok   $preset refuses to configure without the firmware"
  fi
done

[ -d "$build/bin" ] || { echo "skipped: $build is not built"; exit 77; }
# The build's bin/ holds more than ships, or the check below could not fail.
[ -f "$build/bin/ORVIK-OTA-TOOLS-demo.exe" ] || fail "no demo in $build/bin to leave out"
release_stage_windows "$build" "$work/stage" || fail "the build did not install"
shipped="ORVIK-OTA-TOOLS.exe
README.txt
orvik-ota.exe"
installed=$(cd "$work/stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$shipped" ] || fail "the build installs:
$installed"
mkdir -p "$work/out"
release_zip "$work/stage" "$work/out/ORVIK-OTA-TOOLS-test-windows-x64.zip" || fail "no archive"
archived=$(cmake -E tar tf "$work/out/ORVIK-OTA-TOOLS-test-windows-x64.zip" | LC_ALL=C sort)
[ "$archived" = "$shipped" ] || fail "the archive holds:
$archived"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$work/out/ORVIK-OTA-TOOLS-test-windows-x64.zip")
cmp -s "$work/unpacked/orvik-ota.exe" "$build/bin/orvik-ota.exe" ||
  fail "the archive's orvik-ota.exe is not the build's"
release_checksums "$work/out"
(cd "$work/out" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not check"
grep -q " ORVIK-OTA-TOOLS-test-windows-x64.zip$" "$work/out/SHA256SUMS" ||
  fail "SHA256SUMS leaves out the archive"
[ "$failures" -eq 0 ] && echo "ok   the archive holds exactly the shipped files, and SHA256SUMS checks"
exit $((failures > 0))
