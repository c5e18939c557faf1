#!/usr/bin/env bash
# Load figures of KeldoHS: requests per second and latency (wrk) for a
# 100 KB static file and a small servlet page, with 1 and 8 connections,
# beside nginx serving the same file on another loopback port, and their
# ratio. Not part of `make test`.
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
  wrk -t"$threads" -c"$2" -d"${SECONDS_PER_RUN}s" --latency "$1" | awk '
    /^    Latency/ { avg = $2 }
    /^     99%/    { p99 = $2 }
    /^Requests\/sec:/ { rps = $2 }
    END { printf "%s %s %s\n", rps, avg, p99 }'
}

printf "%-26s %5s %12s %10s %10s\n" "target" "conns" "requests/s" "latency" "p99"
declare -A RPS
for conns in 1 8; do
  for target in "KeldoHS static 100 KB|http://127.0.0.1:$PORT/bench100k.html" \
                "KeldoHS servlet page|http://127.0.0.1:$PORT/index.cgi" \
                "nginx static 100 KB|http://127.0.0.1:$NGINX_PORT/bench100k.html"; do
    name="${target%%|*}"
    read -r rps avg p99 < <(measure "${target#*|}" "$conns")
    RPS["$name $conns"]="$rps"
    printf "%-26s %5s %12s %10s %10s\n" "$name" "$conns" "$rps" "$avg" "$p99"
  done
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
