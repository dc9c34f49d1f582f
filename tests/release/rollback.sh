#!/usr/bin/env bash
# A failed, cancelled or killed installation of a second version leaves the
# first version as it was, checked against snapshots of the whole system
# (registry, files under drive_c with their sizes, services with their state):
#   1. version 1.0 of the sample product is installed silently (its service
#      runs): the reference snapshot
#   2. version 2.0 (a readme of another size, a program of other bytes, data
#      files, and then many small files that take a while) with one changed
#      byte in its data, /S: exit 1603 and the system as in the reference
#   3. version 2.0 through the wizard, Cancel and Yes during the extraction:
#      exit 1602, the system as in the reference
#   4. version 2.0 /S ended with TerminateProcess before any file (at a
#      size of its journal), during the extraction (a data file written) and
#      late in it (half of the small files written); the next run plays the
#      journal back before anything else and
#      says so: the setup file through the wizard (a message box), the
#      uninstaller through its wizard, and the setup file with /S (its log)
#   After each: the system equals the reference, the first version's files
#   are byte for byte its own, its program starts and its service runs.
# Usage: tests/release/rollback.sh [NATIVE_BUILD [WIN64_BUILD]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
native=$(cd "${1:-build/native}" && pwd)
win64=$(cd "${2:-build/win64}" && pwd)
wrenpack=$native/wrenpack/wrenpack
wrenrun=$win64/tests/gui/wrenrun.exe
wrenbreak=$win64/tests/gui/wrenbreak.exe
source scripts/checks.sh
require_built rollback "$wrenpack" "$win64/setup/wrenlow.exe" "$wrenrun" "$wrenbreak" "$win64/sample/wrensample.exe"

source scripts/wine-env.sh
source scripts/snapshot.sh
wren_script_start rollback

# Runs wrenbreak; prints its steps, sets code (the broken program's exit
# code) and box (the text of the message box it answered).
brk() {
  local report
  report=$("$wine" "$wrenbreak" "$@" | tr -d '\r') || failures=$((failures + 1))
  printf '%s\n' "$report" | sed 's/^/   /'
  grep -q '^FAIL' <<< "$report" && failures=$((failures + 1))
  code=$(awk '/^exit / { print $2 }' <<< "$report")
  box=$(sed -n 's/^box: //p' <<< "$report")
}

# Version 1.0: the sample product. Version 2.0: the same product with a
# longer readme, another program, data files that do not compress (96 MB, in
# which the damaged byte lies), and last 2000 small files. The wizard's
# Cancel must come, and the late kill must land, while the extraction still
# runs: after the commit neither stops the installation. Bytes do not make
# that wait robust (the data files are written at disk-cache speed, 96 MB in
# about 0.2 seconds here); files do: each small file costs the installer
# several calls into the Wine server and the file system (about 2.5 ms each
# here, 5 seconds for the 2000), and that cost falls far less with a faster
# machine than the breaker's reaction (a poll every 50 ms, then one posted
# click or one TerminateProcess).
smallfiles=2000
mkdir -p "$work/v2/data" "$work/v2/small"
cp sample/readme.txt "$work/v2/readme.txt"
echo "Version 2.0 adds data files." >> "$work/v2/readme.txt"
cp "$win64/sample/wrensampleservice.exe" "$work/v2/wrensample.exe"
for i in 1 2 3 4 5 6 7 8; do head -c 12000000 /dev/urandom > "$work/v2/data/part$i.bin"; done
for ((i = 1; i <= smallfiles; i++)); do printf 'small file %04d of version 2.0\n' "$i" > "$work/v2/small/$(printf 'f%04d' "$i").txt"; done
sed -e "s|^stub = .*||; s|^output = .*||; s|\"\\.\\./build/win64/|\"$win64/|; s|^license = \"|license = \"$root/sample/|" \
    -e "s|^source = \"readme.txt\"|source = \"$root/sample/readme.txt\"|; s|^source = \"license.txt\"|source = \"$root/sample/license.txt\"|" \
    -e "s|^source = \"docs\"|source = \"$root/sample/docs\"|" sample/sample.toml > "$work/v1.toml"
sed -e 's|version = "1.0"|version = "2.0"|; s|Sample 1.0|Sample 2.0|' \
    -e "s|^source = \"$root/sample/readme.txt\"|source = \"$work/v2/readme.txt\"|" \
    -e "s|^source = \"$win64/sample/wrensample.exe\"|source = \"$work/v2/wrensample.exe\"|" "$work/v1.toml" > "$work/v2.toml"
cat >> "$work/v2.toml" <<EOT

[[product.files]]
source = "$work/v2/data"
folder = "\\\\data"

[[product.files]]
source = "$work/v2/small"
folder = "\\\\small"
EOT
"$wrenpack" build "$work/v1.toml" --stub "$win64/setup/wrenlow.exe" -o "$work/setup1.exe" >/dev/null
"$wrenpack" build "$work/v2.toml" --stub "$win64/setup/wrenlow.exe" -o "$work/setup2.exe" >/dev/null
# One changed byte in the data, two thirds of the way through the file: in
# the data files, whose checksums the installer checks as it writes them.
cp "$work/setup2.exe" "$work/damaged2.exe"
size=$(stat -c %s "$work/damaged2.exe")
at=$((size * 2 / 3))
python3 -c 'import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(int(sys.argv[2])); b = f.read(1); f.seek(-1, 1); f.write(bytes([b[0] ^ 1]))' "$work/damaged2.exe" "$at"
check "the damaged copy fails wrenpack verify" bash -c "! '$wrenpack' verify '$work/damaged2.exe'"

