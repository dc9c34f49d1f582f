#!/usr/bin/env python3
"""Checks that the code's folders include only the folders below them.

Every `#include "folder/file"` in a source file of a folder listed in LAYERS
must name that folder itself or one it may use. A quoted include without a
folder names a file beside the includer. Prints every include that points up
or sideways, with its file and line, and exits 1 when there is one.

    python3 scripts/check-layers.py [ROOT]
"""
import pathlib
import re
import sys

# What each folder may include besides itself, lowest layers first. The
# portable layers (codec, setupdata, packer, wrenpack) never reach the
# Windows ones.
LAYERS = {
    "codec": [],
    "setupdata": ["codec"],
    "packer": ["setupdata", "codec"],
    "wrenpack": ["packer", "setupdata", "codec"],
    "cmfunit": ["setupdata", "codec"],
    "winkit": ["cmfunit", "setupdata", "codec"],
    "installengine": ["winkit", "cmfunit", "setupdata", "codec"],
    "choosedir": ["winkit", "cmfunit", "setupdata", "codec"],
    "mainunit": ["installengine", "choosedir", "winkit", "cmfunit", "setupdata", "codec"],
    "setup": ["mainunit", "installengine", "choosedir", "winkit", "cmfunit", "setupdata", "codec"],
    "sample": [],
}
# Folders that may include anything of ours: they test or measure it.
ANYTHING = ["tests", "bench", "fuzz"]

SOURCES = (".cpp", ".h", ".inc", ".rc.in")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def check(root):
    problems = []
    for cmakelists in sorted(root.glob("*/CMakeLists.txt")):
        folder = cmakelists.parent.name
        if folder not in LAYERS and folder not in ANYTHING:
            problems.append(f"{folder}/: a folder of code that this check does not list")
    for folder, allowed in LAYERS.items():
        base = root / folder
        if not base.is_dir():
            problems.append(f"{folder}/: listed here but missing")
            continue
        for path in sorted(base.rglob("*")):
            if not path.is_file() or not path.name.endswith(SOURCES):
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match or "/" not in match.group(1):
                    continue
                target = match.group(1).split("/")[0]
                if target == folder or target in allowed:
                    continue
                where = f"{path.relative_to(root)}:{number}"
                if target in LAYERS or target in ANYTHING:
                    problems.append(f'{where}: {folder}/ may not include "{match.group(1)}"')
                else:
                    problems.append(f'{where}: "{match.group(1)}" is in no folder this check knows')
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent).resolve()
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the layers")
        return 1
    print(f"layers: {len(LAYERS)} folders, every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
