#!/usr/bin/env bash
# Builds GoogleTest once for the 64-bit Windows tests, from the sources of
# Debian's googletest package, into build/deps/gtest-win64.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$root/build/deps/gtest-win64
[ -f "$prefix/lib/libgtest_main.a" ] && exit 0
cmake -S /usr/src/googletest -B "$root/build/deps/gtest-win64-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$root/build/deps/gtest-win64-build" >/dev/null
cmake --install "$root/build/deps/gtest-win64-build" >/dev/null
echo "gtest for Windows: $prefix"
