#!/usr/bin/env bash
# The search result pages against kiwix-serve's search over the same real
# manual: the Python 3 documentation of Debian's python3-doc (some 500 HTML
# pages) packed as a library (kpgbuild --build-index, found by the start-up
# scan) and as a ZIM (zimwriterfs), both served on loopback side by side.
#
# Queries (bench/search-queries.py): thousands, distinct, drawn from the
# manual's own text: single words, word pairs, misspelt words and pairs
# that find nothing, shuffled so that the connections, which take the next
# query of one list, never run one another's order. Every run sends each
# query of its own list once (cold: no server has seen it) through
# bench_http_load; every repetition starts the servers afresh. Runs: one
# library at 8 and at 1 connection (/newlibSearch.cgi beside
# /search?content=), then four libraries of the same manual searched across
# all (/newhomeSearch.cgi beside kiwix-serve's search of four ZIMs). Also
# the first search after a start (a word of the text) beside the median of
# the five after it, and the peak resident
# memory of the servers. With BENCH_BASE another build of ours (the main
# branch's, say) runs beside on lists of its own, for figures before and
# after under the same load. Prints each repetition, then the medians, the
# ratios and the goals (cold at 8 connections: five times kiwix-serve's
# rate, p50 at most 5 ms, p99 at most 50 ms; 1 connection p50 at most 3 ms;
# peak memory with one library at most kiwix-serve's; the first search
# within twice the next). Says so and stops when a tool is missing. Not
# part of `make test`.
#
# Usage: bench/search-page.sh [build folder]  (BENCH_REPS=3, BENCH_QUERIES=3000
#        a run, BENCH_PEER_QUERIES=400 of them for kiwix-serve, BENCH_BASE=build
#        folder, BENCH_CORPUS=folder that keeps the pages, libraries and ZIMs
#        for the next runs; tools and the manual: KELDO_BENCH_DEPS=1
#        scripts/install-deps)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
REPS=${BENCH_REPS:-3}
QUERIES=${BENCH_QUERIES:-3000}
PEER_QUERIES=${BENCH_PEER_QUERIES:-400}
BASE=${BENCH_BASE:-}
MANUAL=${BENCH_MANUAL:-/usr/share/doc/python3/html}
KELDO_BENCH_DEPS=1 scripts/install-deps
for tool in zimwriterfs kiwix-serve python3 curl; do
  if ! command -v "$tool" >/dev/null; then
    echo "search-page: $tool is not installed (KELDO_BENCH_DEPS=1 scripts/install-deps); no comparison"
    exit 0
  fi
done
if [ ! -f "$MANUAL/index.html" ]; then
  echo "search-page: no manual at $MANUAL (python3-doc: KELDO_BENCH_DEPS=1 scripts/install-deps)"
  exit 0
fi
for build in "$BUILD" ${BASE:+"$BASE"}; do
  if [ ! -x "$build/bin/bench_http_load" ] || [ ! -x "$build/bin/kpgbuild" ] || [ ! -x "$build/root/KeldoHS" ]; then
    echo "search-page: build and lay out the installation first (make root BUILD=$build)"
    exit 0
  fi
done
WHO="ours"
[ -n "$BASE" ] && WHO="ours base"
WORK=$(mktemp -d)
SERVERS=
stop_servers() {
  for pid in $SERVERS; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  SERVERS=
}
cleanup() {
  stop_servers
  rm -rf "$WORK"
}
trap cleanup EXIT
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# The pages, libraries and ZIMs: made in the work folder, or once in
# BENCH_CORPUS and taken from there by the runs after.
CORPUS=${BENCH_CORPUS:-$WORK}
mkdir -p "$CORPUS"
if [ ! -f "$CORPUS/complete" ]; then
  rm -rf "$CORPUS/pages"
  # The manual's pages, without the reST sources and downloads beside them.
  cp -rL "$MANUAL" "$CORPUS/pages"
  rm -rf "$CORPUS/pages/_sources" "$CORPUS/pages/_downloads"
  # Package paths are lower case: the letter pages of the general index go
  # (from both servers' copies alike).
  find "$CORPUS/pages" -type f -name '*[A-Z]*' -delete
  for n in 1 2 3 4; do
    if ! "$BUILD/bin/kpgbuild" --src "$CORPUS/pages" --out "$CORPUS/lib$n.kpg" --id "PY$n" --version 1 \
        --name "Python $n" --build-index --analyzer-root "$BUILD/root" >"$WORK/kpg.log" 2>&1; then
      echo "search-page: kpgbuild failed:"; tail -n 5 "$WORK/kpg.log"; exit 0
    fi
    # Four books of their own for kiwix-serve (a copy would be the same book).
    if ! bench/make-zim.sh "$CORPUS/pages" "$CORPUS/py$n.zim" "$WORK/zim.log"; then
      echo "search-page: zimwriterfs failed:"; tail -n 5 "$WORK/zim.log"; exit 0
    fi
  done
  touch "$CORPUS/complete"
