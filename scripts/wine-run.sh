#!/usr/bin/env bash
# CTest's runner of Windows test programs: wine64 PROGRAM ARGS..., with the
# program's output passed on once it has ended.
#
# The first program of a Wine session starts the session's own processes
# (services.exe, winedevice, explorer, ...), and they inherit its output. Had
# that output been CTest's pipe, CTest would wait for those processes as long
# as any other test kept the session alive, and report a test that ended long
# ago as timed out. A file in between keeps them off the pipe. Should the test
# be killed meanwhile, its output stays in the file named here.
log=$(mktemp "${TMPDIR:-/tmp}/wrenlow-test.XXXXXX")
echo "wine-run: output of $(basename "$1") collected in $log"
#
# WREN_RUN_LIMIT (seconds, set a little below the test's own time limit)
# ends a program that hangs while its output can still be shown: CTest's
# own timeout kills this script too, and the output would stay unseen.
limit=${WREN_RUN_LIMIT:-0}
timeout --kill-after=10 "$limit" /usr/lib/wine/wine64 "$@" </dev/null >"$log" 2>&1
status=$?
cat "$log"
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "wine-run: $(basename "$1") did not end within ${limit} s and was stopped; its last lines are above"
fi
rm -f "$log"
exit $status
