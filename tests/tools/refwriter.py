#!/usr/bin/env python3
"""Reference writer: a Wrenlow setup file built from the layout tables alone.

Written independently of the project's C++ writer, so that the tests can check
wrenpack against a file that somebody else built. Standard library only.

    refwriter.py OUTDIR

writes OUTDIR/setup.exe, OUTDIR/expected.json (what `wrenpack info --json`,
`list --json` and `list --bundle --json` must print) and the files each
product must extract to, below OUTDIR/expected/main and OUTDIR/expected/bundle.

    refwriter.py --layout OUTDIR ARCHIVEOFFSET LICENSEOFFSET CREATED

writes only the archive header (OUTDIR/header.bin) and the bundle and main
records (OUTDIR/records.bin) of the same product for the given offsets and
build time, so that a setup file built by wrenpack from the equivalent
description can be compared with them byte for byte.
"""

import datetime
import json
import os
import struct
import sys

CONFIG_SIZE = 12920
HEADER_SIZE = 2648
ENTRY_SIZE = 6232
BUNDLE_SELECTOR = 5
# Every entry's file time: days since 1899-12-30, and as `list` shows it (UTC).
FILETIME = 46000.5
FILETIME_TEXT = (datetime.datetime(1899, 12, 30) + datetime.timedelta(days=FILETIME)).strftime("%Y-%m-%dT%H:%M:%SZ")

# Match length table: (base, extra bits) for index 0..29.
LENGTHS = [(3 + i, 0) for i in range(8)] + [
    (11, 0), (12, 1), (14, 1), (16, 1), (18, 1), (20, 2), (24, 2), (28, 2), (32, 2), (36, 3),
    (44, 3), (52, 3), (60, 3), (68, 4), (84, 4), (100, 4), (116, 4), (132, 5), (164, 5),
    (196, 5), (228, 5), (259, 0)]
# Distance table: (base, extra bits) for index 0..31.
DISTANCES = [
    (1, 0), (2, 0), (3, 0), (4, 0), (5, 1), (7, 1), (9, 2), (13, 2), (17, 3), (25, 3), (33, 4),
    (49, 4), (65, 5), (97, 5), (129, 6), (193, 6), (257, 7), (385, 7), (513, 8), (769, 8),
    (1025, 9), (1537, 9), (2049, 10), (3073, 10), (4097, 11), (6145, 11), (8193, 12),
    (12289, 12), (16385, 13), (24577, 13), (32769, 14), (49153, 14)]


