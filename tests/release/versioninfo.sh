#!/usr/bin/env bash
# The version information of setup files that wrenpack builds, read back with
# pefile: the product's name, version and publisher; the installer's own
# version stays; the image checksum is right; the release checks still pass.
# Usage: tests/release/versioninfo.sh [NATIVE_BUILD [WIN32_BUILD [WIN64_BUILD]]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
native=$(cd "${1:-build/native}" && pwd)
win32=$(cd "${2:-build/win32}" && pwd)
win64=$(cd "${3:-build/win64}" && pwd)
work=$(mktemp -d /tmp/wrenlow-versioninfo.XXXXXX)
trap 'rm -rf "$work"' EXIT

status=0
for build in "$win32:i386" "$win64:amd64"; do
  dir=${build%:*} machine=${build#*:}
  "$native/wrenpack/wrenpack" build sample/sample.toml --stub "$dir/setup/wrenlow.exe" -o "$work/setup-$machine.exe" >/dev/null
  /usr/bin/python3 tests/release/check_pe.py "$work/setup-$machine.exe" "$machine" --resources || status=1
  /usr/bin/python3 - "$work/setup-$machine.exe" "$dir/setup/wrenlow.exe" <<'PY' || status=1
import sys
import pefile

setup, stub = sys.argv[1], sys.argv[2]


def strings(path):
    pe = pefile.PE(path)
    found = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                found.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return pe, found


pe, found = strings(setup)
_, own = strings(stub)
fixed = pe.VS_FIXEDFILEINFO[0]
expected = {
    "ProductName": "Wrenlow Sample",
    "ProductVersion": "1.0",
    "CompanyName": "Quenlar Software",
    "FileDescription": "Wrenlow Sample Setup",
    "FileVersion": own["FileVersion"],
}
failures = 0
for key, value in expected.items():
    ok = found.get(key) == value
    print(("ok   " if ok else "FAIL ") + f"{key} = {found.get(key)!r} (expected {value!r})")
    failures += not ok
checks = [
    (own["ProductName"] == "Wrenlow", "the stub itself still names Wrenlow"),
    ((fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x00010000, 0), "fixed product version 1.0.0.0"),
]
# The image in front of the payload (the uninstaller copy) carries a right
# checksum when the stub carried one.
image = open(setup, "rb").read()[: len(open(stub, "rb").read())]
imagepe = pefile.PE(data=image)
checks.append((imagepe.OPTIONAL_HEADER.CheckSum == 0 or imagepe.verify_checksum(),
               f"image checksum 0x{imagepe.OPTIONAL_HEADER.CheckSum:08x} is right"))
for ok, what in checks:
    print(("ok   " if ok else "FAIL ") + what)
    failures += not ok
sys.exit(1 if failures else 0)
PY
done
if [ $status = 0 ]; then echo "versioninfo: PASS"; else echo "versioninfo: FAIL"; fi
exit $status
