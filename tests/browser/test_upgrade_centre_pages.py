"""The classic upgrade centre (/upgradeList.cgi) and upgrade log
(/upgradeAction.cgi) in headless Chromium over the real KeldoHS with the
classic page set (isnewpage 0), keldomsg as the shell's window, the online
double as the library service and the KeldoWisp double fetching what the
server hands over. Each test ends without a script error.

- Logged out: the cover and the warning, grey ways without handlers; the
  login link posts 4028 to the shell; once an account is saved
  (saveSupport) the page's polling reloads it logged in.
- Searching: a product and a version typed, the double's packages in the
  grid, two rows chosen and downloaded: KeldoWisp gets one task file, the
  packages become libraries and the start page links them; with five
  searches running the page shows its own "too many" text; hostile names
  and versions of the catalogue show as text.
- The patch upgrade: the bar advances while the job waits at the double,
  reaches 100 and the grid lists the patch; the shell's and the reminders'
  visits (directShow, patchPush, singleLib, import) open their dialogs on
  load; "no remind" on a push row silences its library.
- The log: rows of fixture records, hostile texts as text, a restore that
  ends in state 36 with haveBack.gif, paging of 301 records, select all and
  delete (the emptied page 2 shows page 1).
- Hostile values (tests/searchpages/hostile-inputs.txt) in action, li, lv,
  file and pageNum: no window flag, no dialog.
Screenshots go to build/screenshots/."""

import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import (BIN_DIR, LONGEST_REFERER, SOURCE_DIR, Installation, build_package,  # noqa: E402
                             eventually, json_lines, make_test_certs, shared_browser)
from hostile_inputs import hostile_inputs  # noqa: E402
from test_shell_action_pages import ShellWindowLog  # noqa: E402

SHOTS = os.path.join(BIN_DIR, "..", "screenshots")
USER, PASSWORD = "alice", "s3cret"
KPG_INFO = "/keldoweb/keldo/upgradeAction.do?actionFlag=getKpgInfo"
PUSH_INFO = "/keldoweb/keldo/upgradeAction.do?actionFlag=getPushInfo"
PAGE = "<html><head><title>Topic</title></head><body><h1>A topic</h1></body></html>"
# The variables that proxy a child's requests: none of the servers here is
# reached through a proxy.
PROXY_VARIABLES = ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY")


def shot(name):
    os.makedirs(SHOTS, exist_ok=True)
    return os.path.join(SHOTS, "upgrade-centre-" + name + ".png")


def twice(text):
    """A text as the pages send it: the script-style escape twice."""
    return urllib.parse.quote(urllib.parse.quote(text, safe=""), safe="")


def set_classic_pages(root):
    path = root + "config.xml"
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(re.sub(r'<isnewpage value="\d"/>', '<isnewpage value="0"/>', text))


def library(work, out, lib_id, version, product, product_version, name):
    """A package of one page with the profile fields the upgrade rules read."""
    src = os.path.join(work, "pages-" + lib_id + "-" + version)
    os.makedirs(src, exist_ok=True)
    with open(os.path.join(src, "index.html"), "w", encoding="utf-8") as f:
        f.write(PAGE)
    fields = ["productType=" + product, "productVersion=" + product_version, "language=en", "customerName=ACME",
              "libName=" + name, "issueDate=2021-01-01"]
    return build_package(src, out, lib_id, version, [a for f in fields for a in ("--field", f)])


def catalogue_package(lib_id, version, product, product_version, name, url, size, push=False, customer="ACME"):
    """A package of the library service; a search finds packages of products
    that are not installed only when they name no customer."""
    entry = {"lib": {"lid": lib_id, "lv": version, "ln": name, "pn": product, "pv": product_version, "ll": "en",
                     "cn": customer, "lt": "0", "d": "2022-01-01"},
             "p": {"durl": url, "burl": "https://docs.example/" + lib_id, "fn": os.path.basename(url),
                   "fl": str(size)}}
    if push:
        entry["push"] = True
    return entry


class Environment:
    """Private message and data folders, the test CA, and no proxies, for
    the servers and doubles of one class; restored afterwards."""

    def __init__(self, work):
        self.saved = {k: os.environ.get(k) for k in ("XDG_RUNTIME_DIR", "XDG_DATA_HOME", "KELDO_CA_FILE") +
                      PROXY_VARIABLES}
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        os.environ["XDG_RUNTIME_DIR"] = runtime
        os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
        for k in PROXY_VARIABLES:
            os.environ.pop(k, None)

    def restore(self):
        for k, v in self.saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v


