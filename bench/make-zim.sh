#!/usr/bin/env bash
# Packs a folder of pages (index.html first) into a ZIM file for kiwix-serve.
# Usage: bench/make-zim.sh PAGES OUT.zim LOG; exits non-zero when zimwriterfs fails.
set -euo pipefail
PAGES=$1 OUT=$2 LOG=$3
# zimwriterfs wants a 48x48 PNG illustration.
python3 - "$PAGES/illustration.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
rows = b"".join(b"\x00" + b"\x80\x80\x80" * 48 for _ in range(48))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 48, 48, 8, 2, 0, 0, 0)) + \
      chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
zimwriterfs --welcome=index.html --illustration=illustration.png --language=eng --title=bench \
  --description=bench --creator=bench --publisher=bench "$PAGES" "$OUT" >"$LOG" 2>&1
