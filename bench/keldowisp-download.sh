#!/bin/sh
# Downloads by KeldoWisp beside curl (and wget when it is installed): the
# same files from the same local online double (tests/support/
# online_double.py, HTTP and HTTPS with the test CA): one file of BIG_MB
# (1 GiB by default), handed over as the new-task window hands it over
# (copy-data 2), and 50 files of 4 MiB handed over at once in one task file
# (copy-data 1133). KeldoWisp runs in a copy of the build's installation
# under an Xvfb of its own, beside the shell double of the tests
# (test_companion_double as KeldoVell). Each run starts from an empty
# folder and lasts from the hand-over to the last byte on disk (the file
# whole, its partial file gone). Prints MB/s of each and the ratio to curl
# (goal: at least 0.8). Needs a build with its tests: BUILD=build.
#
#     bench/keldowisp-download.sh [BUILD] [BIG_MB] [RUNS]
set -e
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$HERE/build}
BIG_MB=${2:-1024}
RUNS=${3:-1}
WORK=$(mktemp -d)
cleanup() {
    [ -n "$WISP" ] && kill "$WISP" 2>/dev/null
    [ -n "$SHELLDOUBLE" ] && kill "$SHELLDOUBLE" 2>/dev/null
    [ -n "$DOUBLE" ] && kill "$DOUBLE" 2>/dev/null
    "$HERE/tests/support/xvfb-fixture" stop "$WORK/display" >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT
for program in KeldoWisp keldomsg test_companion_double; do
    [ -x "$BUILD/bin/$program" ] || { echo "build $program first (make build)"; exit 1; }
done
[ -x "$BUILD/root/KeldoWisp" ] || cmake --build "$BUILD" --target root

bash "$HERE/tests/support/make-test-ca.sh" "$WORK/certs" >/dev/null
mkdir -p "$WORK/files" "$WORK/home" "$WORK/config" "$WORK/runtime" "$WORK/tmp" "$WORK/dl"
chmod 700 "$WORK/runtime"
head -c $((BIG_MB * 1024 * 1024)) /dev/urandom > "$WORK/files/big.bin"
i=0
while [ $i -lt 50 ]; do
    head -c $((4 * 1024 * 1024)) /dev/urandom > "$WORK/files/part$i.bin"
    i=$((i + 1))
done
echo '[]' > "$WORK/catalogue.json"
/usr/bin/python3 "$HERE/tests/support/online_double.py" --log /dev/null --certs "$WORK/certs" \
    --files "$WORK/files" --catalogue "$WORK/catalogue.json" > "$WORK/ports" &
DOUBLE=$!
while [ ! -s "$WORK/ports" ]; do sleep 0.1; done

# The installation, its shell double, the display and the session's folders.
cp -a "$BUILD/root" "$WORK/root"
rm -rf "$WORK/root/userdata/keldowisp" "$WORK/root/log"
cp "$BUILD/bin/test_companion_double" "$WORK/root/KeldoVell"
"$HERE/tests/support/xvfb-fixture" start "$WORK/display" >/dev/null
DISPLAY=$(cut -d' ' -f1 "$WORK/display")
export DISPLAY HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/home/.local/share" \
    XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK/tmp" KELDO_CA_FILE="$WORK/certs/ca.pem"
"$WORK/root/KeldoVell" >/dev/null 2>&1 &
SHELLDOUBLE=$!
until "$BUILD/bin/keldomsg" find --class KELDO_VELL_CLASS_NAME >/dev/null 2>&1; do sleep 0.05; done
"$WORK/root/KeldoWisp" "$(cat "$WORK/root/launch_token")" >/dev/null 2>&1 &
WISP=$!

/usr/bin/python3 -B - "$BUILD" "$WORK" "$BIG_MB" "$RUNS" <<'PY'
import json, os, shutil, statistics, subprocess, sys, time

build, work, big_mb, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
ports = json.load(open(work + "/ports"))
keldomsg = build + "/bin/keldomsg"
ca = work + "/certs/ca.pem"
big = big_mb * 1024 * 1024
part = 4 * 1024 * 1024
parts = ["part%d.bin" % i for i in range(50)]


def wait_for(done, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(0.005)
    return False


if not wait_for(lambda: subprocess.run([keldomsg, "find", "--class", "KeldoWisp", "--title", "KeldoWisp"],
                                       capture_output=True, text=True).stdout.strip() not in ("", "0"), 60):
    raise SystemExit("KeldoWisp did not start")
window = subprocess.run([keldomsg, "find", "--class", "KeldoWisp", "--title", "KeldoWisp"], capture_output=True,
                        text=True).stdout.strip()
downloads = work + "/home/Downloads/"
tasks = work + "/home/.local/share/Tavrel/keldovell/temp/"
os.makedirs(tasks, exist_ok=True)
count = [0]


def url(scheme, name):
    count[0] += 1
    # A query of its own: every run is a new task of its own.
    return "%s://127.0.0.1:%d/files/%s?run=%d" % (scheme, ports[scheme], name, count[0])


def whole(folder, names, size):
    for n in names:
        p = os.path.join(folder, n)
        if os.path.exists(p + ".kdtmp") or not os.path.exists(p) or os.path.getsize(p) != size:
            return False
    return True


def all_whole(folder, count, size):
    # The engine keeps the names of the tasks it knows: a later run into the
    # same folder gets "part0(1).bin" and so on. Done when the folder holds
    # count whole files and no partial one.
    names = os.listdir(folder)
    if len(names) != count or any(n.endswith(".kdtmp") for n in names):
        return False
    return all(os.path.getsize(os.path.join(folder, n)) == size for n in names)


def empty(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def wisp_big(scheme):
    folder = "%s/dl/wisp-%s-big-%d/" % (work, scheme, count[0])
    empty(folder)
    line = "%s\r\nbig.bin\r\n%s\r\nbig.bin" % (url(scheme, "big.bin"), folder)
    start = time.monotonic()
    subprocess.run([keldomsg, "copydata", window, "2", line], check=True, capture_output=True)
    if not wait_for(lambda: whole(folder, ["big.bin"], big), 3600):
        raise SystemExit("KeldoWisp did not finish the big file")
    return time.monotonic() - start


def wisp_parts(scheme):
    # The task file's items go to the download folder, emptied first; the
    # task file lies where the server writes its own (read, then deleted).
    empty(downloads)
    items = "".join('<item url="%s" title="%s"/>' % (url(scheme, n), n) for n in parts)
    task = tasks + "parts-%d.xml" % count[0]
    with open(task, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?><root>%s</root>' % items)
    start = time.monotonic()
    subprocess.run([keldomsg, "copydata", window, "1133", task], check=True, capture_output=True)
    if not wait_for(lambda: all_whole(downloads, len(parts), part), 3600):
        raise SystemExit("KeldoWisp did not finish the 50 files")
    return time.monotonic() - start


def tool_big(tool, scheme):
    folder = "%s/dl/%s-%s-big/" % (work, tool, scheme)
    empty(folder)
    u = url(scheme, "big.bin")
    argv = (["curl", "-s", "--cacert", ca, "-o", folder + "big.bin", u] if tool == "curl"
            else ["wget", "-q", "--ca-certificate=" + ca, "-O", folder + "big.bin", u])
    start = time.monotonic()
    subprocess.run(argv, check=True)
    return time.monotonic() - start


def tool_parts(tool, scheme):
    folder = "%s/dl/%s-%s-parts/" % (work, tool, scheme)
    empty(folder)
    if tool == "curl":
        argv = ["curl", "-s", "--cacert", ca]
        for n in parts:
            argv += ["-o", folder + n, url(scheme, n)]
    else:
        listing = work + "/tmp/wget-list"
        with open(listing, "w") as f:
            for n in parts:
                f.write(url(scheme, n) + "\n")
        argv = ["wget", "-q", "--ca-certificate=" + ca, "-P", folder, "-i", listing]
    start = time.monotonic()
    subprocess.run(argv, check=True)
    return time.monotonic() - start


tools = ["curl"] + (["wget"] if shutil.which("wget") else [])
for scheme in ("http", "https"):
    for label, size_mb, ours, theirs in (
            ("1 file of %d MiB" % big_mb, big_mb, wisp_big, tool_big),
            ("50 files of 4 MiB", 200, wisp_parts, tool_parts)):
        wisp_s = statistics.median(ours(scheme) for _ in range(runs))
        line = "%-5s %-20s KeldoWisp %7.1f MB/s" % (scheme, label, size_mb / wisp_s)
        for tool in tools:
            tool_s = statistics.median(theirs(tool, scheme) for _ in range(runs))
            line += ", %s %7.1f MB/s (ratio %.2f)" % (tool, size_mb / tool_s, tool_s / wisp_s)
        print(line + "   (goal: ratio to curl >= 0.8)", flush=True)
PY
