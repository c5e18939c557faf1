#!/usr/bin/env python3
"""Draws the icons of the desktop's context menus into the installation
tree as Windows icon files (16 x 16, 32-bit with alpha; standard library
only). Run it again after changing an icon and commit what it writes:

    make-menu-icons.py INSTALL_FOLDER     (the repository's install/)

plugins/desktop/img/: for each entry its normal icon (dark blue), its
selected icon (white, drawn on the menu's blue mark) and, for the entries
that can be greyed, its disabled icon (grey).
"""
import os
import struct
import sys

SIZE = 16
SAMPLES = 4
NORMAL = (25, 80, 145)
SELECTED = (255, 255, 255)
DISABLED = (170, 170, 170)


def box(l, t, r, b):
    return lambda x, y: l <= x <= r and t <= y <= b


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def line(ax, ay, bx, by, w):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2.0) ** 2
    return inside


def any_of(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def but_not(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def plus(cx, cy, half, w):
    return any_of(line(cx - half, cy, cx + half, cy, w), line(cx, cy - half, cx, cy + half, w))


def page():
    return but_not(box(3, 1.5, 12, 14.5), box(4.5, 3, 10.5, 13))


SHAPES = {
    "menu_addShortcut": any_of(line(3, 12, 12, 3, 2), line(7, 3, 12, 3, 2), line(12, 3, 12, 8, 2)),
    "menu_addFile": any_of(page(), plus(7.5, 8, 2.5, 1.6)),
    "menu_addUrl": any_of(ring(8, 8, 6.5, 5), line(1.5, 8, 14.5, 8, 1.2), line(8, 1.5, 8, 14.5, 1.2),
                          ring(8, 8, 3.6, 2.6)),
    "menu_addCatalog": any_of(but_not(box(1.5, 4, 14.5, 13.5), box(3, 7, 13, 12)), box(1.5, 2.5, 7, 4)),
    "menu_open": any_of(but_not(box(1.5, 3, 12.5, 14), box(3, 4.5, 11, 12.5)), line(7, 9, 14, 2, 1.8),
                        line(10, 2, 14, 2, 1.8), line(14, 2, 14, 6, 1.8)),
    "menu_delete": any_of(line(3.5, 3.5, 12.5, 12.5, 2.4), line(12.5, 3.5, 3.5, 12.5, 2.4)),
    "menu_up": any_of(line(8, 3, 3, 9, 2.2), line(8, 3, 13, 9, 2.2), line(8, 3.5, 8, 14, 2.2)),
    "menu_down": any_of(line(8, 13, 3, 7, 2.2), line(8, 13, 13, 7, 2.2), line(8, 2, 8, 12.5, 2.2)),
    "menu_edit": any_of(line(3.5, 12.5, 12, 4, 2.6), line(2, 14, 4.5, 11.5, 1.2), line(1.5, 14.5, 14.5, 14.5, 1)),
    "menu_moveTo": any_of(line(2, 8, 13, 8, 2.2), line(13, 8, 9, 4, 2.2), line(13, 8, 9, 12, 2.2)),
    "pluginmanager": any_of(box(2, 5, 11, 14), disc(6.5, 4, 2.2), disc(12.5, 9.5, 2.2)),
    "upgrade": any_of(but_not(ring(8, 8.5, 6, 4.3), box(7, 0, 16, 6)), line(8, 3, 11, 0.8, 1.6), line(8, 3, 11, 5.4, 1.6)),
    "switchiconshowmode": any_of(box(2, 2, 7, 7), box(9, 2, 14, 7), box(2, 9, 7, 14), box(9, 9, 14, 14)),
}

# Which files each entry has: (normal, selected, disabled or None).
FILES = {
    "menu_addShortcut": ("menu_addShortcut", "menu_addShortcut_selected", None),
    "menu_addFile": ("menu_addFile", "menu_addFile_selected", "menu_addFile_disable"),
    "menu_addUrl": ("menu_addUrl", "menu_addUrl_selected", "menu_addUrl_disable"),
    "menu_addCatalog": ("menu_addCatalog", "menu_addCatalog_selected", None),
    "menu_open": ("menu_open", "menu_open_selected", None),
    "menu_delete": ("menu_delete", "menu_delete_selected", "menu_delete_disable"),
    "menu_up": ("menu_up", "menu_up_selected", "menu_up_disable"),
    "menu_down": ("menu_down", "menu_down_selected", "menu_down_disable"),
    "menu_edit": ("menu_edit", "menu_edit_selected", "menu_edit_disable"),
    "menu_moveTo": ("menu_moveTo", "menu_moveTo_selected", "menu_moveTo_disable"),
    "pluginmanager": ("pluginmanager", "pluginmanager_select", None),
    "upgrade": ("upgrade", "upgrade_selected", None),
    "switchiconshowmode": ("switchiconshowmode", "switchiconshowmode_selected", None),
}


def render(shape, colour):
    """BGRA rows, bottom row first (as a DIB keeps them)."""
    rows = []
    for y in range(SIZE - 1, -1, -1):
        row = bytearray()
        for x in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    if shape(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                        hits += 1
            alpha = round(255 * hits / (SAMPLES * SAMPLES))
            row += bytes((colour[2], colour[1], colour[0], alpha))
        rows.append(bytes(row))
    return b"".join(rows)


def ico(pixels):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    mask = b"\x00" * (4 * SIZE)  # 1-bit rows padded to 32 bits, all opaque: alpha decides
    image = header + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    return directory + image


def main():
    folder = os.path.join(sys.argv[1], "plugins", "desktop", "img")
    for name, (normal, selected, disabled) in FILES.items():
        shape = SHAPES[name]
        for file_name, colour in ((normal, NORMAL), (selected, SELECTED), (disabled, DISABLED)):
            if file_name is None:
                continue
            with open(os.path.join(folder, file_name + ".ico"), "wb") as out:
                out.write(ico(render(shape, colour)))


if __name__ == "__main__":
    main()
