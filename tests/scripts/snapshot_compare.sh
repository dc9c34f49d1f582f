#!/usr/bin/env bash
# The comparison half of scripts/snapshot.sh on made-up snapshots (no Wine):
# what wren_snapshot_diff reports, that Wine's noise is left out, and what
# wren_snapshot_unexpected and wren_snapshot_missing make of an allow-list.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/snapshot.sh
source "$root/scripts/snapshot.sh"
work=$(mktemp -d /tmp/wrenlow-snapshot-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/before" "$work/after"
printf '%s\n' 'HKEY_CURRENT_USER\Software\Old' 'HKEY_CURRENT_USER\Software\Wine\Temporary System Parameters' \
  | LC_ALL=C sort > "$work/before/registry"
printf '%s\n' 'HKEY_CURRENT_USER\Software\Product' | LC_ALL=C sort > "$work/after/registry"
printf '%s\n' 'file 10 windows/kept.dll' | LC_ALL=C sort > "$work/before/files"
printf '%s\n' 'file 10 windows/kept.dll' 'file 20 windows/wrenui.exe' 'folder Program Files/Product' \
  | LC_ALL=C sort > "$work/after/files"
printf 'RpcSs\t4\trpcss\n' > "$work/before/services"
printf 'Product\t4\t"C:\\Product\\service.exe"\n' > "$work/after/services"
wren_snapshot_diff "$work/before" "$work/after" > "$work/diff"
allowed='files \+ file [0-9]+ windows/wrenui\.exe'

failures=0
expect() {  # description, expected output, command...
  local what=$1 expected=$2 actual
  shift 2
  actual=$("$@")
  if [ "$actual" = "$expected" ]; then
    echo "ok   $what"
  else
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$what" "$expected" "$actual"
    failures=$((failures + 1))
  fi
}
tab=$'\t'
expect "the difference, Wine's noise left out" "registry - HKEY_CURRENT_USER\\Software\\Old
registry + HKEY_CURRENT_USER\\Software\\Product
files + file 20 windows/wrenui.exe
files + folder Program Files/Product
services + Product${tab}4${tab}\"C:\\Product\\service.exe\"" cat "$work/diff"
expect "unexpected: what no pattern allows" "registry - HKEY_CURRENT_USER\\Software\\Old
registry + HKEY_CURRENT_USER\\Software\\Product
files + folder Program Files/Product
services + Product${tab}4${tab}\"C:\\Product\\service.exe\"" wren_snapshot_unexpected "$work/diff" "$allowed"
expect "unexpected: a pattern allows whole lines only" "$(cat "$work/diff")" \
  wren_snapshot_unexpected "$work/diff" 'files \+ file [0-9]+ windows/wrenui'
expect "unexpected: without patterns, every line" "$(cat "$work/diff")" wren_snapshot_unexpected "$work/diff"
expect "unexpected: nothing when everything is allowed" "" \
  wren_snapshot_unexpected "$work/diff" "$allowed" 'registry [+-] .*' 'files \+ folder Program Files/Product' \
  "services \\+ Product${tab}4${tab}.*"
expect "missing: nothing when each pattern has its line" "" \
  wren_snapshot_missing "$work/diff" "$allowed" "services \\+ Product${tab}4${tab}.*"
expect "missing: the patterns without a line" 'files \+ file [0-9]+ windows/other\.exe
registry \+ HKEY_CURRENT_USER' \
  wren_snapshot_missing "$work/diff" "$allowed" 'files \+ file [0-9]+ windows/other\.exe' 'registry \+ HKEY_CURRENT_USER'

if [ $failures = 0 ]; then echo "snapshot_compare: PASS"; else echo "snapshot_compare: FAIL ($failures)"; exit 1; fi
