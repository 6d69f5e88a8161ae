#!/usr/bin/env bash
# Makes the Wine prefix that every Wine test shares, if it is not there yet: a test of its
# own, which the others wait for, since a new prefix takes minutes where 32-bit code runs
# emulated.
#   usage: make_prefix.sh OUT_DIR
set -euo pipefail
started=$(date +%s)
source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh" "$1"
echo "Wine prefix $WINEPREFIX ready after $(($(date +%s) - started)) s"
