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

The desktop window's own pictures, in plugins/desktop/img/ as well: the
title bar (bkgTitle.png, titleMain.png, btnMin.png, btnMax.png,
btnClose.png), the tab strip (TabBkg.png, tabBkgEnable.png) and the tab
icons the item table names (<base>_default.png, <base>_current.png), the
bottom bar (bottombkg.png and its buttons), the tips (LogTips_zh.png,
LogTips_en.png, CloudBackupTips.png and their close boxes), the page bar
(pageBkg.png, the arrows, page_default.png, page_current.png) and the box
background bg.jpg (a baseline JPEG written here).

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


# ---- the desktop window ----

TITLE_TOP = (40, 104, 178, 255)
TITLE_BOTTOM = (24, 70, 134, 255)
GLYPH = (58, 84, 118, 255)        # buttons on the light bottom bar
TAB_GLYPH = (70, 96, 132, 255)    # icons of the tabs not selected


def title_background():
    p = Picture(312, 36)
    p.fill(lambda x, y: True, vertical(TITLE_TOP, TITLE_BOTTOM, 0, 36))
    p.fill(lambda x, y: y >= 35, solid((16, 48, 96, 255)))
    return p


def title_logo():
    p = Picture(22, 22)
    p.fill(rounded(0.5, 0.5, 21.5, 21.5, 5), solid(WHITE))
    # An open book: two pages and the spine.
    p.fill(polygon([(4, 6), (10.4, 7.5), (10.4, 17), (4, 15.5)]), solid((44, 110, 190, 255)))
    p.fill(polygon([(18, 6), (11.6, 7.5), (11.6, 17), (18, 15.5)]), solid((44, 110, 190, 255)))
    return p


def title_button(kind):
    p = Picture(16, 16)
    p.fill(rounded(0, 0, 16, 16, 3), solid((255, 255, 255, 36)))
    if kind == "min":
        p.fill(rounded(3.5, 10, 12.5, 12, 1), solid(WHITE))
    elif kind == "max":
        p.fill(ring_of(rounded(3.5, 3.5, 12.5, 12.5, 1), rounded(5, 6, 11, 11, 0.5)), solid(WHITE))
    else:
        p.fill(union(segment(4, 4, 12, 12, 1.8), segment(12, 4, 4, 12, 1.8)), solid(WHITE))
    return p


def tab_strip():
    p = Picture(312, 29)
    p.fill(lambda x, y: True, vertical((236, 242, 250, 255), (214, 225, 240, 255), 0, 29))
    p.fill(lambda x, y: y >= 28, solid((150, 170, 200, 255)))
    return p


def tab_selected():
    p = Picture(96, 29)
    p.fill(rounded(0, 2, 96, 36, 5), vertical((62, 136, 222, 255), (36, 98, 176, 255), 2, 29))
    return p


def tab_icon(kind, rgba):
    p = Picture(18, 18)
    paint = solid(rgba)
    if kind == "common":
        # A star.
        points = []
        for i in range(10):
            r = 8 if i % 2 == 0 else 3.4
            a = -math.pi / 2 + i * math.pi / 5
            points.append((9 + r * math.cos(a), 9.5 + r * math.sin(a)))
        p.fill(polygon(points), paint)
    elif kind == "product":
        p.fill(polygon([(1.5, 3.5), (8.4, 5), (8.4, 15.5), (1.5, 14)]), paint)
        p.fill(polygon([(16.5, 3.5), (9.6, 5), (9.6, 15.5), (16.5, 14)]), paint)
    elif kind == "tools":
        p.fill(gear(9, 9, 8, 6, 8, 2.6), paint)
    else:
        # A puzzle piece.
        p.fill(union(rounded(2, 5, 13, 16, 1.5), circle(7.5, 4, 2.6), circle(14.2, 10.5, 2.6)), paint)
    return p


def bottom_bar():
    p = Picture(312, 30)
    p.fill(lambda x, y: True, vertical((230, 237, 247, 255), (204, 216, 233, 255), 0, 30))
    p.fill(lambda x, y: y < 1, solid((160, 178, 205, 255)))
    return p


