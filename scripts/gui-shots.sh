#!/usr/bin/env bash
# Screenshots of the wizard: runs a command (the GUI tests, or wrenwalk) with
# WREN_SHOT_DIR set and serves its requests with ImageMagick's `import` of the
# X display, cropped to the wizard and the message boxes over it.
#   scripts/gui-shots.sh OUTPUT_DIR COMMAND [ARGS...]
# e.g. scripts/gui-shots.sh docs/screenshots ctest --test-dir build/win64 -R 'gui\.'
# Needs DISPLAY and WINEPREFIX of a running Wine set-up (see wine-env.sh).
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
shift
requests=$(mktemp -d /tmp/wrenlow-shots.XXXXXX)

# Wine draws the window frames itself (there is no window manager on Xvfb).
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 || true

serve() {
  while :; do
    for request in "$requests"/*.request; do
      [ -e "$request" ] || continue
      name=$(basename "$request" .request)
      read -r w h x y < "$request"
      import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png" || true
      rm -f "$request"
      echo "shot: $out/$name.png"
    done
    sleep 0.2
  done
}
serve &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$requests"' EXIT

WREN_SHOT_DIR=$requests "$@"
