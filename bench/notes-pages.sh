#!/usr/bin/env bash
# Figures of the classic note pages over 100,000 notes (1,000 topics of 100
# notes): wrk at one connection on the note list (/noteaction.cgi?action=query,
# 15 rows) and on a topic's note panel (action=listTopicNote, 5 items),
# beside the same store statements (the count and the page) run on the
# plain SQLite engine by build/bin/bench_note_pages; prints the p50 of each
# and the ratio. Goal: at most 2. Not part of `make test`.
#
#   bench/notes-pages.sh            (BUILD=build, BENCH_SECONDS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SECONDS_PER_RUN="${BENCH_SECONDS:-5}"
NOTES=100000
TOPICS=1000

. bench/peer-support.sh
bench_start notes-pages
[ -x "$BUILD/bin/bench_note_pages" ] || { echo "notes-pages: build bench_note_pages first" >&2; exit 1; }

cp -r "$BUILD/root" "$WORK/root"
rm -f "$WORK/root/libraries/"*.kpg "$WORK/root/userdata/newdata.bin"*
PORT="$(free_port)"
sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$PORT\"/>|" "$WORK/root/config.xml"
"$BUILD/bin/bench_note_pages" fill "$WORK/root/userdata/" "$NOTES" "$TOPICS"

start_keldohs "$WORK/root"

LIST="/noteaction.cgi?action=query"
PANEL="/noteaction.cgi?action=listTopicNote&libId=bench&libVersion=1.0&topicId=topic7&topicLibId=bench&topicLibVersion=1.0"
rows_of() { curl -sf -H "$(page_referer "http://127.0.0.1:$PORT")" "http://127.0.0.1:$PORT$1" | grep -c "$2" || true; }
list_rows="$(rows_of "$LIST" 'name="noteIds"')"
panel_rows="$(rows_of "$PANEL" 'data-noteId=')"
echo "note list: $list_rows rows; panel: $panel_rows items"
if [ "$list_rows" -ne 15 ] || [ "$panel_rows" -ne 5 ]; then
  echo "notes-pages: the pages do not show the notes" >&2
  exit 1
fi

# Rounds of both sides one after the other; the medians of the rounds and
# of their ratios.
ROUNDS="${BENCH_ROUNDS:-5}"
ROUND_SECONDS=$(( SECONDS_PER_RUN > ROUNDS ? SECONDS_PER_RUN / ROUNDS : 1 ))
: >"$WORK/rounds"
for round in $(seq 1 "$ROUNDS"); do
  list_p50="$(wrk_p50 "http://127.0.0.1:$PORT$LIST" "$ROUND_SECONDS")"
  panel_p50="$(wrk_p50 "http://127.0.0.1:$PORT$PANEL" "$ROUND_SECONDS")"
  plain="$("$BUILD/bin/bench_note_pages" plain "$WORK/root/userdata/newdata.bin" "$ROUND_SECONDS" topic7)"
  plain_list="$(echo "$plain" | sed -n 's/^plain list p50_us=\([0-9.]*\).*/\1/p')"
  plain_panel="$(echo "$plain" | sed -n 's/^plain panel p50_us=\([0-9.]*\).*/\1/p')"
  echo "$list_p50 $plain_list $panel_p50 $plain_panel" >>"$WORK/rounds"
done
if grep -q failed "$WORK/rounds"; then
  echo "notes-pages: a run of wrk failed" >&2
  exit 1
fi
echo "rounds (list: KeldoHS plain, panel: KeldoHS plain, p50 us):"
sed 's/^/  /' "$WORK/rounds"

printf "%-14s %16s %16s %8s   (medians of %d rounds)\n" "page" "KeldoHS p50 us" "plain p50 us" "ratio" "$ROUNDS"
printf "%-14s %16s %16s %8.2f\n" "note list" "$(round_median 1)" "$(round_median 2)" "$(round_ratio 1 2)"
printf "%-14s %16s %16s %8.2f\n" "note panel" "$(round_median 3)" "$(round_median 4)" "$(round_ratio 3 4)"
echo "goal: KeldoHS/plain at most 2 for both pages"

stop_keldohs
