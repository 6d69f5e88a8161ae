#!/usr/bin/env bash
# The main window upgrading simulated devices, paced as on real devices but sped up 10
# times (about a minute): a T81-3395 mouse (image 283); an 8K receiver of variant A
# (model 2) with its second image; then A is unplugged, a variant B (model 3) is
# plugged in and upgraded through its boot-mode restart. All three sit on one USB hub, as
# on a desk. Ends with what each device holds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset host >/dev/null
cmake --build --preset host --target orvik-sim -j "$(nproc)"
exec build/host/bin/orvik-sim --clock real:10 \
  --device mouse:model=2,sensor=0,hub=1 \
  --device receiver-8k-a:hub=1 \
  --device receiver-8k-b:plugged=no,hub=1 \
  --do click-mouse --do wait \
  --do click-8k --do wait \
  --do unplug:2 --do plug:3 \
  --do click-8k --do wait \
  "$@"
