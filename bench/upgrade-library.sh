#!/bin/sh
# The upgrade of a 5,000-page library (pages from scripts/make-test-pages,
# built by kpgbuild with --build-index) through the upgrade centre, beside
# the plain installation of the same bytes. Version 01 is installed; the
# online double (tests/support/online_double.py) offers version 02.
#
# The upgrade: /upgradeLib.cgi "search", "getSearch" polled, "getQueryResult",
# "download" as the upgrade of 01; the KeldoWisp double
# (tests/support/keldowisp_double.py) fetches the package with curl and
# reports it; the server imports it; until version 02 is registered and its
# /newkpg.cgi page answers with its tree.
# The baseline: curl of the same package from the same double, a copy into
# libraries/, /upgradeAddLib.cgi, until the same page answers.
#
# Each run starts a fresh installation with 01 installed; RUNS runs of each,
# alternating. Prints the median times, their ratio (goal: the upgrade at
# most 1.25 times the baseline) and, for reference, the transfer and copy
# alone. Needs a build: BUILD=build by default. On a machine that other work
# keeps busy, run it at a real-time priority so that the two roads get their
# cores alike (chrt -r 10 bench/upgrade-library.sh ...): the ratio then comes
# near a quiet machine's.
#
#     bench/upgrade-library.sh [BUILD] [RUNS] [PAGES]
set -e
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$HERE/build}
RUNS=${2:-3}
PAGES=${3:-5000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$HERE/scripts/make-test-pages" "$WORK/pages" "$PAGES"
for v in 01:V100R001C00 02:V100R002C00; do
    "$BUILD/bin/kpgbuild" --src "$WORK/pages" --out "$WORK/bench${v%%:*}.kpg" --id BENCH --version "${v%%:*}" \
        --name "Bench library" --field productType=Router --field "productVersion=${v#*:}" --field language=en \
        --field customerName=ACME --field "libName=Bench library" --build-index >/dev/null
done
KELDO_SOURCE_DIR="$HERE" KELDO_BIN_DIR="$BUILD/bin" /usr/bin/python3 -B - "$WORK" "$RUNS" "$PAGES" <<'PY'
import json, os, shutil, statistics, subprocess, sys, tempfile, time, urllib.parse

SOURCE, BIN = os.environ["KELDO_SOURCE_DIR"], os.environ["KELDO_BIN_DIR"]
sys.path.insert(0, SOURCE + "/tests/browser")
from browser_support import Installation, eventually, write_account

work, runs, pages = sys.argv[1], int(sys.argv[2]), sys.argv[3]
KPG_INFO = "/keldoweb/keldo/upgradeAction.do?actionFlag=getKpgInfo"

# The online double: the library service and the package's bytes.
subprocess.run(["/bin/bash", SOURCE + "/tests/support/make-test-ca.sh", work + "/certs"], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.makedirs(work + "/files")
shutil.copy2(work + "/bench02.kpg", work + "/files/bench02.kpg")
double = subprocess.Popen(["/usr/bin/python3", SOURCE + "/tests/support/online_double.py", "--log",
                           work + "/requests.log", "--certs", work + "/certs", "--files", work + "/files",
                           "--catalogue", work + "/catalogue.json"], stdout=subprocess.PIPE, text=True)
ports = json.loads(double.stdout.readline())
package_url = "http://127.0.0.1:%d/files/bench02.kpg" % ports["http"]
https = "https://127.0.0.1:%d" % ports["https"]
with open(work + "/catalogue.json", "w") as f:
    json.dump([{"lib": {"lid": "BENCH", "lv": "02", "ln": "Bench library", "pn": "Router", "pv": "V100R002C00",
                        "ll": "en", "cn": "ACME", "lt": "0", "d": "2022-01-01"},
                "p": {"durl": package_url, "burl": "https://docs.example/bench", "fn": "bench02.kpg",
                      "fl": str(os.path.getsize(work + "/bench02.kpg"))}}], f)

# The account library's user, the certificates, private folders.
config = work + "/config"
# The password goes to a secret store of the bench's own, as the account
# library keeps it.
write_account(config, "alice", "s3cret")
run_dir = tempfile.mkdtemp(prefix="keldo-run-")
os.chmod(run_dir, 0o700)
os.environ.update({"XDG_CONFIG_HOME": config, "XDG_RUNTIME_DIR": run_dir, "XDG_DATA_HOME": work + "/data",
                   "KELDO_CA_FILE": work + "/certs/ca.pem"})
for name in ("https_proxy", "http_proxy"):
    os.environ.pop(name, None)


def page_text(text, times=2):
    """As the upgrade centre's page sends a text: escaped, then form-encoded."""
    for _ in range(times):
        text = "".join(c if c.isascii() and c.isalnum() else
                       ("%%%02X" % ord(c) if ord(c) < 256 else "%%u%04X" % ord(c)) for c in text)
    return urllib.parse.quote(text, safe="")


def installation():
    inst = Installation()
    shutil.copy2(BIN + "/libAccountInfo.so", inst.root + "libAccountInfo.so")
    with open(inst.root + "appearance/support.ini", "a") as f:
        f.write("\nloginVelgateUrl=%s/velgate/login.do\n" % https)
    with open(inst.root + "appearance/DownloadUserConfigFile.xml", "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<config bflag="0" bSupport="1" bAutoUpgrade="1" '
                'tmLastUpgradeTime="1" bConfFlag="0" strLang="en" tmLastPushTime="1" nPushLoop="24">\n'
                '<support nPort="443" strURL="%s%s"/>\n</config>\n' % (https, KPG_INFO))
    shutil.copy2(work + "/bench01.kpg", inst.root + "libraries/bench01.kpg")
    if not inst.start():
        raise SystemExit("KeldoHS did not start:\n" + inst.log()[-3000:])
    # The start-up scan has installed 01.
    if not eventually(lambda: registered(inst, "01"), 300, 0.1):
        raise SystemExit("version 01 is not installed:\n" + inst.log()[-3000:])
    return inst


def registered(inst, version):
    return inst.get("/getTopicNum.cgi?libId=BENCH&libVersion=%s&topicId=t_index_html" % version)[1] != b""


def new_page_answers(inst):
    head, body = inst.get("/newkpg.cgi?fe=0&lib=BENCH&v=02")
    return b"kpg_rootUL" in body


def ask(inst, query):
    _, body = inst.get("/upgradeLib.cgi?" + query, "Sec-Fetch-Site: same-origin\r\nReferer: %s\r\n"
                       % inst.url("/upgradeList.cgi"))
    return body.decode("utf-8")


def upgrade_run():
    inst = installation()
    wisp = None
    try:
        wisp = subprocess.Popen(["/usr/bin/python3", SOURCE + "/tests/support/keldowisp_double.py", "--server-port",
                                 str(inst.port), "--folder", inst.root + "wisp", "--keldomsg", BIN + "/keldomsg"],
                                stdout=subprocess.PIPE, text=True)
        if not wisp.stdout.readline().startswith("ready "):
            raise SystemExit("the KeldoWisp double did not start")
        inst.program_get("/refreshData.cgi?action=online")
        begin = time.monotonic()
        key = json.loads(ask(inst, "method=search&pt=%s&pv=%s&dn=&st=&et=&l=%s&chk=0"
                             % (page_text("Router"), page_text("V100R002C00"), page_text("en"))))["key"]
        if not eventually(lambda: json.loads(ask(inst, "method=getSearch&searchKey=" + page_text(key)))["state"]
                          == "30", 120, 0.01):
            raise SystemExit("the search did not end:\n" + inst.log()[-3000:])
        grid = json.loads(ask(inst, "method=getQueryResult&searchKey=" + page_text(key)))
        row = grid["rows"][0]
        cell, others = row["cell"], row["others"]
        params = {"currNum": "1", "totalNum": "1", "v": "1", "li": others[11], "lv": others[12],
                  "ln": "Bench library", "pv": cell[3], "lid": others[15], "fl": others[1], "zn": others[7],
                  "bp": others[8], "bs": others[9], "p": others[10], "md": others[13],
                  "burl": "https://docs.example/bench", "opv": cell[2], "olv": others[0], "oli": others[5],
                  "olid": others[14]}
        query = "method=download&dlgtype=upgrade&u=" + page_text(others[6], 3) + "".join(
            "&%s=%s" % (k, page_text(v)) for k, v in params.items())
        ask(inst, query)
        if not eventually(lambda: registered(inst, "02") and new_page_answers(inst), 600, 0.01):
            raise SystemExit("version 02 did not arrive:\n" + inst.log()[-3000:])
        return time.monotonic() - begin
    finally:
        if wisp:
            wisp.terminate()
            wisp.wait(10)
        inst.stop()


def baseline_run():
    inst = installation()
    try:
        # Online as for the upgrade, so both runs share the work that follows.
        inst.program_get("/refreshData.cgi?action=online")
        target = inst.root + "fetched.kpg"
        begin = time.monotonic()
        subprocess.run(["curl", "-s", "-o", target, package_url], check=True)
        shutil.copyfile(target, inst.root + "libraries/bench02.kpg")
        copied = time.monotonic() - begin
        answer = inst.program_get("/upgradeAddLib.cgi?file=bench02.kpg")[1].strip()
        if answer != b"13":
            raise SystemExit("/upgradeAddLib.cgi answered %r" % answer)
        if not eventually(lambda: registered(inst, "02") and new_page_answers(inst), 600, 0.01):
            raise SystemExit("version 02 did not arrive:\n" + inst.log()[-3000:])
        return time.monotonic() - begin, copied
    finally:
        inst.stop()


try:
    upgrades, baselines, copies = [], [], []
    for _ in range(runs):
        upgrades.append(upgrade_run())
        total, copied = baseline_run()
        baselines.append(total)
        copies.append(copied)
finally:
    double.terminate()
    double.wait(10)
    shutil.rmtree(run_dir, ignore_errors=True)

up, base, copy = statistics.median(upgrades), statistics.median(baselines), statistics.median(copies)
size = os.path.getsize(work + "/bench02.kpg") / 1e6
print("library of %s pages, package %.1f MB, %d runs each (medians)" % (pages, size, runs))
print("upgrade through the upgrade centre and KeldoWisp: %.3f s  (%s)" % (up, " ".join("%.3f" % t for t in upgrades)))
print("baseline curl + copy + /upgradeAddLib.cgi:        %.3f s  (%s)" % (base, " ".join("%.3f" % t for t in baselines)))
print("transfer and copy alone (curl + copy):            %.3f s" % copy)
print("ratio upgrade/baseline: %.2f (goal: at most 1.25)" % (up / base))
PY
