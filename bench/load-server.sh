#!/usr/bin/env bash
# Load figures of KeldoHS beside its peers, each run side by side in one
# run on loopback (wrk, keep-alive, 1 and 8 connections), as ratios:
#
#   - topics of 10 KB and 100 KB out of a kpgbuild package of 1,000+ pages,
#     against nginx serving the bytes KeldoHS delivered as files and
#     kiwix-serve on a ZIM of the same pages (goals: 0.5 of nginx, 2 times
#     kiwix-serve);
#   - static files: a script of jscss.zip, the 161-byte index.html and a
#     100 KB file of doc_root/, against nginx serving the same files (goal:
#     0.7 of nginx);
#   - the peak resident memory of each server after the whole run.
#
# A servlet page and the static file with Connection: close are printed
# beside them. Not part of `make test`.
#
#   bench/load-server.sh            (BUILD=build, BENCH_SECONDS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SECONDS_PER_RUN="${BENCH_SECONDS:-5}"

. bench/peer-support.sh
bench_start load-server

# A private copy of the installation with a 100 KB page in its web root.
cp -r "$BUILD/root" "$WORK/root"
python3 -c 'import sys; line="0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-\n"; sys.stdout.write((line * 1601)[:102400])' \
  > "$WORK/root/doc_root/bench100k.html"
PORT="$(free_port)"
sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$PORT\"/>|" "$WORK/root/config.xml"

