#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz and runs each for a while.
#   bash scripts/fuzz.sh                 # every target, 120 s each
#   bash scripts/fuzz.sh 600             # every target, 600 s each
#   bash scripts/fuzz.sh 60 archive_fuzz # one target
# Any sanitizer report stops the target. Inputs that crash are left in
# build/fuzz/crashes/; the corpus grows in
# build/fuzz/corpus/<target>/ from run to run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-120}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(decodechunk_fuzz decodedamaged_fuzz chunkroundtrip_fuzz archive_fuzz)

bash scripts/install-deps.sh
if [ ! -f build/fuzz/CMakeCache.txt ]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-fsanitize=address,undefined,fuzzer-no-link" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link" >/dev/null
fi
cmake --build build/fuzz --target makeseeds "${targets[@]}" -j2

mkdir -p build/fuzz/seeds build/fuzz/crashes
build/fuzz/fuzz/makeseeds build/fuzz/seeds
for target in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  seeds=()
  [ -d "build/fuzz/seeds/$target" ] && seeds=("build/fuzz/seeds/$target")
  maxlen=70000
  [ "$target" = archive_fuzz ] && maxlen=65536
  echo "== $target for ${seconds}s"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "build/fuzz/fuzz/$target" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len=$maxlen \
    -artifact_prefix="build/fuzz/crashes/$target-" -print_final_stats=1 2>&1 | tail -n 25
done
