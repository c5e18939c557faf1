#!/usr/bin/env bash
# Figures of the new page set's notes view over 100,000 notes (1,000 topics
# of 100 notes): wrk at one connection on the note table as the view's
# script asks for it (/newNoteAction.cgi?action=queryContent, 15 rows), on
# page 1 and with a keyword, beside the same store statements (the
# libraries the items refer to, the count and the page of the combined
# list) run on the plain SQLite engine by build/bin/bench_note_pages; prints
# the p50 of each and the ratio. Goal: at most 2. Not part of `make test`.
#
#   bench/notes-view.sh            (BUILD=build, BENCH_SECONDS=5, BENCH_ROUNDS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SECONDS_PER_RUN="${BENCH_SECONDS:-5}"
NOTES=100000
TOPICS=1000
# In the titles of 11 topics (topic77, topic770 ... topic779): 1,100 notes.
KEYWORD=topic77

. bench/peer-support.sh
bench_start notes-view
[ -x "$BUILD/bin/bench_note_pages" ] || { echo "notes-view: build bench_note_pages first" >&2; exit 1; }

cp -r "$BUILD/root" "$WORK/root"
rm -f "$WORK/root/libraries/"*.kpg "$WORK/root/userdata/newdata.bin"*
PORT="$(free_port)"
sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$PORT\"/>|" "$WORK/root/config.xml"
"$BUILD/bin/bench_note_pages" fill "$WORK/root/userdata/" "$NOTES" "$TOPICS"

start_keldohs "$WORK/root"

TABLE="/newNoteAction.cgi?action=queryContent&pageNum=1&rowPerPage=15"
FOUND="$TABLE&q_title=$KEYWORD"
rows_of() { curl -sf -H "$(page_referer "http://127.0.0.1:$PORT")" "http://127.0.0.1:$PORT$1" | grep -o 'note_cancelSelectAll(this)' | wc -l || true; }
total_of() { curl -sf -H "$(page_referer "http://127.0.0.1:$PORT")" "http://127.0.0.1:$PORT$1" | sed -n 's/.*totalNum="\([0-9]*\)".*/\1/p' | head -1; }
table_rows="$(rows_of "$TABLE")"
found_rows="$(rows_of "$FOUND")"
echo "page 1: $table_rows rows of $(total_of "$TABLE"); keyword $KEYWORD: $found_rows rows of $(total_of "$FOUND")"
if [ "$table_rows" -ne 15 ] || [ "$found_rows" -ne 15 ]; then
  echo "notes-view: the table does not show the notes" >&2
  exit 1
fi

# Rounds of both sides one after the other; the medians of the rounds and
# of their ratios.
ROUNDS="${BENCH_ROUNDS:-5}"
ROUND_SECONDS=$(( SECONDS_PER_RUN > ROUNDS ? SECONDS_PER_RUN / ROUNDS : 1 ))
: >"$WORK/rounds"
for round in $(seq 1 "$ROUNDS"); do
  table_p50="$(wrk_p50 "http://127.0.0.1:$PORT$TABLE" "$ROUND_SECONDS")"
  found_p50="$(wrk_p50 "http://127.0.0.1:$PORT$FOUND" "$ROUND_SECONDS")"
  plain="$("$BUILD/bin/bench_note_pages" view "$WORK/root/userdata/newdata.bin" "$ROUND_SECONDS" "$KEYWORD")"
  plain_table="$(echo "$plain" | sed -n 's/^plain view p50_us=\([0-9.]*\).*/\1/p')"
  plain_found="$(echo "$plain" | sed -n 's/^plain keyword p50_us=\([0-9.]*\).*/\1/p')"
  echo "$table_p50 $plain_table $found_p50 $plain_found" >>"$WORK/rounds"
done
if grep -q failed "$WORK/rounds"; then
  echo "notes-view: a run of wrk failed" >&2
  exit 1
fi
echo "rounds (page 1: KeldoHS plain, keyword: KeldoHS plain, p50 us):"
sed 's/^/  /' "$WORK/rounds"

printf "%-14s %16s %16s %8s   (medians of %d rounds)\n" "table" "KeldoHS p50 us" "plain p50 us" "ratio" "$ROUNDS"
printf "%-14s %16s %16s %8.2f\n" "page 1" "$(round_median 1)" "$(round_median 2)" "$(round_ratio 1 2)"
printf "%-14s %16s %16s %8.2f\n" "keyword" "$(round_median 3)" "$(round_median 4)" "$(round_ratio 3 4)"
echo "goal: KeldoHS/plain at most 2 for both"

stop_keldohs
