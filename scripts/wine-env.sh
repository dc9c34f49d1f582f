# Sourced by the test and demo commands: a fresh Wine prefix and an X display
# for this run, both removed again when the calling shell exits.
#   wren_wine_start   creates WINEPREFIX and, without a usable DISPLAY (or
#                     with WREN_FORCE_XVFB=1), starts Xvfb
#   wren_wine_stop    shuts the prefix's wineserver down and removes it
export WINEDEBUG=-all
# winemenubuilder would turn every shortcut into a menu entry and a .desktop
# file in the Linux home folder, outside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WREN_WINE=/usr/lib/wine/wine64
WREN_XVFB_PID=""

wren_wine_start() {
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d /tmp/wrenlow-wine.XXXXXX)
  if [ -z "${DISPLAY:-}" ] || [ "${WREN_FORCE_XVFB:-0}" = 1 ]; then
    local n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    WREN_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi
  echo "wine: creating prefix $WINEPREFIX (display $DISPLAY)"
  "$WREN_WINE" wineboot -i >/dev/null 2>&1
  wineserver -w
  # The profile's Desktop, Documents, ... are links into the Linux home
  # folder; make them folders of the prefix so shortcuts stay inside it.
  find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l | while read -r link; do
    rm "$link" && mkdir "$link"
  done
}

wren_wine_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  if [ -n "$WREN_XVFB_PID" ]; then
    kill "$WREN_XVFB_PID" 2>/dev/null || true
    wait "$WREN_XVFB_PID" 2>/dev/null || true
  fi
}
