#!/usr/bin/env bash
# Load figures of KeldoHS: requests per second and latency (wrk) for a
# 100 KB static file and a small servlet page, with 1 and 8 connections,
# beside nginx serving the same file on another loopback port, and their
# ratio. Not part of `make test`.
#
# Also topics of 10 KB and 100 KB out of a kpgbuild package beside nginx
# serving the bytes KeldoHS delivered and kiwix-serve on a ZIM of the same
# pages, and the static file with Connection: close.
#
#   bench/load-server.sh            (BUILD=build, BENCH_SECONDS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SECONDS_PER_RUN="${BENCH_SECONDS:-5}"

KELDO_BENCH_DEPS=1 scripts/install-deps
if [ ! -x "$BUILD/root/KeldoHS" ]; then
  echo "load-server: build and lay out the installation first (make root BUILD=$BUILD)" >&2
  exit 1
fi
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"

WORK="$(mktemp -d)"
SERVER_PID=""
NGINX_PID=""
cleanup() {
  [ -n "${KIWIX_PID:-}" ] && kill "$KIWIX_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# A private copy of the installation with a 100 KB page in its web root.
cp -r "$BUILD/root" "$WORK/root"
python3 -c 'import sys; line="0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-\n"; sys.stdout.write((line * 1601)[:102400])' \
  > "$WORK/root/doc_root/bench100k.html"
PORT="$(free_port)"
sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$PORT\"/>|" "$WORK/root/config.xml"

# A package of 10 KB and 100 KB topics (kpgbuild), found by the start-up
# scan of the library folder; the same pages for kiwix-serve as a ZIM.
mkdir -p "$WORK/topics"
python3 - "$WORK/topics" <<'PY'
import sys
para = "<p>Configure the router interface and check the routing table before use.</p>\n"
for name, size in (("topic10k", 10240), ("topic100k", 102400)):
    head = "<html><head><meta charset=\"utf-8\"><title>%s</title></head><body>\n" % name
    body = (para * (size // len(para) + 1))[: size - len(head) - 15]
    open("%s/%s.html" % (sys.argv[1], name), "w").write(head + body + "</body></html>\n")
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

NGINX_PORT="$(free_port)"
mkdir -p "$WORK/nginx"
cat >"$WORK/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  types { text/html html; }
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/root/doc_root;
  }
}
EOF
"$NGINX" -e "$WORK/nginx/error.log" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" &
NGINX_PID=$!
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$NGINX_PORT") 2>/dev/null && break
  sleep 0.05
done

# wrk URL connections -> "requests/s avg-latency p99-latency"
measure() {
  local threads=1
  [ "$2" -gt 1 ] && threads=2
  local url="$1" header=()
  if [ "${url%% *}" = close ]; then url="${url#close }"; header=(-H "Connection: close"); fi
  wrk -t"$threads" -c"$2" -d"${SECONDS_PER_RUN}s" --latency "${header[@]}" "$url" | awk '
    /^    Latency/ { avg = $2 }
    /^     99%/    { p99 = $2 }
    /^Requests\/sec:/ { rps = $2 }
    END { printf "%s %s %s\n", rps, avg, p99 }'
}

# The topics as KeldoHS delivers them (page and insert), for nginx.
for _ in $(seq 1 100); do
  curl -sf "http://127.0.0.1:$PORT/pages/B/1/B/1/resources/topic10k.html" -o "$WORK/root/doc_root/topic10k.html" && break
  sleep 0.1
done
curl -sf "http://127.0.0.1:$PORT/pages/B/1/B/1/resources/topic100k.html" -o "$WORK/root/doc_root/topic100k.html"

KIWIX_PORT="$(free_port)"
KIWIX_PID=""
KIWIX_BASE=""
if command -v zimwriterfs >/dev/null && command -v kiwix-serve >/dev/null; then
  python3 -c 'import base64,sys; open(sys.argv[1],"wb").write(base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="))' "$WORK/topics/favicon.png"
  zimwriterfs --welcome=index.html --illustration=favicon.png --language=eng --title=Bench --description=Bench \
    --creator=bench --publisher=bench --name=bench "$WORK/topics" "$WORK/bench.zim" >/dev/null 2>&1 || true
  if [ -f "$WORK/bench.zim" ]; then
    kiwix-serve --port="$KIWIX_PORT" --address=127.0.0.1 "$WORK/bench.zim" >/dev/null 2>&1 &
    KIWIX_PID=$!
    for _ in $(seq 1 100); do
      for base in "content/bench" "bench/A" "content/bench/A" "bench"; do
        if curl -sf "http://127.0.0.1:$KIWIX_PORT/$base/topic10k.html" -o /dev/null; then KIWIX_BASE="$base"; break 2; fi
      done
      sleep 0.1
    done
  fi
fi
[ -n "$KIWIX_BASE" ] || echo "load-server: kiwix-serve gave no page; its columns stay empty" >&2

printf "%-26s %5s %12s %10s %10s\n" "target" "conns" "requests/s" "latency" "p99"
declare -A RPS
for conns in 1 8; do
  for target in "KeldoHS static 100 KB|http://127.0.0.1:$PORT/bench100k.html" \
                "KeldoHS servlet page|http://127.0.0.1:$PORT/index.cgi" \
                "nginx static 100 KB|http://127.0.0.1:$NGINX_PORT/bench100k.html" \
                "KeldoHS topic 10 KB|http://127.0.0.1:$PORT/pages/B/1/B/1/resources/topic10k.html" \
                "nginx topic 10 KB|http://127.0.0.1:$NGINX_PORT/topic10k.html" \
                "kiwix topic 10 KB|${KIWIX_BASE:+http://127.0.0.1:$KIWIX_PORT/$KIWIX_BASE/topic10k.html}" \
                "KeldoHS topic 100 KB|http://127.0.0.1:$PORT/pages/B/1/B/1/resources/topic100k.html" \
                "nginx topic 100 KB|http://127.0.0.1:$NGINX_PORT/topic100k.html" \
                "kiwix topic 100 KB|${KIWIX_BASE:+http://127.0.0.1:$KIWIX_PORT/$KIWIX_BASE/topic100k.html}" \
                "KeldoHS static close|close http://127.0.0.1:$PORT/bench100k.html" \
                "nginx static close|close http://127.0.0.1:$NGINX_PORT/bench100k.html"; do
    name="${target%%|*}"
    url="${target#*|}"
    if [ -z "$url" ]; then RPS["$name $conns"]=0; continue; fi
    read -r rps avg p99 < <(measure "$url" "$conns")
    RPS["$name $conns"]="$rps"
    printf "%-26s %5s %12s %10s %10s\n" "$name" "$conns" "$rps" "$avg" "$p99"
  done
done
ratio() {  # label keldo-name peer-name conns
  awk -v k="${RPS["$2 $4"]:-0}" -v n="${RPS["$3 $4"]:-0}" -v l="$1" -v c="$4" \
    'BEGIN { if (n > 0) printf "%s, %d connection(s): %.2f\n", l, c, k / n }'
}
for conns in 1 8; do
  for size in "10 KB" "100 KB"; do
    ratio "KeldoHS/nginx requests/s, topic $size" "KeldoHS topic $size" "nginx topic $size" "$conns"
    ratio "KeldoHS/kiwix-serve requests/s, topic $size" "KeldoHS topic $size" "kiwix topic $size" "$conns"
  done
  ratio "KeldoHS/nginx requests/s, static 100 KB with Connection: close" "KeldoHS static close" "nginx static close" "$conns"
done
for conns in 1 8; do
  awk -v k="${RPS["KeldoHS static 100 KB $conns"]}" -v n="${RPS["nginx static 100 KB $conns"]}" -v c="$conns" \
    'BEGIN { if (n > 0) printf "KeldoHS/nginx requests/s, static 100 KB, %d connection(s): %.2f\n", c, k / n }'
done

# The shell's stop request ends the server.
exec 4<>"/dev/tcp/127.0.0.1/$PORT"
printf 'EXIT_HTTP_SERVER\r\n\r\n' >&4
timeout 10 cat <&4 >/dev/null || true
wait "$SERVER_PID" || true
SERVER_PID=""
