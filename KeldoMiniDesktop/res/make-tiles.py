#!/usr/bin/env python3
"""Draws the desktop launcher's tile pictures into the installation tree
(standard library only; the two labels of the download mark are set by
pango-view of Debian's pango, in the installation's Chinese face). Run it
again after changing a picture and commit what it writes:

    make-tiles.py INSTALL_FOLDER     (the repository's install/)

plugins/desktop/img/: catalog.png (the glass panel of a catalog and of a
tool not downloaded yet), add.png, software.png (a tool without picture),
stopDownload.png, upgrade.png, bg_white_ndl.png (the white veil),
isdownload_zh.png and isdownload_en.png (the download mark), item_hover.png
(the hover mask of a cell) and hint_bg.png (the badge's background).
appearance/desktopimg/: default_file.png, default_folder.png,
default_url.png.

Every edge is smoothed by sampling each pixel four by four.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

SAMPLES = 4


# ---- shapes: functions of a point (x, y) that say whether it is inside ----

def rounded(left, top, right, bottom, radius):
    def inside(x, y):
        if x < left or x > right or y < top or y > bottom:
            return False
        cx = min(max(x, left + radius), right - radius)
        cy = min(max(y, top + radius), bottom - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
    return inside


def ring_of(shape_outer, shape_inner):
    return lambda x, y: shape_outer(x, y) and not shape_inner(x, y)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)
        t = max(0.0, min(1.0, t))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2.0) ** 2
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def gear(cx, cy, outer, inner, teeth, hole):
    def inside(x, y):
        r = math.hypot(x - cx, y - cy)
        if r <= hole:
            return False
        angle = math.atan2(y - cy, x - cx)
        phase = (angle / (2 * math.pi) * teeth) % 1.0
        edge = outer if 0.25 <= phase <= 0.75 else inner
        return r <= edge
    return inside


# ---- paints: a colour, or a vertical gradient between two ----

def solid(rgba):
    return lambda x, y: rgba


def vertical(top_rgba, bottom_rgba, top, bottom):
    def paint(x, y):
        t = min(1.0, max(0.0, (y - top) / float(bottom - top)))
        return tuple(top_rgba[k] + (bottom_rgba[k] - top_rgba[k]) * t for k in range(4))
    return paint


class Picture:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.layers = []
        self.overlays = []

    def fill(self, shape, paint):
        self.layers.append((shape, paint))

    def overlay(self, rgba_rows, left, top):
        """A picture of its own (rows of (r, g, b, a)) composed over the result."""
        self.overlays.append((rgba_rows, left, top))

    def render(self):
        rows = []
        n = SAMPLES * SAMPLES
        for py in range(self.height):
            row = []
            for px in range(self.width):
                acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        x = px + (sx + 0.5) / SAMPLES
                        y = py + (sy + 0.5) / SAMPLES
                        c = [0.0, 0.0, 0.0, 0.0]
                        for shape, paint in self.layers:
                            if shape(x, y):
                                r, g, b, a = paint(x, y)
                                a = a / 255.0
                                c = [r * a + c[0] * (1 - a), g * a + c[1] * (1 - a), b * a + c[2] * (1 - a),
                                     a + c[3] * (1 - a)]
                        for k in range(4):
                            acc[k] += c[k]
                row.append([v / n for v in acc])
            rows.append(row)
        for over, left, top in self.overlays:
            for y, orow in enumerate(over):
                for x, (r, g, b, a) in enumerate(orow):
                    tx, ty = left + x, top + y
                    if not (0 <= tx < self.width and 0 <= ty < self.height) or a == 0:
                        continue
                    a = a / 255.0
                    c = rows[ty][tx]
                    rows[ty][tx] = [r * a + c[0] * (1 - a), g * a + c[1] * (1 - a), b * a + c[2] * (1 - a),
                                    a + c[3] * (1 - a)]
        out = []
        for row in rows:
            line = bytearray()
            for r, g, b, a in row:
                if a <= 0:
                    line += b"\0\0\0\0"
                    continue
                line += bytes([min(255, int(round(r / a))), min(255, int(round(g / a))), min(255, int(round(b / a))),
                               min(255, int(round(a * 255)))])
            out.append(bytes(line))
        return out


def write_png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    pixels = zlib.compress(b"".join(b"\x00" + r for r in rows), 9)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b""))
    os.replace(path + ".tmp", path)


def read_png(path):
    """Rows of (r, g, b, a) of an 8-bit RGBA PNG without interlace."""
    data = open(path, "rb").read()
    pos = 8
    idat = b""
    width = height = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color != 6 or interlace:
                raise SystemExit("unexpected PNG from pango-view: %s" % path)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = prev[i]
            corner = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        prev = line
    return rows


def label(text, font):
    """White text on nothing, set by pango-view."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "label.png")
        subprocess.run(["pango-view", "--text=" + text, "--font=" + font, "--foreground=white",
                        "--background=transparent", "--margin=0", "--hinting=full", "-q", "-o", out], check=True)
        return read_png(out)


