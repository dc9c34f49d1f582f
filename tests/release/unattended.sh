#!/usr/bin/env bash
# Unattended installation of the sample product, the way a distribution
# system runs it, checked against snapshots of the whole system:
#   1. an interactive installation through the wizard (wrenwalk) into a
#      folder with blanks: what it leaves is the reference
#   2. its QuietUninstallString (wrenrun: the whole exit code, and every
#      window shown): exit 0, no window, the system as before but for the
#      uninstaller copy; the user's settings folder is kept
#   3. a silent installation with /S /D=... into the same folder: exit 0, no
#      window, and exactly what the interactive one left
#   4. the QuietUninstallString again: as in 2
#   5. once more, uninstalled with /PURGE: the settings folder goes too
# Usage: tests/release/unattended.sh [NATIVE_BUILD [WIN64_BUILD]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
native=$(cd "${1:-build/native}" && pwd)
win64=$(cd "${2:-build/win64}" && pwd)
wrenpack=$native/wrenpack/wrenpack
wrenwalk=$win64/tests/gui/wrenwalk.exe
wrenrun=$win64/tests/gui/wrenrun.exe
source scripts/checks.sh
require_built unattended "$wrenpack" "$win64/setup/wrenlow.exe" "$wrenwalk" "$wrenrun"

source scripts/wine-env.sh
source scripts/snapshot.sh
wren_script_start unattended

quietstring() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Wrenlow Sample' \
    /v QuietUninstallString 2>/dev/null | tr -d '\r' | awk -F'    ' '/REG_SZ/ { print $4 }'
}

"$wrenpack" build sample/sample.toml --stub "$win64/setup/wrenlow.exe" -o "$work/setup.exe" >/dev/null
setup=$(wren_windowspath "$work/setup.exe")
folder='C:\wren unattended\Sample Folder'
user=$(wren_prefix_user)
settings="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Wrenlow Sample"
mkdir -p "$settings"
echo "kept" > "$settings/settings.ini"
# The folder above the install folder is the administrator's: the uninstall
# deletes the install folder only, as it always has.
mkdir -p "$WINEPREFIX/drive_c/wren unattended"

wren_snapshot_prepare
wren_snapshot "$work/before"
copyleft='files \+ file [0-9]+ windows/wrenui\.exe'

echo "== 1. interactive installation (the reference)"
check "wrenwalk install" "$wine" "$wrenwalk" install "$setup" "$folder" --no-launch
wren_snapshot "$work/interactive"
wren_snapshot_diff "$work/before" "$work/interactive" > "$work/interactive.diff"
echo "   $(wc -l < "$work/interactive.diff") changes"
check "the interactive installation wrote files, registry and services" \
  test -z "$(wren_snapshot_missing "$work/interactive.diff" 'files \+ file [0-9]+ wren unattended/Sample Folder/wrensample\.exe' \
    'registry \+ .*Uninstall\\Wrenlow Sample.*QuietUninstallString.*' 'services \+ WrenSampleService.*')"

uninstall_and_compare() {  # step name, extra option, allowed patterns...
  local name=$1 extra=$2 quiet
  shift 2
  quiet=$(quietstring)
  check "QuietUninstallString is \"C:\\windows\\wrenui.exe -ui wrensample.exe /S\"" \
    test "$quiet" = 'C:\windows\wrenui.exe -ui wrensample.exe /S'
  # shellcheck disable=SC2086  # the command line is split as the system splits it
  wren_run $quiet $extra
  check "$name: exit code 0" test "${code:-}" = 0
  check "$name: no window was shown" test "${windows:-}" = 0
  wren_snapshot "$work/$name"
  wren_snapshot_diff "$work/before" "$work/$name" > "$work/$name.diff"
  sed 's/^/   /' "$work/$name.diff"
  check "$name: the system is as before but for: $*" test -z "$(wren_snapshot_unexpected "$work/$name.diff" "$@")"
  check "$name: and those are there" test -z "$(wren_snapshot_missing "$work/$name.diff" "$@")"
}

echo "== 2. the QuietUninstallString"
uninstall_and_compare quiet1 "" "$copyleft"

echo "== 3. silent installation into the same folder"
wren_run "$setup" /S "/D=$folder"
check "silent install: exit code 0" test "${code:-}" = 0
check "silent install: no window was shown" test "${windows:-}" = 0
wren_snapshot "$work/silent"
wren_snapshot_diff "$work/before" "$work/silent" > "$work/silent.diff"
check "the silent installation left exactly what the interactive one did" diff "$work/interactive.diff" "$work/silent.diff"
diff "$work/interactive.diff" "$work/silent.diff" | sed 's/^/   /' || true

echo "== 4. the QuietUninstallString again"
uninstall_and_compare quiet2 "" "$copyleft"

echo "== 5. silent installation, uninstalled with /PURGE"
wren_run "$setup" /S
check "silent install into the default folder: exit code 0" test "${code:-}" = 0
uninstall_and_compare purge /PURGE "$copyleft" \
  "files - file [0-9]+ users/$user/AppData/Roaming/Wrenlow Sample/settings\.ini" \
  "files - folder users/$user/AppData/Roaming/Wrenlow Sample"

checks_result unattended
