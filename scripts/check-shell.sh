#!/usr/bin/env bash
# Runs shellcheck on every shell script of the repository: files ending in
# .sh and files whose first line names a shell (such as .ci/run); the build
# and output folders are left out. Any report fails (exit code 1).
#   scripts/check-shell.sh            every script
#   scripts/check-shell.sh FILE...    only these
# Scripts are checked from the repository's root with their sourced files
# followed (-x), as the scripts themselves source them from there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

command -v shellcheck >/dev/null ||
  { echo "check-shell: shellcheck is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }

isshell() {
  local first=""
  case $1 in *.sh) return 0 ;; esac
  IFS= read -r first < "$1" 2>/dev/null || true
  [[ $first =~ ^#!(/usr)?/bin/(env[[:space:]]+)?(ba|da|k)?sh([[:space:]]|$) ]]
}

scripts=("$@")
if [ ${#scripts[@]} = 0 ]; then
  while IFS= read -r -d '' file; do
    if isshell "$file"; then scripts+=("${file#./}"); fi
  done < <(find . \( -path ./.git -o -path ./build -o -path ./out \) -prune -o -type f -print0 | LC_ALL=C sort -z)
fi
[ ${#scripts[@]} -gt 0 ] || { echo "check-shell: no shell scripts found" >&2; exit 2; }

if shellcheck -x "${scripts[@]}"; then
  echo "check-shell: ${#scripts[@]} scripts, no reports"
else
  echo "check-shell: shellcheck reported the above in ${#scripts[@]} scripts" >&2
  exit 1
fi
