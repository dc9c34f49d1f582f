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
/usr/lib/wine/wine64 "$@" </dev/null >"$log" 2>&1
status=$?
cat "$log"
rm -f "$log"
exit $status
