#!/usr/bin/env bash
# The install/uninstall round trip leaves nothing behind.
#
# For each answer to the settings question (Yes, then No), in a fresh Wine
# prefix of its own:
#   1. snapshot (scripts/snapshot.sh): registry (HKLM, HKCU, HKCR exported
#      with Wine's regedit /E), every file and folder under drive_c with its
#      size, the service list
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

source scripts/checks.sh
require_built snapshot-roundtrip "$native/wrenpack/wrenpack" "$win64/setup/wrenlow.exe" "$win64/sample/wrensample.exe" \
  "$win64/sample/wrensampleservice.exe"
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

source scripts/wine-env.sh
source scripts/snapshot.sh
# The given DISPLAY when it answers, else an Xvfb of our own; a fresh prefix
# for each answer.
trap wren_wine_stop EXIT
wren_display_start

# Prints a title and the lines under it, when there are any.
listed() {
  local title=$1 lines=$2 line
  [ -n "$lines" ] || return 0
  echo "   $title"
  while IFS= read -r line; do echo "     $line"; done <<< "$lines"
}

status=0
for answer in Yes No; do
  dir=$out/$answer
  mkdir -p "$dir"
  echo "== $answer: fresh prefix"
  wren_prefix_start
  wren_snapshot_prepare
  user=$(wren_prefix_user)

  wren_snapshot "$dir/before"
  "$WREN_WINE" "$out/roundtripdriver.exe" install "$(wren_windowspath "$out/setup.exe")"
  wren_snapshot "$dir/installed"
  wren_snapshot_diff "$dir/before" "$dir/installed" > "$dir/installed.diff"
  "$WREN_WINE" "$out/roundtripdriver.exe" uninstall "$answer"
  wren_snapshot "$dir/after"
  wren_snapshot_diff "$dir/before" "$dir/after" > "$dir/after.diff"

  # The installation was really there: each of these is a line of the
  # difference.
  notinstalled=$(wren_snapshot_missing "$dir/installed.diff" \
    "files \\+ file [0-9]+ Program Files/Wrenlow Sample/OrvellaSample\\.exe" \
    "files \\+ file [0-9]+ windows/wrenui\\.exe" \
    "files \\+ file [0-9]+ users/$user/Desktop/Wrenlow Sample\\.lnk" \
    "files \\+ file [0-9]+ users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Wrenlow Sample/Read me\\.lnk" \
    "files \\+ file [0-9]+ users/$user/AppData/Roaming/Wrenlow Sample/settings\\.ini" \
    "services \\+ OrvellaService	4	.*" \
    "services \\+ WrenSampleService	4	.*" \
    "registry \\+ HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\OrvellaSample\\.exe" \
    "registry \\+ HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Wrenlow Sample" \
    "registry \\+ HKEY_CLASSES_ROOT\\\\\\.wrensample" \
    "registry \\+ HKEY_CLASSES_ROOT\\\\Orvella\\.QPK" \
    "registry \\+ HKEY_CURRENT_USER\\\\Software\\\\Wrenlow Sample")

  # What may be left: the uninstaller copy, and on No the settings folder.
  allowed=("files \\+ file [0-9]+ windows/wrenui\\.exe")
  if [ "$answer" = No ]; then
    allowed+=("files \\+ folder users/$user/AppData/Roaming/Wrenlow Sample"
              "files \\+ file [0-9]+ users/$user/AppData/Roaming/Wrenlow Sample/settings\\.ini")
  fi
  unexpected=$(wren_snapshot_unexpected "$dir/after.diff" "${allowed[@]}")
  lacking=$(wren_snapshot_missing "$dir/after.diff" "${allowed[@]}")

  echo "-- $answer: difference after the round trip (Wine's noise left out):"
  sed 's/^/   /' "$dir/after.diff"
  if [ -z "$notinstalled" ] && [ -z "$unexpected" ] && [ -z "$lacking" ]; then
    echo "-- $answer: PASS"
  else
    listed "not installed:" "$notinstalled"
    listed "left behind or removed by mistake:" "$unexpected"
    listed "expected but not found:" "$lacking"
    echo "-- $answer: FAIL"
    status=1
  fi
  wren_prefix_stop
done
exit $status
