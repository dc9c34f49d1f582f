#!/usr/bin/env python3
"""Where the installer's bytes go: sums a GNU ld map file by library and kind.

The release build writes build/win32/setup/wrenlow.map beside the
executable. This reads its memory map (the part after "Linker script and
memory map") and prints:

  - the image's sections with their sizes (as the linker laid them out);
  - a table of libraries (our folders, the C++ standard library, the
    compiler's support library with the unwinder, the C runtime, Windows
    import libraries, the linker's padding) against kinds of content
    (code, read-only data, exception tables, data, imports, resources),
    sorted by total;
  - what exception handling costs: the exception tables of everything plus
    the unwinder and the C++ library's exception objects;
  - the largest objects and the largest single input sections (functions
    and data), demangled when c++filt is there.

    python3 scripts/stub-size.py [MAP] [--top N]

Python 3 standard library only.
"""
import argparse
import collections
import pathlib
import re
import shutil
import subprocess
import sys

# Our installer's folders: each is one static library (the setup folder
# links its objects directly).
OURS = ["codec", "setupdata", "cmfunit", "winkit", "installengine", "choosedir", "mainunit", "setup"]

# Output sections that never reach the image (debug data is stripped).
NOTINIMAGE = re.compile(r"^(/DISCARD/|\.z?debug|\.stab)")

OUTPUT = re.compile(r"^(\S+)(?:\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+))?\s*$")
INPUT = re.compile(r"^ (\S+)(?:\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)(?:\s+(.*\S))?)?\s*$")
CONTINUED = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)(?:\s+(.*\S))?\s*$")
MEMBER = re.compile(r"(?:^|/)lib([^/]+)\.a\(([^)]+)\)$")

# Mangled names of the standard library's templates (std::, __gnu_cxx::).
STDSYMBOL = re.compile(r"^_?_Z(N|NK)?(St|Ss|Sb|Sa|9__gnu_cxx)")

KINDS = ["code", "read-only data", "exception tables", "data", "imports", "resources", "relocations", "other"]


class Piece:
    """One input section placed in the image."""

    def __init__(self, output, section, size, source):
        self.output = output
        self.section = section
        self.size = size
        self.source = source

    @property
    def kind(self):
        base = self.section.split("$", 1)[0]
        if base in (".eh_frame", ".gcc_except_table"):
            return "exception tables"
        if base == ".text":
            return "code"
        if base in (".rdata", ".rodata"):
            return "read-only data"
        if base in (".data", ".bss", ".tls", ".CRT", ".ctors", ".dtors"):
            return "data"
        if base == ".idata":
            return "imports"
        if base == ".rsrc":
            return "resources"
        if base == ".reloc":
            return "relocations"
        return "other"

    @property
    def library(self):
        return library(self.source)

    @property
    def symbol(self):
        return self.section.split("$", 1)[1] if "$" in self.section else ""


def library(source):
    """The group an object file belongs to."""
    if source == "*fill*":
        return "padding"
    if "/" not in source and "." not in source.split()[0][1:]:
        return "linker"  # what ld makes itself: "dll stuff" (relocations), LONG 0x0
    match = MEMBER.search(source)
    if match:
        name, member = match.groups()
        if name in OURS:
            return name
        if name.startswith("stdc++"):
            return "libstdc++"
        if name in ("gcc", "gcc_eh"):
            return "libgcc (unwinder, helpers)"
        if name in ("mingw32", "mingwex", "moldname", "msvcrt") or name.startswith("msvcr"):
            return "C runtime"
        return "Windows import libraries"
    path = pathlib.PurePosixPath(source)
    for part in path.parts:
        if part in OURS:
            return part
    if path.name in ("crt2.o", "crt1.o", "crtbegin.o", "crtend.o", "dllcrt2.o"):
        return "C runtime"
    return "other (" + path.name + ")"


def isexceptionobject(source):
    """The unwinder and the C++ library's exception machinery."""
    match = MEMBER.search(source)
    if not match:
        return False
    name, member = match.groups()
    if name == "gcc_eh":
        return True
    return name.startswith("stdc++") and (member.startswith("eh_") or member in (
        "functexcept.o", "cow-stdexcept.o", "stdexcept.o", "system_error.o", "new_handler.o",
        "vterminate.o", "guard.o", "cp-demangle.o", "del_op.o", "new_op.o", "pure.o", "class_type_info.o",
        "si_class_type_info.o", "vmi_class_type_info.o", "tinfo.o", "tinfo2.o"))


def parse(lines):
    """Returns (output sections as (name, size) in order, input pieces)."""
    outputs, pieces = [], []
    started = False
    output = None  # current output section, None when not in the image
    pending = None  # an input section name whose address and size wrap
    pendingoutput = None  # an output section name whose address and size wrap
    for line in lines:
        line = line.rstrip("\n")
        if not started:
            started = line.startswith("Linker script and memory map")
            continue
        if pendingoutput is not None:
            match = CONTINUED.match(line)
            pendingname, pendingoutput = pendingoutput, None
            if match:
                output = None if NOTINIMAGE.match(pendingname) else pendingname
                if output:
                    outputs.append((output, int(match.group(2), 16)))
                continue
        if pending is not None:
            match = CONTINUED.match(line)
            name, pending = pending, None
            if match and match.group(3) and output:
                size = int(match.group(2), 16)
                if size:
                    pieces.append(Piece(output, name, size, match.group(3)))
                continue
        if not line.strip() or line.startswith(("LOAD ", "OUTPUT(", "START GROUP", "END GROUP")):
            continue
        if not line[0].isspace():
            match = OUTPUT.match(line)
            if not match:
                continue
            name = match.group(1)
            if match.group(2) is None:
                pendingoutput = name
                output = None
                continue
            output = None if NOTINIMAGE.match(name) else name
            if output:
                outputs.append((output, int(match.group(3), 16)))
            continue
        match = INPUT.match(line)
        if not match or (match.group(1).startswith("*") and match.group(1) != "*fill*"):
            continue
        name = match.group(1)
        if match.group(2) is None:
            pending = name
            continue
        if not output:
            continue
        size = int(match.group(3), 16)
        source = "*fill*" if name == "*fill*" else match.group(4)
        if size and source:
            pieces.append(Piece(output, name, size, source))
    if not started:
        raise ValueError("no memory map in this file (was it written by ld -Map?)")
    return outputs, pieces