class OnlineDouble:
    """The online double over a catalogue file the tests rewrite."""

    def __init__(self, work):
        certs = os.path.join(work, "certs")
        make_test_certs(certs)
        os.environ["KELDO_CA_FILE"] = os.path.join(certs, "ca.pem")
        self.files = os.path.join(work, "files")
        os.makedirs(self.files)
        self.catalogue = os.path.join(work, "catalogue.json")
        self.set_catalogue([])
        self.log = os.path.join(work, "requests.log")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests", "support", "online_double.py"), "--log", self.log,
             "--certs", certs, "--files", self.files, "--user", USER, "--password", PASSWORD,
             "--catalogue", self.catalogue], stdout=subprocess.PIPE, text=True)
        self.ports = json.loads(self.process.stdout.readline())

    def url(self, listener, path):
        return "%s://127.0.0.1:%d%s" % ("https" if listener == "https" else "http", self.ports[listener], path)

    def set_catalogue(self, entries):
        with open(self.catalogue + ".new", "w", encoding="utf-8") as f:
            json.dump(entries, f)
        os.replace(self.catalogue + ".new", self.catalogue)

    def requests(self, text):
        """The targets of the requests seen so far that hold the text."""
        return [e.get("target", "") for e in json_lines(self.log) if text in e.get("target", "")]

    def release(self, hold):
        with urllib.request.urlopen(self.url("http", "/library/release?name=" + hold), timeout=30) as reply:
            reply.read()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class KeldoWisp:
    """The download-assistant double for one server."""

    def __init__(self, work, port):
        self.folder = os.path.join(work, "wisp")
        os.makedirs(self.folder)
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests", "support", "keldowisp_double.py"),
             "--server-port", str(port), "--folder", self.folder, "--keldomsg", os.path.join(BIN_DIR, "keldomsg")],
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("ready "):
            raise RuntimeError("the KeldoWisp double did not start: " + line)

    def record(self):
        try:
            with open(os.path.join(self.folder, "record.json"), encoding="utf-8") as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return {}

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def start_server(inst, double=None, classic=True, env=None):
    """The classic page set (unless classic is false), the library service
    at the double (its portal, the push and the irregular queries),
    automatic upgrades off; env as Installation.start takes it."""
    if classic:
        set_classic_pages(inst.root)
    if double:
        with open(inst.root + "appearance/support.ini", "a", encoding="utf-8") as f:
            f.write("\nloginVelgateUrl=%s\n" % double.url("https", "/velgate/login.do"))
        with open(inst.root + "appearance/DownloadSysConfigFile.xml", "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<config nRepeatCon="0" lWaitingTime="10" strPush="%s" '
                    'strAnomaly="%s"/>\n' % (double.url("https", PUSH_INFO).replace("&", "&amp;"),
                                             double.url("https", KPG_INFO).replace("&", "&amp;")))
        with open(inst.root + "appearance/DownloadUserConfigFile.xml", "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<config bflag="0" bSupport="1" bAutoUpgrade="0" '
                    'tmLastUpgradeTime="1" bConfFlag="0" strLang="en" tmLastPushTime="1" nPushLoop="24">\n'
                    '<support nPort="443" strURL="%s"/>\n</config>\n' %
                    double.url("https", KPG_INFO).replace("&", "&amp;"))
    if not inst.start(env):
        raise RuntimeError("KeldoHS did not start: " + inst.log()[-3000:])
    if not inst.wait_index_ready(120):
        raise RuntimeError("the start-up index work did not end: " + inst.log()[-3000:])


def save_account(inst):
    """The upgrade account as the settings save it."""
    head, _ = inst.page_get("/upgradeLib.cgi?method=saveSupport&flag=0&softflag=0&bp=0&npl=1&nm=%s&ps=%s" %
                            (twice(USER), twice(PASSWORD)), "/upgradeList.cgi")
    if " 200 " not in head.split("\r\n")[0]:
        raise RuntimeError("the account was not saved: " + head)


