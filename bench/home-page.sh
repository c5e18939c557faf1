#!/usr/bin/env bash
# Load figures of the new home page: 300 kpgbuild libraries in 20 folders of
# the library tree plus 50 libraries of the server list; wrk at 1 and 8
# connections on /newindex.cgi with its default tab (the custom tree) and
# with navi=kpg_manage (the library table), beside nginx serving the same
# bytes saved as files; prints both rates and their ratios. Goal: at least
# a tenth of nginx's rate at 8 connections. Not part of `make test`.
#
#   bench/home-page.sh            (BUILD=build, BENCH_SECONDS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SECONDS_PER_RUN="${BENCH_SECONDS:-5}"

. bench/peer-support.sh
bench_start home-page

lay_out_300_libraries

start_keldohs "$WORK/root"

HOME_PAGE="/newindex.cgi"
MANAGE="/newindex.cgi?navi=kpg_manage"
save_replies "home=$HOME_PAGE" "manage=$MANAGE"
if [ "$(table_rows manage)" -lt 350 ]; then
  echo "home-page: the library table lacks libraries" >&2
  exit 1
fi

start_nginx "$WORK" "$WORK/root/doc_root" text/html
# The peer must serve the very bytes.
nginx_serves_same home manage

beside_nginx 0.1 "home, default tab|http://127.0.0.1:$PORT$HOME_PAGE|http://127.0.0.1:$NGINX_PORT/home.html" \
  "home, library management|http://127.0.0.1:$PORT$MANAGE|http://127.0.0.1:$NGINX_PORT/manage.html"
stop_keldohs "$PORT"
