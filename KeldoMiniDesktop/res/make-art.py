#!/usr/bin/env python3
"""Draws the desktop launcher's icon at build time (standard library only):
four white tiles on a rounded green square, as PNG files of 16, 32 and 48
pixels, each edge smoothed by sampling every pixel four by four.

    make-art.py OUTPUT_FOLDER   writes icon16.png icon32.png icon48.png
"""
import os
import struct
import sys
import zlib

GROUND_TOP = (46, 160, 110)
GROUND_BOTTOM = (22, 112, 78)
TILE = (255, 255, 255)


def inside_rounded(x, y, left, top, right, bottom, radius):
    """Whether the point lies in the rectangle with rounded corners."""
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def draw(size):
    """RGBA rows of the icon at size x size pixels."""
    s = float(size)
    tiles = []
    gap, margin = s * 0.08, s * 0.2
    edge = (s - 2 * margin - gap) / 2
    for row in range(2):
        for col in range(2):
            left = margin + col * (edge + gap)
            top = margin + row * (edge + gap)
            tiles.append((left, top, left + edge, top + edge))
    rows = []
    samples = 4
    for py in range(size):
        row = bytearray()
        for px in range(size):
            ground = tile = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    if inside_rounded(x, y, 0.5, 0.5, s - 0.5, s - 0.5, s * 0.2):
                        ground += 1
                        if any(inside_rounded(x, y, *t, s * 0.04) for t in tiles):
                            tile += 1
            n = samples * samples
            t = py / max(size - 1, 1)
            color = [GROUND_TOP[k] + (GROUND_BOTTOM[k] - GROUND_TOP[k]) * t for k in range(3)]
            if ground:
                mix = tile / ground
                color = [color[k] + (TILE[k] - color[k]) * mix for k in range(3)]
            row += bytes(int(round(c)) for c in color) + bytes([int(round(255 * ground / n))])
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    pixels = zlib.compress(b"".join(b"\x00" + r for r in rows), 9)
    with open(path + ".tmp", "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b""))
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-art.py OUTPUT_FOLDER")
    os.makedirs(sys.argv[1], exist_ok=True)
    for size in (16, 32, 48):
        write_png(os.path.join(sys.argv[1], "icon%d.png" % size), size, draw(size))


if __name__ == "__main__":
    main()
