#!/usr/bin/env bash
# Fuzzes the server's request reading (head, form body, upload steps, reply
# heads) with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# for a bounded time. A clang build of its own in build-fuzz/ that compiles
# only the sources the parser needs; fails on any crash or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/../.."

OUT=build-fuzz
BIN=$OUT/fuzz-request-parser
SECONDS_TO_RUN=${KELDO_FUZZ_SECONDS:-40}
CXX=${KELDO_FUZZ_CXX:-clang++}

SOURCES=(
  tests/fuzz/FuzzRequestParser.cpp
  KeldoHS/src/httpd/HttpServletRequest.cpp
  KeldoHS/src/httpd/HttpServletResponse.cpp
  KeldoHS/src/utils/HSocket.cpp
  KeldoHS/src/utils/HSocketReader.cpp
  KeldoHS/src/utils/HFile.cpp
  platform/PlatFile.cpp
  KeldoHS/src/utils/core/Log.cpp
  KeldoHS/src/utils/core/StdString.cpp
  KeldoHS/src/utils/StrUtils.cpp
  KeldoHS/src/utils/core/StringConvert.cpp
  KeldoHS/src/utils/core/PlatFormat.cpp
  KeldoHS/src/utils/core/PlatCodePage.cpp
)
FLAGS=(-std=c++17 -g -O1 -fno-omit-frame-pointer -DTIXML_USE_STL -I. -IKeldoHS/src -Itests
       -fsanitize=address,undefined -fno-sanitize-recover=undefined)

mkdir -p "$OUT/obj" "$OUT/corpus"

# Rebuild when any source or header of the involved folders is newer.
if [ ! -x "$BIN" ] || [ -n "$(find KeldoHS/src/httpd KeldoHS/src/utils platform tests/fuzz tests/support \
      -name '*.[ch]*' -newer "$BIN" -print -quit)" ]; then
  echo "fuzz: building $BIN"
  pids=()
  objs=()
  for src in "${SOURCES[@]}"; do
    obj="$OUT/obj/$(echo "$src" | tr '/' '_').o"
    objs+=("$obj")
    "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "${objs[@]}" -ltinyxml $(pkg-config --libs icu-uc) -o "$BIN"
fi

# Seeds: the request forms the server meets.
seed() { printf '%b' "$2" > "$OUT/corpus/$1"; }
seed get '\x05GET /a.cgi?x=1&x=2&q=%E4%BD%A0+x HTTP/1.1\r\nHost: 127.0.0.1:7890\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 8.0)\r\n\r\nGET /b HTTP/1.1\r\n\r\n'
seed post '\x03POST /a.cgi?x=1 HTTP/1.1\r\ncontent-length: 9\r\n\r\nx=3&z=%41GET / HTTP/1.1\r\n\r\n'
seed upload '\x81POST /up.cgi HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 96\r\n\r\n--b\r\nContent-Disposition: form-data; name="f"; filename="C:\\\\x\\\\a.kpg"\r\n\r\nabcdef\r\n--b--\r\n'

echo "fuzz: running for ${SECONDS_TO_RUN}s"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$BIN" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$OUT/" "$OUT/corpus" 2>"$OUT/fuzz.log" || {
    tail -n 60 "$OUT/fuzz.log"
    echo "fuzz: FAILED (crash input saved under $OUT/)"
    exit 1
  }
grep -E '^stat::number_of_executed_units|^Done' "$OUT/fuzz.log" || true
echo "fuzz: no crash"
