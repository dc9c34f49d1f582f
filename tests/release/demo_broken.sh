#!/usr/bin/env bash
# The demo with one check broken on purpose (WREN_DEMO_BREAK=1) must end
# non-zero, and for that check alone: every real check still passes.
# Arguments are passed to scripts/demo.sh (e.g. --no-build --walk).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
log=$(mktemp /tmp/wrenlow-demo-broken.XXXXXX)
trap 'rm -f "$log"' EXIT
WREN_DEMO_BREAK=1 bash "$root/scripts/demo.sh" "$@" > "$log" 2>&1
status=$?
cat "$log"
echo "--"
failed=$(grep -c '^FAIL ' "$log")
if [ $status -ne 0 ] && [ "$failed" = 1 ] && grep -q '^FAIL file .*not-in-the-product.txt (broken on purpose)' "$log"; then
  echo "demo_broken: PASS (exit $status, only the broken check failed)"
else
  echo "demo_broken: FAIL (exit $status, $failed failed check(s); expected non-zero and only the broken one)"
  exit 1
fi
