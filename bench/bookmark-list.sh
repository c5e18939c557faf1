#!/bin/sh
# The classic bookmark list (/markaction.cgi?action=query, 15 rows) with wrk
# at one connection: 15 bookmarks into topics of a 1,000-page kpgbuild
# library, each row resolved through its library's navigation, beside the
# same list whose 15 bookmarks name a library that is not installed. Both
# sets are stored; a round makes one set the newest, runs wrk, then the
# other. Prints the p50 of each and their ratio (goal: at most 1.5). Not
# part of `make test`.
#
#     bench/bookmark-list.sh [BUILD]       (BENCH_SECONDS=5, BENCH_ROUNDS=5)
set -e
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$HERE/build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
command -v wrk >/dev/null || KELDO_BENCH_DEPS=1 "$HERE/scripts/install-deps"
"$HERE/scripts/make-test-pages" "$WORK/pages" 1000
"$BUILD/bin/kpgbuild" --src "$WORK/pages" --out "$WORK/BENCH.kpg" --id BENCH --version 1.0 \
    --name "Bench library" >/dev/null
KELDO_SOURCE_DIR="$HERE" KELDO_BIN_DIR="$BUILD/bin" /usr/bin/python3 -B - "$WORK/BENCH.kpg" <<'PY'
import os, re, sqlite3, statistics, subprocess, sys, urllib.parse
sys.path.insert(0, os.environ["KELDO_SOURCE_DIR"] + "/tests/browser")
from browser_support import Installation, eventually

SECONDS = int(os.environ.get("BENCH_SECONDS", "5"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
ROUND = max(1, SECONDS // ROUNDS) if SECONDS > ROUNDS else 1
LIST = "/markaction.cgi?action=query"

inst = Installation()
config = inst.root + "config.xml"
with open(config, encoding="utf-8") as f:
    text = f.read()
with open(config, "w", encoding="utf-8") as f:
    f.write(re.sub(r'<isnewpage value="\d"/>', '<isnewpage value="0"/>', text))
try:
    if not inst.start():
        raise SystemExit("KeldoHS did not start")
    eventually(lambda: inst.program_get("/upgradeAddLib.cgi?file=none.kpg")[1] != b"", 30, 0.1)
    added = inst.install_package(sys.argv[1])
    if added not in ("13", "18"):
        raise SystemExit("the library was not installed: " + added)

    def add(lib, n, title):
        chapter, slot = divmod(n, 20)
        part, in_part = divmod(chapter, 10)
        path = "part%02d/chapter%02d/%s" % (part, in_part, "index.html" if slot == 0 else "p%05d.html" % n)
        topic = "t_" + re.sub(r"[^A-Za-z0-9]", "_", path)
        body = urllib.parse.urlencode({"action": "add", "libId": lib, "libVersion": "1.0", "topicId": topic,
                                       "topicLibId": lib, "topicLibVersion": "1.0",
                                       "topicURL": "resources/" + path, "title": title}).encode()
        raw = ("POST /markaction.cgi HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nReferer: http://127.0.0.1:%d/kpg.cgi\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
               % (inst.port, inst.port, len(body))).encode() + body
        if b"kpg_showRes" not in inst.request(raw):
            raise SystemExit("a bookmark was not added")

    for i in range(15):
        add("BENCH", 1 + i * 66, "Present %02d" % i)
        add("GONE", 1 + i * 66, "Missing %02d" % i)
    db_path = inst.root + "userdata/newdata.bin"

    def newest(prefix):
        db = sqlite3.connect(db_path, timeout=10)
        db.execute("UPDATE userTbBookmark SET dtLastMod = CASE WHEN strTitle LIKE ? THEN '2030-01-01 10:00:00'"
                   " ELSE '2020-01-01 10:00:00' END", (prefix + "%",))
        db.commit()
        db.close()
        page = inst.page_get(LIST, "/kpg.cgi")[1].decode("utf-8")
        return page.count('href="/kpg.cgi?fe=3'), page.count("color:#ccc;cursor:text;"), page.count("bookmarkIds")

    links = newest("Present")
    if links[0] != 15:
        raise SystemExit("the list of present bookmarks shows %d links, %d grey rows" % links[:2])
    links = newest("Missing")
    if links[1] != 15:
        raise SystemExit("the list of missing bookmarks shows %d links, %d grey rows" % links[:2])

    def p50():
        out = subprocess.run(["wrk", "-t1", "-c1", "-d%ds" % ROUND, "--latency", "-H",
                              "Referer: " + inst.url("/kpg.cgi"), inst.url(LIST)],
                             capture_output=True, text=True, check=True).stdout
        if "Non-2xx" in out:
            raise SystemExit("wrk saw failed answers")
        v = re.search(r"^\s+50%\s+(\S+)", out, re.M).group(1)
        n = float(re.match(r"[0-9.]+", v).group(0))
        return n * 1000 if v.endswith("ms") else n * 1000000 if re.search(r"[0-9]s$", v) else n

    rounds = []
    for _ in range(ROUNDS):
        newest("Present")
        present = p50()
        newest("Missing")
        missing = p50()
        rounds.append((present, missing))
    print("rounds (p50 us: present missing):")
    for present, missing in rounds:
        print("  %.1f %.1f" % (present, missing))
    present = statistics.median(r[0] for r in rounds)
    missing = statistics.median(r[1] for r in rounds)
    ratio = statistics.median(r[0] / r[1] for r in rounds if r[1] > 0)
    print("%-30s %10.1f us" % ("15 bookmarks into BENCH p50", present))
    print("%-30s %10.1f us" % ("15 of a missing library p50", missing))
    print("ratio %.2f (goal: at most 1.5)" % ratio)
finally:
    inst.stop()
PY
