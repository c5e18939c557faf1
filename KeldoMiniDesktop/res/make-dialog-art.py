#!/usr/bin/env python3
"""Draws the pictures of the desktop's add and edit dialog and of its
add-shortcut popup into the installation tree, with the shapes and the PNG
writer of make-tiles.py. Run it again after changing a picture and commit
what it writes:

    make-dialog-art.py INSTALL_FOLDER     (the repository's install/)

plugins/desktop/img/: addBkg.png and addEditCatalogBkg.png (the dialog's
full and compact backgrounds), the button pairs addBtnOK, addBrowse,
addChangeIcon and addDefaultIcon (normal and "_cur" under the mouse),
addShortcutBkg.png (the popup), its choices addShortcutItemFile.png,
addShortcutItemFolder.png and addShortcutItemUrl.png, and AddBkgTrans.png
(the veil over the choice under the mouse); bg_hidedesktoptip_cn.png and
bg_hidedesktoptip_en.png (the one-key-hide tip in Chinese and in English)
with its close button del.png and del_hover.png. Pure black is transparent on
the dialog's buttons, so no picture uses it.
"""
import importlib.util
import os
import sys

_spec = importlib.util.spec_from_file_location("tiles", os.path.join(os.path.dirname(__file__), "make-tiles.py"))
tiles = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(tiles)

Picture, rounded, ring_of, circle, polygon, solid, vertical, segment, union = (
    tiles.Picture, tiles.rounded, tiles.ring_of, tiles.circle, tiles.polygon, tiles.solid, tiles.vertical,
    tiles.segment, tiles.union)
WHITE = (255, 255, 255, 255)

TITLE_TOP = (52, 120, 196, 255)
TITLE_BOTTOM = (33, 92, 166, 255)
BODY = (246, 248, 251, 255)
EDGE = (120, 150, 190, 255)


def dialog_background(width, height, title):
    tiles.SAMPLES = 1  # flat areas: one sample a pixel is enough
    p = Picture(width, height)
    p.fill(lambda x, y: True, solid(EDGE))
    p.fill(lambda x, y: 1 <= x < width - 1 and 1 <= y < height - 1, solid(BODY))
    p.fill(lambda x, y: 1 <= x < width - 1 and 1 <= y < title, vertical(TITLE_TOP, TITLE_BOTTOM, 1, title))
    return p


def button(width, height, hover):
    tiles.SAMPLES = 4
    p = Picture(width, height)
    outer = rounded(0.5, 0.5, width - 0.5, height - 0.5, 4)
    top, bottom = ((214, 234, 252, 255), (170, 206, 240, 255)) if hover else ((252, 252, 252, 255), (222, 226, 232, 255))
    p.fill(outer, vertical(top, bottom, 0, height))
    p.fill(ring_of(outer, rounded(1.5, 1.5, width - 1.5, height - 1.5, 3)),
           solid((90, 140, 200, 255) if hover else (150, 160, 175, 255)))
    return p


def choice(kind):
    tiles.SAMPLES = 4
    p = Picture(64, 64)
    if kind == "file":
        p.fill(polygon([(14, 6), (40, 6), (52, 18), (52, 58), (14, 58)]), solid((250, 250, 250, 255)))
        p.fill(polygon([(40, 6), (52, 18), (40, 18)]), solid((200, 210, 225, 255)))
        for y in (26, 33, 40, 47):
            p.fill(rounded(20, y, 46, y + 3, 1), solid((90, 130, 190, 255)))
    elif kind == "folder":
        p.fill(rounded(6, 12, 30, 24, 3), solid((230, 170, 40, 255)))
        p.fill(rounded(6, 18, 58, 54, 4), vertical((252, 206, 90, 255), (236, 168, 40, 255), 18, 54))
    else:
        p.fill(circle(32, 32, 25), vertical((90, 170, 240, 255), (30, 100, 190, 255), 7, 57))
        land = solid((120, 200, 110, 255))
        p.fill(polygon([(18, 18), (30, 14), (34, 24), (26, 32), (16, 28)]), land)
        p.fill(polygon([(36, 34), (48, 30), (50, 44), (40, 50)]), land)
        p.fill(ring_of(circle(32, 32, 25), circle(32, 32, 23.5)), solid((255, 255, 255, 200)))
    return p


def hover_veil():
    tiles.SAMPLES = 4
    p = Picture(79, 108)
    outer = rounded(0.5, 0.5, 78.5, 107.5, 6)
    p.fill(outer, solid((255, 255, 255, 70)))
    p.fill(ring_of(outer, rounded(1.5, 1.5, 77.5, 106.5, 5)), solid((255, 255, 255, 150)))
    return p


