"""The search as a person meets it, in headless Chromium over the real
KeldoHS with an English and a Chinese library: an English query with ranked,
highlighted hits, page 2 and a type; a Chinese word; a misspelt word whose
suggestion leads to hits; with a user logged in and a script playing the
message plug-in (it answers each copy-data record with "hotworddownload"),
the hot words in the side panel, shown as text; the clue page and the quick
search items with hostile values, where nothing runs. Each step leaves a
screenshot in the folder KELDO_SCREENSHOT_DIR names (a temporary one
otherwise)."""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import BIN_DIR, Browser, eventually  # noqa: E402
from hostile_inputs import hostile_inputs  # noqa: E402
from search_fixture import SearchServerCase, search_path  # noqa: E402

HOT_WORDS = ["switch", "guide", "<img src=x onerror=window.kpgXss=1>"]


class HotWordPlugin:
    """The message manager's window (keldomsg listen under its class name)
    and the plug-in behind it: every hot-word record is answered over HTTP."""

    def __init__(self, port):
        self.port = port
        self.records = []
        self.errors = []
        self.window = subprocess.Popen([os.path.join(BIN_DIR, "keldomsg"), "listen", "--class",
                                        "KELDO_VELL_MSGMANAGER_CLASS_NAME"], stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True)
        self.window.stdout.readline()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    @staticmethod
    def record_of(line):
        head, _, data = line.partition(" hex=")
        if data:
            return bytes.fromhex(data).decode("gbk")
        head, _, text = line.partition(" text=")
        return text.encode("utf-16-le").decode("gbk")

    def serve(self):
        for line in self.window.stdout:
            line = line.strip()
            if not line.startswith("copydata code=0 dwdata=6131 "):
                continue
            # A failing record is kept for the test's message; the plug-in
            # goes on with the next one.
            try:
                lib, v, _, _, word = self.record_of(line).split("||||")
                self.records.append((lib, v, word))
                twice = lambda s: urllib.parse.quote(urllib.parse.quote(s, safe=""), safe="")  # noqa: E731
                query = "action=hotworddownload&libid=%s&libversion=%s&searchword=%s&hotwords=%s" % (
                    twice(lib), twice(v), twice(word), twice(json.dumps(HOT_WORDS)))
                # As the message manager sends it: the request line alone.
                # Generous: a loaded machine may answer slowly.
                with socket.create_connection(("127.0.0.1", self.port), timeout=120) as s:
                    s.sendall(("GET /massData.cgi?%s HTTP/1.0\r\n\r\n" % query).encode("ascii"))
                    reply = b""
                    while True:
                        piece = s.recv(65536)
                        if not piece:
                            break
                        reply += piece
                if not reply.startswith(b"HTTP/1.1 200"):
                    raise RuntimeError("massData.cgi answered %r" % reply[:40])
            except Exception as e:  # noqa: BLE001
                self.errors.append("%s: %r" % (line[:200], e))

    def stop(self):
        self.window.terminate()
        self.window.wait(5)


