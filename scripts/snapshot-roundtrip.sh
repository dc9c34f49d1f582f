#!/usr/bin/env bash
# The install/uninstall round trip leaves nothing behind.
#
# For each answer to the settings question (Yes, then No), in a fresh Wine
# prefix of its own:
#   1. snapshot: registry (HKLM, HKCU, HKCR exported with Wine's regedit /E),
#      every file and folder under drive_c with its size, the service list
#   2. install the sample product through the wizard (services, the Orvella
#      service and its account, association, shortcuts), with "Run" ticked,
#      so the product starts and writes its settings folder and HKCU key
#   3. snapshot (the installation must be there: checked, not diffed exactly)
#   4. run the "UninstallString" of the uninstall entry, Next, answer, Finish
#   5. snapshot again and compare with 1. The difference must be exactly
#        Yes: + windows/wrenui.exe
#        No:  + windows/wrenui.exe and the settings folder with its file
#      after dropping what Wine itself changes (scripts/snapshot-noise.txt).
#
# Usage: scripts/snapshot-roundtrip.sh [NATIVE_BUILD [WIN64_BUILD]]
#   defaults build/native and build/win64 (scripts/build.sh makes both).
# The snapshots and differences stay in build/roundtrip/<answer>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
native=$(cd "${1:-build/native}" && pwd)
win64=$(cd "${2:-build/win64}" && pwd)
out=$root/build/roundtrip
noise=$root/scripts/snapshot-noise.txt
wine=/usr/lib/wine/wine64
# winemenubuilder would turn every shortcut into a menu entry and a .desktop
# file in the Linux home folder, outside the prefix.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

for f in "$native/wrenpack/wrenpack" "$win64/setup/wrenlow.exe" "$win64/sample/wrensample.exe" \
         "$win64/sample/wrensampleservice.exe"; do
  [ -f "$f" ] || { echo "snapshot-roundtrip: $f is missing; build first (scripts/build.sh)" >&2; exit 2; }
done
rm -rf "$out"
mkdir -p "$out"

# The driver: the GUI tests' wizard driver and a main of our own.
x86_64-w64-mingw32-g++-posix -std=c++17 -O1 -static -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
  -I"$root" -I"$root/tests/gui" tests/roundtrip/roundtripdriver.cpp tests/gui/driver.cpp \
  -o "$out/roundtripdriver.exe" -lshell32 -luser32 -ladvapi32 -lgdi32

# The sample product, as scripts/demo.sh packs it, but with a main program
# whose name begins with "Orvella" and a service "OrvellaService", so that the
# installation also creates (and the uninstall deletes) the service account.
cat > "$out/roundtrip.toml" <<EOT
license = "$root/sample/license.txt"
title = "Wrenlow Sample 1.0"

[product]
exename = "OrvellaSample.exe"
productname = "Wrenlow Sample"
version = "1.0"
startmenufolder = "\\\\Wrenlow Sample"
defaultfolder = "\\\\Wrenlow Sample"
settingsfolder = "Wrenlow Sample"

[[product.services]]
file = "wrensampleservice.exe"
name = "OrvellaService"

[[product.services]]
file = "wrensampleservice.exe"
name = "WrenSampleService"

[[product.shortcuts]]
file = "readme.txt"
caption = "Read me"

[[product.shortcuts]]
file = "docs\\\\changes.txt"
caption = "Changes"

[product.association]
ext = ".wrensample"
progid = "Orvella.QPK"
desc = "Wrenlow Sample document"
exe = "OrvellaSample.exe"

[[product.files]]
source = "$win64/sample/wrensample.exe"
name = "OrvellaSample.exe"

[[product.files]]
source = "$win64/sample/wrensampleservice.exe"

[[product.files]]
source = "$root/sample/readme.txt"

[[product.files]]
source = "$root/sample/license.txt"

[[product.files]]
source = "$root/sample/docs"
folder = "\\\\docs"
EOT
"$native/wrenpack/wrenpack" build "$out/roundtrip.toml" --stub "$win64/setup/wrenlow.exe" -o "$out/setup.exe" >/dev/null

windowspath() { echo "Z:${1//\//\\}"; }

xvfb=""
if [ -z "${DISPLAY:-}" ]; then
  n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi
