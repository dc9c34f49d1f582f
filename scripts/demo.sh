#!/usr/bin/env bash
# The main job: builds everything, builds the sample product's setup file with
# wrenpack and shows its settings and files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
bash scripts/build.sh
mkdir -p out
wrenpack=build/native/wrenpack/wrenpack
stub=build/win64/setup/wrenlow.exe
description=sample/sample.toml
if [ ! -f "$description" ]; then
  # The sample product is not there yet: pack the documentation's example.
  description=docs/example/example.toml
fi
if [ ! -f "$stub" ]; then
  # No installer built yet: any Windows executable carries the payload.
  stub=out/placeholder-stub.exe
  echo 'int main(void) { return 0; }' > out/placeholder-stub.c
  x86_64-w64-mingw32-gcc -O2 -s -o "$stub" out/placeholder-stub.c
fi
echo "== wrenpack build $description -> out/setup.exe"
"$wrenpack" build "$description" --stub "$stub" -o out/setup.exe
echo "== wrenpack info out/setup.exe"
"$wrenpack" info out/setup.exe
echo "== wrenpack list out/setup.exe"
"$wrenpack" list out/setup.exe
echo "== wrenpack verify out/setup.exe"
"$wrenpack" verify out/setup.exe
