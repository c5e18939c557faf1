#!/bin/sh
# The package upload's copy beside cp: a 1 GiB file chosen through a fake
# zenity and copied by /uploadKpg.cgi of the real server, and the same file
# copied by cp into the same folder, each until the copy is synced (for the
# upload: until the synced copy has the package's name). Prints MB/s of both
# and the ratio (goal: the upload at least 0.8 of cp's rate), and the time
# of the whole request. The file is no package, so the installation that
# follows fails and removes the copy. Needs a build: BUILD=build by default.
#
#     bench/upload-copy.sh [BUILD]
set -e
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$HERE/build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
head -c 1073741824 /dev/urandom > "$WORK/big.kpg"
mkdir "$WORK/bin"
cat > "$WORK/bin/zenity" <<ZEN
#!/bin/sh
echo "$WORK/big.kpg"
ZEN
chmod +x "$WORK/bin/zenity"
PATH="$WORK/bin:$PATH" DISPLAY=${DISPLAY:-:99} KELDO_SOURCE_DIR="$HERE" KELDO_BIN_DIR="$BUILD/bin" \
    /usr/bin/python3 -B - "$WORK/big.kpg" <<'PY'
import os, shutil, subprocess, sys, threading, time, urllib.parse
sys.path.insert(0, os.environ["KELDO_SOURCE_DIR"] + "/tests/browser")
from browser_support import Installation, eventually

source = sys.argv[1]
size = os.path.getsize(source)
inst = Installation()
try:
    if not inst.start():
        raise SystemExit("KeldoHS did not start")
    eventually(lambda: inst.get("/newDownloadAction.cgi?action=CheckInitIndex")[1] == b"false", 60, 0.1)
    _, chosen = inst.page_get("/uploadKpgSelect.cgi", "/newindex.cgi")
    if chosen.decode() != source:
        raise SystemExit("the chooser answered %r" % chosen)
    # cp first, so both read a file the page cache holds alike.
    target = inst.root + "libraries/cp-copy.kpg"
    begin = time.monotonic()
    subprocess.run(["cp", source, target], check=True)
    subprocess.run(["sync", target], check=True)
    cp_seconds = time.monotonic() - begin
    os.remove(target)
    # The copy ends when it is synced and has the package's name; the
    # installation that follows is not the copy's.
    copy = inst.root + "libraries/" + os.path.basename(source)
    answer = {}

    def upload():
        answer["reply"] = inst.page_get("/uploadKpg.cgi?time=bench&filename=" + urllib.parse.quote(source), "/newindex.cgi")[1]
        answer["end"] = time.monotonic()

    begin = time.monotonic()
    request = threading.Thread(target=upload)
    request.start()
    named = None
    while request.is_alive():
        if named is None and os.path.exists(copy):
            named = time.monotonic()
        time.sleep(0.001)
    request.join()
    if named is None:
        raise SystemExit("the copy never had its name: %r" % answer["reply"])
    up_seconds = named - begin
    mb = size / 1e6
    print("upload copy: %.0f MB/s (whole request %.2f s: %s); cp: %.0f MB/s; ratio %.2f (goal: at least 0.80)" %
          (mb / up_seconds, answer["end"] - begin, answer["reply"].decode("utf-8", "replace")[:40],
           mb / cp_seconds, cp_seconds / up_seconds))
finally:
    inst.stop()
PY
