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
# the section, would reset the alignment asked for before.
#
# A writable datum's own section that holds nothing but zeros (.data$name:
# alignment, labels, .space) becomes an uninitialized one (.bss$name, "bw"),
# which takes no room in the file: the compiler gives every datum with data
# sections a .data$ section, zero-initialized ones included. The linker
# still drops what nothing reaches. The objects do not depend on this file:
# after a change, build the release anew.
set -euo pipefail
case ${1##*/} in
  as | *-as)
    source=${!#}
    awk '$1 == ".section" && $2 ~ /^\.(text\$.*,"x"|rdata(\$.*)?,"dr")$/ && !seen[$2]++ { sub(/"$/, "0\"") } { print }' \
      "$source" | awk '
        function flush(zero) {
          if (zero) { sub(/\.data\$/, ".bss$", held[1]); sub(/"w"$/, "\"bw\"", held[1]) }
          for (i = 1; i <= count; i++) print held[i]
          count = 0; zeros = 0
        }
        count && /^\t\.(p2)?align |^\t\.globl\t|^[^\t].*:$/ { held[++count] = $0; next }
        count && /^\t\.(space|zero)[\t ][0-9]+$/ { held[++count] = $0; zeros = 1; next }
        count { flush(zeros && /^\t\.(section|text|data|ident|def)[\t ]/) }
        /^\t\.section\t\.data\$[^,]*,"w"$/ { held[++count] = $0; next }
        { print }
        END { if (count) flush(zeros) }' > "$source.packed"
    mv "$source.packed" "$source"
    ;;
esac
exec "$@"
