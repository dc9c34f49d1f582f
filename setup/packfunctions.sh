#!/usr/bin/env bash
# Runs the compiler's steps in the release build (g++ -wrapper). Before the
# assembler reads a file, each function's section and each read-only data
# section is marked as needing no alignment of its own ("x0", "dr0"): GNU as
# gives every section of a PE object 4-byte alignment and pads it to that,
# about a byte a function, which x86 code does not need. What needs
# alignment keeps it, as the compiler asks for it with its own .align:
# member functions 2 bytes (a pointer to a member function uses the lowest
# bit of the address), wide texts 2, tables 4. Only a section's first
# directive is marked: a mark on a later one, where the compiler continues
# the section, would reset the alignment asked for before. The objects do
# not depend on this file: after a change, build the release anew.
set -euo pipefail
case ${1##*/} in
  as | *-as)
    source=${!#}
    awk '$1 == ".section" && $2 ~ /^\.(text\$.*,"x"|rdata(\$.*)?,"dr")$/ && !seen[$2]++ { sub(/"$/, "0\"") } { print }' \
      "$source" > "$source.packed"
    mv "$source.packed" "$source"
    ;;
esac
exec "$@"