# A package of 1,000 pages of about 10 KB besides the measured 10 KB and
# 100 KB topics (kpgbuild), found by the start-up scan of the library
# folder; the same pages for kiwix-serve as a ZIM.
mkdir -p "$WORK/topics"
python3 - "$WORK/topics" <<'PY'
import sys
para = "<p>Configure the router interface and check the routing table before use.</p>\n"
def page(name, size):
    head = "<html><head><meta charset=\"utf-8\"><title>%s</title></head><body>\n" % name
    body = (para * (size // len(para) + 1))[: size - len(head) - 15]
    open("%s/%s.html" % (sys.argv[1], name), "w").write(head + body + "</body></html>\n")
page("topic10k", 10240)
page("topic100k", 102400)
for i in range(1000):
    page("page%04d" % i, 10240)
open(sys.argv[1] + "/index.html", "w").write("<html><head><title>Bench</title></head><body>bench</body></html>\n")
PY
"$BUILD/bin/kpgbuild" --src "$WORK/topics" --out "$WORK/root/libraries/bench.kpg" --id B --version 1 --name Bench >/dev/null

"$WORK/root/KeldoHS" "$(cat "$WORK/root/launch_token")" 0 localhost 0 </dev/null >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 200); do
  grep -q "Check HS Running state" "$WORK/root/log/system.log" 2>/dev/null && break
  sleep 0.05
done
PORT="$(sed -n 's/^current port is \([0-9]*\)$/\1/p' "$WORK/server.out" | head -1)"
[ -n "$PORT" ] || { echo "load-server: the server did not start" >&2; cat "$WORK/server.out" >&2; exit 1; }

# The script of jscss.zip that every page loads, as nginx serves it.
SCRIPT=js/jquery-1.4.2.js
mkdir -p "$WORK/root/doc_root/js"
unzip -p "$WORK/root/jscss.zip" "$SCRIPT" >"$WORK/root/doc_root/$SCRIPT"
start_nginx "$WORK" "$WORK/root/doc_root" text/html

# The topics as KeldoHS delivers them (page and insert), for nginx.
for _ in $(seq 1 100); do
  curl -sf "http://127.0.0.1:$PORT/pages/B/1/B/1/resources/topic10k.html" -o "$WORK/root/doc_root/topic10k.html" && break
  sleep 0.1
done
curl -sf "http://127.0.0.1:$PORT/pages/B/1/B/1/resources/topic100k.html" -o "$WORK/root/doc_root/topic100k.html"

KIWIX_PORT="$(free_port)"
KIWIX_BASE=""
if command -v zimwriterfs >/dev/null && command -v kiwix-serve >/dev/null &&
   bench/make-zim.sh "$WORK/topics" "$WORK/bench.zim" "$WORK/zim.log"; then
  kiwix-serve --port="$KIWIX_PORT" --address=127.0.0.1 "$WORK/bench.zim" >/dev/null 2>&1 &
  KIWIX_PID=$!
  for _ in $(seq 1 100); do
    for base in "content/bench" "bench/A" "content/bench/A" "bench"; do
      if curl -sf "http://127.0.0.1:$KIWIX_PORT/$base/topic10k.html" -o /dev/null; then KIWIX_BASE="$base"; break 2; fi
    done
    sleep 0.1
  done
fi
[ -n "$KIWIX_BASE" ] || echo "load-server: kiwix-serve gave no page; its columns stay empty" >&2

K="http://127.0.0.1:$PORT"
N="http://127.0.0.1:$NGINX_PORT"
Z="${KIWIX_BASE:+http://127.0.0.1:$KIWIX_PORT/$KIWIX_BASE}"
printf "%-26s %5s %12s %10s %10s\n" "target" "conns" "requests/s" "latency" "p99"
declare -A RPS
for conns in 1 8; do
  for target in "KeldoHS topic 10 KB|$K/pages/B/1/B/1/resources/topic10k.html" \
                "nginx topic 10 KB|$N/topic10k.html" \
                "kiwix topic 10 KB|${Z:+$Z/topic10k.html}" \
                "KeldoHS topic 100 KB|$K/pages/B/1/B/1/resources/topic100k.html" \
                "nginx topic 100 KB|$N/topic100k.html" \
                "kiwix topic 100 KB|${Z:+$Z/topic100k.html}" \
                "KeldoHS jscss script|$K/$SCRIPT" \
                "nginx jscss script|$N/$SCRIPT" \
                "KeldoHS static 161 B|$K/index.html" \
                "nginx static 161 B|$N/index.html" \
                "KeldoHS static 100 KB|$K/bench100k.html" \
                "nginx static 100 KB|$N/bench100k.html" \
                "KeldoHS servlet page|$K/index.cgi" \
                "KeldoHS static close|close $K/bench100k.html" \
                "nginx static close|close $N/bench100k.html"; do
    name="${target%%|*}"
    url="${target#*|}"
    if [ -z "$url" ]; then RPS["$name $conns"]=0; continue; fi
    read -r rps avg p99 < <(measure "$url" "$conns")
    RPS["$name $conns"]="$rps"
    printf "%-26s %5s %12s %10s %10s\n" "$name" "$conns" "$rps" "$avg" "$p99"
  done
done

# The goals' table: ours / peer's requests per second, and the goal.
echo
printf "%-44s %8s %8s %6s\n" "KeldoHS / peer, requests per second" "1 conn" "8 conns" "goal"
row() {  # label keldo-name peer-name goal
  local v1 v8
  v1="$(awk -v k="${RPS["$2 1"]:-0}" -v n="${RPS["$3 1"]:-0}" 'BEGIN { if (n > 0) printf "%.2f", k / n; else printf "-" }')"
  v8="$(awk -v k="${RPS["$2 8"]:-0}" -v n="${RPS["$3 8"]:-0}" 'BEGIN { if (n > 0) printf "%.2f", k / n; else printf "-" }')"
  printf "%-44s %8s %8s %6s\n" "$1" "$v1" "$v8" "$4"
}
row "topic 10 KB / nginx" "KeldoHS topic 10 KB" "nginx topic 10 KB" ">=0.5"
row "topic 100 KB / nginx" "KeldoHS topic 100 KB" "nginx topic 100 KB" ">=0.5"
row "topic 10 KB / kiwix-serve" "KeldoHS topic 10 KB" "kiwix topic 10 KB" ">=2"
row "topic 100 KB / kiwix-serve" "KeldoHS topic 100 KB" "kiwix topic 100 KB" ">=2"
row "jscss.zip script / nginx" "KeldoHS jscss script" "nginx jscss script" ">=0.7"
row "doc_root 161 B / nginx" "KeldoHS static 161 B" "nginx static 161 B" ">=0.7"
row "doc_root 100 KB / nginx" "KeldoHS static 100 KB" "nginx static 100 KB" ">=0.7"
row "doc_root 100 KB, Connection: close / nginx" "KeldoHS static close" "nginx static close" ""

# Peak resident memory after the whole run (nginx: master and worker).
peak_kb() { local sum=0 p; for p in "$@"; do sum=$((sum + $(awk '/^VmHWM/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0))); done; echo "$sum"; }
echo
echo "peak RSS: KeldoHS $(peak_kb "$SERVER_PID") KB, nginx $(peak_kb "$NGINX_PID" $(pgrep -P "$NGINX_PID" || true)) KB, kiwix-serve $( [ -n "$KIWIX_PID" ] && peak_kb "$KIWIX_PID" || echo -) KB"

# The shell's stop request ends the server.
exec 4<>"/dev/tcp/127.0.0.1/$PORT"
printf 'EXIT_HTTP_SERVER\r\n\r\n' >&4
timeout 10 cat <&4 >/dev/null || true
wait "$SERVER_PID" || true
SERVER_PID=""
