#!/usr/bin/env bash
# Runs that start at the same moment get an X display each: several shells
# call wren_display_start (scripts/wine-env.sh) together. Each must get a
# display of its own, served by its own Xvfb, and stop that Xvfb again.
#   tests/scripts/displays.sh [RUNS]     (default 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-4}
work=$(mktemp -d /tmp/wrenlow-displays.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Waits until COUNT files match the pattern (at most a minute).
waitfor() {  # count, pattern
  local matches
  for _ in $(seq 600); do
    # compgen fails while nothing matches yet; under pipefail and set -e
    # that would end the run silently instead of waiting.
    matches=$({ compgen -G "$2" || true; } | wc -l)
    [ "$matches" -lt "$1" ] || return 0
    sleep 0.1
  done
  return 1
}

run() {  # number: one run's display, checked while every run holds its own
  local number=$1 alive=no answers=no stopped=no pid
  # shellcheck source=scripts/wine-env.sh
  source "$root/scripts/wine-env.sh"
  export WREN_FORCE_XVFB=1
  waitfor 1 "$work/go"
  if ! wren_display_start; then echo "run $number: no display" > "$work/$number.result"; touch "$work/$number.started"; return; fi
  pid=$WREN_XVFB_PID
  touch "$work/$number.started"
  waitfor "$runs" "$work/*.started" || true
  if kill -0 "$pid" 2>/dev/null; then alive=yes; fi
  if wren_display_answers; then answers=yes; fi
  touch "$work/$number.checked"
  waitfor "$runs" "$work/*.checked" || true
  wren_display_stop
  if ! kill -0 "$pid" 2>/dev/null; then stopped=yes; fi
  echo "run $number: display $DISPLAY Xvfb $pid running $alive answering $answers stopped $stopped" > "$work/$number.result"
}

for number in $(seq "$runs"); do run "$number" & done
touch "$work/go"
wait

status=0
cat "$work"/*.result
for number in $(seq "$runs"); do
  grep -q 'running yes answering yes stopped yes$' "$work/$number.result" || status=1
done
displays=$(sed -n 's/.* display \([^ ]*\) .*/\1/p' "$work"/*.result)
if [ "$(sort -u <<< "$displays" | wc -l)" != "$runs" ]; then
  echo "displays: two runs share a display"
  status=1
fi
if [ $status = 0 ]; then echo "displays: PASS ($runs runs, $runs displays)"; else echo "displays: FAIL"; fi
exit $status
