#!/usr/bin/env bash
# The shipped program runs on a bare Windows: it may import only DLLs that every Windows
# has. Exits 77 (skipped) when the program is not built.
#   usage: check_imports.sh EXE OBJDUMP
set -euo pipefail
exe=$1
objdump=$2
if [ ! -f "$exe" ]; then
  echo "skipped: $exe is not built; its Windows preset builds it"
  exit 77
fi
allowed=" comctl32.dll gdi32.dll hid.dll kernel32.dll msvcrt.dll ole32.dll setupapi.dll user32.dll winmm.dll "
imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "no imports read from $exe"; exit 1; }
status=0
for dll in $imports; do
  case "$allowed" in
    *" $dll "*) echo "imports $dll" ;;
    *) echo "imports $dll, which is not a system DLL"; status=1 ;;
  esac
done
exit "$status"
