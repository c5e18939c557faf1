#!/usr/bin/env bash
# Memory of KeldoHS after a burst of connections: the search page of a
# kpgbuild library under wrk at 8 connections (the readers and caches a
# busy reader fills), then 500 connections for BURST_SECONDS (default 30),
# each a thread of its own. Prints the resident size before the burst, 12 s
# after it, their ratio (goal: at most 1.10) and the rates of both runs.
# Not part of `make test`.
#
#   bench/search-burst-memory.sh        (BUILD=build, BURST_SECONDS=30)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
BURST="${BURST_SECONDS:-30}"

. bench/peer-support.sh
bench_start search-burst-memory

"$BUILD/bin/bench_search" --write-pages "$WORK/pages" >/dev/null
cp -r "$BUILD/root" "$WORK/root"
rm -f "$WORK/root/libraries/"*.kpg
sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$(free_port)\"/>|" "$WORK/root/config.xml"
"$BUILD/bin/kpgbuild" --src "$WORK/pages/A" --out "$WORK/root/libraries/bench.kpg" --id B --version 1 \
  --name Bench --build-index --analyzer-root "$WORK/root" >"$WORK/kpg.log" 2>&1
start_keldohs "$WORK/root"
URL="http://127.0.0.1:$PORT/newlibSearch.cgi?lib=B&v=1&q=router"
for _ in $(seq 300); do
  curl -s -H "$(page_referer "$URL")" "$URL" | grep -c resultTable >/dev/null && break
  sleep 0.2
done

rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$SERVER_PID/status"; }
rate() { wrk -t"$1" -c"$2" -d"$3s" -H "$(page_referer "$URL")" "$URL" | awk '/^Requests\/sec:/ { print $2 }'; }

warm=$(rate 2 8 10)
sleep 5
before=$(rss_kb)
burst=$(rate 4 500 "$BURST")
sleep 12
after=$(rss_kb)
alive=$(curl -s -o /dev/null -w '%{http_code}' -H "$(page_referer "$URL")" "$URL")
stop_keldohs

printf "%-40s %10s\n" "requests/s at 8 connections" "$warm"
printf "%-40s %10s\n" "requests/s at 500 connections" "$burst"
printf "%-40s %10s\n" "answer after the burst" "$alive"
printf "%-40s %10s KB\n" "resident before the burst" "$before"
printf "%-40s %10s KB\n" "resident 12 s after the burst" "$after"
printf "%-40s %10s %10s\n" "after / before" "$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.2f", a / b }')" "<=1.10"
