#!/usr/bin/env bash
# Fails when the links between the project's own libraries (BUILD_DIR/library-links.txt,
# written by the configure step) hold a cycle, and names the libraries in it.
set -uo pipefail
links=$1/library-links.txt
[ -s "$links" ] || { echo "FAIL: no links listed in $links"; exit 1; }
# tsort must see a loop where there is one, or its silence proves nothing.
if printf 'a b\nb a\n' | tsort >/dev/null 2>&1; then
  echo "FAIL: tsort finds no loop in a cycle"; exit 1
fi
if ! report=$(tsort "$links" 2>&1 >/dev/null); then
  echo "FAIL: the libraries link in a cycle:"
  echo "$report"
  exit 1
fi
echo "ok: $(awk '$1 != $2' "$links" | wc -l) links between $(awk '$1 == $2' "$links" | wc -l) targets, no cycle"