class BitWriter:
    """Bits packed most significant bit first; fields written MSB first."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def payload(self):
        """The bytes padded with zero bits to whole 64-bit blocks, and the bit count."""
        n = len(self.bits)
        padded = self.bits + [0] * ((-n) % 64)
        out = bytearray()
        for i in range(0, len(padded), 8):
            byte = 0
            for bit in padded[i:i + 8]:
                byte = byte << 1 | bit
            out.append(byte)
        return bytes(out), n


def table_index(table, value):
    """The last entry whose base does not exceed value and whose extra bits reach it."""
    for i in range(len(table) - 1, -1, -1):
        base, extra = table[i]
        if base <= value < base + (1 << extra):
            return i
    raise ValueError(value)


def encode(tokens):
    """tokens: bytes objects (literals) and (length, distance) tuples."""
    w = BitWriter()
    out = bytearray()
    for token in tokens:
        if isinstance(token, tuple):
            length, distance = token
            li = table_index(LENGTHS, length)
            if li < 24:
                w.put(li, 7)
            else:
                w.put(0xC0 + li - 24, 8)
            w.put(length - LENGTHS[li][0], LENGTHS[li][1])
            di = table_index(DISTANCES, distance)
            w.put(di, 5)
            w.put(distance - DISTANCES[di][0], DISTANCES[di][1])
            for _ in range(length):
                out.append(out[-distance])
        else:
            for b in token:
                if b < 144:
                    w.put(b + 0x30, 8)
                else:
                    w.put(b - 0x90 + 0x190, 9)
                out.append(b)
    payload, bits = w.payload()
    return payload, bits, bytes(out)


def pseudorandom(n, seed):
    out = bytearray()
    x = seed
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(x >> 16 & 0xFF)
    return bytes(out)


def chunk(compressed, bitlength, last, payload, unused=(0, 0, 0, 0, 0)):
    assert len(payload) == (bitlength + 63) // 64 * 8
    head = struct.pack("<BB2sIB3s", 0x43, compressed, bytes(unused[:2]), bitlength, last,
                       bytes(unused[2:]))
    return head + payload


def stored(data, last, unused=(0, 0, 0, 0, 0)):
    assert len(data) % 8 == 0
    return chunk(0, len(data) * 8, last, data, unused)


def utf16(text):
    raw = text.encode("utf-16-le")
    assert len(raw) <= 2046
    return raw + b"\0" * (2048 - len(raw))


def short(text, capacity=255):
    raw = text.encode("cp1252")
    assert len(raw) <= capacity
    return bytes([len(raw)]) + raw + b"\0" * (capacity - len(raw))


def put(buf, offset, data):
    buf[offset:offset + len(data)] = data


def config(fields, archiveoffset, licenseoffset, haslicense, hasbundle):
    c = bytearray(CONFIG_SIZE)
    put(c, 0, short("Install Files Present", 23))
    put(c, 24, struct.pack("<i", 2))
    put(c, 28, struct.pack("<i", archiveoffset))
    put(c, 32, utf16(fields["startmenufolder"]))
    put(c, 2080, short(fields["exename"]))
    put(c, 2336, short(fields["version"], 64))
    c[2401] = 1
    put(c, 2402, short(fields["productname"]))
    put(c, 2658, short("19.95"))
    put(c, 2914, short(fields["webpage"]))
    c[3170] = 1
    put(c, 3172, utf16(fields["defaultfolder"]))
    put(c, 5220, short(fields["settingsfolder"]))
    for i in range(5):
        put(c, 5476 + 256 * i, short(fields["services"][i]))
        put(c, 6756 + 256 * i, short(fields["servicenames"][i]))
    for i in range(6):
        put(c, 8036 + 256 * i, short(fields["shortcutfiles"][i]))
        put(c, 9572 + 256 * i, short(fields["shortcutcaptions"][i]))
    c[11108] = haslicense
    put(c, 11112, struct.pack("<i", licenseoffset))
    put(c, 11116, short(fields["assocext"]))
    put(c, 11372, short(fields["assocprogid"]))
    put(c, 11628, short(fields["assocdesc"]))
    put(c, 11884, short(fields["assocexe"]))
    c[12140] = hasbundle
    return bytes(c)


def entry(f, dataoffset, storedsize):
    e = bytearray(ENTRY_SIZE)
    put(e, 8, utf16(f["filename"]))
    put(e, 2056, utf16(f["relfolder"]))
    put(e, 4104, struct.pack("<q", len(f["data"])))
    put(e, 4112, utf16(f["absfolder"]))
    put(e, 6160, struct.pack("<q", storedsize))
    e[6169] = f["attributes"]
    put(e, 6176, struct.pack("<d", FILETIME))
    put(e, 6184, struct.pack("<q", dataoffset))
    e[6196] = f["selector"]
    return bytes(e)


def stub():
    """A PE32 header whose certificate-table entry is empty, padded to 1024 bytes."""
    s = bytearray(1024)
    put(s, 0, b"MZ")
    put(s, 60, struct.pack("<I", 0x80))
    put(s, 0x40, b"This is a reference stub, not a program.")
    put(s, 0x80, b"PE\0\0")
    put(s, 0x84, struct.pack("<HHIIIHH", 0x14C, 0, 0, 0, 0, 224, 0x0102))
    put(s, 0x98, struct.pack("<H", 0x10B))
    return bytes(s)


def files():
    """The archive's files in archive order, each with its chunks."""
    out = []

    def add(relfolder, filename, selector, attributes, chunks, data, absfolder=""):
        out.append(dict(relfolder=relfolder, filename=filename, selector=selector,
                        attributes=attributes, chunks=chunks, data=data, absfolder=absfolder))

    # The worked examples: abc and abcabc.
    payload, bits, data = encode([b"abc"])
    assert payload == bytes([0x91, 0x92, 0x93, 0, 0, 0, 0, 0]) and bits == 24
    add("", "abc.txt", 0, 0x20, [chunk(1, bits, 1, payload)], data, "C:\\Reference")
    payload, bits, data = encode([b"abc", (3, 3)])
    assert payload == bytes([0x91, 0x92, 0x93, 0x00, 0x20, 0, 0, 0]) and bits == 36
    add("\\docs", "abcabc.txt", 0, 0x21, [chunk(1, bits, 1, payload)], data)

    # Seven full stored chunks, then a compressed last chunk; the stored
    # chunks carry arbitrary bytes in their unused fields.
    blocks = [pseudorandom(65536, seed) for seed in range(1, 8)]
    tail_tokens = [b"x", (259, 1), bytes(range(256)), (20, 300), b"\xff\x00\x90\x8f"]
    payload, bits, tail = encode(tail_tokens)
    chunks = [stored(b, 0, (i, 0xAA, 0x55, i, 0xFF)) for i, b in enumerate(blocks)]
    chunks.append(chunk(1, bits, 1, payload, (9, 9, 9, 9, 9)))
    add("\\data\\deep", "seven-stored.bin", 0, 0x20, chunks, b"".join(blocks) + tail)

    # An empty file: one header with bitlength 0.
    add("", "empty.txt", 0, 0x80, [struct.pack("<BB2sIB3s", 0x43, 0, b"\0\0", 0, 1, b"\0\0\0")], b"")

    # Non-ASCII names, a stored chunk followed by a compressed one.
    first = pseudorandom(64, 99)
    payload, bits, second = encode([b"na\xefve \xe2\x9c\x93 ", (4, 2)])
    add("\\\u00dcn\u00efcode", "na\u00efve \u2713.txt", 0, 0x20,
        [stored(first, 0), chunk(1, bits, 1, payload)], first + second)

    # The bundle product's files.
    add("\\b", "bundle.txt", BUNDLE_SELECTOR, 0x20, [stored(b"BUNDLE!!", 1)], b"BUNDLE!!")
    payload, bits, data = encode([b"shared by both? no: bundle only", (10, 5)])
    add("", "abc.txt", BUNDLE_SELECTOR, 0x01, [chunk(1, bits, 1, payload)], data)
    return out


