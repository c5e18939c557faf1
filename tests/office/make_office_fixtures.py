#!/usr/bin/env python3
"""Makes the Office documents of the conversion tests in OUTDIR:
report.docx (a line of text and a picture), cells.xlsx (two cells) and
slides.pptx (three slides), converted by LibreOffice from small HTML, CSV
and flat ODF files written here."""
import base64
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def png(width, height, rgb):
    row = b"\x00" + bytes(rgb) * width
    raw = row * height

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


SLIDES = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation>
%s
</office:presentation></office:body></office:document>
"""
PAGE = ('<draw:page draw:name="p%d"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm">'
        '<draw:text-box><text:p>Slide number %d</text:p></draw:text-box></draw:frame></draw:page>')


def convert(work, source, target_format, outdir, infilter=None):
    argv = ["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
            "--norestore", "--nolockcheck"]
    if infilter:
        argv.append("--infilter=" + infilter)
    argv += ["--convert-to", target_format, "--outdir", outdir, source]
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


def main():
    outdir = os.path.abspath(sys.argv[1])
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        picture = base64.b64encode(png(40, 30, (200, 30, 30))).decode()
        html = os.path.join(work, "report.html")
        with open(html, "w") as f:
            f.write('<html><body><p>Quarterly report text</p>'
                    '<p><img src="data:image/png;base64,%s" width="40" height="30"></p></body></html>' % picture)
        csv = os.path.join(work, "cells.csv")
        with open(csv, "w") as f:
            f.write("alpha cell,beta cell\n")
        fodp = os.path.join(work, "slides.fodp")
        with open(fodp, "w") as f:
            f.write(SLIDES % "\n".join(PAGE % (i, i) for i in (1, 2, 3)))
        convert(work, html, "docx:MS Word 2007 XML", outdir, "HTML (StarWriter)")
        convert(work, csv, "xlsx", outdir)
        convert(work, fodp, "pptx", outdir)
    for name in ("report.docx", "cells.xlsx", "slides.pptx"):
        if not os.path.isfile(os.path.join(outdir, name)):
            sys.exit("%s was not made" % name)


if __name__ == "__main__":
    main()
