#!/usr/bin/env bash
# Load figures of the group-space pages: a group of 5,000 topics (in 50
# categories, 20 members, 10 activity entries) for a user online; wrk at 1
# and 8 connections on the group's page (/TeamRoom.cgi?groupId=G) and on
# the topic list of page 50 ("showdata" of /TeamRoomaction.cgi), beside
# nginx serving the same bytes saved as files (as bench/load-server.sh runs
# it); prints both rates and their ratios. Goal: at least a quarter of
# nginx's rate at 8 connections. Not part of `make test`.
#
#   bench/teamroom-pages.sh            (BUILD=build, BENCH_SECONDS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SECONDS_PER_RUN="${BENCH_SECONDS:-5}"

. bench/peer-support.sh
bench_start teamroom-pages

cp -r "$BUILD/root" "$WORK/root"
rm -f "$WORK/root/libraries/"*.kpg
PORT="$(free_port)"
sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$PORT\"/>|" "$WORK/root/config.xml"

# The user "bench" in a private account store, downloads in a private folder.
bench_user bench
python3 - "$WORK/root/userdata" <<'PY'
import os, sys
from xml.sax.saxutils import quoteattr as q
userdata = sys.argv[1]
def store(path, body):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8" ?><root><oursupport>%s</oursupport></root>' % body)
members = "".join('<member id="m%d" name="Member %d" account="member%d" join="2020-01-01" last="2024-05-01"/>'
                  % (i, i, i) for i in range(20))
activity = "".join('<dynamic user="Member %d" action="shared" description="document %d" date="2024-05-01"/>'
                   % (i, i) for i in range(10))
categories = "".join('<category id="c%d" title="Category %d">%s</category>'
                     % (c, c, "".join('<topic id="t%d"/>' % t for t in range(c * 100, c * 100 + 100)))
                     for c in range(50))
store(userdata + "/teamroomgroup.xml",
      '<app id="G" title="Benchmark group" description="Five thousand documents" owner="Owner" members="20" '
      'descriptionmore="https://support.invalid/g" membersmore="https://support.invalid/m" '
      'dynamicmore="https://support.invalid/d" home="https://support.invalid/">%s%s%s</app>'
      % (members, activity, categories))
store(userdata + "/teamroomdata.xml", "".join(
    '<topic id="t%d" title=%s description=%s url="https://support.invalid/t/%d" from="someone" viewcount="%d" '
    'date="%d" length="%d" downloadurl="https://support.invalid/f/%d.pdf"/>'
    % (t, q("Document %d of the group" % t), q("What document %d & its chapters are about." % t), t, t % 97,
       1700000000 - t * 60, 10000 + t * 37, t) for t in range(5000)))
store(userdata + "/bench/teamroomnavi.xml", '<app id="G"/>')
PY

"$WORK/root/KeldoHS" "$(cat "$WORK/root/launch_token")" 0 localhost 0 </dev/null >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 600); do
  grep -q "init index successfully" "$WORK/server.out" 2>/dev/null && break
  sleep 0.1
done
PORT="$(sed -n 's/^current port is \([0-9]*\)$/\1/p' "$WORK/server.out" | head -1)"
[ -n "$PORT" ] || { echo "teamroom-pages: the server did not start" >&2; cat "$WORK/server.out" >&2; exit 1; }
program_curl -sf -m 60 "http://127.0.0.1:$PORT/refreshData.cgi?action=online" >/dev/null
for _ in $(seq 1 600); do
  grep -q "TeamRoom Online Finish" "$WORK/root/log/system.log" 2>/dev/null && break
  sleep 0.1
done

PAGE="/TeamRoom.cgi?groupId=G"
LIST="/TeamRoomaction.cgi?action=showdata&groupId=G&pageNum=50&orderBy=time_dec&timestamp=1"
page_curl -sf "http://127.0.0.1:$PORT$PAGE" -o "$WORK/root/doc_root/group.html"
page_curl -sf "http://127.0.0.1:$PORT$LIST" -o "$WORK/root/doc_root/list.html"
rows() { grep -o 'class="ts_list_unit' "$1" | wc -l; }
echo "group page: $(wc -c < "$WORK/root/doc_root/group.html") bytes, $(rows "$WORK/root/doc_root/group.html") rows;" \
     "list page 50: $(wc -c < "$WORK/root/doc_root/list.html") bytes, $(rows "$WORK/root/doc_root/list.html") rows"
if [ "$(rows "$WORK/root/doc_root/group.html")" -ne 8 ] || ! grep -q 'totalNum="5000"' "$WORK/root/doc_root/list.html" ||
   ! grep -q '<b class="vAlignMid">50</b>' "$WORK/root/doc_root/list.html"; then
  echo "teamroom-pages: the pages lack the group's topics" >&2
  exit 1
fi

start_nginx "$WORK" "$WORK/root/doc_root" text/plain
for f in group list; do
  if ! curl -sf "http://127.0.0.1:$NGINX_PORT/$f.html" | cmp -s - "$WORK/root/doc_root/$f.html"; then
    echo "teamroom-pages: nginx does not serve $f.html" >&2
    cat "$WORK/nginx/error.log" >&2
    exit 1
  fi
done

beside_nginx 0.25 "group page|http://127.0.0.1:$PORT$PAGE|http://127.0.0.1:$NGINX_PORT/group.html" \
  "list page 50|http://127.0.0.1:$PORT$LIST|http://127.0.0.1:$NGINX_PORT/list.html"
stop_keldohs "$PORT"
