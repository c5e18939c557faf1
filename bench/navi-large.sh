#!/bin/sh
# A library whose navi.xml is some 60 MB (524,881 topics, the package of
# tests/navi/large_navigation_fixture.py) through the real KeldoHS: the
# server's RSS after the install, its peak over the first round of folder
# requests and its RSS after; the time of the first /navi.cgi and the
# median time of each request kind over later rounds, with the ratio of
# the first answer's time to a later one's. Needs a build: BUILD=build by
# default; ROUNDS later rounds (default 20).
#
#     bench/navi-large.sh [BUILD] [ROUNDS]
set -e
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$HERE/build}
ROUNDS=${2:-20}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
/usr/bin/python3 -B "$HERE/tests/navi/large_navigation_fixture.py" "$BUILD/bin/kpgbuild" "$WORK" >/dev/null
KELDO_SOURCE_DIR="$HERE" KELDO_BIN_DIR="$BUILD/bin" /usr/bin/python3 -B - "$WORK/large.kpg" "$ROUNDS" <<'PY'
import statistics, sys, time
sys.path.insert(0, __import__("os").environ["KELDO_SOURCE_DIR"] + "/tests/browser")
from browser_support import Installation

NAVI = "/navi.cgi?libId=large&libVersion=1.0"
TOPICS = "/getTopicNum.cgi?libId=large&libVersion=1.0"
KINDS = [
    ("first level", NAVI),
    ("chapter", NAVI + "&topicId=t_c040_index_html&hib=42"),
    ("section", NAVI + "&topicId=t_c040_s079_index_html&hib=42.80"),
    ("chain to the last page", NAVI + "&topicId=t_c079_s079_p080_html&parent=true&tocLib=large&tocV=1.0"),
    ("number of a topic", TOPICS + "&topicId=t_c079_s079_p080_html"),
    ("topic of a number", TOPICS + "&topicPageNum=524881"),
]


def kilobytes(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def timed(inst, path):
    begin = time.monotonic()
    head, body = inst.get(path)
    elapsed = time.monotonic() - begin
    if "200 OK" not in head:
        raise SystemExit("no answer to " + path)
    return elapsed, body


inst = Installation()
try:
    if not inst.start() or not inst.wait_index_ready(600):
        raise SystemExit("KeldoHS did not start")
    added = inst.install_package(sys.argv[1])
    if added not in ("13", "18"):
        raise SystemExit("install answered " + added)
    pid = inst.server.pid
    before = kilobytes(pid, "VmRSS")
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")
    first, body = timed(inst, NAVI)
    if body.count(b"<topic ") != 81:
        raise SystemExit("first level: %d topics" % body.count(b"<topic "))
    firsts = {"first level": first}
    for name, path in KINDS[1:]:
        firsts[name] = timed(inst, path)[0]
    peak = kilobytes(pid, "VmHWM")
    after = kilobytes(pid, "VmRSS")
    times = {name: [] for name, _ in KINDS}
    for _ in range(int(sys.argv[2])):
        for name, path in KINDS:
            times[name].append(timed(inst, path)[0])
    later = kilobytes(pid, "VmRSS")
    print("RSS after the install %.1f MB, peak of the first round %.1f MB, after it %.1f MB, after %s more rounds %.1f MB"
          % (before / 1024, peak / 1024, after / 1024, sys.argv[2], later / 1024))
    print("after / before: %.2f (goal: at most 2)" % (after / before))
    for name, _ in KINDS:
        median = statistics.median(times[name])
        print("%-24s first %8.1f ms, later median %7.2f ms (first / later %.0f)"
              % (name, firsts[name] * 1000, median * 1000, firsts[name] / median))
finally:
    inst.stop()
PY
