#!/usr/bin/env bash
# The picture of includes between the top-level folders, and the check that none reaches
# up: each folder may include only from the folders below it in LAYERS (bottom first).
# Prints one line per arrow, "from -> to (files)", and each file whose include breaks the
# order; then checks that the portable folders include no backend. Run from anywhere:
# tests/layout/include_layers.sh
set -uo pipefail
cd "$(dirname "$0")/../.."

LAYERS=(texts res transcript platform state discovery update app cli sim demo tools tests bench)

rank_of() {
  local i
  for i in "${!LAYERS[@]}"; do
    [ "${LAYERS[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
failures=0
while IFS= read -r file; do
  from=${file%%/*}
  while IFS= read -r included; do
    to=${included%%/*}
    # The tests' own folders (support/, reliability/) are included relative to tests/.
    if [ "$(rank_of "$to")" -lt 0 ] && [ -e "tests/$included" ]; then to=tests; fi
    [ "$to" = "$from" ] && continue
    echo "$from $to $file" >>"$edges.all"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | grep / | grep -v '^\.')
done < <(find "${LAYERS[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) | sort)

sort -u "$edges.all" >"$edges"
rm -f "$edges.all"
while read -r from to count; do
  from_rank=$(rank_of "$from")
  to_rank=$(rank_of "$to")
  if [ "$from_rank" -lt 0 ] || [ "$to_rank" -lt 0 ]; then
    echo "$from -> $to ($count files): a folder outside the layers"
    failures=$((failures + 1))
  elif [ "$to_rank" -ge "$from_rank" ]; then
    echo "$from -> $to ($count files): reaches up"
    awk -v f="$from" -v t="$to" '$1 == f && $2 == t { print "    " $3 }' "$edges" | sort -u
    failures=$((failures + 1))
  else
    echo "$from -> $to ($count files)"
  fi
done < <(awk '{ print $1, $2 }' "$edges" | sort | uniq -c | awk '{ print $2, $3, $1 }')
echo "layers, bottom first: ${LAYERS[*]}"

# The portable folders reach the machine through platform/'s own headers and its portable
# dialog framework; only a file named for its system (*_linux, *_posix, *_win32) includes
# a backend. The command-line front ends also drive the headless dialogs.
while IFS= read -r file; do
  case "$file" in *_linux.* | *_posix.* | *_win32.*) continue ;; esac
  while IFS= read -r included; do
    case "$included" in
      platform/*/*)
        case "$included" in platform/ui/*) continue ;; esac
        case "$file:$included" in cli/*:platform/headless/*) continue ;; esac
        echo "$file includes $included: a backend, from a portable file"
        failures=$((failures + 1))
        ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find app discovery update state cli -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
exit $((failures > 0))
