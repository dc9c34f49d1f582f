#!/usr/bin/env bash
# Takes the screenshots of the wizard for the documentation: runs the GUI
# tests with WREN_SHOT_DIR set and serves their requests with ImageMagick's
# `import` of the X display (cropped to the wizard and its message boxes).
#   scripts/gui-shots.sh BUILD_DIR OUTPUT_DIR [ctest -R pattern]
# Needs DISPLAY and WINEPREFIX of a running Wine set-up (see wine-env.sh).
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
pattern=${3:-gui\.}
requests=$(mktemp -d /tmp/wrenlow-shots.XXXXXX)

# Wine draws the window frames itself (no window manager on Xvfb).
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 || true

serve() {
  while :; do
    for request in "$requests"/*.request; do
      [ -e "$request" ] || continue
      name=$(basename "$request" .request)
      read -r w h x y < "$request"
      import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png"
      rm -f "$request"
      echo "shot: $name.png"
    done
    sleep 0.2
  done
}
serve &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$requests"' EXIT

WREN_SHOT_DIR=$requests ctest --test-dir "$build" -R "$pattern" --output-on-failure
