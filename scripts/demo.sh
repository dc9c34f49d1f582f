#!/usr/bin/env bash
# The main job: builds everything, builds the sample product's setup file with
# wrenpack, shows its settings, then runs it under Wine.
#
#   With a usable display (DISPLAY set and answering, WREN_FORCE_XVFB unset)
#   the wizard opens for the person at the keyboard and the demo waits for it.
#   Without one (or with --walk), it runs on Xvfb (or the given display) and
#   is walked through the whole installation; files, registry values,
#   services and shortcuts are checked, the installed program is started, the
#   uninstaller is run from the product's "UninstallString", and the system is
#   compared with a snapshot taken before: only the uninstaller copy may stay.
#   Screenshots of every page go to out/screenshots/. Any failed check makes
#   the exit code non-zero.
#
# Options:
#   --no-build   use the builds that are there (build/native, build/win64)
#   --walk       walk the wizard even when a display is usable
# WREN_NATIVE_BUILD and WREN_WIN64_BUILD name other build folders.
# WREN_DEMO_BREAK=1 adds a check that cannot pass (to see the demo fail).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=1
walk=0
for arg in "$@"; do
  case $arg in
    --no-build) build=0 ;;
    --walk) walk=1 ;;
    *) echo "usage: scripts/demo.sh [--no-build] [--walk]" >&2; exit 2 ;;
  esac
done

say() { echo; echo "== $*"; }

if [ $build = 1 ]; then
  say "installing the toolchain (scripts/install-deps.sh)"
  bash scripts/install-deps.sh
  say "building (scripts/build.sh)"
  bash scripts/build.sh
fi

# The builds scripts/build.sh makes (other folders through these variables).
native=${WREN_NATIVE_BUILD:-build/native}
win64=${WREN_WIN64_BUILD:-build/win64}
wrenpack=$native/wrenpack/wrenpack
stub=$win64/setup/wrenlow.exe
wrenwalk=$win64/tests/gui/wrenwalk.exe
for f in "$wrenpack" "$stub" "$wrenwalk" build/win64/sample/wrensample.exe; do
  [ -f "$f" ] || { echo "demo: $f is missing; build first (scripts/build.sh)" >&2; exit 2; }
done

mkdir -p out
say "wrenpack build sample/sample.toml --stub $stub -o out/setup.exe"
"$wrenpack" build sample/sample.toml --stub "$stub" -o out/setup.exe
say "wrenpack info out/setup.exe"
"$wrenpack" info out/setup.exe

source scripts/wine-env.sh
source scripts/snapshot.sh
wine=$WREN_WINE

# --- with a display: the wizard for the person at the keyboard -------------
if [ $walk = 0 ] && [ "${WREN_FORCE_XVFB:-0}" != 1 ] && wren_display_answers; then
  trap wren_wine_stop EXIT
  wren_wine_start
  say "running out/setup.exe on $DISPLAY: the wizard is yours (prefix $WINEPREFIX)"
  "$wine" "$(wren_windowspath "$root/out/setup.exe")" || true
  wineserver -w
  echo "demo: the wizard has ended; the prefix is removed now"
  exit 0
fi

# --- without one: walked through install and uninstall --------------------
# Always a fresh prefix of our own: the snapshots must see only this run.
trap wren_wine_stop EXIT
wren_wine_start
prefix=$WINEPREFIX
user=$(wren_prefix_user)
work=$root/out/demo
shots=$root/out/screenshots
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"

source scripts/checks.sh
regvalue() {  # key, value name (empty: default value); prints the data
  local out=""
  # reg.exe now and then starts but answers nothing on a loaded machine:
  # ask again before calling a value missing.
  for _ in 1 2 3; do
    if [ -n "$2" ]; then out=$("$wine" reg query "$1" /v "$2" 2>/dev/null || true)
    else out=$("$wine" reg query "$1" /ve 2>/dev/null || true); fi
    if grep -q REG_ <<< "$out"; then break; fi
    sleep 1
  done
  echo "$out" | tr -d '\r' | awk -F'    ' '/REG_/ && !done { print $4; done = 1 }'
}
regequals() { [ "$(regvalue "$1" "$2")" = "$3" ]; }
regpresent() { [ -n "$(regvalue "$1" "$2")" ]; }

# Wine registers the display devices when the session's first window opens,
# and gui-shots.sh turns Wine's own window frames off: both before the first
# snapshot, so that neither shows as a change of the product's.
wren_snapshot_prepare
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1

say "snapshot of the fresh system (prefix $prefix, display $DISPLAY)"
wren_snapshot "$work/before"
echo "   $(wc -l < "$work/before/registry") registry lines, $(wc -l < "$work/before/files") files and folders," \
  "$(wc -l < "$work/before/services") services"

say "installing through the wizard (wrenwalk), Run ticked on the last page"
walk_status=0
bash scripts/gui-shots.sh "$shots" "$wine" "$wrenwalk" install "$(wren_windowspath "$root/out/setup.exe")" "" ||
  walk_status=$?
check "the wizard walked from welcome to finish" test $walk_status = 0

say "checking the installation"
dest="$prefix/drive_c/Program Files/Wrenlow Sample"
for f in wrensample.exe wrensampleservice.exe readme.txt license.txt docs/changes.txt; do
  check "file Program Files/Wrenlow Sample/$f" test -f "$dest/$f"
done
check "file windows/wrenui.exe (the uninstaller copy)" test -f "$prefix/drive_c/windows/wrenui.exe"
if [ "${WREN_DEMO_BREAK:-0}" = 1 ]; then
  check "file Program Files/Wrenlow Sample/not-in-the-product.txt (broken on purpose)" \
    test -f "$dest/not-in-the-product.txt"
