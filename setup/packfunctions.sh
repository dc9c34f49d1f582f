#!/usr/bin/env bash
# Runs the compiler's steps in the release build (g++ -wrapper). Before the
# assembler reads a file, each function's section is marked as needing no
# alignment of its own ("x0"): GNU as gives every section of a PE object
# 4-byte alignment and pads each function to it, about a byte a function,
# which x86 code does not need. Member functions keep the 2-byte alignment
# that the compiler asks for with its own .align (a pointer to a member
# function uses the lowest bit of the address). Only a section's first
# directive is marked: a mark on a later one, where the compiler continues
# a function, would reset that alignment.
set -euo pipefail
case ${1##*/} in
  as | *-as)
    source=${!#}
    awk '$1 == ".section" && $2 ~ /^\.text\$.*,"x"$/ && !seen[$2]++ { sub(/"x"$/, "\"x0\"") } { print }' \
      "$source" > "$source.packed"
    mv "$source.packed" "$source"
    ;;
esac
exec "$@"
