#!/usr/bin/env bash
# Benchmarks the chunk codec against zlib and memcpy on a corpus assembled
# from this machine's files (shared libraries, text, random bytes).
#   bash scripts/bench.sh              # 64 MB corpus
#   bash scripts/bench.sh --mb 128     # any codecbench options
# Builds a release build in build/bench (separate from the test builds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
[ -f build/bench/CMakeCache.txt ] || cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench --target codecbench -j2
build/bench/bench/codecbench "$@"
