#!/usr/bin/env bash
# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the request-parser, query-text and spreadsheet-reader fuzzers for a bounded
# time each. One clang build in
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

# Seeds of the spreadsheet fuzzer: a flags byte (bit 0: the parts of an
# .xlsx split at "\n--\n"; bit 1: save and read again), then the input.
# The .xls comes from LibreOffice when it is installed. The .xls reader runs
# in a child process: a damaged file's sanitizer report there is the child's
# end, not a failure of the run.
mkdir -p "$BUILD/corpus-spreadsheet"
seed_sheet() { printf '%b' "$2" > "$BUILD/corpus-spreadsheet/$1"; }
M='http://schemas.openxmlformats.org/spreadsheetml/2006/main'
seed_sheet csv '\x02\xef\xbb\xbfRemark ID,Title,Content\r\n1,"a, ""b""","two\r\nlines"\r\n,,x\n'
seed_sheet gbk '\x00\xc5\xfa\xd7\xa2\xb1\xe0\xba\xc5,\xb1\xea\xcc\xe2\n1,2\n'
seed_sheet parts "\\x03<sst xmlns=\"$M\"><si><t>00123</t></si><si><r><t>rich</t></r><rPh><t>x</t></rPh></si></sst>\n--\n<styleSheet xmlns=\"$M\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>\n--\n<worksheet xmlns=\"$M\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>46083.5451388889</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>in_x000D_</t></is></c><c r=\"D1\" t=\"b\"><v>1</v></c><c r=\"E1\" t=\"e\"><v>#N/A</v></c><c r=\"F1\"><v>1.5</v></c></row><row><c t=\"str\"><v>s</v></c><c s=\"2\"><v>2</v></c></row></sheetData></worksheet>\n--\n"
# A whole .xlsx and .xls as files of other writers make them.
python3 - "$BUILD/corpus-spreadsheet/xlsx" "$M" <<'PY'
import sys, zipfile, io
path, m = sys.argv[1], sys.argv[2]
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
    z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><bookViews><workbookView activeTab="0"/></bookViews><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>' % (m, rel))
    z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (rel, rel))
    z.writestr("xl/sharedStrings.xml", '<sst xmlns="%s"><si><t>00123</t></si></sst>' % m)
    z.writestr("xl/worksheets/sheet1.xml", '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>42</v></c></row></sheetData></worksheet>' % m)
open(path, "wb").write(b"\x02" + buf.getvalue())
PY
if command -v soffice >/dev/null; then
  work=$(mktemp -d)
  printf 'Remark ID,Title\n00123,2026-03-02 13:05:00\n1.5,42\n' > "$work/t.csv"
  soffice -env:UserInstallation="file://$work/profile" --headless --norestore --convert-to xls --outdir "$work" "$work/t.csv" >/dev/null 2>&1 || true
  [ -s "$work/t.xls" ] && { printf '\x02'; cat "$work/t.xls"; } > "$BUILD/corpus-spreadsheet/xls"
  rm -rf "$work"
fi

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
fuzz fuzz_spreadsheet "$BUILD/corpus-spreadsheet"
echo "fuzz: no crash"
