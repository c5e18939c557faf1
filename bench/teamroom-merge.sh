#!/usr/bin/env bash
# The group-space refresh under load: a group-space file of 500 groups,
# 20,000 topics and 10,000 members (taken as the local file,
# "oursupport.isUpdateLocal" "true") merged over and over by the refresh
# action while wrk asks for a group's page at 8 connections. Prints the
# merge's seconds, and the page's p50 and p99 latency during the merges as
# ratios to a run of the same length without them. Goal: both ratios at
# most 2. Not part of `make test`.
#
#   bench/teamroom-merge.sh            (BUILD=build, BENCH_SECONDS=10)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SECONDS_PER_RUN="${BENCH_SECONDS:-10}"

. bench/peer-support.sh
bench_start teamroom-merge

cp -r "$BUILD/root" "$WORK/root"
rm -f "$WORK/root/libraries/"*.kpg
PORT="$(free_port)"
sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$PORT\"/>|" "$WORK/root/config.xml"

# The user "bench" in a private account store; the group space from the
# local file.
bench_user bench
mkdir -p "$WORK/root/appearance" "$WORK/root/plugins/teamroom/tmp"
echo "oursupport.isUpdateLocal=true" >>"$WORK/root/appearance/publicinterface.properties"
python3 - "$WORK/root/plugins/teamroom/tmp/teamroom.xml" <<'PY'
import sys
from xml.sax.saxutils import quoteattr as q
groups = []
for g in range(500):
    members = "".join('<member id="m%d" name=%s account="member%d" join="2020-01-01" last="2024-05-01"/>'
                      % (g * 20 + m, q("Member %d" % (g * 20 + m)), g * 20 + m) for m in range(20))
    topics = "".join('<topic id="t%d" title=%s description=%s url="https://support.invalid/t/%d" viewcount="%d" '
                     'date="%d" length="%d" downloadurl="https://support.invalid/f/%d.pdf"/>'
                     % (t, q("Document %d of group %d" % (t, g)), q("What document %d & its chapters are about." % t),
                        t, t % 97, 1700000000 - t * 60, 10000 + t * 37, t) for t in range(g * 40, g * 40 + 40))
    categories = '<category id="c%d" title="First half">%s</category>' % (
        g, "".join('<topic id="t%d"/>' % t for t in range(g * 40, g * 40 + 20)))
    groups.append('<app id="G%d" title=%s description="A group of forty documents" owner="Owner" members="20" '
                  'home="https://support.invalid/g/%d">%s%s%s</app>' % (g, q("Group %d" % g), g, members, categories,
                                                                         topics))
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8" ?><root><oursupport>%s</oursupport></root>' % "".join(groups))
PY
echo "group-space file: $(wc -c <"$WORK/root/plugins/teamroom/tmp/teamroom.xml") bytes"

start_keldohs "$WORK/root"
LOG="$WORK/root/log/system.log"
merges() { grep -c "end download oursupport.xml from support" "$LOG" 2>/dev/null || true; }
# The login merges the file once.
program_curl -sf -m 60 "http://127.0.0.1:$PORT/refreshData.cgi?action=online" >/dev/null
ACTION="http://127.0.0.1:$PORT/TeamRoomaction.cgi"
for _ in $(seq 1 1200); do
  [ "$(merges)" -ge 1 ] && grep -q "TeamRoom Online Finish" "$LOG" &&
    [ "$(page_curl -sf "$ACTION?action=queryRefresh")" != refreshing ] && break
  sleep 0.1
done
PAGE="http://127.0.0.1:$PORT/TeamRoom.cgi?groupId=G250&isAutoRefresh=false"
page_curl -sf "$PAGE" -o "$WORK/page.html" || true
if ! grep -q 'class="ts_list_unit' "$WORK/page.html"; then
  echo "teamroom-merge: the group's page lacks its topics after the first merge" >&2
  tail -20 "$LOG" >&2
  exit 1
fi

# The page's p50 and p99 at 8 connections, in milliseconds.
latency() {
  wrk -t2 -c8 -d"${SECONDS_PER_RUN}s" --latency -H "$(page_referer "http://127.0.0.1:$PORT")" "$PAGE" | awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Non-2xx/ { bad = 1 }
    /^     50%/ { p50 = ms($2) }
    /^     99%/ { p99 = ms($2) }
    END { if (bad) print "failed failed"; else printf "%.3f %.3f\n", p50, p99 }'
}

# The refresh action, each time seen to its end, until the stop file
# appears; one line of seconds per merge.
merge_loop() {
  local action="$ACTION"
  while [ ! -e "$WORK/stop" ]; do
    local start end
    start="$(date +%s.%N)"
    page_curl -sf "$action?action=RefreshData" >/dev/null
    until [ "$(page_curl -sf "$action?action=queryRefresh")" != refreshing ]; do sleep 0.02; done
    end="$(date +%s.%N)"
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }' >>"$WORK/merges.txt"
  done
}

read -r base50 base99 < <(latency)
merge_loop &
LOOP_PID=$!
read -r load50 load99 < <(latency)
touch "$WORK/stop"
wait "$LOOP_PID"

printf "%-34s %10s %10s\n" "group page, 8 connections" "p50 ms" "p99 ms"
printf "%-34s %10s %10s\n" "without a merge" "$base50" "$base99"
printf "%-34s %10s %10s\n" "while merging" "$load50" "$load99"
awk '{ s += $1; n++ } END { if (n) printf "merge of 500 groups, 20,000 topics, 10,000 members: %.2f s (mean of %d)\n", s / n, n }' \
  "$WORK/merges.txt"
awk -v b50="$base50" -v b99="$base99" -v l50="$load50" -v l99="$load99" 'BEGIN {
  if (b50 > 0) printf "p50 while merging / without: %.2f (goal: at most 2)\n", l50 / b50
  if (b99 > 0) printf "p99 while merging / without: %.2f (goal: at most 2)\n", l99 / b99 }'
stop_keldohs "$PORT"
