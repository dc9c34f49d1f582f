#!/usr/bin/env bash
# Signs a finished setup file (after `wrenpack build`) with Authenticode,
# through osslsigncode. The installer still finds its records behind the
# signature, so the signed file installs as the unsigned one did.
#
#   scripts/sign-setup.sh [options] SETUP.EXE [SIGNED.EXE]
#     --cert FILE        certificate (PEM or DER; chain allowed) ...
#     --key FILE         ... and its private key (PEM or DER)
#     --pkcs12 FILE      or both in one PKCS#12 file (.pfx/.p12)
#     --pass-file FILE   password of the key or PKCS#12 file, read from FILE
#                        (never given on the command line, where others see it)
#     --timestamp URL    RFC 3161 time-stamping server (optional; without
#                        one the signature is valid only while the
#                        certificate is)
#     --name TEXT        product name shown in the signature (optional)
#     --url URL          product web address shown in the signature (optional)
#   Without SIGNED.EXE the file is signed in place.
#   After signing, the signature is read back with `osslsigncode verify`.
set -euo pipefail

usage() {
  sed -n '2,/^set -e/p' "$0" | sed -e '/^set -e/d' -e 's/^# \{0,1\}//' >&2
  exit 2
}

cert="" key="" pkcs12="" passfile="" timestamp="" name="" url=""
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --cert) cert=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --pkcs12) pkcs12=$2; shift 2 ;;
    --pass-file) passfile=$2; shift 2 ;;
    --timestamp) timestamp=$2; shift 2 ;;
    --name) name=$2; shift 2 ;;
    --url) url=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "sign-setup: unknown option $1" >&2; usage ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ ${#args[@]} -lt 1 ] || [ ${#args[@]} -gt 2 ]; then usage; fi
input=${args[0]}
output=${args[1]:-}

command -v osslsigncode >/dev/null || { echo "sign-setup: osslsigncode is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
[ -f "$input" ] || { echo "sign-setup: $input: no such file" >&2; exit 2; }

sign=(osslsigncode sign -h sha256)
if [ -n "$pkcs12" ]; then
  [ -z "$cert$key" ] || { echo "sign-setup: give --pkcs12 or --cert with --key, not both" >&2; exit 2; }
  [ -f "$pkcs12" ] || { echo "sign-setup: $pkcs12: no such file" >&2; exit 2; }
  sign+=(-pkcs12 "$pkcs12")
elif [ -n "$cert" ] && [ -n "$key" ]; then
  [ -f "$cert" ] || { echo "sign-setup: $cert: no such file" >&2; exit 2; }
  [ -f "$key" ] || { echo "sign-setup: $key: no such file" >&2; exit 2; }
  sign+=(-certs "$cert" -key "$key")
else
  echo "sign-setup: give --cert and --key, or --pkcs12" >&2
  exit 2
fi
if [ -n "$passfile" ]; then
  [ -f "$passfile" ] || { echo "sign-setup: $passfile: no such file" >&2; exit 2; }
  sign+=(-readpass "$passfile")
fi
[ -z "$timestamp" ] || sign+=(-ts "$timestamp")
[ -z "$name" ] || sign+=(-n "$name")
[ -z "$url" ] || sign+=(-i "$url")

# osslsigncode writes to a new file; in-place signing goes through a
# temporary one beside the setup file.
target=$output
[ -n "$target" ] || target=$(mktemp "$input.signing.XXXXXX")
rm -f "$target"
if ! "${sign[@]}" -in "$input" -out "$target"; then
  [ -n "$output" ] || rm -f "$target"
  echo "sign-setup: signing $input failed" >&2
  exit 1
fi
if [ -z "$output" ]; then
  mv "$target" "$input"
  target=$input
fi
echo "sign-setup: signed $target"

# Read the signature back: the digest stored in the signature must be the
# file's. Whether the certificate is trusted depends on the machine (a test
# certificate is not: verify it with `osslsigncode verify -CAfile CERT`).
report=$(osslsigncode verify -in "$target" 2>&1 || true)
stored=$(echo "$report" | awk -F': *' '/^Current message digest/ { print $2; exit }' | tr -d ' ')
computed=$(echo "$report" | awk -F': *' '/^Calculated message digest/ { print $2; exit }' | tr -d ' ')
if [ -z "$stored" ] || [ "$stored" != "$computed" ]; then
  echo "sign-setup: the signature of $target does not match the file" >&2
  exit 1
fi
if echo "$report" | grep -q '^Signature verification: ok'; then
  echo "sign-setup: signature intact and trusted on this machine"
else
  echo "sign-setup: signature intact; its certificate is not trusted on this machine"
fi
