#!/usr/bin/env bash
# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the request-parser and query-text fuzzers for a bounded time each. One clang build in
# build-asan/, instrumented for libFuzzer as well, serves both; any sanitizer
# report or crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD=build-asan
JOBS=${JOBS:-$(nproc)}
SECONDS_TO_RUN=${KELDO_FUZZ_SECONDS:-40}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

CC=${KELDO_ASAN_CC:-clang} CXX=${KELDO_ASAN_CXX:-clang++} \
  cmake -S . -B "$BUILD" -G Ninja -DKELDO_SANITIZE=address,undefined -DKELDO_FUZZ=ON >/dev/null
if ! { cmake --build "$BUILD" -j "$JOBS" && cmake --build "$BUILD" --target root; } >"$BUILD/build.log" 2>&1; then
  grep -E 'error|Error' "$BUILD/build.log" | head -n 40
  exit 1
fi
(cd "$BUILD" && ctest -j "$JOBS" --output-on-failure --timeout 600)

# Seeds: the request forms the server meets.
mkdir -p "$BUILD/corpus"
seed() { printf '%b' "$2" > "$BUILD/corpus/$1"; }
seed get '\x05GET /a.cgi?x=1&x=2&q=%E4%BD%A0+x HTTP/1.1\r\nHost: 127.0.0.1:7890\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 8.0)\r\n\r\nGET /b HTTP/1.1\r\n\r\n'
seed post '\x03POST /a.cgi?x=1 HTTP/1.1\r\ncontent-length: 9\r\n\r\nx=3&z=%41GET / HTTP/1.1\r\n\r\n'
seed upload '\x81POST /up.cgi HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 96\r\n\r\n--b\r\nContent-Disposition: form-data; name="f"; filename="C:\\\\x\\\\a.kpg"\r\n\r\nabcdef\r\n--b--\r\n'

# Seeds of the query-text fuzzer: a flags byte, then the typed text as
# UTF-16 units (little-endian).
mkdir -p "$BUILD/corpus-query"
seed16() { { printf '%b' "$2"; printf '%s' "$3" | iconv -f UTF-8 -t UTF-16LE; } > "$BUILD/corpus-query/$1"; }
seed16 connectors '\x00' 'Network AND Router or cat'
seed16 prefix '\x00' 'title:router abc:def infotype:x'
seed16 joiners '\x00' 'wi-fi wi--_fi router -wifi -a'
seed16 command '\x00' 'ping abc alm 0x1f evt 12'
seed16 quoted '\x00' '"cat or dog" || x'
seed16 zeros '\x04' 'ne040 ne000'
seed16 product '\x03' 'router demo +(infotype:concept)'
seed16 chinese '\x08' '路由器交换机 "无线网络" 中 ％ＡＢ　'
seed16 escapes '\x01' '%u4E2D%41 &lt;b&gt; a++b [x] {y} a~b ((c) d)) \\ ^2 ……'
seed16 wildcard '\x00' '*'

# Each fuzzer: an input that runs longer than -timeout fails the run.
fuzz() {
  local name=$1 corpus=$2
  echo "fuzz: $name for ${SECONDS_TO_RUN}s"
  "$BUILD/bin/$name" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD/$name-" "$corpus" 2>"$BUILD/$name.log" || {
      tail -n 60 "$BUILD/$name.log"
      echo "fuzz: $name FAILED (crash input saved under $BUILD/)"
      exit 1
    }
  grep -E '^stat::number_of_executed_units|^Done' "$BUILD/$name.log" || true
}
fuzz fuzz_request_parser "$BUILD/corpus"
fuzz fuzz_query_text "$BUILD/corpus-query"
echo "fuzz: no crash"
