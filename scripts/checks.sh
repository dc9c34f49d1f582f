# shellcheck shell=bash
# Named checks for the scripts that test the built programs end to end:
# each check prints "ok   WHAT" or "FAIL WHAT" and counts its failures, so
# one run reports every check, and checks_result ends it with one verdict.

failures=0

check() {  # description, command...
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

checks_result() {  # name of the script; exits 1 if any check failed
  if [ "$failures" = 0 ]; then
    echo "$1: PASS (every check passed)"
  else
    echo "$1: FAIL ($failures check(s) failed)"
    exit 1
  fi
}

require_built() {  # name of the script, files...
  local name=$1 f; shift
  for f in "$@"; do
    [ -f "$f" ] || { echo "$name: $f is missing; build first (scripts/build.sh)" >&2; exit 2; }
  done
}

# For a script that runs the Windows programs: a scratch folder in $work and
# a fresh Wine prefix and display, all removed when the script ends; $wine
# runs a program there. Needs scripts/wine-env.sh sourced.
wren_script_start() {  # name of the script
  work=$(mktemp -d "/tmp/wrenlow-$1.XXXXXX")
  trap 'wren_wine_stop; rm -rf "$work"' EXIT
  wren_wine_start
  wine=$WREN_WINE
}

# Runs a command line through wrenrun ($wrenrun), which reports the whole
# exit code and the windows the program showed; sets code and windows and
# prints what was shown.
wren_run() {  # command line...
  local report
  report=$("$wine" "${wrenrun:?the path of wrenrun.exe}" "$@" | tr -d '\r')
  code=$(awk '/^exit / { print $2 }' <<< "$report")
  windows=$(awk '/^windows / { print $2 }' <<< "$report")
  grep '^window ' <<< "$report" | sed 's/^/   /' || true
  echo "   $*: exit ${code:-?}, windows shown ${windows:-?}"
}
