#!/usr/bin/env python3
"""Draws the installer's artwork: the side picture of the wizard pages (a wren
on a twig against an evening sky, 131 x 310, 8-bit RLE bitmap) and the
program icon (32 x 32 and 16 x 16, 32-bit with alpha, each image stored as
PNG, which Windows reads in icons since Vista: a fifth of the bitmap's size).
Pure Python, no imaging library. Writes sidepicture.bmp and wrenlow.ico
beside this script."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


SKY = [(0.0, (16, 38, 74)), (0.45, (44, 96, 128)), (0.78, (196, 150, 104)), (1.0, (232, 190, 120))]


def sky(t):
    for (t0, c0), (t1, c1) in zip(SKY, SKY[1:]):
        if t <= t1:
            return mix(c0, c1, (t - t0) / (t1 - t0))
    return SKY[-1][1]


def ellipse(x, y, cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    u, v = dx * c + dy * s, -dx * s + dy * c
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0


def polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def segment(x, y, a, b, width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= (width / 2.0) ** 2


# The wren, in a 100 x 100 box; drawn at any scale and offset.
BIRD = (44, 32, 26)
WING = (92, 64, 44)
BREAST = (150, 108, 70)
EYE = (236, 222, 196)
BEAK = (60, 48, 40)


def wren(x, y):
    """Colour of the bird at (x, y) in its 100-box, or None."""
    if ellipse(x, y, 70.5, 41, 1.6, 1.6):
        return EYE
    if polygon(x, y, [(76, 40), (90, 44), (76, 47)]):
        return BEAK
    if ellipse(x, y, 68, 44, 10, 9.5):
        return BIRD
    if ellipse(x, y, 46, 54, 15, 8, -0.35):
        return WING
    if ellipse(x, y, 54, 60, 13, 8, 0.25):
        return BREAST
    if ellipse(x, y, 48, 56, 22, 15, -0.15):
        return BIRD
    if polygon(x, y, [(30, 56), (14, 26), (20, 22), (36, 50)]):
        return BIRD
    if segment(x, y, (50, 68), (47, 80), 2.2) or segment(x, y, (56, 68), (58, 80), 2.2):
        return BIRD
    return None


BRANCH = (58, 40, 30)
SUN = (246, 214, 150)
HALO = (236, 190, 128)
HILL1 = (52, 84, 70)
HILL2 = (30, 56, 48)
HILL3 = (18, 36, 32)


def sidepicture(width=131, height=310):
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            x, y = px + 0.5, py + 0.5
            colour = None
            bird = wren((x - 12) / 1.05, (y - 118) / 1.05)
            if bird:
                colour = bird
            elif segment(x, y, (-4, 206), (136, 196), 4.2) or segment(x, y, (96, 199), (122, 178), 2.4):
                colour = BRANCH
            elif y > 262 + 9 * math.sin(x / 17.0 + 0.6):
                colour = HILL3 if y > 284 + 6 * math.sin(x / 11.0 + 2.0) else HILL2
            elif y > 240 + 7 * math.sin(x / 23.0 + 2.4):
                colour = HILL1
            elif (x - 64) ** 2 + (y - 176) ** 2 <= 40 ** 2:
                colour = SUN if (x - 64) ** 2 + (y - 176) ** 2 <= 35 ** 2 else HALO
            row.append(colour)
        rows.append(row)
    return rows


def write_rle8(path, rows):
    """8-bit palette bitmap, BI_RLE8. Sky rows take one palette entry each
    level, so every sky row is a single run."""
    height, width = len(rows), len(rows[0])
    palette, index = [], {}

    def colour_index(c):
        if c not in index:
            index[c] = len(palette)
            palette.append(c)
        return index[c]

    for c in (BIRD, WING, BREAST, EYE, BEAK, BRANCH, SUN, HALO, HILL1, HILL2, HILL3):
        colour_index(c)
    levels = 256 - len(palette)
    data = bytearray()
    for py in range(height - 1, -1, -1):  # bottom-up
        t = py / (height - 1)
        skycolour = sky(round(t * (levels - 1)) / (levels - 1))
        line = [colour_index(c if c else skycolour) for c in rows[py]]
        i = 0
        while i < width:
            j = i
            while j < width and j - i < 255 and line[j] == line[i]:
                j += 1
            data += bytes((j - i, line[i]))
            i = j
        data += b"\x00\x00"
    data += b"\x00\x01"
    assert len(palette) <= 256
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, len(palette),
                         len(palette))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    offset = 14 + len(header) + len(table)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset))
        f.write(header + table + data)


def icon_image(size):
    """BGRA pixels, top-down, 4 x 4 samples per pixel for smooth edges."""
    pixels = []
    n = 4
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size * 100
                    y = (py + (sy + 0.5) / n) / size * 100
                    # rounded square tile with the evening sky
                    r = 18
                    cx, cy = min(max(x, r), 100 - r), min(max(y, r), 100 - r)
                    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
                        continue
                    c = wren((x - 4) * 1.05, (y - 6) * 1.05) or sky(y / 100.0)
                    acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            a = acc[3] / (n * n)
            if acc[3]:
                r_, g_, b_ = (acc[i] / acc[3] for i in range(3))
            else:
                r_ = g_ = b_ = 0
            pixels.append((int(b_), int(g_), int(r_), int(round(a * 255))))
    return pixels


def png(size, pixels):
    """An RGBA PNG of the BGRA pixels (top-down), rows unfiltered: at these
    sizes the filters make it no smaller."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = bytearray()
    for py in range(size):
        raw.append(0)
        for b, g, r, a in pixels[py * size:(py + 1) * size]:
            raw += bytes((r, g, b, a))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def write_ico(path, sizes=(32, 16)):
    images = [(size, png(size, icon_image(size))) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_rle8(os.path.join(HERE, "sidepicture.bmp"), sidepicture())
    write_ico(os.path.join(HERE, "wrenlow.ico"))
