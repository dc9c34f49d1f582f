#!/usr/bin/env bash
# Configures and builds the three builds:
#   build/native  the tool, native tests, benchmarks, fuzzers (this machine)
#   build/win64   the installer and the Windows tests (run under wine64)
#   build/win32   the release installer (i686; compiled and checked, not run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/build-gtest-windows.sh

configure() {  # dir, extra args...
  local dir=$1; shift
  [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}
configure build/native
configure build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake \
  -DWREN_GTEST_PREFIX="$root/build/deps/gtest-win64"
configure build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DWREN_BUILD_TESTS=OFF

for dir in build/native build/win64 build/win32; do
  echo "== building $dir"
  cmake --build "$dir"
done
