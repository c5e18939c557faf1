#!/usr/bin/env bash
# Load figures of the news page's actions: the online double as the
# group-space service with 50 groups, 500 members, 20,000 letters and 5,000
# news items, the user "bench" online; wrk at 8 and 64 connections, each
# connection a member's cycle (the news list with "-2", a conversation, the
# letter box) with one request in ten a "sendletter" (as GET), beside nginx
# serving the same reply bytes saved as files; requests per second, p50,
# p99 and the ratio (goal at 8 connections: at least a quarter of nginx's
# rate), after a first pass that reads every member's letters once. Afterwards every letter the service received is in teamroom.db
# exactly once. Not part of `make test`.
#
#   bench/teamroom-load.sh            (BUILD=build, BENCH_SECONDS=10)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SECONDS_PER_RUN="${BENCH_SECONDS:-10}"

. bench/peer-support.sh
bench_start teamroom-load

cp -r "$BUILD/root" "$WORK/root"
rm -f "$WORK/root/libraries/"*.kpg
PORT="$(free_port)"
sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$PORT\"/>|" "$WORK/root/config.xml"
bench_user bench

# The service's model.
python3 - "$WORK/model.json" <<'PY'
import json, sys
members = [{"id": "m%d" % i, "account": "member%d" % i, "name": "Member %d" % i} for i in range(500)]
groups = [{"id": "g%d" % g, "title": "Group %d" % g, "members": "10",
           "member": [members[(g * 10 + k) % 500] for k in range(10)],
           "topics": [{"id": "g%dt%d" % (g, t), "title": "Topic %d of group %d" % (t, g), "date": str(1700000000 - t)}
                      for t in range(20)]} for g in range(50)]
news = {"bbs": [], "topic": [], "msg": []}
for i in range(5000):
    date = str(1700000000000 + (5000 - i) * 60000)
    member, group = "m%d" % (i % 500), "g%d" % (i % 50)
    if i % 3 == 0:
        news["topic"].append({"id": "d%d" % i, "date": date, "title": "Document %d" % i, "memberid": member,
                              "appid": group, "action": "document_share", "url": "https://support.invalid/d/%d" % i})
    elif i % 3 == 1:
        news["bbs"].append({"id": "b%d" % i, "date": date, "title": "Post %d" % i, "memberid": member, "appid": group,
                            "action": "reply", "viewcount": "12", "replycount": "3", "type": "100",
                            "url": "https://support.invalid/b/%d" % i,
                            "replycontent": "[quote]A question %d[/quote]An answer with <b>bold</b> text." % i})
    else:
        news["msg"].append({"id": "n%d" % i, "date": date, "content": "A letter of the news %d" % i, "send": member,
                            "receive": "bench"})
letters = [{"id": "l%d" % i, "content": "Letter %d from member %d" % (i, i % 500),
            "date": str(1690000000000 + i * 1000), "send": "m%d" % (i % 500), "receive": "bench"}
           for i in range(20000)]
model = {"pagesize": 1000, "updatetime": "1700400000000", "counts": {"bbs": "0", "topic": "0", "msg": "0"},
         "apps": [{"id": g["id"], "title": g["title"], "home": "https://support.invalid/" + g["id"]} for g in groups],
         "members": members, "groups": groups, "news": news, "letters": letters}
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(model, f)
PY
mkdir -p "$WORK/files"
python3 tests/support/online_double.py --log "$WORK/double.log" --files "$WORK/files" --teamroom "$WORK/model.json" \
  >"$WORK/double.out" 2>/dev/null &
DOUBLE_PID=$!
for _ in $(seq 1 100); do [ -s "$WORK/double.out" ] && break; sleep 0.1; done
DOUBLE_PORT="$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["http"])' "$WORK/double.out")"
sed -i "s|https://teamroom.invalid|http://127.0.0.1:$DOUBLE_PORT|g" "$WORK/root/plugins/teamroom/teamroom.properties"
trap 'kill "$DOUBLE_PID" 2>/dev/null || true; bench_cleanup' EXIT

