# Pieces the load benchmarks share, sourced by them from the source folder:
# their start (dependencies, installation, private folder), a free port,
# nginx serving a folder beside KeldoHS, and wrk's figures. BUILD names the
# build folder; SECONDS_PER_RUN is each run's length.

# bench_start NAME: the benchmarks' Debian packages, the installation that
# `make root` laid out in BUILD, and a private folder WORK that goes at the
# end with the servers the script started (SERVER_PID, NGINX_PID, KIWIX_PID).
bench_start() {
  KELDO_BENCH_DEPS=1 scripts/install-deps
  if [ ! -x "$BUILD/root/KeldoHS" ]; then
    echo "$1: build and lay out the installation first (make root BUILD=$BUILD)" >&2
    exit 1
  fi
  NGINX="$(command -v nginx || echo /usr/sbin/nginx)"
  WORK="$(mktemp -d)"
  SERVER_PID=""
  NGINX_PID=""
  KIWIX_PID=""
  trap bench_cleanup EXIT
}

bench_cleanup() {
  local pid
  for pid in "$KIWIX_PID" "$NGINX_PID" "$SERVER_PID"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}

# start_keldohs ROOT: the installation's KeldoHS, its output in WORK/server.out;
# waits for the start-up index work and sets SERVER_PID and PORT (the port
# it printed). Exits with its output when it does not start.
start_keldohs() {
  local root="$1"
  "$root/KeldoHS" "$(cat "$root/launch_token")" 0 localhost 0 </dev/null >"$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 1 600); do
    grep -q "init index successfully" "$WORK/server.out" 2>/dev/null && break
    sleep 0.1
  done
  PORT="$(sed -n 's/^current port is \([0-9]*\)$/\1/p' "$WORK/server.out" | head -1)"
  if [ -z "$PORT" ]; then
    echo "the server did not start" >&2
    cat "$WORK/server.out" >&2
    exit 1
  fi
}

# stop_keldohs [PORT]: asks the server of start_keldohs (on PORT, else
# $PORT) to stop and waits for it.
stop_keldohs() {
  exec 4<>"/dev/tcp/127.0.0.1/${1:-$PORT}"
  printf 'EXIT_HTTP_SERVER\r\n\r\n' >&4
  timeout 10 cat <&4 >/dev/null || true
  wait "$SERVER_PID" || true
  SERVER_PID=""
}

# bench_user NAME: a private configuration folder (XDG_CONFIG_HOME in WORK)
# whose account store reports NAME as logged in, and a private download
# folder WORK/downloads in the shell's registry (the group-space benchmarks).
bench_user() {
  export XDG_CONFIG_HOME="$WORK/config"
  mkdir -p "$XDG_CONFIG_HOME/keldo" "$WORK/downloads"
  printf 'KeldoRegistry 1\nK\tHKEY_CURRENT_USER\\\\CurrentUser\nV\t1\tname\t%s\n' "$1" >"$XDG_CONFIG_HOME/keldo/accountinfo"
  printf 'KeldoRegistry 1\nK\tHKEY_CURRENT_USER\\\\SOFTWARE\\\\Keldo\\\\KeldoVell\nV\t1\tdownload\t%s/\n' "$WORK/downloads" \
    >"$XDG_CONFIG_HOME/keldo/registry"
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# start_nginx WORK DOC_ROOT TYPE: nginx on a free port serving DOC_ROOT's
# .html files as TYPE, its files under WORK/nginx; sets NGINX_PORT and
# NGINX_PID. nginx's workers drop root's rights, so the folders from WORK
# down to DOC_ROOT (inside it) are made theirs to enter and its files
# theirs to read; without that they answered 403 to every request.
start_nginx() {
  local work="$1" root="$2" type="$3" dir
  dir="$root"
  while [ "${dir#"$work"}" != "$dir" ]; do
    chmod a+x "$dir"
    dir="$(dirname "$dir")"
  done
  chmod -R a+rX "$root"
  NGINX_PORT="$(free_port)"
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<NGINX_CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { $type html; }
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $root;
  }
}
NGINX_CONF
  "${NGINX:-/usr/sbin/nginx}" -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  NGINX_PID=$!
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$NGINX_PORT") 2>/dev/null && break
    sleep 0.05
  done
}

