#!/usr/bin/env bash
# The library search result page against kiwix-serve's search over the same
# pages: the 1,000 pages of bench_search --write-pages as a library (kpgbuild
# --build-index, found by the start-up scan) and as a ZIM (zimwriterfs), both
# served on loopback side by side.
#
# Cold: 500 distinct queries of one, two and three words drawn from the
# pages' own text, none repeated, each sent once over 8 keep-alive
# connections (bench_http_load) to a server just started; the same to
# kiwix-serve's /search. Warm: the same list cycled for a while at 1 and 8
# connections. Prints requests per second, p50 and p99, the ratios to
# kiwix-serve and the goals (cold at 8 connections: five times kiwix-serve's
# rate, p50 at most 5 ms, p99 at most 50 ms), and the peak resident memory
# of both servers. Says so and stops when a tool is missing. Not part of
# `make test`.
#
# Usage: bench/search-page.sh [build folder]  (BENCH_SECONDS=8; tools: KELDO_BENCH_DEPS=1 scripts/install-deps)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
SECONDS_PER_RUN=${BENCH_SECONDS:-8}
KELDO_BENCH_DEPS=1 scripts/install-deps
for tool in zimwriterfs kiwix-serve python3 curl; do
  if ! command -v "$tool" >/dev/null; then
    echo "search-page: $tool is not installed (KELDO_BENCH_DEPS=1 scripts/install-deps); no comparison"
    exit 0
  fi
done
for bin in bench_search bench_http_load kpgbuild; do
  if [ ! -x "$BUILD/bin/$bin" ] || [ ! -x "$BUILD/root/KeldoHS" ]; then
    echo "search-page: build and lay out the installation first (make root BUILD=$BUILD)"
    exit 0
  fi
