#!/usr/bin/env bash
# Fails when the library FROM reaches EXCLUDED through the links of BUILD_DIR's
# library-links.txt: a console program must be able to take the Win32 HID backend without
# the window backend. A BUILD_DIR that does not exist skips (77).
# Usage: link_closure_excludes.sh BUILD_DIR FROM EXCLUDED
set -uo pipefail
build=$1 from=$2 excluded=$3
[ -d "$build" ] || { echo "skipped: $build is not built"; exit 77; }
links=$build/library-links.txt
grep -q "^$from $from$" "$links" || { echo "FAIL: no target $from in $links"; exit 1; }
reached=" $from "
pending=$from
while [ -n "$pending" ]; do
  next=""
  for target in $pending; do
    for linked in $(awk -v t="$target" '$1 == t && $2 != t { print $2 }' "$links"); do
      case "$reached" in *" $linked "*) continue ;; esac
      reached="$reached$linked "
      next="$next $linked"
    done
  done
  pending=$next
done
case "$reached" in
  *" $excluded "*) echo "FAIL: $from reaches $excluded (it reaches:$reached)"; exit 1 ;;
esac
echo "ok: $from reaches$reached- not $excluded"
