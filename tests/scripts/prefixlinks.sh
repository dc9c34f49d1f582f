#!/usr/bin/env bash
# Other names of protected folders for the uninstall's refusal tests, made
# the way Wine shows links: a Program under Wine can make neither a junction
# nor a drive letter, but a Linux symbolic link inside the prefix's drive_c
# is a link to Wine, and one in its dosdevices folder is a drive.
#   tests/scripts/prefixlinks.sh make|remove      (WINEPREFIX must be set)
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX is not set}"
links=$WINEPREFIX/drive_c/wrenut-links
drive=$WINEPREFIX/dosdevices/w:
case ${1:-} in
  make)
    mkdir -p "$links"
    user=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public -printf '%f\n' | head -n 1)
    ln -sfn ../windows "$links/to-windows"
    ln -sfn "../users/$user" "$links/to-profile"
    [ -e "$drive" ] || ln -s ../drive_c "$drive"
    ;;
  remove)
    rm -rf "$links"
    [ ! -L "$drive" ] || rm -f "$drive"
    ;;
  *)
    echo "usage: $0 make|remove" >&2
    exit 2
    ;;
esac
