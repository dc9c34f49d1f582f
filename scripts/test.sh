#!/usr/bin/env bash
# The whole test suite, from a fresh machine: installs what it needs, builds
# everything, creates a fresh Wine prefix and an X display, and runs the
# native and the Windows tests under one CTest run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
bash scripts/build.sh

source scripts/wine-env.sh
trap wren_wine_stop EXIT
wren_wine_start

# One CTest run over both builds, so the output ends with one summary.
mkdir -p build/all
cat > build/all/CTestTestfile.cmake <<EOT
subdirs("$root/build/native")
subdirs("$root/build/win64")
add_test(lint.layers /usr/bin/python3 "$root/scripts/check-layers.py" "$root")
add_test(release.win64 /usr/bin/python3 "$root/tests/release/check_pe.py" "$root/build/win64/setup/wrenlow.exe" amd64 --resources)
add_test(release.win32 /usr/bin/python3 "$root/tests/release/check_pe.py" "$root/build/win32/setup/wrenlow.exe" i386 --resources --max-size 131072)
add_test(demo.endtoend bash "$root/scripts/demo.sh" --no-build --walk)
add_test(demo.broken bash "$root/tests/release/demo_broken.sh" --no-build --walk)
add_test(release.signed bash "$root/tests/release/signed_install.sh" "$root/build/native" "$root/build/win64")
add_test(release.unattended bash "$root/tests/release/unattended.sh" "$root/build/native" "$root/build/win64")
add_test(release.rollback bash "$root/tests/release/rollback.sh" "$root/build/native" "$root/build/win64")
add_test(release.versioninfo bash "$root/tests/release/versioninfo.sh" "$root/build/native" "$root/build/win32" "$root/build/win64")
add_test(roundtrip.uninstall bash "$root/scripts/snapshot-roundtrip.sh" "$root/build/native" "$root/build/win64")
add_test(scripts.displays bash "$root/tests/scripts/displays.sh")
add_test(scripts.snapshotcompare bash "$root/tests/scripts/snapshot_compare.sh")
add_test(lint.shellcheck bash "$root/scripts/check-shell.sh")
add_test(scripts.stubsize /usr/bin/python3 "$root/tests/scripts/stub_size_test.py")
add_test(release.stubmap /usr/bin/python3 "$root/scripts/stub-size.py" "$root/build/win32/setup/wrenlow.map" --top 5)
set_tests_properties(demo.endtoend demo.broken release.signed release.unattended release.rollback roundtrip.uninstall PROPERTIES RUN_SERIAL TRUE TIMEOUT 1200)
EOT
ctest --test-dir build/all --output-on-failure -j2 "$@"
