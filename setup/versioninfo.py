#!/usr/bin/env python3
"""Writes the installer's version resource (a VS_VERSIONINFO block) for
windres, with room for a product: the strings that `wrenpack build` fills in
with the product's name, version and publisher get a fixed capacity, their
text followed by zero characters up to it. Every reader stops at the first
zero, so the installer itself shows its own texts; wrenpack overwrites them
in place and the image keeps its layout.

Usage: versioninfo.py VERSION OUTPUT   (VERSION as "0.1.0")"""
import struct
import sys

# Key, text of the installer itself, capacity in characters (None: the
# text's own length). The capacities are those of the product's fields:
# publisher 127, productname 255 (+ " Setup"), version 64.
STRINGS = [
    ("CompanyName", "Wrenlow", 127),
    ("FileDescription", "Wrenlow Installer and UnInstaller", 261),
    ("FileVersion", None, None),
    ("InternalName", "wrenlow", None),
    ("OriginalFilename", "wrenlow.exe", None),
    ("ProductName", "Wrenlow", 255),
    ("ProductVersion", None, 64),
]


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def block(key, value=b"", value_length=0, text=True, children=b""):
    """One node: wLength, wValueLength, wType, key, padding, value,
    padding, children."""
    head = struct.pack("<HHH", 0, value_length, 1 if text else 0) + (key + "\0").encode("utf-16-le")
    body = pad4(head) + value
    if children:
        body = pad4(body) + children
    return struct.pack("<H", len(body)) + body[2:]


def string(key, text, capacity):
    room = max(capacity or 0, len(text))
    value = (text + "\0" * (room + 1 - len(text))).encode("utf-16-le")
    return pad4(block(key, value, len(text) + 1))


def main():
    version, output = sys.argv[1], sys.argv[2]
    numbers = [int(n) for n in version.split(".")] + [0, 0, 0, 0]
    ms = numbers[0] << 16 | numbers[1]
    ls = numbers[2] << 16 | numbers[3]
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x00040004, 1, 0, 0, 0)
    table = b"".join(string(key, text if text is not None else version, capacity)
                     for key, text, capacity in STRINGS)
    strings = pad4(block("StringFileInfo", children=pad4(block("040904b0", children=table))))
    translation = pad4(block("VarFileInfo", children=block("Translation", struct.pack("<HH", 0x409, 1200), 4,
                                                             text=False)))
    info = block("VS_VERSION_INFO", fixed, len(fixed), text=False, children=strings + translation)
    with open(output, "wb") as f:
        f.write(info)


if __name__ == "__main__":
    main()
