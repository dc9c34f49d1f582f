#!/usr/bin/env bash
# The main job: builds everything, builds the sample product's setup file with
# wrenpack and shows its settings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
bash scripts/build.sh
mkdir -p out
echo "== wrenpack build sample/sample.toml -> out/setup.exe"
build/native/wrenpack/wrenpack build sample/sample.toml --stub build/win64/setup/wrenlow.exe -o out/setup.exe
echo "== wrenpack info out/setup.exe"
build/native/wrenpack/wrenpack info out/setup.exe