def bottom_button(kind):
    p = Picture(20, 20)
    g = solid(GLYPH)
    if kind == "set":
        p.fill(gear(10, 10, 8.5, 6.4, 8, 2.8), g)
    elif kind == "skin":
        p.fill(ring_of(circle(10, 10, 8.5), circle(10, 10, 6.8)), g)
        for cx, cy, col in ((7, 7.5, (220, 70, 60, 255)), (12.5, 6.5, (60, 160, 80, 255)), (13.5, 12, (50, 110, 210, 255))):
            p.fill(circle(cx, cy, 2), solid(col))
    elif kind in ("login", "relogin"):
        p.fill(circle(10, 6.5, 3.8), g)
        p.fill(polygon([(3, 18), (4.5, 12.5), (15.5, 12.5), (17, 18)]), g)
        if kind == "relogin":
            p.fill(circle(15.5, 15.5, 4), solid((255, 255, 255, 255)))
            p.fill(polygon([(12.5, 15.5), (15.5, 12.5), (18.5, 15.5)]), solid((40, 140, 70, 255)))
            p.fill(rounded(14.6, 15, 16.4, 18.5, 0.5), solid((40, 140, 70, 255)))
    elif kind == "upgrade":
        p.fill(ring_of(circle(10, 10, 8.5), circle(10, 10, 6.8)), g)
        p.fill(polygon([(10, 4.5), (14.5, 10), (11.2, 10), (11.2, 15), (8.8, 15), (8.8, 10), (5.5, 10)]), g)
    elif kind == "mail":
        p.fill(ring_of(rounded(2, 4.5, 18, 15.5, 1.5), rounded(3.5, 6, 16.5, 14, 0.5)), g)
        p.fill(union(segment(3, 5.5, 10, 11, 1.5), segment(17, 5.5, 10, 11, 1.5)), g)
    elif kind == "cloud":
        p.fill(union(circle(7, 11.5, 4), circle(11.5, 8.5, 5), circle(15, 12, 3.5), rounded(5, 11, 16, 15.5, 2)), g)
    elif kind == "message":
        p.fill(union(rounded(2, 3, 18, 14, 3), polygon([(5, 13), (5, 18), (10, 13)])), g)
        for cx in (6.5, 10, 13.5):
            p.fill(circle(cx, 8.5, 1.2), solid(WHITE))
    elif kind == "hide":
        p.fill(rounded(2, 15, 18, 17, 1), g)
        p.fill(polygon([(10, 13.5), (15, 8), (11.3, 8), (11.3, 2.5), (8.7, 2.5), (8.7, 8), (5, 8)]), g)
    elif kind == "switch":
        p.fill(ring_of(rounded(2, 2, 18, 18, 2), rounded(3.6, 3.6, 16.4, 16.4, 1)), g)
        p.fill(polygon([(6, 6), (11, 6), (6, 11)]), g)
        p.fill(polygon([(14, 14), (9, 14), (14, 9)]), g)
    else:
        # The plug-in manager: four tiles.
        for x0, y0 in ((2.5, 2.5), (10.5, 2.5), (2.5, 10.5), (10.5, 10.5)):
            p.fill(rounded(x0, y0, x0 + 7, y0 + 7, 1.5), g)
    return p


def red_dot():
    p = Picture(7, 7)
    p.fill(circle(3.5, 3.5, 3.4), solid((230, 40, 36, 255)))
    return p


def tip_bubble(arrow_up):
    p = Picture(200, 40)
    body = rounded(0.5, 6.5, 199.5, 39.5, 5) if arrow_up else rounded(0.5, 0.5, 199.5, 33.5, 5)
    arrow = polygon([(16, 0.5), (23, 7), (9, 7)]) if arrow_up else polygon([(16, 39.5), (23, 33), (9, 33)])
    p.fill(union(body, arrow), solid((196, 176, 110, 255)))
    inner = rounded(1.5, 7.5, 198.5, 38.5, 4) if arrow_up else rounded(1.5, 1.5, 198.5, 32.5, 4)
    inner_arrow = polygon([(16, 2), (21.5, 7.6), (10.5, 7.6)]) if arrow_up else polygon([(16, 38), (21.5, 32.4), (10.5, 32.4)])
    p.fill(union(inner, inner_arrow), solid((255, 251, 226, 255)))
    return p


