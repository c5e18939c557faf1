#!/usr/bin/env bash
# Our searches against kiwix-serve's full-text search over the same pages:
# bench_search writes its generated pages as HTML, zimwriterfs makes a ZIM
# with its full-text index, kiwix-serve answers /search on a free loopback
# port, and wrk with 1 and 8 connections cycles the same words. Prints our
# queries per second (SearchPage, one library, no HTTP) over kiwix-serve's
# requests per second; the goal is 5 at 8 connections. Says so and stops
# when a tool is missing or does not run.
#
# Usage: bench/search-vs-kiwix.sh [build folder]   (tools: KELDO_BENCH_DEPS=1 scripts/install-deps)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
BENCH="$BUILD/bin/bench_search"
for tool in zimwriterfs kiwix-serve wrk python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "search-vs-kiwix: $tool is not installed (KELDO_BENCH_DEPS=1 scripts/install-deps); no comparison"
    exit 0
  fi
done
if [ ! -x "$BENCH" ]; then
  echo "search-vs-kiwix: $BENCH is not built; no comparison"
  exit 0
fi
WORK=$(mktemp -d)
SERVER=
cleanup() {
  [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BENCH" --write-pages "$WORK/pages" >/dev/null || { echo "search-vs-kiwix: bench_search could not write the pages"; exit 0; }
if ! bench/make-zim.sh "$WORK/pages/A" "$WORK/bench.zim" "$WORK/zim.log"; then
  echo "search-vs-kiwix: zimwriterfs failed:"; tail -n 5 "$WORK/zim.log"; exit 0
fi
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
kiwix-serve --address=127.0.0.1 --port="$PORT" "$WORK/bench.zim" >"$WORK/kiwix.log" 2>&1 &
SERVER=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break
  sleep 0.2
done
URL="http://127.0.0.1:$PORT/search?content=bench&pattern="
if [ "$(curl -s -o /dev/null -w '%{http_code}' "${URL}router")" != 200 ]; then
  echo "search-vs-kiwix: kiwix-serve does not answer its search route"; tail -n 5 "$WORK/kiwix.log"; exit 0
fi
# The same words as our query kinds, cycled by wrk.
python3 - "$WORK/pages/words.txt" "$WORK/cycle.lua" <<'PY'
import sys, urllib.parse
words = [urllib.parse.quote(w.strip()) for w in open(sys.argv[1], encoding="utf-8") if w.strip()]
with open(sys.argv[2], "w") as f:
    f.write("words = {" + ",".join('"%s"' % w for w in words) + "}\ni = 0\n")
    f.write("request = function()\n  i = i % #words + 1\n  return wrk.format(nil, wrk.path .. words[i])\nend\n")
PY
kiwix_rps() {
  wrk -t "$1" -c "$1" -d 8s -s "$WORK/cycle.lua" "$URL" 2>/dev/null | awk '/Requests\/sec/ {print $2}'
}
K1=$(kiwix_rps 1)
K8=$(kiwix_rps 8)
OURS=$("$BENCH" 20 | awk '/^QPS1/ {q1=$2} /^QPS8/ {q8=$2} END {print q1, q8}')
read -r Q1 Q8 <<<"$OURS"
printf 'kiwix-serve /search: %s req/s with 1 connection, %s with 8\n' "$K1" "$K8"
printf 'ours (SearchPage, one library, no HTTP): %s q/s on 1 thread, %s on 8\n' "$Q1" "$Q8"
python3 -c "import sys; q1,q8,k1,k8=map(float,sys.argv[1:]); print('ratio ours/kiwix: %.2f at 1, %.2f at 8 (goal 5 at 8)' % (q1/k1, q8/k8))" \
  "$Q1" "$Q8" "$K1" "$K8" || echo "search-vs-kiwix: no figures to compare"
