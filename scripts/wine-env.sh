# shellcheck shell=bash
# Sourced by the test and demo commands: a fresh Wine prefix and an X display
# for this run, both removed again by the calling shell.
#   wren_wine_start      wren_display_start, then wren_prefix_start
#   wren_wine_stop       wren_prefix_stop, then wren_display_stop
#   wren_display_start   keeps a DISPLAY that answers; without one (or with
#                        WREN_FORCE_XVFB=1) starts an Xvfb of our own
#   wren_display_stop    stops that Xvfb
#   wren_display_answers true when DISPLAY is set and an X server answers on it
#   wren_prefix_start    creates a fresh WINEPREFIX
#   wren_prefix_stop     shuts its wineserver down and removes it; a prefix
#                        this shell did not create is never removed
#   wren_prefix_user     prints the name of the prefix's user profile
#   wren_windowspath     prints a Linux path as Wine sees it (Z:\...)
export WINEDEBUG=-all
# winemenubuilder would turn every shortcut into a menu entry and a .desktop
# file in the Linux home folder, outside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WREN_WINE=/usr/lib/wine/wine64
WREN_XVFB_PID=""
WREN_OWN_PREFIX=""

wren_wine_start() {
  wren_display_start && wren_prefix_start
}

wren_wine_stop() {
  wren_prefix_stop
  wren_display_stop
}

wren_display_answers() {
  [ -n "${DISPLAY:-}" ] && xwd -root -silent >/dev/null 2>&1
}

wren_display_start() {
  if [ "${WREN_FORCE_XVFB:-0}" != 1 ] && wren_display_answers; then return 0; fi
  # Xvfb picks a free display number itself and writes it to descriptor 3
  # once it accepts connections. A number chosen here by looking for lock
  # files could be taken by another run between the look and the start.
  local numberfile number=""
  numberfile=$(mktemp /tmp/wrenlow-display.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
  WREN_XVFB_PID=$!
  # `read` succeeds only on a whole line: the number has been written.
  for _ in $(seq 600); do
    if read -r number < "$numberfile"; then break; fi
    number=""
    kill -0 "$WREN_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numberfile"
  if [ -z "$number" ]; then
    echo "wine-env: Xvfb did not start" >&2
    wren_display_stop
    return 1
  fi
  export DISPLAY=":$number"
}

wren_display_stop() {
  if [ -n "$WREN_XVFB_PID" ]; then
    kill "$WREN_XVFB_PID" 2>/dev/null || true
    wait "$WREN_XVFB_PID" 2>/dev/null || true
    WREN_XVFB_PID=""
  fi
}

wren_prefix_start() {
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d /tmp/wrenlow-wine.XXXXXX)
  WREN_OWN_PREFIX=$WINEPREFIX
  echo "wine: creating prefix $WINEPREFIX (display $DISPLAY)"
  "$WREN_WINE" wineboot -i >/dev/null 2>&1
  wineserver -w
  # The profile's Desktop, Documents, ... are links into the Linux home
  # folder; make them folders of the prefix so shortcuts stay inside it.
  find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l | while read -r link; do
    rm "$link" && mkdir "$link"
  done
}

wren_prefix_stop() {
  if [ -n "$WREN_OWN_PREFIX" ] && [ -d "$WREN_OWN_PREFIX" ]; then
    WINEPREFIX=$WREN_OWN_PREFIX wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$WREN_OWN_PREFIX wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WREN_OWN_PREFIX"
  fi
  WREN_OWN_PREFIX=""
}

wren_prefix_user() {
  basename "$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public -print -quit)"
}

wren_windowspath() {
  echo "Z:${1//\//\\}"
}
