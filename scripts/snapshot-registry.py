#!/usr/bin/env python3
"""Flattens a registry export of Wine's regedit /E into one line per key and
one line per value ("KEY" and "KEY<TAB>value-line"), so that two exports can
be compared with sort and comm. Usage: snapshot-registry.py ROOTNAME FILE.reg"""
import sys


def lines(path):
    data = open(path, "rb").read()
    if data.startswith(b"\xff\xfe"):
        text = data[2:].decode("utf-16-le")
    else:
        text = data.decode("utf-8", errors="replace")
    return text.replace("\r\n", "\n").split("\n")


def main():
    root, path = sys.argv[1], sys.argv[2]
    key = None
    pending = ""
    for line in lines(path):
        if pending:
            line = pending + line.strip()
            pending = ""
        if line.endswith("\\") and not line.startswith("["):
            pending = line[:-1]
            continue
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1]
            print(key)
        elif line and key is not None and not line.startswith(";"):
            print(key + "\t" + line)
        elif line and key is None and not line.startswith(("REGEDIT", "Windows Registry")):
            print(root + "\t" + line)


main()