setup1=$(wren_windowspath "$work/setup1.exe")
setup2=$(wren_windowspath "$work/setup2.exe")
damaged2=$(wren_windowspath "$work/damaged2.exe")
folder="$WINEPREFIX/drive_c/Program Files/Wrenlow Sample"
journal='C:\ProgramData\Quenlar\Setup\wrensample.exe.journal'

wren_snapshot_prepare
echo "== 1. version 1.0, silently"
wren_run "$setup1" /S
check "version 1.0: exit code 0" test "${code:-}" = 0
wren_snapshot "$work/v1"
check "version 1.0: its service runs" grep -qE '^WrenSampleService	4	' "$work/v1/services"

# The system equals the reference; the first version's files are its own.
asbefore() {  # step name
  local name=$1
  wren_snapshot "$work/$name"
  wren_snapshot_diff "$work/v1" "$work/$name" > "$work/$name.diff"
  sed 's/^/   /' "$work/$name.diff"
  check "$name: registry, files and services as after version 1.0" test ! -s "$work/$name.diff"
  check "$name: no journal is left" test ! -e "$WINEPREFIX/drive_c/ProgramData/Quenlar/Setup/wrensample.exe.journal"
  check "$name: the program is version 1.0's, byte for byte" cmp "$win64/sample/wrensample.exe" "$folder/wrensample.exe"
  check "$name: the readme is version 1.0's, byte for byte" cmp sample/readme.txt "$folder/readme.txt"
  check "$name: the service is running" grep -qE '^WrenSampleService	4	' "$work/$name/services"
  check "$name: no data folder of version 2.0" test ! -e "$folder/data"
  check "$name: no folder of small files of version 2.0" test ! -e "$folder/small"
  check "$name: no set-aside copy" test -z "$(find "$folder" "$WINEPREFIX/drive_c/windows" -maxdepth 2 -name '*.wrenold')"
}

echo "== 2. version 2.0 with a damaged byte, silently"
wren_run "$damaged2" /S "/LOG=$(wren_windowspath "$work/damaged.log")"
check "damaged version 2.0: exit code 1603" test "${code:-}" = 1603
check "damaged version 2.0: it failed half-way, on a damaged file" \
  grep -q 'File corrupt' "$work/damaged.log"
check "damaged version 2.0: it had replaced the readme and written data files first" \
  bash -c "grep -q 'File written: .*readme\\.txt' '$work/damaged.log' && grep -q 'File written: .*part1\\.bin' '$work/damaged.log'"
check "damaged version 2.0: and undid it" grep -q 'Rollback: file restored: .*readme\.txt' "$work/damaged.log"
asbefore damaged

echo "== 3. version 2.0 through the wizard, cancelled"
brk cancel "$setup2" 'C:\Program Files\Wrenlow Sample'
check "cancelled version 2.0: exit code 1602" test "${code:-}" = 1602
asbefore cancelled

# The points. The journal: 40 bytes of header, the service removed at 277
# (then a wait of 10 seconds), then, before the first file, the plan (the
# data folder, the 8 data files, the folder of small files and the small
# files, which version 1.0 does not have, and the earlier files to be set
# aside: the programs, readme, license and docs) at once; reaching the plan
# adds nothing to the journal; then the uninstaller copy (set aside, one
# record) and the commit. So: early at 250 bytes
# of the journal (the service's record written, no file touched yet),
# half-way once the first data file holds a megabyte (the plan written, the
# earlier files set aside and replaced, a data file being written), and late
# once the small file half-way through the list is written (all data files
# and about a thousand small files written, a thousand still to come).
undone='An interrupted installation of Wrenlow Sample was undone: the files and services it had changed are as they were before it started.'
killat() {  # step name, bytes, file to watch (the journal when not given)
  brk kill "${3:-$journal}" "$2" "$setup2" /S
  wren_snapshot "$work/$1-killed"
  wren_snapshot_diff "$work/v1" "$work/$1-killed" > "$work/$1-killed.diff"
  echo "   $(wc -l < "$work/$1-killed.diff") changes left by the killed run"
  check "$1: the installer was ended from outside" test "${code:-}" = 1
  check "$1: the killed run changed the system" test -s "$work/$1-killed.diff"
  check "$1: the killed run left a journal" test -s "$WINEPREFIX/drive_c/ProgramData/Quenlar/Setup/wrensample.exe.journal"
}

echo "== 4. killed early; the setup file through the wizard plays the journal back"
killat killed-early 250
brk startup "$setup2" ""
check "killed early: the message box says what was done" test "$box" = "$undone"
asbefore killed-early

echo "== 5. killed half-way; the uninstaller through its wizard plays the journal back"
killat killed-halfway 1000000 'C:\Program Files\Wrenlow Sample\data\part1.bin'
brk startup 'C:\windows\wrenui.exe' -ui wrensample.exe
check "killed half-way: the message box says what was done" test "$box" = "$undone"
asbefore killed-halfway

echo "== 6. killed late; the setup file with /S plays the journal back and logs it"
halfway=$(printf 'f%04d.txt' $((smallfiles / 2)))
killat killed-late 1 "C:\\Program Files\\Wrenlow Sample\\small\\$halfway"
log=$(wren_windowspath "$work/late.log")
# /BUNDLE on a setup file without a bundle: refused after the playback, so
# that the run changes nothing else.
wren_run "$setup2" /S /BUNDLE "/LOG=$log"
check "killed late: exit code 1639 (the /BUNDLE refusal after the playback)" test "${code:-}" = 1639
check "killed late: the log says what was done" grep -qF "$undone" "$work/late.log"
asbefore killed-late

echo "== 7. version 1.0's program starts"
brk runs 'C:\Program Files\Wrenlow Sample\wrensample.exe'

checks_result rollback
