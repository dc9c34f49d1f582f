#!/usr/bin/env bash
# Benchmarks, in a release build in build/bench (separate from the test builds):
#   bash scripts/bench.sh                  # both benchmarks below
#   bash scripts/bench.sh codec [OPTIONS]  # the chunk codec against zlib and memcpy on a
#                                          # corpus of this machine's files (--mb 64 ...)
#   bash scripts/bench.sh build [OPTIONS]  # wrenpack build on one thread and on every core,
#                                          # beside gzip -6 and zstd -19 -T0 (--mb 200 ...)
# See docs/performance.md for what they measure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

which=all
case "${1:-}" in
  codec | build) which=$1; shift ;;
esac

bash scripts/install-deps.sh
[ -f build/bench/CMakeCache.txt ] || cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

if [ "$which" != build ]; then
  cmake --build build/bench --target codecbench -j2
  build/bench/bench/codecbench "$@"
fi

if [ "$which" != codec ]; then
  # The release installer is the stub, as a maker would ship it.
  [ -f build/win32/CMakeCache.txt ] ||
    cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=MinSizeRel -DWREN_BUILD_TESTS=OFF >/dev/null
  cmake --build build/win32 --target wrenlow
  cmake --build build/bench --target wrenpack -j2
  mkdir -p build/bench/products
  python3 bench/buildbench.py --wrenpack build/bench/wrenpack/wrenpack \
    --stub build/win32/setup/wrenlow.exe --work build/bench/products "$@"
fi