# page_referer URL: a Referer line of our home page on URL's server. The
# benchmarks ask as our pages' scripts do: a browser's request to a path
# that changes state must name one of our pages (nginx ignores it).
page_referer() { printf 'Referer: %s/newindex.cgi' "$(printf %s "$1" | cut -d/ -f1-3)"; }
# page_curl ARGS...: curl as our pages ask the server on PORT.
page_curl() { curl -H "$(page_referer "http://127.0.0.1:$PORT")" "$@"; }
# program_curl ARGS...: curl as the system's programs ask (the shell's
# login, say): HTTP/1.0 without a Host line, which browsers always send.
program_curl() { curl --http1.0 -H 'Host:' "$@"; }

# measure URL CONNECTIONS -> "requests/s avg-latency p99-latency"; a URL
# given as "close URL" asks for Connection: close. A run with answers other
# than 2xx or 3xx reads "failed"; one with socket errors (time-outs on a
# loaded machine) has "*" after its p99.
measure() {
  local threads=1
  [ "$2" -gt 1 ] && threads=2
  local url="$1" header=()
  if [ "${url%% *}" = close ]; then url="${url#close }"; header=(-H "Connection: close"); fi
  wrk -t"$threads" -c"$2" -d"${SECONDS_PER_RUN}s" --latency -H "$(page_referer "$url")" "${header[@]}" "$url" | awk '
    /Non-2xx/ { bad = 1 }
    /Socket errors/ { note = "*" }
    /^    Latency/ { avg = $2 }
    /^     99%/    { p99 = $2 }
    /^Requests\/sec:/ { rps = $2 }
    END { if (bad) rps = "failed"; printf "%s %s %s%s\n", rps, avg, p99, note }'
}

# wrk_p50 URL SECONDS: wrk's median latency at one connection in
# microseconds; "failed" when an answer was not 2xx or 3xx.
wrk_p50() {
  wrk -t1 -c1 -d"$2s" --latency -H "$(page_referer "$1")" "$1" | awk '
    /Non-2xx/ { bad = 1 }
    /^     50%/ { v = $2 }
    END {
      if (bad || v == "") { print "failed"; exit }
      n = v + 0
      if (v ~ /ms$/) n = n * 1000; else if (v ~ /[0-9]s$/) n = n * 1000000
      printf "%.1f\n", n
    }'
}

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Rounds of two sides measured one after the other (so that both meet the
# same load of the machine), a round a line of WORK/rounds:
# round_median N: the median of column N; round_ratio A B: the median of
# the rounds' ratios of column A to column B.
round_median() { awk -v c="$1" '{ print $c }' "$WORK/rounds" | median; }
round_ratio() { awk -v a="$1" -v b="$2" '{ if ($b > 0) print $a / $b }' "$WORK/rounds" | median; }

# beside_nginx GOAL "PAGE|KeldoHS URL|nginx URL" ...: wrk at 1 and 8
# connections on each page as KeldoHS and nginx serve it, a table of the
# rates, then each page's ratio of KeldoHS to nginx (GOAL: the least one
# wanted at 8 connections).
beside_nginx() {
  local goal="$1" entry name conns rps avg p99
  shift
  local -A rates
  printf "%-26s %5s %12s %10s %10s\n" "target" "conns" "requests/s" "latency" "p99"
  for conns in 1 8; do
    for entry in "$@"; do
      name="${entry%%|*}"
      local urls="${entry#*|}"
      read -r rps avg p99 < <(measure "${urls%%|*}" "$conns")
      rates["KeldoHS $name $conns"]="$rps"
      printf "%-26s %5s %12s %10s %10s\n" "KeldoHS $name" "$conns" "$rps" "$avg" "$p99"
      read -r rps avg p99 < <(measure "${urls#*|}" "$conns")
      rates["nginx $name $conns"]="$rps"
      printf "%-26s %5s %12s %10s %10s\n" "nginx $name" "$conns" "$rps" "$avg" "$p99"
    done
  done
  for conns in 1 8; do
    for entry in "$@"; do
      name="${entry%%|*}"
      awk -v k="${rates["KeldoHS $name $conns"]}" -v n="${rates["nginx $name $conns"]}" -v t="$name" -v c="$conns" \
        -v goal="$goal" \
        'BEGIN { if (n > 0) printf "KeldoHS/nginx requests/s, %s, %d connection(s): %.3f (goal at 8: %s)\n", t, c, k / n, goal }'
    done
  done
}

# An installation under $WORK/root on a free port ($PORT) with 300
# kpgbuild packages of one page each (five product types of four
# versions), a library tree holding them in 20 folders of 15 and 50
# libraries of the server list: the library tables of the new home page at
# their size.
lay_out_300_libraries() {
  cp -r "$BUILD/root" "$WORK/root"
  rm -f "$WORK/root/libraries/"*.kpg
  PORT="$(free_port)"
  sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$PORT\"/>|" "$WORK/root/config.xml"

  mkdir -p "$WORK/pages"
  echo "<html><head><title>Home</title></head><body>home</body></html>" > "$WORK/pages/index.html"
  for i in $(seq -w 1 300); do
    "$BUILD/bin/kpgbuild" --src "$WORK/pages" --out "$WORK/root/libraries/lib$i.kpg" --id "LIB$i" --version "V100R00$((10#$i % 7))" \
      --name "Library $i" --field "productType=Product $((10#$i % 5))" --field "productVersion=R$((10#$i % 4))" \
      --field "issueDate=2014-01-$(printf %02d $((10#$i % 28 + 1)))" >/dev/null &
    [ $((10#$i % 8)) -eq 0 ] && wait
  done
  wait
  python3 - "$WORK/root" <<'PY'
import sys
root = sys.argv[1]
folders = []
for f in range(20):
    items = "".join('<item libid="LIB%03d" libversion="V100R00%d"/>' % (i, i % 7) for i in range(f * 15 + 1, f * 15 + 16))
    folders.append('<folder name="Folder %02d" folderId="%d" status="expanded">%s</folder>' % (f, 1000 + f, items))
open(root + "/appearance/LibTree.xml", "w").write(
    '<?xml version="1.0" encoding="UTF-8" ?><folder name="root">%s</folder>' % "".join(folders))
items = "".join(
    '<item libid="SRV%02d" libversion="V%d" libname="Server library %02d" browseurl="http://support.invalid/s%d" '
    'downloadurl="%s" productversion="R%d" downloadstatus="%s" date="2020-01-%02d" producttype="Product %d"/>'
    % (i, i % 3, i, i, "http://download.invalid/s%d.zip" % i if i % 5 else "", i % 4, "1" if i % 7 == 0 else "0",
       i % 28 + 1, i % 5) for i in range(50))
open(root + "/userdata/serverliblist.xml", "w").write(
    '<?xml version="1.0" encoding="UTF-8" ?><liblist>%s</liblist>' % items)
PY
}

# save_replies NAME=PATH...: the reply of the server of start_keldohs (on
# PORT) to each path, saved as WORK/root/doc_root/NAME.html; prints each
# one's bytes and table rows.
save_replies() {
  local pair name
  for pair in "$@"; do
    name="${pair%%=*}"
    curl -sf -H "$(page_referer "http://127.0.0.1:$PORT")" "http://127.0.0.1:$PORT${pair#*=}" \
      -o "$WORK/root/doc_root/$name.html"
    echo "$name: $(wc -c < "$WORK/root/doc_root/$name.html") bytes, $(table_rows "$name") rows"
  done
}

# table_rows NAME: the rows of the saved reply NAME.
table_rows() {
  grep -o "<tr" "$WORK/root/doc_root/$1.html" | wc -l
}

# nginx_serves_same NAME...: nginx of start_nginx answers each saved reply
# with its very bytes, or the benchmark ends.
nginx_serves_same() {
  local name
  for name in "$@"; do
    if ! curl -sf "http://127.0.0.1:$NGINX_PORT/$name.html" | cmp -s - "$WORK/root/doc_root/$name.html"; then
      echo "nginx does not serve $name.html" >&2
      cat "$WORK/nginx/error.log" >&2
      exit 1
    fi
  done
}