WHITE = (255, 255, 255, 255)


def catalog():
    p = Picture(64, 64)
    outer = rounded(1, 1, 63, 63, 11)
    p.fill(outer, vertical((255, 255, 255, 92), (255, 255, 255, 52), 1, 63))
    p.fill(ring_of(outer, rounded(2.2, 2.2, 61.8, 61.8, 10)), solid((255, 255, 255, 170)))
    # A faint sheen over the upper part of the glass.
    p.fill(rounded(3, 3, 61, 24, 9), solid((255, 255, 255, 26)))
    return p


def add():
    p = Picture(64, 64)
    outer = rounded(3, 3, 61, 61, 11)
    p.fill(outer, solid((255, 255, 255, 40)))

    def dashed(x, y):
        if not ring_of(outer, rounded(4.6, 4.6, 59.4, 59.4, 9.6))(x, y):
            return False
        along = (x + y) if abs(x - 32) > abs(y - 32) else (x - y)
        return int(along // 5) % 2 == 0
    p.fill(dashed, solid((255, 255, 255, 210)))
    p.fill(union(rounded(29.5, 16, 34.5, 48, 2.5), rounded(16, 29.5, 48, 34.5, 2.5)), solid(WHITE))
    return p


def software():
    p = Picture(64, 64)
    p.fill(rounded(4, 4, 60, 60, 12), vertical((92, 167, 235, 255), (38, 104, 190, 255), 4, 60))
    p.fill(rounded(4, 4, 60, 30, 12), solid((255, 255, 255, 30)))
    p.fill(gear(32, 32, 19, 14.5, 8, 6.5), solid(WHITE))
    return p


def stop_download():
    p = Picture(25, 25)
    p.fill(circle(12.5, 12.5, 11.5), solid(WHITE))
    p.fill(circle(12.5, 12.5, 10), vertical((236, 88, 80, 255), (196, 40, 40, 255), 2.5, 22.5))
    p.fill(rounded(8.5, 8.5, 16.5, 16.5, 1.2), solid(WHITE))
    return p


def upgrade():
    p = Picture(25, 25)
    p.fill(circle(12.5, 12.5, 11.5), solid(WHITE))
    p.fill(circle(12.5, 12.5, 10), vertical((76, 196, 110, 255), (30, 140, 66, 255), 2.5, 22.5))
    p.fill(polygon([(12.5, 5.5), (19, 12.5), (15, 12.5), (15, 19), (10, 19), (10, 12.5), (6, 12.5)]), solid(WHITE))
    return p


def white_veil():
    p = Picture(64, 64)
    p.fill(rounded(1, 1, 63, 63, 11), solid((255, 255, 255, 120)))
    return p


def download_mark(text, font):
    p = Picture(64, 64)
    # A round badge with the download arrow over a tray, and a label strip
    # below it, both above the place of the progress bar.
    p.fill(circle(32, 22, 13.5), solid((255, 255, 255, 235)))
    p.fill(circle(32, 22, 12), vertical((66, 150, 240, 255), (24, 96, 200, 255), 10, 34))
    p.fill(union(rounded(29.8, 14, 34.2, 23.5, 1.3), polygon([(25.5, 21.5), (38.5, 21.5), (32, 28.5)])), solid(WHITE))
    p.fill(rounded(25, 29.2, 39, 31.4, 1.1), solid(WHITE))
    p.fill(rounded(7, 37, 57, 48, 4.5), solid((24, 96, 200, 235)))
    text_rows = label(text, font)
    th, tw = len(text_rows), len(text_rows[0]) if text_rows else 0
    p.overlay(text_rows, 32 - tw // 2, 43 - (th + 1) // 2)
    return p


def item_hover():
    p = Picture(84, 120)
    outer = rounded(1, 1, 83, 119, 8)
    p.fill(outer, solid((255, 255, 255, 56)))
    p.fill(ring_of(outer, rounded(2.2, 2.2, 81.8, 117.8, 7)), solid((255, 255, 255, 120)))
    return p


def hint_background():
    p = Picture(40, 25)
    outer = rounded(1, 1, 39, 24, 11.5)
    p.fill(outer, solid(WHITE))
    p.fill(rounded(2.5, 2.5, 37.5, 22.5, 10), vertical((246, 80, 70, 255), (214, 36, 36, 255), 2.5, 22.5))
    return p


def default_file():
    p = Picture(64, 64)
    page = polygon([(13, 4), (40, 4), (52, 16), (52, 60), (13, 60)])
    p.fill(page, solid((120, 130, 145, 255)))
    p.fill(polygon([(14.5, 5.5), (39.4, 5.5), (50.5, 16.6), (50.5, 58.5), (14.5, 58.5)]),
           vertical((255, 255, 255, 255), (232, 236, 242, 255), 5, 59))
    p.fill(polygon([(39.4, 5.5), (50.5, 16.6), (39.4, 16.6)]), solid((200, 207, 218, 255)))
    for i in range(5):
        y = 24 + i * 6.5
        p.fill(rounded(20, y, 45 - (8 if i == 4 else 0), y + 2.2, 1), solid((150, 162, 180, 255)))
    return p


def default_folder():
    p = Picture(64, 64)
    p.fill(rounded(5, 12, 30, 24, 3), solid((222, 160, 40, 255)))
    p.fill(rounded(5, 16, 59, 54, 4), solid((228, 170, 48, 255)))
    p.fill(rounded(5, 22, 59, 56, 4), vertical((255, 214, 102, 255), (244, 184, 62, 255), 22, 56))
    p.fill(rounded(7, 24, 57, 27, 1.5), solid((255, 236, 170, 200)))
    return p


def default_url():
    p = Picture(64, 64)
    p.fill(circle(32, 32, 26), vertical((90, 180, 245, 255), (30, 110, 200, 255), 6, 58))

    def grid(x, y):
        if not circle(32, 32, 24.5)(x, y):
            return False
        if abs(x - 32) <= 1.1 or any(abs(y - yy) <= 1.1 for yy in (19, 32, 45)):
            return True
        # The meridians beside the middle one, as the outline of an ellipse.
        v = ((x - 32) / 13.0) ** 2 + ((y - 32) / 26.0) ** 2
        return 0.86 <= v <= 1.0
    p.fill(grid, solid((255, 255, 255, 190)))
    p.fill(ring_of(circle(32, 32, 26), circle(32, 32, 24.6)), solid((255, 255, 255, 120)))
    return p


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-tiles.py INSTALL_FOLDER")
    root = sys.argv[1]
    img = os.path.join(root, "plugins", "desktop", "img")
    desk = os.path.join(root, "appearance", "desktopimg")
    pictures = [
        (img, "catalog.png", catalog()),
        (img, "add.png", add()),
        (img, "software.png", software()),
        (img, "stopDownload.png", stop_download()),
        (img, "upgrade.png", upgrade()),
        (img, "bg_white_ndl.png", white_veil()),
        (img, "isdownload_zh.png", download_mark("下载", "WenQuanYi Micro Hei Bold 9px")),
        (img, "isdownload_en.png", download_mark("GET", "Liberation Sans Bold 9px")),
        (img, "item_hover.png", item_hover()),
        (img, "hint_bg.png", hint_background()),
        (desk, "default_file.png", default_file()),
        (desk, "default_folder.png", default_folder()),
        (desk, "default_url.png", default_url()),
    ]
    for folder, name, picture in pictures:
        write_png(os.path.join(folder, name), picture.width, picture.height, picture.render())


if __name__ == "__main__":
    main()
