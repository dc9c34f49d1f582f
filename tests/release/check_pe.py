#!/usr/bin/python3
"""Reads a built installer executable back with pefile, an independent PE
reader, and checks what Windows will see: machine type, GUI subsystem, ASLR
and DEP, only system DLLs imported, and (with --resources) the manifest,
version information and icon, and (with --max-size) the file's size."""
import argparse
import os
import sys

import pefile

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
    "ole32.dll", "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "msvcrt.dll",
    "shlwapi.dll", "uxtheme.dll", "version.dll", "netapi32.dll", "bcrypt.dll",
    "crypt32.dll", "ws2_32.dll", "secur32.dll", "uuid.dll",
}
MACHINES = {"i386": 0x14C, "amd64": 0x8664}


def resource_entries(pe, type_id):
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return []
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == type_id:
            return entry.directory.entries
    return []


def manifest_text(pe):
    for name in resource_entries(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"]):
        for lang in name.directory.entries:
            data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
            return data.decode("utf-8", "replace")
    return ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("machine", choices=sorted(MACHINES))
    parser.add_argument("--resources", action="store_true")
    parser.add_argument("--max-size", type=int, metavar="BYTES",
                        help="the most the file may take (every user downloads it with every product)")
    args = parser.parse_args()

    pe = pefile.PE(args.exe)
    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    check(pe.FILE_HEADER.Machine == MACHINES[args.machine], f"machine is {args.machine}")
    check(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
          "GUI subsystem")
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    check(flags & 0x40 != 0, "ASLR (dynamic base)")
    check(flags & 0x100 != 0, "DEP (NX compatible)")
    # Constant data (texts, tables of function pointers) in a section of its
    # own that the program cannot write, and no section both writable and
    # executable.
    writable, executable = 0x80000000, 0x20000000
    sections = {section.Name.rstrip(b"\0").decode(): section.Characteristics for section in pe.sections}
    check(".rdata" in sections and not sections[".rdata"] & writable, "read-only data not writable")
    check(all(not (flags & writable and flags & executable) for flags in sections.values()),
          "no section both writable and executable")
    imports = sorted(e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    check(all(d in SYSTEM_DLLS or d.startswith("api-ms-win-") for d in imports),
          "imports only system DLLs: " + ", ".join(imports))
    if args.resources:
        manifest = manifest_text(pe)
        check("Wrenlow Installer and UnInstaller" in manifest, "manifest names the program")
        check('level="requireAdministrator"' in manifest, "manifest asks for administrator rights")
        check("Microsoft.Windows.Common-Controls" in manifest and 'version="6.0.0.0"' in manifest,
              "manifest asks for common controls 6")
        check(len(resource_entries(pe, pefile.RESOURCE_TYPE["RT_VERSION"])) > 0, "version information")
        check(len(resource_entries(pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"])) > 0, "icon")
    size = os.path.getsize(args.exe)
    print(f"size {size} bytes ({size / 1024:.1f} KiB)")
    if args.max_size is not None:
        check(size <= args.max_size, f"size at most {args.max_size} bytes ({args.max_size / 1024:g} KiB)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