class CentrePage(unittest.TestCase):
    """What the test classes share: a work folder and environment of their
    own with the parts they start (stopped at the end), the browser, its
    script errors, helpers over the page."""
    inst = wisp = double = None

    @classmethod
    def begin(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.env = Environment(cls.work.name)
        return cls.work.name

    @classmethod
    def tearDownClass(cls):
        for part in (cls.inst, cls.wisp, cls.double):
            if part:
                part.stop()
        cls.env.restore()
        cls.work.cleanup()

    def setUp(self):
        self.browser = shared_browser()
        self.errors_before = len(self.browser.script_errors())

    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def script_errors(self):
        return [e for e in self.browser.script_errors()[self.errors_before:] if "favicon.ico" not in e]

    def open_centre(self, query=""):
        self.browser.open(self.inst.url("/upgradeList.cgi" + query), wait_css="#oprBtnOuterDiv")
        self.assertTrue(eventually(lambda: self.js("return !!document.getElementById('upgradeTbody')")))

    def dialog_open(self, dialog_id):
        return self.js("var d = document.getElementById(arguments[0]);"
                       "return !!d && !!d.closest('.ui-dialog') && d.offsetParent !== null;", dialog_id)

    def grid_names(self, table_id):
        return self.js("return Array.prototype.map.call(document.querySelectorAll("
                       "'#' + arguments[0] + ' tbody tr'), function (tr) {"
                       " var c = tr.querySelectorAll('td'); return c.length > 1 ? c[1].textContent : null; })"
                       ".filter(function (n) { return n !== null; });", table_id)

    def click_dialog_button(self, index):
        self.js("document.querySelectorAll('.ui-dialog .ui-dialog-buttonpane button')[arguments[0]].click();", index)

    def text_of(self, element_id):
        return self.js("var e = document.getElementById(arguments[0]); return e ? e.textContent : null;", element_id)

    def var(self, name):
        return self.js("return window[arguments[0]];", name)

    def broken_pictures(self):
        """The pictures of the page that did not load (once all have ended)."""
        ended = "return Array.prototype.every.call(document.images, function (i) { return i.complete; });"
        self.assertTrue(eventually(lambda: self.js(ended)))
        return self.js("return Array.prototype.filter.call(document.images, function (i) {"
                       " return i.getAttribute('src') && !i.naturalWidth; }).map(function (i) { return i.src; });")


class LoggedOutCentre(CentrePage):
    @classmethod
    def setUpClass(cls):
        cls.begin()
        try:
            cls.inst = Installation()
            start_server(cls.inst)
            cls.shell = ShellWindowLog(cls.inst.window)
        except Exception:
            cls.tearDownClass()
            raise

    def test_1_logged_out_then_an_account_is_saved(self):
        self.open_centre()
        self.assertEqual(self.var("isnotlogin"), "1")
        self.assertTrue(eventually(lambda: self.js(
            "var c = document.querySelector('.upgradeDivCover'); return !!c && c.offsetHeight > 0;")))
        self.assertEqual(self.js("return document.querySelector('.upgrade_waring_txt').textContent"),
                         "No upgrade account is set up yet, so libraries cannot be upgraded:")
        for way in ("upgradeWay_01_span", "upgradeWay_03_span"):
            self.assertEqual(self.js("return document.getElementById(arguments[0]).className", way),
                             "upgrade_bold_gray")
            self.assertIsNone(self.js("return document.getElementById(arguments[0]).getAttribute('onclick')", way))
        self.assertIn("_grey.gif", self.js("return document.getElementById('upgradeWay_01_img').src"))
        self.assertTrue(self.js("return !!document.querySelector('.cfgGrey')"))
        self.assertEqual(self.broken_pictures(), [])
        self.browser.screenshot(shot("logged-out"))
        # The login link asks the shell for its login window.
        logins = self.shell.count("post msg=4028 w=0 l=0")
        self.js("document.querySelector('.upgrade_waring_ref').click();")
        self.assertTrue(eventually(lambda: self.shell.count("post msg=4028 w=0 l=0") == logins + 1),
                        self.shell.lines[-5:])
        # The shell's login saves the account: the polling reloads the page.
        self.js("window.kpgBeforeLogin = 1;")
        save_account(self.inst)
        self.assertTrue(eventually(lambda: self.js("return window.isnotlogin === '0' && !window.kpgBeforeLogin"
                                                   " && !!document.getElementById('upgradeTbody')")))
        self.assertFalse(self.js("return !!document.querySelector('.upgradeDivCover')"))
        self.assertEqual(self.js("return document.getElementById('upgradeWay_01_span').className"), "upgrade_bold")
        self.assertEqual(self.js("return document.querySelectorAll('#upgradeTbody tr').length"), 1)
        self.assertEqual(self.text_of("myListLength"), "0 records")
        self.assertEqual(self.broken_pictures(), [])
        self.browser.screenshot(shot("logged-in"))
        # The settings link and the download assistant's hint ask the shell.
        for link, message in (("a[onclick^='onOpenSetting']", "post msg=4032 w=0 l=0"),
                              ("a.keldowisp_tips2", "post msg=2113 w=0 l=0")):
            count = self.shell.count(message)
            self.js("document.querySelector(arguments[0]).click();", link)
            self.assertTrue(eventually(lambda: self.shell.count(message) == count + 1), self.shell.lines[-5:])
        self.assertEqual(self.script_errors(), [])

    def test_2_hostile_values_in_the_page_requests(self):
        b = self.browser
        long_errors = []
        for value in hostile_inputs():
            q = urllib.parse.quote(value, safe="")
            for path in ("/upgradeList.cgi?action=%s&li=%s&lv=%s&file=%s" % (q, q, q, q),
                         "/upgradeList.cgi?action=singleLib&li=%s&lv=%s" % (q, q),
                         "/upgradeList.cgi?action=import&file=%s" % q,
                         "/upgradeAction.cgi?action=%s&pageNum=%s" % (q, q)):
                mark = len(b.script_errors())
                b.open(self.inst.url(path), wait_css="#kpg_pageTb1, #oprBtnOuterDiv")
                self.assertTrue(eventually(lambda: self.js("return document.readyState") == "complete"))
                if "singleLib" in path or "import" in path:
                    # The dialog the visit asks for, over the value.
                    dialog = "single-dialog-form" if "singleLib" in path else "import-dialog-form"
                    self.assertTrue(eventually(lambda: self.dialog_open(dialog)), path[:120])
                self.assertTrue(b.no_script_ran(), path[:120])
                if path.startswith("/upgradeList.cgi?action=%s" % q):
                    self.assertEqual(self.var("action"), value)
                if len(self.inst.url(path)) > LONGEST_REFERER:
                    long_errors += self.inst.long_address_refusals(b.script_errors()[mark:])
        self.assertEqual([e for e in self.script_errors() if e not in long_errors], [])


    def test_3_other_sites_and_package_pages_are_refused(self):
        port = self.inst.port
        logins = self.shell.count("post msg=4028 w=0 l=0")
        for path in ("/upgradeList.cgi?action=login", "/upgradeList.cgi",
                     "/upgradeAction.cgi?action=updateproductname", "/upgradeAction.cgi?action=query"):
            for headers in ("Sec-Fetch-Site: cross-site\r\n", "Origin: http://evil.example\r\n",
                            "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:%d/pages/x/index.html\r\n" %
                            port):
                head, _ = self.inst.get(path, headers)
                self.assertIn(" 403", head.split("\r\n")[0], (path, headers))
        self.assertEqual(self.shell.count("post msg=4028 w=0 l=0"), logins)
        # The page's own requests pass.
        head, _ = self.inst.get("/upgradeList.cgi?action=checkLogin",
                                "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:%d/upgradeList.cgi\r\n" % port)
        self.assertIn(" 200 ", head.split("\r\n")[0])


class SearchingAndPatching(CentrePage):
    @classmethod
    def setUpClass(cls):
        work = cls.begin()
        try:
            cls.double = OnlineDouble(work)
            cls.inst = Installation()
            library(work, cls.inst.root + "libraries/guide01.kpg", "GUIDE", "01", "Router", "V100R001C00",
                    "Router Guide")
            library(work, cls.inst.root + "libraries/manual01.kpg", "MANUAL", "01", "Manual", "V100R001C00",
                    "Manual Guide")
            packages = []
            for lib_id, version, product, name, push in (
                    ("SW1", "01", "Switch", "Switch Guide One", False), ("SW2", "01", "Switch", "Switch Guide Two", False),
                    ("GUIDE", "02", "Router", "Router Guide", False), ("MANUAL", "02", "Manual", "Manual Guide", True),
                    ("KP", "01", "Kpgi", "Kpgi Guide", False)):
                path = library(work, os.path.join(cls.double.files, "%s%s.kpg" % (lib_id.lower(), version)), lib_id,
                               version, product, "V100R001C00", name)
                packages.append(catalogue_package(lib_id, version, product, "V100R001C00", name,
                                                  cls.double.url("http", "/files/" + os.path.basename(path)),
                                                  os.path.getsize(path), push, "" if product == "Switch" else "ACME"))
            cls.hostile = hostile_inputs()
            for i, value in enumerate(cls.hostile):
                packages.append(catalogue_package("EVIL%02d" % i, "01", "Evil", "V100R001C00", value,
                                                  "http://127.0.0.1:1/evil%d.kpg" % i, 10, customer=""))
                packages.append(catalogue_package("EVIV%02d" % i, value, "Evil", "V100R001C00", "Evil version %d" % i,
                                                  "http://127.0.0.1:1/eviv%d.kpg" % i, 10, customer=""))
            packages += [{"when": {"upgradeType": "onlineQuery", "prodName": "Held"}, "hold": "slots"},
                         {"when": {"upgradeType": "onlineQuery", "pName": "Held"}, "hold": "slots"},
                         {"when": {"actionFlag": "getPushInfo"}, "hold": "patch-push"}]
            cls.double.set_catalogue(packages)
            start_server(cls.inst, cls.double)
            save_account(cls.inst)
            cls.wisp = KeldoWisp(work, cls.inst.port)
        except Exception:
            cls.tearDownClass()
            raise

    def registered(self, lib_id, version):
        _, body = self.inst.get("/getTopicNum.cgi?libId=%s&libVersion=%s&topicId=t_index_html" % (lib_id, version))
        return body.strip() != b""

    def open_search(self):
        self.open_centre()
        self.js("document.getElementById('upgradeWay_01_span').click();")
        self.assertTrue(eventually(lambda: self.dialog_open("query-dialog-form")))

    def search(self, product, version):
        self.js("document.getElementById('productType').value = arguments[0];"
                "document.getElementById('productVer').value = arguments[1];"
                "document.getElementById('chkHigher').checked = false;"
                "document.getElementById('q_search').click();", product, version)

    def test_1_search_choose_two_and_download(self):
        self.open_search()
        self.search("Switch", "V100R001C00")
        self.assertTrue(eventually(lambda: sorted(self.grid_names("flex-query")) ==
                                   ["Switch Guide One", "Switch Guide Two"]),
                        self.grid_names("flex-query"))
        # The name links the support site through the automatic login.
        href = self.js("return document.querySelector('#flex-query tbody a').getAttribute('href')")
        self.assertTrue(href.startswith("/loginSupport.cgi?action=AutoLogin&url=https%253A"), href)
        self.browser.screenshot(shot("search"))
        self.js("document.querySelectorAll('#flex-query tbody input.hsgrid-box').forEach(function (b) {"
                " b.click(); });")
        self.click_dialog_button(0)
        self.assertTrue(eventually(lambda: not self.dialog_open("query-dialog-form")))
        self.assertTrue(eventually(lambda: len(self.wisp.record().get("reports", [])) == 2, 120),
                        json.dumps(self.wisp.record())[:2000] + self.inst.log()[-3000:])
        record = self.wisp.record()
        self.assertEqual(len(record["announced"]), 1, record)
        self.assertEqual(sorted(t["browseurl"] for t in record["tasks"]),
                         ["https://docs.example/SW1", "https://docs.example/SW2"])
        self.assertTrue(eventually(lambda: self.registered("SW1", "01") and self.registered("SW2", "01"), 120),
                        self.inst.log()[-3000:])
        # The start page links the new libraries.
        self.assertTrue(eventually(lambda: all(s in self.inst.get("/index.cgi")[1].decode("utf-8", "replace")
                                               for s in ("SW1", "SW2")), 60))
        self.assertEqual(self.script_errors(), [])

    def test_2_too_many_searches(self):
        keys = []
        started = time.time()
        for i in range(5):
            _, body = self.inst.page_get("/upgradeLib.cgi?method=search&pt=Held&pv=V1&dn=&st=&et=&l=en&chk=0",
                                         "/upgradeList.cgi")
            keys.append(json.loads(body)["key"])
            # One search after the other has sent its query: a login clears
            # the session cookies the searches share.
            self.assertTrue(eventually(lambda: len(self.double.requests("Held")) >= i + 1, 60),
                            self.inst.log()[-2000:])
        self.open_search()
        self.search("Held", "V1")
        expected = self.js("return window.errServerMax")
        shown = eventually(lambda: self.text_of("msg_span") not in ("", None), 60)
        if time.time() - started < 18:
            self.assertTrue(shown)
            self.assertEqual(self.text_of("msg_span"), expected)
        else:
            print("the searches took %.1f s: the page's search could take the first slot" % (time.time() - started))
        self.browser.screenshot(shot("too-many-searches"))
        self.double.release("slots")
        # Their results fetched, the slots are free again.
        for key in keys:
            self.assertTrue(eventually(lambda: json.loads(self.inst.page_get(
                "/upgradeLib.cgi?method=getSearch&searchKey=" + key, "/upgradeList.cgi")[1])["state"] in ("30", "35"), 120))
            self.inst.page_get("/upgradeLib.cgi?method=getQueryResult&searchKey=" + key, "/upgradeList.cgi")
        self.assertEqual(self.script_errors(), [])

    def test_3_hostile_names_and_versions_of_the_catalogue(self):
        self.open_search()
        self.search("Evil", "V100R001C00")
        self.assertTrue(eventually(lambda: len(self.grid_names("flex-query")) > 0, 120), self.inst.log()[-2000:])
        names = self.grid_names("flex-query")
        # Every hostile name the search kept is shown as it is.
        shown = [n for n in names if not n.startswith("Evil version ")]
        self.assertTrue(shown)
        for name in shown:
            self.assertIn(name, [v.strip() for v in self.hostile], name[:100])
        self.assertEqual(self.js("return document.querySelectorAll('#flex-query tbody img, #flex-query tbody svg,"
                                 " #flex-query tbody script').length"), 0)
        self.browser.screenshot(shot("hostile-catalogue"))
        self.js("document.querySelectorAll('#flex-query tbody tr').forEach(function (tr) {"
                " tr.dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); });")
        self.assertTrue(self.browser.no_script_ran())
        self.assertEqual(self.script_errors(), [])

    def test_4_patch_upgrade_and_the_visits_of_the_shell(self):
        self.open_centre()
        self.js("document.getElementById('upgradeWay_03_span').click();")
        self.assertTrue(eventually(lambda: self.dialog_open("patchlib-dialog-form")))
        # The job waits in its push query: the bar moves with the polls.
        self.assertTrue(eventually(lambda: len(self.double.requests("getPushInfo")) > 0, 120), self.inst.log()[-2000:])
        bar = "var b = document.getElementById('progressbar'); return parseInt(b.getAttribute('aria-valuenow'), 10);"
        self.assertTrue(eventually(lambda: 0 < (self.js(bar) or 0) < 100, 60), self.js(bar))
        self.double.release("patch-push")
        self.assertTrue(eventually(lambda: self.js(bar) == 100, 120), self.inst.log()[-2000:])
        self.assertTrue(eventually(lambda: self.grid_names("flex-patch") == ["Router Guide"], 60),
                        self.grid_names("flex-patch"))
        self.assertEqual(self.text_of("msg_desc_span"), self.var("refreshComplete"))
        self.browser.screenshot(shot("patch"))

        # The push reminder's visit: the push results, with "no remind".
        self.open_centre("?action=directShow")
        self.assertTrue(eventually(lambda: self.dialog_open("push-dialog-form")))
        self.assertTrue(eventually(lambda: self.grid_names("flex-atPush") == ["Manual Guide"], 60),
                        self.grid_names("flex-atPush"))
        self.browser.screenshot(shot("push"))
        self.js("document.querySelector('#flex-atPush a.upgrade_noremind').click();")
        no_remind = self.inst.root + "appearance/UpgradeNoRemind.ini"
        self.assertTrue(eventually(lambda: os.path.exists(no_remind) and
                                   "MANUAL\t02\t" in open(no_remind, encoding="utf-8", errors="replace").read()))
        self.assertTrue(eventually(lambda: self.grid_names("flex-atPush") == []))

        # The upgrade reminder's visit: push results and patches together.
        self.open_centre("?action=patchPush")
        self.assertTrue(eventually(lambda: self.dialog_open("patchlib-dialog-form")))
        self.assertTrue(eventually(lambda: sorted(self.grid_names("flex-patch")) == ["Manual Guide", "Router Guide"],
                                   60), self.grid_names("flex-patch"))
        self.assertFalse(self.js("return document.getElementById('proc_cnt_div').offsetParent !== null"))

        # One library's upgrades.
        self.open_centre("?action=singleLib&li=GUIDE&lv=01")
        self.assertTrue(eventually(lambda: self.dialog_open("single-dialog-form")))
        self.assertTrue(eventually(lambda: self.grid_names("flex-single") == ["Router Guide"], 60),
                        self.grid_names("flex-single"))
        self.browser.screenshot(shot("single"))

        # The shell's package list, its path with a blank and a dot.
        lists = self.inst.root + "lists"
        os.makedirs(lists, exist_ok=True)
        path = os.path.join(lists, "my list.kpgi")
        with open(path, "w", encoding="utf-8") as f:
            f.write("Custom=ACME\nProduct=Kpgi\nVersion=V100R001C00\n")
        self.open_centre("?action=import&file=" + urllib.parse.quote(path, safe=""))
        self.assertTrue(eventually(lambda: self.dialog_open("import-dialog-form")))
        self.assertTrue(eventually(lambda: self.grid_names("flex-import") == ["Kpgi Guide"], 120),
                        (self.grid_names("flex-import"), self.text_of("msg_import_span")))
        self.browser.screenshot(shot("import"))
        self.assertEqual(self.script_errors(), [])


LOG_KEYS = ("strPath", "btState", "oldVersion", "oldLibVersion", "oldLibId", "oldLibIssueDate", "logKey", "zipKey",
            "LibId", "LibVer", "LibName", "ProdName", "ProdVer", "LibLang", "LibType", "IssueDate", "BaseLibVer",
            "TargetLibID", "TargetLibVer", "LibDesc", "SecurityLevel", "CustomerName", "visible", "strUrl",
            "lFileSize", "lDownloadSize", "strFileName", "strBukiName", "strTempFileName", "bComplete", "bProxy",
            "bSupport")


def log_line(**values):
    """One record of the upgrade log's file (GBK, as the server writes it)."""
    record = {"btState": "35", "logKey": "20240102030405006", "zipKey": "http://dl.example/a.zip", "LibId": "A",
              "LibVer": "02", "LibName": "Library", "ProdName": "Router", "ProdVer": "V100R001C00", "LibLang": "en",
              "LibType": "0", "visible": "1", "strUrl": "http://dl.example/a.zip", "lFileSize": "1000",
              "lDownloadSize": "1000", "strFileName": "a.zip", "bComplete": "0", "bProxy": "0", "bSupport": "0"}
    record.update(values)
    fields = []
    for key in LOG_KEYS:
        value = record.get(key, "")
        for a, b in (("<", "&lt;"), (">", "&gt;"), ("\r", "&#13;"), ("\n", "&#10;")):
            value = value.replace(a, b)
        fields.append(key + "<" + value + ">")
    return "".join(fields).encode("gbk", "replace") + b"\r\n"


class UpgradeLogPage(CentrePage):
    @classmethod
    def setUpClass(cls):
        work = cls.begin()
        try:
            cls.inst = Installation()
            root = cls.inst.root
            library(work, root + "libraries/lg01.kpg", "LG", "01", "Logged", "V100R001C00", "Logged Guide")
            library(work, root + "libraries/lg02.kpg", "LG", "02", "Logged", "V100R001C00", "Logged Guide")
            cls.hostile = hostile_inputs()
            lines = [log_line(LibId="LG", LibVer="02", LibName="Logged Guide", oldVersion="V100R001C00",
                              oldLibVersion="01", oldLibId="LG")]
            lines += [log_line(LibId="H%02d" % i, LibName=v, LibVer=v, btState="30", lDownloadSize="500")
                      for i, v in enumerate(cls.hostile)]
            lines += [log_line(LibId="F%03d" % i, LibName="Filler %03d" % i) for i in range(301 - len(lines))]
            os.makedirs(root + "appearance/downloadLog", exist_ok=True)
            with open(root + "appearance/downloadLog/DownloadLogFileList.log", "wb") as f:
                f.write(b"".join(lines))
            start_server(cls.inst)
            if not eventually(lambda: all(cls.registered(v) for v in ("01", "02")), 120, 0.2):
                raise RuntimeError("the packages were not installed:\n" + cls.inst.log()[-3000:])
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def registered(cls, version):
        _, body = cls.inst.get("/getTopicNum.cgi?libId=LG&libVersion=%s&topicId=t_index_html" % version)
        return body.strip() != b""

    def open_log(self, page=None):
        self.browser.open(self.inst.url("/upgradeAction.cgi?action=query" + ("&pageNum=%d" % page if page else "")),
                          wait_css="#kpg_pageTb1")

    def rows(self):
        """Name, title of the name, state text and state picture of each row."""
        return self.js("return Array.prototype.map.call(document.querySelectorAll('#upgradeTbody tr'),"
                       " function (tr) { var c = tr.querySelectorAll('td');"
                       " if (c.length < 7) return null; var s = c[1].querySelector('span');"
                       " return [s.textContent, s.title, c[5].querySelector('span').textContent,"
                       " c[5].querySelector('img').getAttribute('src'), !!c[6].querySelector('[onclick]')]; })"
                       ".filter(function (r) { return r !== null; });")

    def accept_dialog(self):
        self.assertTrue(eventually(lambda: self._accepted()))

    def _accepted(self):
        from selenium.common.exceptions import NoAlertPresentException
        try:
            self.browser.driver.switch_to.alert.accept()
            return True
        except NoAlertPresentException:
            return False

    def test_1_rows_and_hostile_texts(self):
        self.open_log()
        both = self.rows()
        self.open_log(2)
        both += self.rows()
        self.assertEqual(len(both), 301)
        names = {r[0]: r for r in both}
        for value in self.hostile:
            try:
                value.encode("gbk")
            except UnicodeEncodeError:
                continue
            self.assertIn(value, names, value[:100])
            self.assertEqual(names[value][1], value)
            self.assertEqual(names[value][2], "50%")
            self.assertTrue(names[value][3].endswith("stop.gif"))
            self.assertFalse(names[value][4])
        self.assertTrue(self.browser.no_script_ran())
        self.assertEqual(self.script_errors(), [])

    def test_2_restore_of_the_replaced_version(self):
        for page in (1, 2):
            self.open_log(page)
            if self.js("return !!document.querySelector('#upgradeTbody [onclick^=\"BackUpLib\"]')"):
                break
        else:
            self.fail("no restore button")
        self.assertEqual([r[0] for r in self.rows() if r[4]], ["Logged Guide"])
        self.browser.screenshot(shot("log"))
        self.js("document.querySelector('#upgradeTbody [onclick^=\"BackUpLib\"]').click();")
        self.accept_dialog()
        self.assertTrue(eventually(lambda: any(r[0] == "Logged Guide" and r[3].endswith("haveBack.gif")
                                               for r in (self.rows() or []))), self.inst.log()[-2000:])
        row = [r for r in self.rows() if r[0] == "Logged Guide"][0]
        self.assertEqual(row[2], "Restored")
        self.assertEqual(self.broken_pictures(), [])
        self.assertFalse(row[4])
        self.assertTrue(eventually(lambda: not self.registered("02")))
        self.assertTrue(self.registered("01"))
        self.assertEqual(self.script_errors(), [])

    def test_3_paging_then_select_all_and_delete(self):
        self.open_log()
        self.assertEqual(len(self.rows()), 300)
        self.assertEqual(self.var("pageNum"), "1")
        self.assertEqual(self.js("return Array.prototype.map.call(document.querySelectorAll('#kpg_pageTb1 a'),"
                                 " function (a) { return a.textContent; })"), ["2", "Next"])
        self.assertIn("301 records", self.js("return document.querySelector('#kpg_pageTb1 td').textContent"))
        self.js("Array.prototype.filter.call(document.querySelectorAll('#kpg_pageTb1 a'),"
                " function (a) { return a.textContent === '2'; })[0].click();")
        self.assertTrue(eventually(lambda: self.var("pageNum") == "2" and len(self.rows() or []) == 1))
        self.assertIn("<b>2</b>", self.js("return document.querySelector('#kpg_pageTb1 td').innerHTML"))
        self.js("document.getElementById('chkAll').click();")
        self.assertTrue(self.js("return document.querySelector('#upgradeTbody input[name=n_id]').checked"))
        self.js("document.querySelector('.oprBtnLogDiv .oper_span').click();")
        self.accept_dialog()
        # The emptied page 2 shows page 1.
        self.assertTrue(eventually(lambda: self.var("pageNum") == "1" and len(self.rows() or []) == 300))
        self.assertIn("300 records", self.js("return document.querySelector('#kpg_pageTb1 td').textContent"))
        self.assertEqual(self.js("return document.querySelectorAll('#kpg_pageTb1 a').length"), 0)
        self.assertEqual(self.script_errors(), [])


if __name__ == "__main__":
    unittest.main()