done
WORK=$(mktemp -d)
KEL=
KIWIX=
cleanup() {
  [ -n "$KEL" ] && kill "$KEL" 2>/dev/null
  [ -n "$KIWIX" ] && kill "$KIWIX" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

"$BUILD/bin/bench_search" --write-pages "$WORK/pages" >/dev/null || { echo "search-page: no pages written"; exit 0; }

# The library, in a private copy of the installation.
cp -r "$BUILD/root" "$WORK/root"
rm -f "$WORK/root/libraries/"*.kpg
KPORT=$(free_port)
sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$KPORT\"/>|" "$WORK/root/config.xml"
if ! "$BUILD/bin/kpgbuild" --src "$WORK/pages/A" --out "$WORK/root/libraries/bench.kpg" --id B --version 1 \
    --name Bench --build-index --analyzer-root "$WORK/root" >"$WORK/kpg.log" 2>&1; then
  echo "search-page: kpgbuild failed:"; tail -n 5 "$WORK/kpg.log"; exit 0
fi

# 500 distinct queries from the pages' own text: runs of one, two and three
# words, none repeated, in a fixed order; a spare list for the start-up check.
python3 - "$WORK/pages/A" "$WORK" <<'PY'
import glob, html, random, re, sys, urllib.parse
words = []
for name in sorted(glob.glob(sys.argv[1] + "/*.html")):
    text = open(name, encoding="utf-8").read()
    text = html.unescape(re.sub(r"<[^>]*>", " ", re.sub(r"(?s)<(script|style|title)[^>]*>.*?</\1>", " ", text)))
    words.append(re.findall(r"[A-Za-z]{3,}|[\u4e00-\u9fff]{2,}", text))
random.seed(20261216)
queries, seen = [], set()
while len(queries) < 520:
    page = random.choice([w for w in words if len(w) > 3])
    n = 1 + len(queries) % 3
    start = random.randrange(len(page) - n)
    q = " ".join(page[start:start + n]).lower()
    if q not in seen:
        seen.add(q)
        queries.append(q)
with open(sys.argv[2] + "/queries.txt", "w", encoding="utf-8") as f:
    f.write("\n".join(queries[:500]) + "\n")
with open(sys.argv[2] + "/ours.txt", "w") as f:
    f.write("".join("/newlibSearch.cgi?lib=B&v=1&q=%s\n" % urllib.parse.quote(q) for q in queries[:500]))
with open(sys.argv[2] + "/theirs.txt", "w") as f:
    f.write("".join("/search?content=bench&pattern=%s\n" % urllib.parse.quote(q) for q in queries[:500]))
with open(sys.argv[2] + "/spare.txt", "w") as f:
    f.write(urllib.parse.quote(queries[500]) + "\n")
PY

"$WORK/root/KeldoHS" "$(cat "$WORK/root/launch_token")" 0 localhost 0 </dev/null >"$WORK/server.out" 2>&1 &
KEL=$!
OURS="http://127.0.0.1:$KPORT/newlibSearch.cgi?lib=B&v=1&q="
# Ready once the library answers a query outside the list (grep reads the
# whole answer: with pipefail an early exit fails curl).
found() { curl -s -e "http://127.0.0.1:$KPORT/newindex.cgi" "${OURS}$(cat "$WORK/spare.txt")" 2>/dev/null | grep -c resultTable >/dev/null; }
for _ in $(seq 300); do
  found && break
  sleep 0.2
done
if ! found; then
  echo "search-page: KeldoHS does not find the library's pages"; tail -n 5 "$WORK/root/log/system.log"; exit 0
fi

# The same pages for kiwix-serve.
if ! bench/make-zim.sh "$WORK/pages/A" "$WORK/bench.zim" "$WORK/zim.log"; then
  echo "search-page: zimwriterfs failed:"; tail -n 5 "$WORK/zim.log"; exit 0
fi
ZPORT=$(free_port)
kiwix-serve --address=127.0.0.1 --port="$ZPORT" "$WORK/bench.zim" >"$WORK/kiwix.log" 2>&1 &
KIWIX=$!
for _ in $(seq 50); do
  [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$ZPORT/search?content=bench&pattern=$(cat "$WORK/spare.txt")")" = 200 ] && break
  sleep 0.2
done

# "<requests> <requests/s> <p50 ms> <p99 ms> <failed>" of one run.
load() { "$BUILD/bin/bench_http_load" "$@"; }
printf "%-34s %6s %10s %9s %9s %7s\n" "run" "conns" "requests/s" "p50 ms" "p99 ms" "failed"
declare -A R P50 P99
report() {  # name conns figures...
  local name=$1 conns=$2
  shift 2
  R["$name $conns"]=$2
  P50["$name $conns"]=$3
  P99["$name $conns"]=$4
  printf "%-34s %6s %10s %9s %9s %7s\n" "$name" "$conns" "$2" "$3" "$4" "$5"
}
# Cold: every query once, on servers that have not seen any of them.
report "KeldoHS cold (500 distinct)" 8 $(load "$KPORT" 8 "$WORK/ours.txt")
report "kiwix-serve cold (500 distinct)" 8 $(load "$ZPORT" 8 "$WORK/theirs.txt")
# Warm: the same list again, cycled.
for c in 1 8; do
  report "KeldoHS warm" "$c" $(load "$KPORT" "$c" "$WORK/ours.txt" "$SECONDS_PER_RUN")
  report "kiwix-serve warm" "$c" $(load "$ZPORT" "$c" "$WORK/theirs.txt" "$SECONDS_PER_RUN")
done

ratio() { awk -v k="${R["$1"]:-0}" -v z="${R["$2"]:-0}" 'BEGIN { if (z > 0) printf "%.2f", k / z; else printf "-" }'; }
echo
printf "%-44s %10s %10s\n" "goal (cold, 8 connections)" "figure" "goal"
printf "%-44s %10s %10s\n" "KeldoHS / kiwix-serve requests per second" "$(ratio "KeldoHS cold (500 distinct) 8" "kiwix-serve cold (500 distinct) 8")" ">=5"
printf "%-44s %10s %10s\n" "KeldoHS p50 ms" "${P50["KeldoHS cold (500 distinct) 8"]}" "<=5"
printf "%-44s %10s %10s\n" "KeldoHS p99 ms" "${P99["KeldoHS cold (500 distinct) 8"]}" "<=50"
printf "%-44s %10s\n" "warm, 1 connection: KeldoHS / kiwix-serve" "$(ratio "KeldoHS warm 1" "kiwix-serve warm 1")"
printf "%-44s %10s\n" "warm, 8 connections: KeldoHS / kiwix-serve" "$(ratio "KeldoHS warm 8" "kiwix-serve warm 8")"
peak_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || echo -; }
echo
echo "peak RSS: KeldoHS $(peak_kb "$KEL") KB, kiwix-serve $(peak_kb "$KIWIX") KB"