start_keldohs "$WORK/root"
BASE="http://127.0.0.1:$PORT"
NEWS="$BASE/TMNewsaction.cgi"
program_curl -sf -m 300 "$BASE/refreshData.cgi?action=online" >/dev/null
for _ in $(seq 1 3000); do
  grep -q "TeamRoom Online Finish" "$WORK/root/log/system.log" 2>/dev/null && break
  sleep 0.1
done
# The letters of the login imported, the news fetched once.
for _ in $(seq 1 3000); do
  [ "$(page_curl -sf "$NEWS?action=refreshmsgresult&memberid=m1&clicktimes=0" | head -c 10)" != refreshing ] && break
  sleep 0.2
done
page_curl -sf -m 600 "$NEWS?action=all&datatype=all&timestamp=-1" -o "$WORK/refresh.txt"
head -c 12 "$WORK/refresh.txt" | grep -q refresh_succ || { echo "teamroom-load: the news refresh failed" >&2; exit 1; }

# The replies nginx serves beside: the same bytes.
mkdir -p "$WORK/root/doc_root/nginx"
page_curl -sf "$NEWS?action=all&datatype=all&timestamp=-2" -o "$WORK/root/doc_root/nginx/news.html"
page_curl -sf "$NEWS?action=more_msgletter&memberid=m7&clicktimes=0" -o "$WORK/root/doc_root/nginx/letter.html"
page_curl -sf "$NEWS?action=msg" -o "$WORK/root/doc_root/nginx/box.html"
page_curl -sf "$NEWS?action=sendletter&memberid=m7&sendcontent=bench-first" -o "$WORK/root/doc_root/nginx/sent.html"
items="$(grep -o '<div class="box' "$WORK/root/doc_root/nginx/news.html" | wc -l)"
echo "news list: $(wc -c <"$WORK/root/doc_root/nginx/news.html") bytes, $items items;" \
     "conversation: $(wc -c <"$WORK/root/doc_root/nginx/letter.html") bytes;" \
     "letter box: $(wc -c <"$WORK/root/doc_root/nginx/box.html") bytes"
[ "$items" -gt 1000 ] || { echo "teamroom-load: the news list lacks the service's items" >&2; exit 1; }
start_nginx "$WORK" "$WORK/root/doc_root" text/plain

# A member's cycle: the news list, a conversation, the letter box; one
# request in ten a letter with a text of its own (run, thread, number).
cat >"$WORK/cycle.lua" <<'LUA'
local threads = {}
local next_id = 0
function setup(thread)
  thread:set("id", next_id)
  next_id = next_id + 1
  table.insert(threads, thread)
end
function init(args)
  mode, run = args[1], args[2]
  count, sent = 0, 0
end
function request()
  count = count + 1
  local member = "m" .. ((count * 7 + id * 131) % 500)
  local path
  if count % 10 == 0 then
    sent = sent + 1
    if mode == "nginx" then path = "/nginx/sent.html"
    else path = "/TMNewsaction.cgi?action=sendletter&memberid=" .. member .. "&sendcontent=bench-" .. run .. "-" .. id .. "-" .. sent end
  elseif count % 3 == 0 then
    path = mode == "nginx" and "/nginx/news.html" or "/TMNewsaction.cgi?action=all&datatype=all&timestamp=-2"
  elseif count % 3 == 1 then
    path = mode == "nginx" and "/nginx/letter.html" or
           "/TMNewsaction.cgi?action=more_msgletter&memberid=" .. member .. "&clicktimes=0"
  else
    path = mode == "nginx" and "/nginx/box.html" or "/TMNewsaction.cgi?action=msg"
  end
  return wrk.format("GET", path)
end
function done(summary, latency, requests)
  local letters = 0
  for _, t in ipairs(threads) do letters = letters + t:get("sent") end
  io.write(string.format("RESULT %.1f %.2f %.2f %d %d\n", summary.requests / (summary.duration / 1e6),
                         latency:percentile(50) / 1000, latency:percentile(99) / 1000, letters,
                         summary.errors.status + summary.errors.connect + summary.errors.read +
                         summary.errors.write + summary.errors.timeout))