fi
PAGES=$(find "$CORPUS/pages" -name '*.html' | wc -l)
python3 bench/search-queries.py "$CORPUS/pages" "$WORK" "$QUERIES" "$REPS" "$PEER_QUERIES" $WHO theirs -- \
  one8 one1 all8 all1 || exit 0

# A fresh installation of build $2 with the libraries $1 (count) and our
# server on it, in folder $3; its port in PORT_OF.
start_keldo() {
  local root="$WORK/$3" port
  rm -rf "$root"
  cp -r "$2/root" "$root"
  rm -f "$root/libraries/"*.kpg
  for n in $(seq "$1"); do cp "$CORPUS/lib$n.kpg" "$root/libraries/"; done
  port=$(free_port)
  sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$port\"/>|" "$root/config.xml"
  "$root/KeldoHS" "$(cat "$root/launch_token")" 0 localhost 0 </dev/null >"$root/server.out" 2>&1 &
  LAST_PID=$!
  SERVERS="$SERVERS $LAST_PID"
  PORT_OF=$port
  # Ready once the start-up index work has ended (no search before it):
  # the index worker's start is slow on a busy machine.
  for _ in $(seq 3000); do
    [ "$(curl -s "http://127.0.0.1:$port/newDownloadAction.cgi?action=CheckInitIndex" 2>/dev/null)" = false ] && return 0
    sleep 0.2
  done
  echo "search-page: KeldoHS ($2) did not end its start-up"; tail -n 5 "$root/log/system.log"; return 1
}
start_kiwix() {
  local zims=() port
  port=$(free_port)
  for n in $(seq "$1"); do zims+=("$CORPUS/py$n.zim"); done
  kiwix-serve --address=127.0.0.1 --port="$port" "${zims[@]}" >"$WORK/kiwix.log" 2>&1 &
  LAST_PID=$!
  SERVERS="$SERVERS $LAST_PID"
  PORT_OF=$port
  for _ in $(seq 100); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/search?content=py1&pattern=python")" = 200 ] && return 0
    sleep 0.2
  done
  echo "search-page: kiwix-serve does not answer"; tail -n 5 "$WORK/kiwix.log"; return 1
}
# The time of one answer in ms: port, path.
ms() { curl -s -o /dev/null -e "http://127.0.0.1:$1/newindex.cgi" -w '%{time_total}' "http://127.0.0.1:$1$2" | awk '{printf "%.1f", $1 * 1000}'; }
peak_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
# "<requests> <requests/s> <p50 ms> <p99 ms> <failed>" of one run.
load() { "$BUILD/bin/bench_http_load" "$@"; }

echo "manual: $PAGES pages of $MANUAL; $QUERIES distinct queries a run at 8 connections, $PEER_QUERIES for" \
  "kiwix-serve; load at the start $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-4s %-38s %10s %9s %9s %7s\n" "rep" "run" "requests/s" "p50 ms" "p99 ms" "failed"
