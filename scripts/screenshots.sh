#!/usr/bin/env bash
# Remakes docs/demo-upgrading.png, docs/demo-success.png, docs/english-success.png and
# docs/english-success-144dpi.png, the README's pictures of the real window on simulated
# devices, in Chinese and in English, at 100 % and at 150 %: builds the windows preset and
# the host one's Wine tests, runs the demo's end-to-end tests under Wine and copies the
# pictures of the window they took.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
cmake --preset host >/dev/null
cmake --build --preset host --target orvik_wine_tests
ctest --preset host -R '^demo_upgrades_under_wine_windows$|UpgradeInASession.*/en(96|144) '
# Without the time stamps, so an unchanged window gives an unchanged file.
for name in demo-upgrading demo-success; do
  convert "build/host/wine/demo-windows/$name-window.png" -strip "docs/$name.png"
done
convert build/host/wine/en-96/demo/success-window.png -strip docs/english-success.png
convert build/host/wine/en-144/demo/success-window.png -strip docs/english-success-144dpi.png
ls -l docs/demo-upgrading.png docs/demo-success.png docs/english-success*.png