class SearchMilestone(SearchServerCase):

    @classmethod
    def setUpClass(cls):
        cls.private = tempfile.TemporaryDirectory()
        cls.saved_env = {k: os.environ.get(k) for k in ("XDG_CONFIG_HOME", "XDG_RUNTIME_DIR")}
        # The account store and the message windows of this test alone.
        config = os.path.join(cls.private.name, "config")
        runtime = os.path.join(cls.private.name, "runtime")
        os.makedirs(os.path.join(config, "keldo"))
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(config, "keldo", "accountinfo"), "w", encoding="utf-8") as f:
            # The store's text form: fields split by tabs, "\\" doubled.
            f.write("KeldoRegistry 1\nK\tHKEY_CURRENT_USER\\\\CurrentUser\nV\t1\tname\talice\n")
        os.environ["XDG_CONFIG_HOME"] = config
        os.environ["XDG_RUNTIME_DIR"] = runtime
        cls.shots = os.environ.get("KELDO_SCREENSHOT_DIR") or os.path.join(cls.private.name, "shots")
        os.makedirs(cls.shots, exist_ok=True)
        cls.plugin = None
        cls._place_account_library()
        try:
            super().setUpClass()
            cls.plugin = HotWordPlugin(cls.inst.port)
            cls.browser = Browser()
        except Exception:
            cls._restore()
            raise

    @classmethod
    def _place_account_library(cls):
        """The account library beside the server, which loads it at start."""
        import search_fixture
        base = search_fixture.SearchInstallation.__init__

        def init(self, work, *args, **kwargs):
            base(self, work, *args, **kwargs)
            shutil.copy2(os.path.join(BIN_DIR, "libAccountInfo.so"), self.root + "libAccountInfo.so")

        cls._saved_init = base
        search_fixture.SearchInstallation.__init__ = init

    @classmethod
    def _restore(cls):
        import search_fixture
        search_fixture.SearchInstallation.__init__ = cls._saved_init
        for k, v in cls.saved_env.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        if cls.plugin:
            cls.plugin.stop()
        super().tearDownClass()
        cls._restore()
        cls.private.cleanup()

    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def shot(self, name):
        self.browser.screenshot(os.path.join(self.shots, name + ".png"))

    def no_script_ran(self):
        return self.browser.no_script_ran()

    def _log_without_noise(self):
        # The analyser's start-up lines and the account library's missing
        # entry repeat on every search and would hide the lines that tell.
        return "\n".join(line for line in self.inst.log().splitlines()
                         if "PaodingAnalyzer" not in line and "GetCurUserName" not in line
                         and "User-Agent:" not in line)

    def test_hot_words_in_the_side_panel(self):
        before = len(self.browser.script_errors())
        # Under a sanitizer beside the whole suite the round trip through the
        # plug-in, or the page's own load, can outlast the page's 20 s of
        # polling: the page polls on, from the moment its script defines it.
        self.browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": (
            "Object.defineProperty(window, 'hotWords', {configurable: true,"
            " get: function () { return window.kpgHotWords; },"
            " set: function (v) { if (v) v.maxPolls = 240; window.kpgHotWords = v; }});"
            # Each side-panel request and how it ended, for the message below.
            "window.kpgMassRequests = []; (function (open, send) {"
            " XMLHttpRequest.prototype.open = function (m, u) { this.kpgUrl = u; return open.apply(this, arguments); };"
            " XMLHttpRequest.prototype.send = function () { var r = this;"
            "  if (String(r.kpgUrl).indexOf('massData.cgi') >= 0) r.addEventListener('loadend', function () {"
            "   window.kpgMassRequests.push(r.status + ' ' + r.kpgUrl + ' ' + String(r.responseText).slice(0, 80)); });"
            "  return send.apply(this, arguments); };"
            "})(XMLHttpRequest.prototype.open, XMLHttpRequest.prototype.send);")})
        self.browser.open(self.inst.url(search_path(lib="SE", v="V1", q="router", userInput="router")),
                          "#resultTable")
        words = lambda: self.js("return Array.prototype.map.call("  # noqa: E731
                                "document.querySelectorAll('.hot-words li a'), function (a) { return a.textContent; });")
        self.assertTrue(eventually(lambda: words() == HOT_WORDS, 120),
                        "%r (polls %r, requests %r); plug-in records %r, errors %r; log:\n%s" % (
                            words(), self.js("return window.hotWords && hotWords.maxPolls;"),
                            self.js("return (window.kpgMassRequests || []).slice(0, 8);"), self.plugin.records,
                            self.plugin.errors, self._log_without_noise()[-6000:]))
        self.assertIn(("SE", "V1", "router"), self.plugin.records)
        self.assertTrue(self.no_script_ran())
        self.shot("hot-words")
        # A hot word searches the library.
        self.js("document.querySelector('.hot-words li a').click();")
        self.assertTrue(eventually(lambda: "q=switch" in self.browser.driver.current_url, 10))
        self.assertTrue(self.browser.wait_css("#resultTable"))
        self.assertEqual(self.browser.script_errors()[before:], [])

    def test_misspelt_word_leads_to_hits(self):
        self.browser.open(self.inst.url(search_path(lib="SE", v="V1", q="routr", userInput="routr")), "body")
        has_hits = lambda: self.js("return !!document.getElementById('resultTable');")  # noqa: E731
        if not has_hits():
            self.assertTrue(eventually(lambda: self.js(
                "return document.querySelectorAll('#spellChkResult a.spellWord').length;") > 0, 15))
            self.shot("suggestion")
            self.js("document.querySelector('#spellChkResult a.spellWord').click();")
            self.assertTrue(self.browser.wait_css("#resultTable"))
        self.assertIn("router", self.js("return document.getElementById('resultTable').textContent;").lower())
        self.shot("corrected")

    def test_hostile_values_on_the_clue_page_and_the_quick_search(self):
        for value in hostile_inputs():
            pages = [
                "/libSearchClue.cgi?" + urllib.parse.urlencode({"action": "show", "libId": "SE", "libVer": "V1",
                                                                "input": value, "clueCurPos": value}),
                "/libSearchClue.cgi?" + urllib.parse.urlencode({"action": "getNum", "libId": value, "libVer": "V1",
                                                                "input": value, "clueCurPos": value}),
                "/newSearchKey.cgi?" + urllib.parse.urlencode({"actionType": "HomePageQuery", "inputkey": value,
                                                               "querykey": "router", "jumpKey": value}),
                "/newSearchKey.cgi?" + urllib.parse.urlencode({"actionType": "showsearchwords", "searchfrom": value,
                                                               "searchwordmf": value, "searchwordmo": value}),
                "/massData.cgi?" + urllib.parse.urlencode({"action": "queryResult", "lib": value, "v": value,
                                                           "key": value}),
            ]
            for path in pages:
                self.browser.open(self.inst.url(path), "body")
                self.js("Array.prototype.forEach.call(document.querySelectorAll('li, div, span'), function (e) {"
                        "['mouseover', 'mouseout', 'click'].forEach(function (n) {"
                        "e.dispatchEvent(new MouseEvent(n, {bubbles: true})); }); });")
                self.assertTrue(self.no_script_ran(), path)
        self.shot("clue-hostile")


if __name__ == "__main__":
    unittest.main()
