#!/usr/bin/env bash
# Builds what a vendor publishes: for each Windows architecture an archive with both
# programs and a short text for users, signed when a key is given; the Linux package; and
# SHA256SUMS over them all. Refuses to build without the devices' firmware.
#   usage: scripts/release.sh --firmware DIR [--out DIR]
# --out defaults to build/release. Signing (scripts/release_steps.sh lists the variables):
#   ORVIK_SIGN_PKCS12=key.p12 ORVIK_SIGN_PASSWORD_FILE=password.txt \
#   ORVIK_SIGN_TIMESTAMP=http://timestamp.example scripts/release.sh --firmware DIR
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/release_steps.sh

firmware="" out=build/release
while [ $# -gt 0 ]; do
  case "$1" in
    --firmware) firmware=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: scripts/release.sh --firmware DIR [--out DIR]" >&2; exit 2 ;;
  esac
done
if [ -z "$firmware" ] || [ ! -d "$firmware" ]; then
  echo "a release needs the devices' firmware: --firmware DIR, the nine images as <id>.bin" >&2
  exit 2
fi
firmware=$(cd "$firmware" && pwd)
scripts/bootstrap.sh
version=$(sed -n 's/^project(ORVIK-OTA-TOOLS VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.zip "$out"/*.deb "$out"/SHA256SUMS

if release_signing_key; then
  echo "== the Windows programs are signed, then verified"
else
  echo "== no signing key: the Windows programs are unsigned (SmartScreen warns, Smart App"
  echo "   Control blocks them); see README's release section"
fi

for arch in x64 x86; do
  preset=release-windows-$arch
  echo "== $preset"
  cmake --preset "$preset" -DORVIK_FIRMWARE_DIR="$firmware" >/dev/null
  cmake --build --preset "$preset"
  release_stage_windows "build/$preset" "build/$preset/stage"
  release_zip "$PWD/build/$preset/stage" "$out/ORVIK-OTA-TOOLS-$version-windows-$arch.zip"
done

echo "== release-linux"
cmake --preset release-linux -DORVIK_FIRMWARE_DIR="$firmware" >/dev/null
cmake --build --preset release-linux
(cd build/release-linux && cpack >/dev/null)
cp build/release-linux/orvik-ota_*.deb "$out/"

release_checksums "$out"
echo "== the release, in $out:"
cat "$out/SHA256SUMS"