MAIN = dict(
    exename="Reference.exe", productname="Reference Product", version="3.1.4 \u00df",
    startmenufolder="\\Reference \u2713", defaultfolder="\\Reference Product",
    settingsfolder="Reference Settings",
    services=["svc\\one.exe", "two.exe", "", "", ""], servicenames=["RefOne", "RefTwo", "", "", ""],
    shortcutfiles=["Reference.exe", "docs\\readme.txt", "", "", "", ""],
    shortcutcaptions=["Reference", "Read me \u20ac", "", "", "", ""],
    assocext=".ref", assocprogid="Orvella.QPK", assocdesc="Reference document",
    assocexe="Reference.exe", webpage="")
BUNDLE = dict(MAIN, productname="Reference Bundle", defaultfolder="\\Reference Bundle",
              services=[""] * 5, servicenames=[""] * 5, webpage="bundle.html",
              assocext="", assocprogid="", assocdesc="", assocexe="")
LICENSE = "Reference license\r\n\u00dcber alles: \u20ac 5\r\n"


def archiveheader(created):
    header = bytearray(HEADER_SIZE)
    put(header, 0, b"QPK1")
    put(header, 4, struct.pack("<H", 4))
    put(header, 8, utf16("Reference archive"))
    header[2064] = 1
    put(header, 2072, struct.pack("<d", created))
    return bytes(header)


def records(archiveoffset, licenseoffset):
    return (config(BUNDLE, archiveoffset, licenseoffset, 1, BUNDLE_SELECTOR)
            + config(MAIN, archiveoffset, licenseoffset, 1, BUNDLE_SELECTOR))


def layout(outdir, archiveoffset, licenseoffset, created):
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, "header.bin"), "wb") as out:
        out.write(archiveheader(created))
    with open(os.path.join(outdir, "records.bin"), "wb") as out:
        out.write(records(archiveoffset, licenseoffset))


def main():
    if sys.argv[1] == "--layout":
        layout(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
        return
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    image = stub()
    archiveoffset = len(image)
    archive = bytearray(archiveheader(46000.25))
    directory = bytearray()
    listing = {0: [], BUNDLE_SELECTOR: []}
    for f in files():
        dataoffset = len(archive)
        for c in f["chunks"]:
            archive += c
        storedsize = sum(len(c) - 12 for c in f["chunks"])
        directory += entry(f, dataoffset, storedsize)
        listing[f["selector"]].append(dict(
            relfolder=f["relfolder"], filename=f["filename"], absfolder=f["absfolder"],
            originalsize=len(f["data"]), attributes=f["attributes"], selector=f["selector"],
            dataoffset=dataoffset, filetime=FILETIME_TEXT, checksumkind="none", checksum=None))
        product = "main" if f["selector"] == 0 else "bundle"
        target = os.path.join(outdir, "expected", product, *f["relfolder"].split("\\")[1:])
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, f["filename"]), "wb") as out:
            out.write(f["data"])
    count = len(directory) // ENTRY_SIZE
    archive += directory + b"QPK1" + struct.pack("<i", count)

    licenseoffset = archiveoffset + len(archive)
    license = LICENSE.encode("cp1252")
    setup = image + archive + license + records(archiveoffset, licenseoffset)
    with open(os.path.join(outdir, "setup.exe"), "wb") as out:
        out.write(setup)

    def info(fields, hasbundle):
        keys = ["exename", "productname", "version", "startmenufolder", "defaultfolder",
                "settingsfolder", "services", "servicenames", "shortcutfiles", "shortcutcaptions"]
        j = {k: fields[k] for k in keys}
        j.update(haslicense=1, licenseoffset=licenseoffset, archiveoffset=archiveoffset,
                 assocext=fields["assocext"], assocprogid=fields["assocprogid"],
                 assocdesc=fields["assocdesc"], assocexe=fields["assocexe"],
                 hasbundle=hasbundle, webpage=fields["webpage"])
        return j

    expected = info(MAIN, BUNDLE_SELECTOR)
    expected.update(checksums="none")  # this writer stores no checksums
    expected.update(license=LICENSE, bundle=info(BUNDLE, BUNDLE_SELECTOR), shift=0,
                    certtableoffset=0)
    with open(os.path.join(outdir, "expected.json"), "w", encoding="utf-8") as out:
        json.dump(dict(info=expected, list=listing[0], bundlelist=listing[BUNDLE_SELECTOR]),
                  out, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