fi
apppaths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\wrensample.exe'
uninstallkey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Wrenlow Sample'
check "registry App Paths default = C:\\Program Files\\Wrenlow Sample\\wrensample.exe" \
  regequals "$apppaths" "" 'C:\Program Files\Wrenlow Sample\wrensample.exe'
# Path, Startpath and Desktop hold UTF-16 text, four letters A-P per unit.
encodewide() { python3 -c 'import sys; print("".join("".join(chr(65 + (ord(c) >> s & 15)) for s in (12, 8, 4, 0)) for c in sys.argv[1]))' "$1"; }
check "registry App Paths Path (C:\Program Files\Wrenlow Sample, encoded)" \
  regequals "$apppaths" Path "$(encodewide 'C:\Program Files\Wrenlow Sample')"
check "registry App Paths Displayname" regequals "$apppaths" Displayname 'Wrenlow Sample'
check "registry App Paths Startpath (\Wrenlow Sample, encoded)" \
  regequals "$apppaths" Startpath "$(encodewide '\Wrenlow Sample')"
check "registry App Paths Desktop" regpresent "$apppaths" Desktop
check "registry App Paths AppData" regequals "$apppaths" AppData 'Wrenlow Sample'
check "registry App Paths fileassociations" regequals "$apppaths" fileassociations .wrensample
check "registry Uninstall DisplayName" regequals "$uninstallkey" DisplayName 'Wrenlow Sample'
check "registry Uninstall UninstallString" regequals "$uninstallkey" UninstallString 'C:\windows\wrenui.exe -ui wrensample.exe'
check "registry HKCR .wrensample -> Orvella.QPK" regequals 'HKCR\.wrensample' "" Orvella.QPK
check "registry HKCR Orvella.QPK open command" regequals 'HKCR\Orvella.QPK\shell\open\command' "" \
  '"C:\Program Files\Wrenlow Sample\wrensample.exe" "%1"'
sc_state() { "$wine" sc query "$1" 2>/dev/null | tr -d '\r' | awk '/STATE/ { print $3 }' || true; }
check "service WrenSampleService registered" regpresent 'HKLM\System\CurrentControlSet\Services\WrenSampleService' ImagePath
check "service WrenSampleService running (sc query: state $(sc_state WrenSampleService))" \
  test "$(sc_state WrenSampleService)" = 4
programs="$prefix/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Wrenlow Sample"
lnkpath() { local info; info=$(lnkinfo "$1" 2>/dev/null) && grep -F -e "$2" <<< "$info"; }
check "shortcut Desktop/Wrenlow Sample.lnk -> wrensample.exe" \
  lnkpath "$prefix/drive_c/users/$user/Desktop/Wrenlow Sample.lnk" wrensample.exe
check "shortcut Start Menu .../Read me.lnk -> readme.txt" lnkpath "$programs/Read me.lnk" readme.txt
check "shortcut Start Menu .../Changes.lnk -> changes.txt" lnkpath "$programs/Changes.lnk" changes.txt
check "shortcut Start Menu .../About Wrenlow Sample.lnk -> wrensample.exe" \
  lnkpath "$programs/About Wrenlow Sample.lnk" wrensample.exe
check "shortcut Start Menu .../Uninstall Wrenlow Sample.lnk -> wrenui.exe" \
  lnkpath "$programs/Uninstall Wrenlow Sample.lnk" wrenui.exe
for lnk in "$programs"/*.lnk; do
  [ -e "$lnk" ] && lnkinfo "$lnk" 2>/dev/null | grep -E 'Local path|Command line arguments' | sed "s|^|   $(basename "$lnk"): |"
done

say "the installed program, started by Finish, writes its settings"
settings="$prefix/drive_c/users/$user/AppData/Roaming/Wrenlow Sample/settings.ini"
for _ in $(seq 100); do [ -f "$settings" ] && break; sleep 0.2; done
check "the program wrote AppData/Roaming/Wrenlow Sample/settings.ini" test -f "$settings"
check "the program wrote HKCU\\Software\\Wrenlow Sample" "$wine" reg query 'HKCU\Software\Wrenlow Sample'

say "uninstalling the way Windows does: the UninstallString"
command=$(regvalue "$uninstallkey" UninstallString)
echo "   UninstallString: $command"
uninstaller=${command%% -ui *}
program=${command#* -ui }
walk_status=0
if [ -n "$command" ]; then
  bash scripts/gui-shots.sh "$shots" "$wine" "$wrenwalk" uninstall "$uninstaller" "$program" || walk_status=$?
else
  walk_status=1
fi
check "the uninstaller walked from welcome to finish, settings deleted" test $walk_status = 0

say "comparing the system with the snapshot before installing"
wren_snapshot "$work/after"
wren_snapshot_diff "$work/before" "$work/after" > "$work/after.diff"
sed 's/^/   /' "$work/after.diff"
expected_left='files \+ file [0-9]+ windows/wrenui\.exe'
check "windows/wrenui.exe is all that is left" \
  test -z "$(wren_snapshot_unexpected "$work/after.diff" "$expected_left")"
check "the uninstaller copy is there" test -z "$(wren_snapshot_missing "$work/after.diff" "$expected_left")"

say "screenshots in out/screenshots/"
find "$shots" -mindepth 1 -maxdepth 1 -printf '   %f\n' | LC_ALL=C sort
check "a screenshot of every page" test "$(find "$shots" -maxdepth 1 -name '*.png' | wc -l)" -ge 7

echo
checks_result demo
