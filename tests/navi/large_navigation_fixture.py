#!/usr/bin/env python3
"""Builds the library of a large navigation with kpgbuild.

usage: large_navigation_fixture.py KPGBUILD OUTDIR

Writes OUTDIR/large.kpg (id "large", version "1.0"): a few pages, a stand-in
index and a navi.xml of some 60 MB, 80 chapters of 80 sections of 81 pages
(524,880 topics), and OUTDIR/navi.xml, the navigation as given. Run once
per test run, as the set-up step of the tests that serve it.
"""

import os
import subprocess
import sys

CHAPTERS, SECTIONS, PAGES = 80, 80, 81


def topic(indent, id_, url, txt, close):
    return '%s<topic id="%s" url="%s" txt="%s" libId="large" libVersion="1.0"%s>\n' % (
        indent, id_, url, txt, "/" if close else "")


def write_navigation(path):
    with open(path + ".new", "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<topics>\n')
        # The first topic's page is in the package: the library has a home.
        out.write(topic("", "t_index_html", "index.html", "Home", True))
        for c in range(CHAPTERS):
            out.write(topic("", "t_c%03d_index_html" % c, "c%03d/index.html" % c, "Chapter %d" % c, False))
            for s in range(SECTIONS):
                out.write(topic(" ", "t_c%03d_s%03d_index_html" % (c, s), "c%03d/s%03d/index.html" % (c, s),
                                "Section %d.%d &amp; more" % (c, s), False))
                for p in range(PAGES):
                    out.write(topic("  ", "t_c%03d_s%03d_p%03d_html" % (c, s, p),
                                    "c%03d/s%03d/p%03d.html" % (c, s, p), "Page %d.%d.%d" % (c, s, p),
                                    True))
                out.write(" </topic>\n")
            out.write("</topic>\n")
        out.write("</topics>\n")
    os.replace(path + ".new", path)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(data)


def main():
    kpgbuild, outdir = sys.argv[1:3]
    package = os.path.join(outdir, "large.kpg")
    navi = os.path.join(outdir, "navi.xml")
    write(os.path.join(outdir, "pages", "index.html"), "<html><head><title>Home</title></head><body>home</body></html>")
    write(os.path.join(outdir, "pages", "c000", "index.html"),
          "<html><head><title>Chapter</title></head><body>chapter</body></html>")
    # The package reader only looks for a compound file.
    write(os.path.join(outdir, "index", "_0.cfs"), "i" * 4096)
    write(os.path.join(outdir, "index", "segments.gen"), "gen")
    write(os.path.join(outdir, "index", "segments_2"), "seg")
    write_navigation(navi)
    subprocess.run([kpgbuild, "--src", os.path.join(outdir, "pages"), "--out", package + ".new", "--id", "large",
                    "--version", "1.0", "--name", "Large navigation", "--navi", navi,
                    "--index-dir", os.path.join(outdir, "index")], check=True)
    os.replace(package + ".new", package)
    return 0


if __name__ == "__main__":
    sys.exit(main())
