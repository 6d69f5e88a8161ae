# Sourced by the Wine test runners: a private Xvfb display and a Wine session of their
# own, stopped when the runner exits, so nothing outlives the test.
#   source wine_session.sh OUT_DIR
# Afterwards DISPLAY and WINEPREFIX are set, and:
#   wine_run SECONDS EXE [ARGS...]   runs a Windows program with the loader of its
#                                    architecture, bounded by a timeout
#   wine_start SECONDS EXE [ARGS...] the same in the background, output discarded; its
#                                    pid goes to wine_started, and the session ends
#                                    the program if it still runs when the session ends
#   windows_path PATH                prints PATH as the Windows side sees it
#   screenshot FILE                  saves the whole display as a PNG
#   wine_probe SECONDS PROBE SCRIPT  runs orvik-window-probe's SCRIPT, taking the
#                                    screenshots it asks for into OUT_DIR, bounded by a
#                                    timeout; its log goes to standard output
#   wine_drive SECONDS EXE PROBE SCRIPT
#                                    wine_start's EXE, driven by wine_probe's SCRIPT, with
#                                    the log in OUT_DIR/probe.log and shown; after a failed
#                                    step saves OUT_DIR/failure.png and ends the program.
#                                    Returns the probe's status; the pid is in wine_started
# The prefix is shared by every runner (64- and 32-bit programs alike) and made once:
# ORVIK_WINE_PREFIX, by default build/wine-prefix in the source tree. One session runs at a
# time, as they would share the prefix's Wine server.
# Wine's user-interface language follows the Unix locale, so the programs speak Chinese
# unless ORVIK_WINE_LANG names another locale (C.UTF-8: English); the display's scaling is
# ORVIK_WINE_DPI, 96 unless said.

wine_session_out=$(mkdir -p "$1" && cd "$1" && pwd)
wine_session_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX="${ORVIK_WINE_PREFIX:-$wine_session_root/build/wine-prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset LANGUAGE LC_MESSAGES
export LANG="${ORVIK_WINE_LANG:-zh_CN.UTF-8}"
export LC_ALL="$LANG"
wine_dpi="${ORVIK_WINE_DPI:-96}"

wine_loader64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wine_loader32=$(command -v wine || echo /usr/lib/wine/wine)
wine_server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# The size of Wine's virtual desktop, which draws the windows' frames without a window
# manager: 800x500 at 96 dpi, larger as the scaling is.
wine_desktop="$((800 * wine_dpi / 96))x$((500 * wine_dpi / 96))"

mkdir -p "$WINEPREFIX"
exec 4>"$WINEPREFIX.lock"
flock -w 900 4 || { echo "another Wine session holds $WINEPREFIX" >&2; exit 1; }

wine_session_xvfb=""
wine_session_programs=()
wine_session_stop() {
  # A 32-bit program still starting under emulation has not met the Wine server yet, so
  # the server's end does not end it.
  local program
  for program in "${wine_session_programs[@]}"; do kill "$program" 2>/dev/null || true; done
  timeout 30 "$wine_server" -k >/dev/null 2>&1 || true
  if [ -n "$wine_session_xvfb" ]; then
    kill "$wine_session_xvfb" 2>/dev/null || true
    wait "$wine_session_xvfb" 2>/dev/null || true
  fi
}
trap wine_session_stop EXIT

rm -f "$wine_session_out/display"
Xvfb -displayfd 3 -screen 0 "${wine_desktop}x24" -nolisten tcp 3>"$wine_session_out/display" \
  </dev/null >/dev/null 2>&1 4>&- &
wine_session_xvfb=$!
for _ in $(seq 100); do [ -s "$wine_session_out/display" ] && break; sleep 0.1; done
[ -s "$wine_session_out/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$wine_session_out/display")"

# 0x014C in the PE header's machine field marks a 32-bit x86 program.
wine_loader_for() {
  local pe machine
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' ')
  if [ "$machine" = "014c" ]; then echo "$wine_loader32"; else echo "$wine_loader64"; fi
}

