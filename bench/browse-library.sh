#!/bin/sh
# Time from the start of a package's install to the first /newkpg.cgi
# answer with its tree and the first topic's page, for a 1,000-page
# package built by kpgbuild from scripts/make-test-pages. Prints seconds
# (goal: under 1 s). Needs a build: BUILD=build by default.
#
#     bench/browse-library.sh [BUILD]
set -e
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$HERE/build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$HERE/scripts/make-test-pages" "$WORK/pages" 1000
"$BUILD/bin/kpgbuild" --src "$WORK/pages" --out "$WORK/BENCH.kpg" --id BENCH --version 1.0 \
    --name "Bench library" --build-index >/dev/null
KELDO_SOURCE_DIR="$HERE" KELDO_BIN_DIR="$BUILD/bin" /usr/bin/python3 -B - "$WORK/BENCH.kpg" <<'PY'
import sys, time
sys.path.insert(0, __import__("os").environ["KELDO_SOURCE_DIR"] + "/tests/browser")
from browser_support import Installation, eventually

inst = Installation()
try:
    if not inst.start():
        raise SystemExit("KeldoHS did not start")
    # The start-up work done, so the clock sees this package's install only.
    eventually(lambda: inst.program_get("/upgradeAddLib.cgi?file=none.kpg")[1] != b"", 30, 0.1)
    begin = time.monotonic()
    added = inst.install_package(sys.argv[1])
    head, body = inst.get("/newkpg.cgi?fe=0&lib=BENCH&v=1.0")
    page = body.decode("utf-8", "replace")
    if "kpg_rootUL" not in page:
        raise SystemExit("no tree in the page: " + head)
    start = page.index("jQuery('#kpg_contentFrame').attr('src', \"") + len("jQuery('#kpg_contentFrame').attr('src', \"")
    first = page[start:page.index('"', start)].replace("\\u0026", "&")
    topic_head, topic = inst.get("/" + first)
    elapsed = time.monotonic() - begin
    if b"<html" not in topic.lower():
        raise SystemExit("no first topic: " + topic_head)
    print("install answer %s; install to tree and first topic: %.3f s (goal: under 1 s)" % (added, elapsed))
finally:
    inst.stop()
PY