FIG="$WORK/figures.txt"
: >"$FIG"
declare -A PORT PID NAME
NAME[ours]="KeldoHS"
NAME[base]="KeldoHS (base)"
NAME[theirs]="kiwix-serve"
for rep in $(seq "$REPS"); do
  for libs in 1 4; do
    for who in $WHO; do
      if [ "$who" = ours ]; then build=$BUILD; else build=$BASE; fi
      start_keldo "$libs" "$build" "root-$who" || exit 0
      PORT[$who]=$PORT_OF
      PID[$who]=$LAST_PID
    done
    start_kiwix "$libs" || exit 0
    PORT[theirs]=$PORT_OF
    PID[theirs]=$LAST_PID
    scope=$([ "$libs" = 1 ] && echo one || echo all)
    if [ "$libs" = 1 ]; then
      for who in $WHO; do
        times=()
        while read -r q; do times+=("$(ms "${PORT[$who]}" "/newlibSearch.cgi?lib=PY1&v=1&q=$q")"); done \
          <"$WORK/first-$who-$rep.txt"
        # The first, and the median of the five distinct ones after it.
        s=$(printf '%s\n' "${times[@]:1}" | sort -n | sed -n 3p)
        echo "first $who ${times[0]} $s" >>"$FIG"
        printf "%-4s %-38s %s ms, the next distinct ones %s ms (median)\n" "$rep" "${NAME[$who]}: first search" \
          "${times[0]}" "$s"
      done
    fi
    for conns in 8 1; do
      run="$scope$conns"
      for who in $WHO theirs; do
        read -r _ rps p50 p99 failed <<<"$(load "${PORT[$who]}" "$conns" "$WORK/$who-$run-$rep.txt")"
        echo "$who $run $rps $p50 $p99" >>"$FIG"
        printf "%-4s %-38s %10s %9s %9s %7s\n" "$rep" "${NAME[$who]}, $libs lib, $conns conn" "$rps" "$p50" "$p99" "$failed"
      done
    done
    for who in $WHO theirs; do
      echo "rss $who $libs $(peak_kb "${PID[$who]}")" >>"$FIG"
      printf "%-4s %-38s %s KB\n" "$rep" "${NAME[$who]}: peak RSS, $libs lib" "$(peak_kb "${PID[$who]}")"
    done
    stop_servers
  done
done

echo
python3 - "$FIG" "$(cut -d' ' -f1-3 /proc/loadavg)" $WHO <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
servers = sys.argv[3:]
def med(values):
    return statistics.median(values) if values else float("nan")
def fig(who, run, col):
    return med([float(r[col]) for r in rows if r[0] == who and r[1] == run])
def rss(who, libs):
    return med([float(r[3]) for r in rows if r[0] == "rss" and r[1] == who and r[2] == libs])
def ratio(a, b):
    return a / b if b else float("nan")
RUNS = (("one8", "one library, 8 connections"), ("one1", "one library, 1 connection"),
        ("all8", "four libraries, 8 connections"), ("all1", "four libraries, 1 connection"))
print("medians of the repetitions (load at the end: %s)" % sys.argv[2])
print("%-14s %-31s %9s %9s %7s %8s %9s" % ("server", "run", "r/s", "kiwix", "ratio", "p50 ms", "p99 ms"))
for who in servers + ["theirs"]:
    for run, label in RUNS:
        o, k = fig(who, run, 2), fig("theirs", run, 2)
        print("%-14s %-31s %9.1f %9.1f %7.2f %8.2f %9.2f" % ("kiwix-serve" if who == "theirs" else who, label, o, k,
                                                            ratio(o, k), fig(who, run, 3), fig(who, run, 4)))
for who in servers:
    first = med([float(r[2]) for r in rows if r[0] == "first" and r[1] == who])
    nxt = med([float(r[3]) for r in rows if r[0] == "first" and r[1] == who])
    print()
    print("%-58s %10s %6s" % ("goals: " + who, "figure", "goal"))
    for label, value, goal in (
            ("one library, 8 conn: rate over kiwix-serve's", ratio(fig(who, "one8", 2), fig("theirs", "one8", 2)), ">=5"),
            ("one library, 8 conn: p50 ms", fig(who, "one8", 3), "<=5"),
            ("one library, 8 conn: p99 ms", fig(who, "one8", 4), "<=50"),
            ("four libraries, 8 conn: rate over kiwix-serve's", ratio(fig(who, "all8", 2), fig("theirs", "all8", 2)), ">=5"),
            ("four libraries, 8 conn: p50 ms", fig(who, "all8", 3), "<=5"),
            ("four libraries, 8 conn: p99 ms", fig(who, "all8", 4), "<=50"),
            ("one library, 1 conn: p50 ms", fig(who, "one1", 3), "<=3"),
            ("peak RSS, one library, over kiwix-serve's", ratio(rss(who, "1"), rss("theirs", "1")), "<=1"),
            ("peak RSS, four libraries, over kiwix-serve's", ratio(rss(who, "4"), rss("theirs", "4")), ""),
            ("first search after a start over the next", ratio(first, nxt), "<=2")):
        print("%-58s %10.2f %6s" % (label, value, goal))
PY