def demangle(names):
    tool = shutil.which("c++filt") or shutil.which("i686-w64-mingw32-c++filt")
    if not tool or not names:
        return names
    # i686 Windows symbols carry no leading underscore in section names.
    result = subprocess.run([tool], input="\n".join(names), capture_output=True, text=True)
    out = result.stdout.splitlines()
    return out if result.returncode == 0 and len(out) == len(names) else names


def shortname(source):
    match = MEMBER.search(source)
    return f"lib{match.group(1)}.a({match.group(2)})" if match else source


def kib(size):
    return f"{size / 1024:.1f}"


def report(outputs, pieces, top, out=sys.stdout):
    total = sum(size for _, size in outputs)
    print(f"Image sections ({total} bytes, {kib(total)} KiB, as laid out by the linker; the file adds its"
          " headers and leaves out .bss):", file=out)
    for name, size in outputs:
        print(f"  {name:12} {size:8} bytes {kib(size):>7} KiB", file=out)

    table = collections.defaultdict(lambda: collections.Counter())
    for piece in pieces:
        table[piece.library][piece.kind] += piece.size
    placed = sum(piece.size for piece in pieces)
    print(f"\nBy library and kind (KiB; {placed} bytes of input sections placed):", file=out)
    header = "| library | " + " | ".join(KINDS) + " | total | share |"
    print(header, file=out)
    print("|---" * (len(KINDS) + 3) + "|", file=out)
    rows = sorted(table.items(), key=lambda item: -sum(item[1].values()))
    for name, kinds in rows:
        row_total = sum(kinds.values())
        cells = " | ".join(kib(kinds[kind]) if kinds[kind] else "" for kind in KINDS)
        print(f"| {name} | {cells} | {kib(row_total)} | {100 * row_total / placed:.1f} % |", file=out)
    sums = collections.Counter()
    for kinds in table.values():
        sums.update(kinds)
    cells = " | ".join(kib(sums[kind]) for kind in KINDS)
    print(f"| all | {cells} | {kib(placed)} | 100 % |", file=out)

    ours = sum(sum(kinds.values()) for name, kinds in table.items() if name in OURS)
    ourcode = sum(kinds["code"] + kinds["read-only data"] + kinds["data"] for name, kinds in table.items() if name in OURS)
    tables = sums["exception tables"]
    ourtables = sum(kinds["exception tables"] for name, kinds in table.items() if name in OURS)
    machinery = sum(p.size for p in pieces if isexceptionobject(p.source) and p.kind != "exception tables")
    print(f"\nOur code (folders {', '.join(OURS)}): {kib(ours)} KiB, of which {kib(ourcode)} KiB code and data "
          f"and {kib(ourtables)} KiB exception tables.", file=out)
    print(f"Exception handling: {kib(tables)} KiB of exception tables (.eh_frame, .gcc_except_table; "
          f"{kib(tables - ourtables)} KiB of them the libraries') + {kib(machinery)} KiB unwinder and C++ "
          f"exception objects = {kib(tables + machinery)} KiB.", file=out)

    templates = sum(p.size for p in pieces if p.library in OURS and STDSYMBOL.match(p.symbol))
    print(f"C++ standard library: {kib(sum(table['libstdc++'].values()))} KiB from libstdc++ itself + "
          f"{kib(templates)} KiB of its templates instantiated in our objects (strings, containers).", file=out)

    objects = collections.Counter()
    for piece in pieces:
        if piece.source != "*fill*":
            objects[piece.source] += piece.size
    print(f"\nLargest {top} objects:", file=out)
    for source, size in objects.most_common(top):
        print(f"  {size:8} {shortname(source)}", file=out)

    biggest = sorted((p for p in pieces if p.source != "*fill*"), key=lambda p: -p.size)[:top]
    names = demangle([p.symbol for p in biggest])
    print(f"\nLargest {top} input sections:", file=out)
    for piece, name in zip(biggest, names):
        label = name or f"{piece.section} of {shortname(piece.source)}"
        print(f"  {piece.size:8} {piece.kind:16} {piece.library:13} {label[:90]}", file=out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("map", nargs="?", default="build/win32/setup/wrenlow.map")
    parser.add_argument("--top", type=int, default=25)
    args = parser.parse_args(argv)
    try:
        with open(args.map, encoding="utf-8", errors="replace") as lines:
            outputs, pieces = parse(lines)
    except (OSError, ValueError) as error:
        print(f"stub-size: {args.map}: {error}", file=sys.stderr)
        return 1
    report(outputs, pieces, args.top)
    return 0


if __name__ == "__main__":
    sys.exit(main())
