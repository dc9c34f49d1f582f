# shellcheck shell=bash
# Sourced by test scripts after scripts/wine-env.sh: snapshots of the system
# in the Wine prefix (WINEPREFIX, on DISPLAY), and their comparison.
#
#   wren_snapshot_prepare        once per prefix, before the first snapshot:
#                                one wineserver session for the whole run
#                                and the display devices registered, so that
#                                neither shows as a change
#   wren_snapshot DIR            a snapshot into the folder DIR, three sorted
#                                text files: registry (HKLM, HKCU and HKCR
#                                exported by Wine's regedit, a line per key
#                                and per value), files (every file with its
#                                size, folder and link under drive_c),
#                                services (name, state, program)
#   wren_snapshot_diff BEFORE AFTER
#                                prints what changed, a line each:
#                                "KIND + ENTRY" (only after) or "KIND - ENTRY"
#                                (only before), KIND one of registry, files,
#                                services; the changes Wine makes by itself
#                                (scripts/snapshot-noise.txt) left out
#   wren_snapshot_unexpected DIFF PATTERN...
#                                prints the lines of the difference file DIFF
#                                that no PATTERN allows
#   wren_snapshot_missing DIFF PATTERN...
#                                prints each PATTERN that no line of DIFF matches
# A PATTERN is an extended regular expression for a whole line, e.g.
#   'files \+ file [0-9]+ windows/wrenui\.exe'
#
# Example:
#   wren_snapshot "$work/before"; ...; wren_snapshot "$work/after"
#   wren_snapshot_diff "$work/before" "$work/after" > "$work/after.diff"
#   left=$(wren_snapshot_unexpected "$work/after.diff" "$allowed")
WREN_SNAPSHOT_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The Windows half (snapshot-windows.c), compiled when missing or older than
# its source; through a temporary file, so a run that starts meanwhile never
# finds half a program.
wren_snapshot_helper() {
  local source=$WREN_SNAPSHOT_SCRIPTS/snapshot-windows.c
  local program=$WREN_SNAPSHOT_SCRIPTS/../build/snapshot/snapshot-windows.exe
  if [ ! -f "$program" ] || [ "$source" -nt "$program" ]; then
    mkdir -p "$(dirname "$program")"
    local temporary
    temporary=$(mktemp --suffix=.exe "${program%.exe}.XXXXXX")
    x86_64-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror -O1 -o "$temporary" "$source" ||
      { rm -f "$temporary"; return 1; }
    mv "$temporary" "$program"
  fi
  "$WREN_WINE" "$program" "$@"
}

wren_snapshot_prepare() {
  # Wine registers the display devices of each new server session afresh,
  # under new keys: one session, kept until wren_prefix_stop.
  wineserver -p
  wren_snapshot_helper display
}

wren_snapshot() {
  local dir=$1 hive
  mkdir -p "$dir"
  : > "$dir/registry"
  for hive in HKEY_LOCAL_MACHINE HKEY_CURRENT_USER HKEY_CLASSES_ROOT; do
    # regedit now and then ends without its export on a loaded machine: ask
    # again, and say so rather than end the caller's script without a word.
    local tries=0
    until "$WREN_WINE" regedit /E "$(wren_windowspath "$dir/$hive.reg")" "$hive" && [ -s "$dir/$hive.reg" ]; do
      tries=$((tries + 1))
      if [ "$tries" -ge 3 ]; then echo "snapshot: regedit could not export $hive" >&2; return 1; fi
      sleep 1
    done
    python3 "$WREN_SNAPSHOT_SCRIPTS/snapshot-registry.py" "$hive" "$dir/$hive.reg" >> "$dir/registry"
    rm -f "$dir/$hive.reg"
  done
  LC_ALL=C sort -o "$dir/registry" "$dir/registry"
  (cd "$WINEPREFIX/drive_c" &&
    find . -mindepth 1 \( -type f -printf 'file %s %P\n' \) -o \( -type d -printf 'folder %P\n' \) \
      -o \( -type l -printf 'link %P -> %l\n' \)) | LC_ALL=C sort > "$dir/files"
  wren_snapshot_helper services | tr -d '\r' | LC_ALL=C sort > "$dir/services" ||
    { echo "snapshot: the services could not be listed" >&2; return 1; }
}

wren_snapshot_diff() {
  local before=$1 after=$2 kind
  for kind in registry files services; do
    LC_ALL=C comm -3 "$before/$kind" "$after/$kind" | sed -e 's/^\t/+ /' -e 't' -e 's/^/- /' |
      sed "s/^/$kind /" |
      grep -v -E -f <(grep -v -E '^(#|$)' "$WREN_SNAPSHOT_SCRIPTS/snapshot-noise.txt") || true
  done
}

wren_snapshot_unexpected() {
  local diff=$1
  shift
  grep -v -x -E -f <(printf '%s\n' "$@") "$diff" || true
}

wren_snapshot_missing() {
  local diff=$1 pattern
  shift
  for pattern in "$@"; do
    grep -q -x -E -e "$pattern" "$diff" || printf '%s\n' "$pattern"
  done
}