wine_run() {
  local seconds=$1 program=$2
  shift 2
  timeout "$seconds" "$(wine_loader_for "$program")" "$program" "$@" </dev/null 4>&-
}

wine_start() {
  local seconds=$1 program=$2
  shift 2
  timeout "$seconds" "$(wine_loader_for "$program")" "$program" "$@" </dev/null >/dev/null 2>&1 4>&- &
  wine_started=$!
  wine_session_programs+=("$wine_started")
}

windows_path() { echo "Z:${1//\//\\}"; }

screenshot() { import -display "$DISPLAY" -window root "$1"; }

# The probe asks for a picture by writing "NAME X Y WIDTH HEIGHT" (the main window's place
# on the display, or zeros) into OUT_DIR/screenshot.request, and waits until it is gone.
wine_probe() {
  local seconds=$1 probe=$2 script=$3 request="$wine_session_out/screenshot.request"
  rm -f "$request"
  timeout "$seconds" "$wine_loader64" "$probe" "$(windows_path "$script")" \
    "$(windows_path "$wine_session_out")" </dev/null 4>&- &
  local pid=$! name x y width height
  wine_session_programs+=("$pid")
  while kill -0 "$pid" 2>/dev/null; do
    if [ -f "$request" ]; then
      read -r name x y width height <"$request" || true
      screenshot "$wine_session_out/$name.png"
      if [ "${width:-0}" -gt 0 ] && [ "${height:-0}" -gt 0 ]; then
        [ "$x" -ge 0 ] || x=0
        [ "$y" -ge 0 ] || y=0
        convert "$wine_session_out/$name.png" -crop "${width}x${height}+${x}+${y}" +repage \
          "$wine_session_out/$name-window.png"
      fi
      rm -f "$request"
    fi
    sleep 0.1
  done
  wait "$pid"
}

wine_drive() {
  local seconds=$1 program=$2 probe=$3 script=$4 status=0
  wine_start "$seconds" "$program"
  wine_probe "$seconds" "$probe" "$script" >"$wine_session_out/probe.log" || status=$?
  cat "$wine_session_out/probe.log"
  if [ "$status" -ne 0 ]; then
    screenshot "$wine_session_out/failure.png" || true
    kill "$wine_started" 2>/dev/null || true
  fi
  return "$status"
}

# A new prefix: boot it once (with the 32-bit side, which takes minutes where 32-bit code
# runs emulated), show every window in the virtual desktop, and let the dialog fonts reach
# a CJK font for the Chinese texts.
if [ ! -f "$WINEPREFIX/.orvik-ready" ]; then
  timeout 600 "$wine_loader64" wineboot -i </dev/null >/dev/null 2>&1 4>&-
  for key in 'HKCU\Software\Wine\Explorer /v Desktop /d Default' \
             "HKCU\\Software\\Wine\\Explorer\\Desktops /v Default /d $wine_desktop"; do
    # shellcheck disable=SC2086
    timeout 120 "$wine_loader64" reg add $key /f </dev/null >/dev/null 2>&1 4>&-
  done
  for view in 64 32; do
    for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Arial" "Microsoft Sans Serif"; do
      timeout 120 "$wine_loader64" reg add \
        'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f "/reg:$view" \
        </dev/null >/dev/null 2>&1 4>&-
    done
  done
  timeout 120 "$wine_server" -w 4>&-
  touch "$WINEPREFIX/.orvik-ready"
fi

# The scaling and the desktop's size stay in the shared prefix: set when this session's
# differ from the last's.
if [ "$(cat "$WINEPREFIX/.orvik-dpi" 2>/dev/null)" != "$wine_dpi" ]; then
  timeout 120 "$wine_loader64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d "$wine_dpi" /f </dev/null >/dev/null 2>&1 4>&-
  timeout 120 "$wine_loader64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default \
    /d "$wine_desktop" /f </dev/null >/dev/null 2>&1 4>&-
  timeout 120 "$wine_server" -w 4>&-
  echo "$wine_dpi" >"$WINEPREFIX/.orvik-dpi"
fi
