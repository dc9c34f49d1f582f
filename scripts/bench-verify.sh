#!/usr/bin/env bash
# What checking the checksums costs wrenpack verify: the 200 MB product
# (160 MB that does not compress, 40 MB of text) built with and without
# checksums, each verified five times in turns; the best CPU time (user +
# system) of each is reported, with the throughput and the difference.
#   bash scripts/bench-verify.sh [BUILD]     BUILD: the native build (build/native)
# The installer's side is measured under Wine by the engine's 200 MB test
# (windows.engine_large_test prints the install's CPU time with and without).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build/native}
wrenpack=$build/wrenpack/wrenpack
[ -x "$wrenpack" ] || { echo "bench-verify: $wrenpack is missing; build first (scripts/build.sh)" >&2; exit 2; }

work=$(mktemp -d /tmp/wrenlow-bench-verify.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/p"
for i in 1 2 3 4; do head -c $((40 << 20)) /dev/urandom > "$work/p/noise$i.bin"; done
python3 - "$work/p" <<'PY'
import sys
words = b"install folder service registry value shortcut license product file chunk".split()
for n in (1, 2):
    with open(f"{sys.argv[1]}/text{n}.txt", "wb") as out:
        line, size = 0, 0
        while size < 20 << 20:
            text = b" ".join(words[(line * k) % len(words)] for k in range(1, 12)) + b" %d\n" % line
            out.write(text)
            size += len(text)
            line += 1
        out.truncate(20 << 20)
PY
head -c 4096 /dev/zero > "$work/stub.exe"
cat > "$work/d.toml" <<'TOML'
[product]
exename = "noise1.bin"
productname = "Bench"
startmenufolder = "\\Bench"
defaultfolder = "\\Bench"
[[product.files]]
source = "p"
TOML
stub=$build/../win64/setup/wrenlow.exe
[ -f "$stub" ] || { echo "bench-verify: $stub is missing (the stub wrenpack build takes)" >&2; exit 2; }
"$wrenpack" build "$work/d.toml" --stub "$stub" -o "$work/checked.exe" >/dev/null
"$wrenpack" build "$work/d.toml" --stub "$stub" -o "$work/plain.exe" --no-checksums >/dev/null

# Best CPU time (user + system, from the kernel's accounting in
# microseconds) of five runs of verify on each file, in turns.
python3 - "$wrenpack" "$work/checked.exe" "$work/plain.exe" <<'PY'
import os, subprocess, sys
wrenpack, checked, plain = sys.argv[1:]
best = {checked: 1e9, plain: 1e9}
for _ in range(5):
    for path in (plain, checked):
        child = subprocess.Popen([wrenpack, "verify", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        if status != 0:
            sys.exit(f"bench-verify: verify {path} failed")
        best[path] = min(best[path], usage.ru_utime + usage.ru_stime)
mb = 200 * 1048576 / 1e6
c, p = best[checked], best[plain]
print(f"verify, 200 MB product: {c:.3f} s CPU with checksums ({mb / c:.0f} MB/s), "
      f"{p:.3f} s without ({mb / p:.0f} MB/s): {100 * (c - p) / p:+.1f} %")
PY