prefix=""
cleanup() {
  if [ -n "$prefix" ] && [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
    rm -rf "$prefix"
  fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
}
trap cleanup EXIT

# One snapshot into $1.{registry,files,services}, each sorted text.
snapshot() {
  local name=$1 root
  : > "$name.registry"
  for root in HKEY_LOCAL_MACHINE HKEY_CURRENT_USER HKEY_CLASSES_ROOT; do
    "$wine" regedit /E "$(windowspath "$name.$root.reg")" "$root"
    python3 tests/roundtrip/registry.py "$root" "$name.$root.reg" >> "$name.registry"
    rm -f "$name.$root.reg"
  done
  LC_ALL=C sort -o "$name.registry" "$name.registry"
  (cd "$WINEPREFIX/drive_c" &&
    find . -mindepth 1 \( -type f -printf 'file %s %P\n' \) -o \( -type d -printf 'folder %P\n' \) \
      -o \( -type l -printf 'link %P -> %l\n' \)) | LC_ALL=C sort > "$name.files"
  "$wine" "$out/roundtripdriver.exe" services | tr -d '\r' | LC_ALL=C sort > "$name.services"
}

# Lines only in the second snapshot ("+ ") or only in the first ("- "),
# Wine's own changes left out. File sizes are compared too.
difference() {
  local before=$1 after=$2 kind
  for kind in registry files services; do
    LC_ALL=C comm -3 "$before.$kind" "$after.$kind" | sed -e 's/^\t/+ /' -e 't' -e 's/^/- /' |
      sed "s/^/$kind /" | grep -v -E -f <(grep -v -E '^(#|$)' "$noise") || true
  done
}

status=0
for answer in Yes No; do
  dir=$out/$answer
  mkdir -p "$dir"
  prefix=$(mktemp -d /tmp/wrenlow-roundtrip.XXXXXX)
  export WINEPREFIX=$prefix
  echo "== $answer: fresh prefix $prefix (display $DISPLAY)"
  "$wine" wineboot -i >/dev/null 2>&1
  wineserver -w
  # The profile's Desktop, Documents, ... are links into the Linux home
  # folder; make them folders of the prefix so the shortcut stays inside it.
  find "$prefix/drive_c/users" -mindepth 2 -maxdepth 2 -type l | while read -r link; do
    rm "$link" && mkdir "$link"
  done
  # One server session for the whole run: Wine registers the display devices
  # of each new session afresh, under new keys.
  wineserver -p
  "$wine" "$out/roundtripdriver.exe" display
  user=$(basename "$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)")

  snapshot "$dir/before"
  "$wine" "$out/roundtripdriver.exe" install "$(windowspath "$out/setup.exe")"
  snapshot "$dir/installed"
  difference "$dir/before" "$dir/installed" > "$dir/installed.diff"
  "$wine" "$out/roundtripdriver.exe" uninstall "$answer"
  snapshot "$dir/after"
  difference "$dir/before" "$dir/after" > "$dir/after.diff"

  # The installation was really there.
  missing=0
  for expected in \
    "files \\+ file [0-9]+ Program Files/Wrenlow Sample/OrvellaSample.exe" \
    "files \\+ file [0-9]+ windows/wrenui.exe" \
    "files \\+ file [0-9]+ users/$user/Desktop/Wrenlow Sample.lnk" \
    "files \\+ file [0-9]+ users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Wrenlow Sample/Read me.lnk" \
    "files \\+ file [0-9]+ users/$user/AppData/Roaming/Wrenlow Sample/settings.ini" \
    "services \+ OrvellaService	4	" \
    "services \+ WrenSampleService	4	" \
    "registry \+ HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\OrvellaSample.exe" \
    "registry \+ HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Wrenlow Sample" \
    "registry \+ HKEY_CLASSES_ROOT\\\\.wrensample" \
    "registry \+ HKEY_CLASSES_ROOT\\\\Orvella.QPK" \
    "registry \+ HKEY_CURRENT_USER\\\\Software\\\\Wrenlow Sample"; do
    if ! grep -q -i -E "^$expected" "$dir/installed.diff"; then
      echo "   not installed: $expected"
      missing=1
    fi
  done

  # What may be left: the uninstaller copy, and on No the settings folder.
  expected_left="files \\+ file [0-9]+ windows/wrenui.exe"
  if [ "$answer" = No ]; then
    expected_left="$expected_left
files \\+ folder users/$user/AppData/Roaming/Wrenlow Sample
files \\+ file [0-9]+ users/$user/AppData/Roaming/Wrenlow Sample/settings\\.ini"
  fi
  unexpected=$(grep -v -x -E -f <(echo "$expected_left") "$dir/after.diff" || true)
  lacking=$(echo "$expected_left" | while read -r line; do grep -q -x -E "$line" "$dir/after.diff" || echo "$line"; done)

  echo "-- $answer: difference after the round trip (Wine's noise left out):"
  sed 's/^/   /' "$dir/after.diff"
  if [ $missing = 0 ] && [ -z "$unexpected" ] && [ -z "$lacking" ]; then
    echo "-- $answer: PASS"
  else
    [ -z "$unexpected" ] || { echo "   left behind or removed by mistake:"; echo "$unexpected" | sed 's/^/     /'; }
    [ -z "$lacking" ] || { echo "   expected but not found:"; echo "$lacking" | sed 's/^/     /'; }
    echo "-- $answer: FAIL"
    status=1
  fi

  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
  prefix=""
done
exit $status
