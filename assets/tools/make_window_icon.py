#!/usr/bin/env python3
"""Draws the window icon (icons/window.png): a rounded tile with the six
lines of a tablature staff and three fret marks. Standard library only."""
import struct
import sys
import zlib

SIZE = 64


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - 1 - radius)
    cy = min(max(y, radius), size - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def pixel(x, y):
    if not inside_rounded(x, y, SIZE, 12):
        return (0, 0, 0, 0)
    colour = (32, 72, 128, 255)
    lines = [14 + 7 * i for i in range(6)]
    if 8 <= x <= SIZE - 9 and y in lines:
        colour = (226, 232, 240, 255)
    # Fret marks: small filled discs on three strings.
    for mx, my in ((22, lines[1]), (34, lines[3]), (46, lines[2])):
        if (x - mx) ** 2 + (y - my) ** 2 <= 10:
            colour = (255, 196, 40, 255)
    return colour


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "window.png"
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
