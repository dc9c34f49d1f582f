#!/usr/bin/env bash
# A signed setup file installs and uninstalls, and its signature still
# verifies afterwards.
#   1. a throwaway self-signed code-signing certificate (openssl)
#   2. the sample product packed by wrenpack, signed by scripts/sign-setup.sh
#   3. wrenpack verify reads the signed file
#   4. installed through the wizard (wrenwalk) under Wine; files and the
#      uninstall entry checked
#   5. osslsigncode verify -CAfile (the certificate is its own authority)
#   6. uninstalled through the wizard; the product folder is gone
# Usage: tests/release/signed_install.sh [NATIVE_BUILD [WIN64_BUILD]]
# A fresh Wine prefix of its own; the given DISPLAY is used, else an Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
native=$(cd "${1:-build/native}" && pwd)
win64=$(cd "${2:-build/win64}" && pwd)
wrenpack=$native/wrenpack/wrenpack
wrenwalk=$win64/tests/gui/wrenwalk.exe
source scripts/checks.sh
require_built signed_install "$wrenpack" "$win64/setup/wrenlow.exe" "$wrenwalk"

source scripts/wine-env.sh
wren_script_start signed

echo "== a throwaway certificate and the signed setup file"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Wrenlow Throwaway Signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
"$wrenpack" build sample/sample.toml --stub "$win64/setup/wrenlow.exe" -o "$work/setup.exe" >/dev/null
bash scripts/sign-setup.sh --cert "$work/cert.pem" --key "$work/key.pem" --name "Wrenlow Sample" \
  "$work/setup.exe" "$work/setup-signed.exe"
check "the signed file is larger (it carries the signature)" \
  test "$(stat -c %s "$work/setup-signed.exe")" -gt "$(stat -c %s "$work/setup.exe")"
check "wrenpack verify reads the signed file" "$wrenpack" verify "$work/setup-signed.exe"
"$wrenpack" info "$work/setup-signed.exe" | grep -i certtable | sed 's/^/   /'

echo "== installing the signed file through the wizard"
check "wrenwalk install" "$wine" "$wrenwalk" install "$(wren_windowspath "$work/setup-signed.exe")" "" --no-launch
dest="$WINEPREFIX/drive_c/Program Files/Wrenlow Sample"
check "installed: wrensample.exe" test -f "$dest/wrensample.exe"
check "installed: docs/changes.txt" test -f "$dest/docs/changes.txt"
check "installed: the uninstall entry" "$wine" reg query \
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Wrenlow Sample' /v UninstallString

echo "== the signature afterwards"
check "osslsigncode verify -CAfile cert.pem" osslsigncode verify -CAfile "$work/cert.pem" -in "$work/setup-signed.exe"
cp "$work/setup-signed.exe" "$work/tampered.exe"
printf 'X' | dd of="$work/tampered.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
check "a changed byte breaks the signature" \
  bash -c "! osslsigncode verify -CAfile '$work/cert.pem' -in '$work/tampered.exe'"

echo "== uninstalling"
check "wrenwalk uninstall" "$wine" "$wrenwalk" uninstall 'C:\windows\wrenui.exe' wrensample.exe
check "the product folder is gone" test ! -e "$dest"
check "the uninstall entry is gone" bash -c "! '$wine' reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Wrenlow Sample'"

checks_result signed_install