def tip_close():
    p = Picture(10, 10)
    p.fill(union(segment(1.5, 1.5, 8.5, 8.5, 1.6), segment(8.5, 1.5, 1.5, 8.5, 1.6)), solid((120, 104, 60, 255)))
    return p


def page_background():
    p = Picture(110, 26)
    p.fill(rounded(0, 0, 110, 26, 13), solid((0, 0, 0, 72)))
    return p


def page_arrow(next_page, enabled):
    p = Picture(10, 10)
    rgba = (255, 255, 255, 235) if enabled else (255, 255, 255, 80)
    points = [(2.5, 1), (8.5, 5), (2.5, 9)] if next_page else [(7.5, 1), (1.5, 5), (7.5, 9)]
    p.fill(polygon(points), solid(rgba))
    return p


def page_dot(current):
    p = Picture(16, 16)
    p.fill(circle(8, 8, 7.5), solid((255, 255, 255, 235) if current else (255, 255, 255, 70)))
    return p


# ---- a baseline JPEG (the box background) ----

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14,
          21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53,
          60, 61, 54, 47, 55, 62, 63]
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22,
          29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103,
          121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99,
            99, 99, 99, 99, 99] + [99] * 32
# The standard Huffman tables: code counts per length 1-16, then the values.
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435"
    "363738393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798"
    "999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4"
    "f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a26272829"
    "2a35363738393a434445464748494a535455565758595a636465666768696a737475767778797a82838485868788898a92939495"
    "969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3"
    "f4f5f6f7f8f9fa"))


def huffman_codes(table):
    counts, values = table
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.bits = 0

    def put(self, code, length):
        self.acc = (self.acc << length) | code
        self.bits += length
        while self.bits >= 8:
            self.bits -= 8
            byte = (self.acc >> self.bits) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)

    def flush(self):
        if self.bits:
            self.put((1 << (8 - self.bits)) - 1, 8 - self.bits)


COSINES = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1.0) for x in range(8)]
           for u in range(8)]


def dct(block):
    rows = [[sum(block[y * 8 + x] * COSINES[u][x] for x in range(8)) / 2 for u in range(8)] for y in range(8)]
    return [sum(rows[y][u] * COSINES[v][y] for y in range(8)) / 2 for v in range(8) for u in range(8)]


def bit_size(v):
    v = abs(v)
    n = 0
    while v:
        n += 1
        v >>= 1
    return n


