#!/usr/bin/env bash
# Load figures of the library tables of the new home page: 300 kpgbuild
# libraries in 20 folders of the library tree plus 50 libraries of the
# server list; wrk at 1 and 8 connections on the library table
# (/newKpgManaAction.cgi?action=showContent) and the whole custom tree table
# (/newHomeAdm.cgi?action=loadLibs), beside nginx serving the same bytes
# saved as files (as bench/load-server.sh runs it); prints both rates and
# their ratios. Goal: at least a tenth of nginx's rate at 8 connections.
# Not part of `make test`.
#
#   bench/library-table.sh            (BUILD=build, BENCH_SECONDS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SECONDS_PER_RUN="${BENCH_SECONDS:-5}"

. bench/peer-support.sh
bench_start library-table

lay_out_300_libraries

start_keldohs "$WORK/root"

TABLE="/newKpgManaAction.cgi?action=showContent"
TREE="/newHomeAdm.cgi?action=loadLibs&folderId=&timestamp=1"
save_replies "table=$TABLE" "tree=$TREE"
if [ "$(table_rows table)" -lt 350 ]; then
  echo "library-table: the table lacks libraries" >&2
  exit 1
fi

start_nginx "$WORK" "$WORK/root/doc_root" text/plain
# The peer must serve the very bytes.
nginx_serves_same table tree

beside_nginx 0.1 "library table|http://127.0.0.1:$PORT$TABLE|http://127.0.0.1:$NGINX_PORT/table.html" \
  "tree table|http://127.0.0.1:$PORT$TREE|http://127.0.0.1:$NGINX_PORT/tree.html"
stop_keldohs "$PORT"
