#!/usr/bin/env bash
# The library search result page against kiwix-serve's search over the same
# pages: the 1,000 pages of bench_search --write-pages as a library (kpgbuild
# --build-index, found by the start-up scan) and as a ZIM (zimwriterfs), both
# served on loopback; wrk with 1 and 8 connections cycles the same words over
# /newlibSearch.cgi and kiwix-serve's /search. Prints requests per second,
# the median latency and the ratios (goals: p50 at most 5 ms, five times
# kiwix-serve's rate at 8 connections). Says so and stops when a tool is
# missing. Not part of `make test`.
#
# Usage: bench/search-page.sh [build folder]  (BENCH_SECONDS=8; tools: KELDO_BENCH_DEPS=1 scripts/install-deps)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
SECONDS_PER_RUN=${BENCH_SECONDS:-8}
for tool in zimwriterfs kiwix-serve wrk python3 curl; do
  if ! command -v "$tool" >/dev/null; then
    echo "search-page: $tool is not installed (KELDO_BENCH_DEPS=1 scripts/install-deps); no comparison"
    exit 0
  fi
done
if [ ! -x "$BUILD/root/KeldoHS" ] || [ ! -x "$BUILD/bin/bench_search" ] || [ ! -x "$BUILD/bin/kpgbuild" ]; then
  echo "search-page: build and lay out the installation first (make root BUILD=$BUILD)"
  exit 0
fi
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
"$WORK/root/KeldoHS" "$(cat "$WORK/root/launch_token")" 0 localhost 0 </dev/null >"$WORK/server.out" 2>&1 &
KEL=$!
OURS="http://127.0.0.1:$KPORT/newlibSearch.cgi?lib=B&v=1&q="
# (grep reads the whole answer: with pipefail an early exit fails curl.)
found() { curl -s "${OURS}router" 2>/dev/null | grep -c resultTable >/dev/null; }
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
THEIRS="http://127.0.0.1:$ZPORT/search?content=bench&pattern="
for _ in $(seq 50); do
  [ "$(curl -s -o /dev/null -w '%{http_code}' "${THEIRS}router")" = 200 ] && break
  sleep 0.2
done

# The same words, cycled; userInput stays empty so no recent word is written.
python3 - "$WORK/pages/words.txt" "$WORK/cycle.lua" <<'PY'
import sys, urllib.parse
words = [urllib.parse.quote(w.strip()) for w in open(sys.argv[1], encoding="utf-8") if w.strip()]
with open(sys.argv[2], "w") as f:
    f.write("words = {" + ",".join('"%s"' % w for w in words) + "}\ni = 0\n")
    f.write("request = function()\n  i = i % #words + 1\n  return wrk.format(nil, wrk.path .. words[i])\nend\n")
PY
# "<requests/s> <p50 in ms>" of one wrk run.
run() {
  wrk -t "$1" -c "$1" -d "${SECONDS_PER_RUN}s" --latency -s "$WORK/cycle.lua" "$2" 2>/dev/null | awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Requests\/sec/ { rps = $2 } $1 == "50%" { p50 = ms($2) } END { printf "%s %.3f\n", rps, p50 }'
}
for c in 1 8; do
  read -r KR KP <<<"$(run $c "$OURS")"
  read -r ZR ZP <<<"$(run $c "$THEIRS")"
  printf 'KeldoHS /newlibSearch.cgi, %d connection(s): %s req/s, p50 %s ms\n' "$c" "$KR" "$KP"
  printf 'kiwix-serve /search,       %d connection(s): %s req/s, p50 %s ms\n' "$c" "$ZR" "$ZP"
  python3 -c "import sys; k,z,kp,zp=map(float,sys.argv[1:5]); print('ratio KeldoHS/kiwix-serve requests/s, %s connection(s): %.2f (p50 %.2f ms against %.2f ms)' % (sys.argv[5], k/z if z else 0, kp, zp))" \
    "$KR" "$ZR" "$KP" "$ZP" "$c" || echo "search-page: no figures to compare"
done
echo "goals: p50 at most 5 ms; five times kiwix-serve's requests/s at 8 connections"