def write_jpeg(path, width, height, pixel):
    """pixel(x, y) gives (r, g, b); quality of the standard tables, 4:4:4."""
    tables = [(LUMA_Q, huffman_codes(DC_LUMA), huffman_codes(AC_LUMA)),
              (CHROMA_Q, huffman_codes(DC_CHROMA), huffman_codes(AC_CHROMA)),
              (CHROMA_Q, huffman_codes(DC_CHROMA), huffman_codes(AC_CHROMA))]
    writer = BitWriter()
    previous = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            planes = ([], [], [])
            for y in range(by, by + 8):
                for x in range(bx, bx + 8):
                    r, g, b = pixel(min(x, width - 1), min(y, height - 1))
                    planes[0].append(0.299 * r + 0.587 * g + 0.114 * b - 128)
                    planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b)
                    planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b)
            for c in range(3):
                quant, dc_codes, ac_codes = tables[c]
                coefficients = dct(planes[c])
                q = [int(round(coefficients[ZIGZAG[i]] / quant[ZIGZAG[i]])) for i in range(64)]
                diff = q[0] - previous[c]
                previous[c] = q[0]
                size = bit_size(diff)
                writer.put(*dc_codes[size])
                if size:
                    writer.put(diff if diff > 0 else diff + (1 << size) - 1, size)
                run = 0
                for i in range(1, 64):
                    if q[i] == 0:
                        run += 1
                        continue
                    while run > 15:
                        writer.put(*ac_codes[0xF0])
                        run -= 16
                    size = bit_size(q[i])
                    writer.put(*ac_codes[(run << 4) | size])
                    writer.put(q[i] if q[i] > 0 else q[i] + (1 << size) - 1, size)
                    run = 0
                if run:
                    writer.put(*ac_codes[0x00])
    writer.flush()

    def segment_bytes(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body

    out = bytearray(b"\xff\xd8")
    out += segment_bytes(0xE0, b"JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for index, quant in ((0, LUMA_Q), (1, CHROMA_Q)):
        out += segment_bytes(0xDB, bytes([index]) + bytes(quant[ZIGZAG[i]] for i in range(64)))
    out += segment_bytes(0xC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for cls_id, table in ((0x00, DC_LUMA), (0x10, AC_LUMA), (0x01, DC_CHROMA), (0x11, AC_CHROMA)):
        out += segment_bytes(0xC4, bytes([cls_id]) + bytes(table[0]) + bytes(table[1]))
    out += segment_bytes(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += writer.out + b"\xff\xd9"
    with open(path + ".tmp", "wb") as f:
        f.write(out)
    os.replace(path + ".tmp", path)


def box_background(x, y):
    """A deep blue that lightens towards the top, with a soft glow."""
    t = y / 1199.0
    glow = max(0.0, 1.0 - math.hypot((x - 120) / 380.0, (y - 260) / 520.0))
    r = 62 - 36 * t + 40 * glow
    g = 118 - 58 * t + 46 * glow
    b = 190 - 80 * t + 40 * glow
    return (min(255, r), min(255, g), min(255, b))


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
    pictures += [
        (img, "bkgTitle.png", title_background()),
        (img, "titleMain.png", title_logo()),
        (img, "btnMin.png", title_button("min")),
        (img, "btnMax.png", title_button("max")),
        (img, "btnClose.png", title_button("close")),
        (img, "TabBkg.png", tab_strip()),
        (img, "tabBkgEnable.png", tab_selected()),
        (img, "bottombkg.png", bottom_bar()),
        (img, "btnSet.png", bottom_button("set")),
        (img, "BtnSkinSetting.png", bottom_button("skin")),
        (img, "btnLogin.png", bottom_button("login")),
        (img, "btnRelogin.png", bottom_button("relogin")),
        (img, "upgrade_check.png", bottom_button("upgrade")),
        (img, "btnFeedback.png", bottom_button("mail")),
        (img, "btnCloudBackup.png", bottom_button("cloud")),
        (img, "btnMsgManager.png", bottom_button("message")),
        (img, "btnHideDesktop.png", bottom_button("hide")),
        (img, "btnSwitchBig.png", bottom_button("switch")),
        (img, "pluginmangager_disbale.png", bottom_button("plugins")),
        (img, "red_dot.png", red_dot()),
        (img, "LogTips_zh.png", tip_bubble(True)),
        (img, "LogTips_en.png", tip_bubble(True)),
        (img, "CloudBackupTips.png", tip_bubble(False)),
        (img, "btnTipsClose.png", tip_close()),
        (img, "btnCloudeTipsClose.png", tip_close()),
        (img, "pageBkg.png", page_background()),
        (img, "pagePrevEnable.png", page_arrow(False, True)),
        (img, "pageNextEnable.png", page_arrow(True, True)),
        (img, "pagePrevDisable.png", page_arrow(False, False)),
        (img, "pageNextDisable.png", page_arrow(True, False)),
        (img, "page_default.png", page_dot(False)),
        (img, "page_current.png", page_dot(True)),
    ]
    # The tabs of the item table: icon base + "_default.png" and "_current.png".
    for base, kind in (("tab_common", "common"), ("product", "product"), ("tab_tools", "tools"),
                       ("tab_plugins", "plugins")):
        pictures.append((img, base + "_default.png", tab_icon(kind, TAB_GLYPH)))
        pictures.append((img, base + "_current.png", tab_icon(kind, WHITE)))
    for folder, name, picture in pictures:
        write_png(os.path.join(folder, name), picture.width, picture.height, picture.render())
    write_jpeg(os.path.join(img, "bg.jpg"), 400, 1200, box_background)


if __name__ == "__main__":
    main()