end
LUA

run() {  # URL MODE CONNECTIONS RUN -> "rate p50 p99 letters errors" (RUN: in the letters' texts)
  wrk -t2 -c"$3" -d"${SECONDS_PER_RUN}s" --timeout 30s --latency -H "$(page_referer "http://127.0.0.1:$PORT")" -s "$WORK/cycle.lua" "$1" -- "$2" "$4" |
    sed -n 's/^RESULT //p'
}

declare -A rate
printf "%-10s %5s %12s %10s %10s %8s %7s\n" target conns requests/s "p50 ms" "p99 ms" letters errors
# A first pass reads every member's letters once (each first conversation
# marks its 40 letters read, a write to the disk); its figures are shown,
# the measured runs are the steady state after it.
read -r r p50 p99 letters errors < <(run "$BASE" keldohs 8 first)
printf "%-10s %5s %12s %10s %10s %8s %7s\n" "(first)" 8 "$r" "$p50" "$p99" "$letters" "$errors"
for conns in 8 64; do
  read -r r p50 p99 letters errors < <(run "$BASE" keldohs "$conns" "c$conns")
  rate["KeldoHS $conns"]="$r"
  printf "%-10s %5s %12s %10s %10s %8s %7s\n" KeldoHS "$conns" "$r" "$p50" "$p99" "$letters" "$errors"
  read -r r p50 p99 letters errors < <(run "http://127.0.0.1:$NGINX_PORT" nginx "$conns" -)
  rate["nginx $conns"]="$r"
  printf "%-10s %5s %12s %10s %10s %8s %7s\n" nginx "$conns" "$r" "$p50" "$p99" "-" "$errors"
done
for conns in 8 64; do
  awk -v k="${rate["KeldoHS $conns"]}" -v n="${rate["nginx $conns"]}" -v c="$conns" \
    'BEGIN { if (n > 0) printf "KeldoHS/nginx requests/s, member cycle, %d connections: %.3f (goal at 8: 0.25)\n", c, k / n }'
done

# Every letter posted has ended (no row left "sending") and the refresh
# the last one ran is over; then each letter the service received is in
# the database once.
DB="$WORK/root/userdata/bench/teamroom.db"
for _ in $(seq 1 600); do
  sending="$(sqlite3 "$DB" "SELECT count(*) FROM msglist WHERE issuccess='sending'" 2>/dev/null || echo 1)"
  refresh="$(page_curl -sf "$NEWS?action=refreshmsgresult&memberid=m1&clicktimes=0" | head -c 10 || true)"
  [ "$sending" = 0 ] && [ "$refresh" != refreshing ] && break
  sleep 0.5
done
python3 - "$WORK/double.log" "$DB" <<'PY'
import collections, json, sqlite3, sys, urllib.parse
received = collections.Counter()
for line in open(sys.argv[1], encoding="utf-8"):
    entry = json.loads(line)
    if not entry["target"].startswith("/teamroom/letter.do"):
        continue
    title = urllib.parse.parse_qs(entry["body"], keep_blank_values=True).get("title", [""])[0]
    text = urllib.parse.unquote_plus(title, encoding="utf-8")
    received[text] += 1
db = sqlite3.connect(sys.argv[2])
stored = collections.Counter(row[0] for row in db.execute("SELECT content FROM msglist WHERE content LIKE 'bench-%'"))
twice = [t for t, n in received.items() if n != 1]
missing = [t for t in received if stored[t] == 0]
repeated = [t for t, n in stored.items() if n != 1]
unknown = [t for t in stored if t not in received]
print("letters the service received: %d; in teamroom.db exactly once: %d; missing: %d; more than once: %d; "
      "not received: %d%s" % (len(received), sum(1 for t in received if stored[t] == 1), len(missing), len(repeated),
                              len(unknown), "; posted twice: %d" % len(twice) if twice else ""))
if missing or repeated:
    print("examples: missing %s, more than once %s" % (missing[:3], repeated[:3]))
PY
stop_keldohs "$PORT"