def popup_background():
    tiles.SAMPLES = 1
    p = Picture(360, 160)
    p.fill(lambda x, y: True, solid(EDGE))
    p.fill(lambda x, y: 1 <= x < 359 and 1 <= y < 159, vertical((70, 130, 200, 255), (28, 70, 130, 255), 1, 159))
    return p


def hide_tip_background(chinese):
    """The one-key-hide tip: a title, two Ctrl keys pressed one after the
    other, and a line telling what they do, in the language of the picture."""
    tiles.SAMPLES = 2
    width, height = 240, 300
    p = Picture(width, height)
    p.fill(rounded(0.5, 0.5, width - 0.5, height - 0.5, 6), solid(EDGE))
    p.fill(rounded(1.5, 1.5, width - 1.5, height - 1.5, 5), vertical((70, 130, 200, 255), (28, 70, 130, 255), 1, height))
    p.fill(lambda x, y: 1.5 <= x < width - 1.5 and 1.5 <= y < 40, vertical(TITLE_TOP, TITLE_BOTTOM, 1, 40))
    face = "WenQuanYi Micro Hei" if chinese else "Sans"
    title = tiles.label("一键隐藏桌面" if chinese else "Hide the desktop", face + " Bold 10")
    p.overlay(title, 14, 20 - (len(title) + 1) // 2)
    # Two key caps and the step between them.
    for left in (38, 134):
        p.fill(rounded(left, 84, left + 68, 132, 7), solid((20, 40, 70, 255)))
        p.fill(rounded(left + 2, 86, left + 66, 126, 6), vertical((250, 252, 255, 255), (206, 216, 230, 255), 86, 126))
    p.fill(polygon([(110, 102), (122, 108), (110, 114)]), solid(WHITE))
    key = tiles.label("Ctrl", "Sans Bold 11")
    for left in (38, 134):
        dark = [[(40, 60, 90, a) for (_, _, _, a) in row] for row in key]
        p.overlay(dark, left + 34 - len(key[0]) // 2, 106 - (len(key) + 1) // 2)
    lines = (["连按两次 Ctrl 键", "即可隐藏或显示桌面"] if chinese
             else ["Press Ctrl twice", "to hide or show the desktop"])
    for n, text in enumerate(lines):
        rows = tiles.label(text, face + " 10")
        p.overlay(rows, width // 2 - len(rows[0]) // 2, 164 + n * 24)
    return p


def close_mark(hover):
    """The tip's close button: a cross, in a red disc under the mouse."""
    tiles.SAMPLES = 4
    p = Picture(14, 14)
    if hover:
        p.fill(circle(7, 7, 7), solid((220, 70, 60, 255)))
    p.fill(union(segment(3.5, 3.5, 10.5, 10.5, 1.8), segment(10.5, 3.5, 3.5, 10.5, 1.8)), solid(WHITE))
    return p


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-dialog-art.py INSTALL_FOLDER")
    img = os.path.join(sys.argv[1], "plugins", "desktop", "img")
    pictures = [
        ("addBkg.png", lambda: dialog_background(340, 250, 35)),
        ("addEditCatalogBkg.png", lambda: dialog_background(320, 120, 35)),
        ("addShortcutBkg.png", popup_background),
        ("addShortcutItemFile.png", lambda: choice("file")),
        ("addShortcutItemFolder.png", lambda: choice("folder")),
        ("addShortcutItemUrl.png", lambda: choice("url")),
        ("AddBkgTrans.png", hover_veil),
        ("bg_hidedesktoptip_cn.png", lambda: hide_tip_background(True)),
        ("bg_hidedesktoptip_en.png", lambda: hide_tip_background(False)),
        ("del.png", lambda: close_mark(False)),
        ("del_hover.png", lambda: close_mark(True)),
    ]
    for name, width, height in (("addBtnOK", 64, 24), ("addBrowse", 60, 22), ("addChangeIcon", 80, 24),
                                ("addDefaultIcon", 80, 24)):
        pictures.append((name + ".png", lambda w=width, h=height: button(w, h, False)))
        pictures.append((name + "_cur.png", lambda w=width, h=height: button(w, h, True)))
    for name, make in pictures:
        picture = make()
        tiles.write_png(os.path.join(img, name), picture.width, picture.height, picture.render())


if __name__ == "__main__":
    main()
