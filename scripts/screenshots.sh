#!/usr/bin/env bash
# Remakes docs/demo-upgrading.png and docs/demo-success.png, the README's pictures of the
# real window on simulated devices: builds the windows preset, configures the host one
# (which holds the Wine tests), runs the demo's end-to-end test under Wine and copies the
# pictures of the window it took.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
cmake --preset host >/dev/null
ctest --preset host -R '^demo_upgrades_under_wine_windows$'
shots=build/host/wine/demo-windows
for name in demo-upgrading demo-success; do
  # Without the time stamps, so an unchanged window gives an unchanged file.
  convert "$shots/$name-window.png" -strip "docs/$name.png"
done
ls -l docs/demo-upgrading.png docs/demo-success.png
