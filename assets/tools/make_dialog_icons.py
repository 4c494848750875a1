#!/usr/bin/env python3
"""Draws the dialog button icons as 64 x 64 RGBA silhouettes (only the alpha
channel counts; the program tints them): OK.png a check mark, Cancel.png a
cross, Yes.png a circled check mark, No.png a circled cross. Standard library
only. Usage: make_dialog_icons.py <output folder> [name ...]"""
import math
import os
import struct
import sys
import zlib

SIZE = 64
SAMPLES = 4  # per axis, for soft edges
STROKE = 7.0  # half width of a stroke in pixels

CHECK = [((16.0, 33.0), (27.0, 45.0)), ((27.0, 45.0), (49.0, 19.0))]
CROSS = [((18.0, 18.0), (46.0, 46.0)), ((46.0, 18.0), (18.0, 46.0))]
SMALL_CHECK = [((21.0, 33.0), (29.0, 41.0)), ((29.0, 41.0), (43.0, 24.0))]
SMALL_CROSS = [((23.0, 23.0), (41.0, 41.0)), ((41.0, 23.0), (23.0, 41.0))]


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def covered(px, py, segments, half_width, ring):
    for a, b in segments:
        if segment_distance(px, py, a, b) <= half_width:
            return True
    if ring:
        r = math.hypot(px - SIZE / 2, py - SIZE / 2)
        if abs(r - 26.0) <= 3.5:
            return True
    return False


def render(segments, half_width, ring):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px = x + (sx + 0.5) / SAMPLES
                    py = y + (sy + 0.5) / SAMPLES
                    hits += covered(px, py, segments, half_width, ring)
            alpha = round(255 * hits / (SAMPLES * SAMPLES))
            row.append((0, 0, 0, alpha))
        rows.append(row)
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


ICONS = {
    "OK.png": lambda: render(CHECK, STROKE / 2 + 1.0, False),
    "Cancel.png": lambda: render(CROSS, STROKE / 2 + 1.0, False),
    "Yes.png": lambda: render(SMALL_CHECK, 3.5, True),
    "No.png": lambda: render(SMALL_CROSS, 3.5, True),
}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    names = sys.argv[2:] or list(ICONS)
    os.makedirs(out, exist_ok=True)
    for name in names:
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(ICONS[name]()))


if __name__ == "__main__":
    main()
