#!/usr/bin/env bash
# Remakes docs/demo-upgrading.png, docs/demo-success.png and docs/english-success.png, the
# README's pictures of the real window on simulated devices, in Chinese and in English:
# builds the windows preset and the host one's English Wine test, runs the demo's
# end-to-end tests under Wine and copies the pictures of the window they took.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
cmake --preset host >/dev/null
cmake --build --preset host --target orvik_wine_tests
ctest --preset host -R '^demo_upgrades_under_wine_windows$|UpdatesTheMouseToItsEnglishSuccess/Dpi96'
# Without the time stamps, so an unchanged window gives an unchanged file.
for name in demo-upgrading demo-success; do
  convert "build/host/wine/demo-windows/$name-window.png" -strip "docs/$name.png"
done
convert build/host/wine/english-96/demo/english-success-window.png -strip docs/english-success.png
ls -l docs/demo-upgrading.png docs/demo-success.png docs/english-success.png
