#!/usr/bin/env bash
# Load figures of the new home page: 300 kpgbuild libraries in 20 folders of
# the library tree plus 50 libraries of the server list; wrk at 1 and 8
# connections on /newindex.cgi with its default tab (the custom tree) and
# with navi=kpg_manage (the library table), beside nginx serving the same
# bytes saved as files; prints both rates and their ratios. Goal: at least
# a tenth of nginx's rate at 8 connections. Not part of `make test`.
#
#   bench/home-page.sh            (BUILD=build, BENCH_SECONDS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SECONDS_PER_RUN="${BENCH_SECONDS:-5}"

. bench/peer-support.sh
bench_start home-page

cp -r "$BUILD/root" "$WORK/root"
rm -f "$WORK/root/libraries/"*.kpg
PORT="$(free_port)"
sed -i "s|<server_port value=\"[0-9]*\"/>|<server_port value=\"$PORT\"/>|" "$WORK/root/config.xml"

# 300 packages of one page each, five product types of four versions; the
# tree holds them in 20 folders of 15; 50 libraries of the server list.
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

start_keldohs "$WORK/root"

HOME="/newindex.cgi"
MANAGE="/newindex.cgi?navi=kpg_manage"
curl -sf "http://127.0.0.1:$PORT$HOME" -o "$WORK/root/doc_root/home.html"
curl -sf "http://127.0.0.1:$PORT$MANAGE" -o "$WORK/root/doc_root/manage.html"
rows() { grep -o "<tr" "$1" | wc -l; }
echo "default tab: $(wc -c < "$WORK/root/doc_root/home.html") bytes, $(rows "$WORK/root/doc_root/home.html") rows;" \
     "library management: $(wc -c < "$WORK/root/doc_root/manage.html") bytes, $(rows "$WORK/root/doc_root/manage.html") rows"
if [ "$(rows "$WORK/root/doc_root/manage.html")" -lt 350 ]; then
  echo "home-page: the library table lacks libraries" >&2
  exit 1
fi

start_nginx "$WORK" "$WORK/root/doc_root" text/html

# The peer must serve the very bytes.
for f in home manage; do
  if ! curl -sf "http://127.0.0.1:$NGINX_PORT/$f.html" | cmp -s - "$WORK/root/doc_root/$f.html"; then
    echo "home-page: nginx does not serve $f.html" >&2
    cat "$WORK/nginx/error.log" >&2
    exit 1
  fi
done

beside_nginx 0.1 "home, default tab|http://127.0.0.1:$PORT$HOME|http://127.0.0.1:$NGINX_PORT/home.html" \
  "home, library management|http://127.0.0.1:$PORT$MANAGE|http://127.0.0.1:$NGINX_PORT/manage.html"
stop_keldohs "$PORT"
