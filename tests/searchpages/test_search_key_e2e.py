"""The quick search of both page sets (/newSearchKey.cgi and the shell's
/SearchKey.cgi), the clue list and the hot-word requests through the real
KeldoHS on the search libraries, with a recording browser: the shell's XML
file, the drop-down items, recent words, the support sites, parallel
queries, the guard and the hostile values in every parameter."""

import os
import re
import stat
import tempfile
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET

from hostile_inputs import RAW_FORMS, hostile_inputs, injected_attributes
from search_fixture import SearchServerCase, eventually

QUICK_FILE = re.compile(r"^search_data\d+\.xml$")
ATTRIBUTES = ["title", "libPath", "LibName", "LibVersion", "ProductName", "ProductVersion", "url", "img"]
IMAGES = {"pdf.gif", "ppt.gif", "txt.gif", "word.gif", "xls.gif", "html.gif", "zip.gif"}


def js_unescape(text):
    """The pages' UnEscape: %uXXXX and %XX."""
    return re.sub(r"%u([0-9a-fA-F]{4})|%([0-9a-fA-F]{2})",
                  lambda m: chr(int(m.group(1) or m.group(2), 16)), text)


class SearchKeyEndToEnd(SearchServerCase):

    @classmethod
    def setUpClass(cls):
        cls.recorder_dir = tempfile.TemporaryDirectory()
        cls.opened = os.path.join(cls.recorder_dir.name, "opened.log")
        recorder = os.path.join(cls.recorder_dir.name, "xdg-open")
        with open(recorder, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % cls.opened)
        os.chmod(recorder, stat.S_IRWXU)
        saved = os.environ.get("BROWSER")
        os.environ["BROWSER"] = recorder
        try:
            super().setUpClass()
        finally:
            if saved is None:
                os.environ.pop("BROWSER", None)
            else:
                os.environ["BROWSER"] = saved

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.recorder_dir.cleanup()

    def userdata(self):
        return set(os.listdir(self.inst.root + "userdata"))

    def opened_urls(self):
        try:
            with open(self.opened, encoding="utf-8") as f:
                return f.read().split("\n")[:-1]
        except FileNotFoundError:
            return []

    def settle(self):
        """Opens a marker address and waits for it: the number of addresses
        opened so far, every earlier one among them."""
        SearchKeyEndToEnd.markers = getattr(SearchKeyEndToEnd, "markers", 0) + 1
        marker = "marker%d" % SearchKeyEndToEnd.markers
        self.body("newSearchKey.cgi", actionType="ClickSupport", inputkey=marker, querykey="x")
        self.assertTrue(eventually(lambda: any(marker in url for url in self.opened_urls())))
        return len(self.opened_urls())

    def test_query_writes_the_hit_file(self):
        for path, page in (("SearchKey.cgi", "/kpg.cgi"), ("newSearchKey.cgi", "/newkpg.cgi")):
            with self.subTest(path=path):
                name = self.body(path, actionType="query", querykey="router", inputkey="router")
                self.assertRegex(name, QUICK_FILE)
                with open(self.inst.root + "userdata/" + name, encoding="utf-8") as f:
                    text = f.read()
                self.assertTrue(text.startswith('<?xml version="1.0" encoding="utf-8" standalone="yes" ?>'), text)
                root = ET.fromstring(text.encode("utf-8"))
                self.assertEqual(root.tag, "Results")
                self.assertGreaterEqual(int(root.get("totalnum")), 5)
                self.assertEqual("HighVellKey" in root.attrib, path == "SearchKey.cgi")
                results = root.findall("Result")
                self.assertEqual(len(results), 5)
                for order in re.findall(r"<Result ([^>]*)/>", text):
                    self.assertEqual(re.findall(r'(\w+)=["\']', order), ATTRIBUTES)
                for result in results:
                    self.assertNotIn("/", result.get("libPath"))
                    self.assertLessEqual(len(result.get("libPath")), 400)
                    self.assertIn(result.get("img"), IMAGES)
                    self.assertTrue(result.get("url").startswith(page + "?fe=1&lib="), result.get("url"))
                    self.assertIn("&p=t&ui=3&keyword=", result.get("url"))
                    self.assertIn(result.get("LibName"), {"Search English", "Search Chinese",
                                                          "<img src=x onerror=window.kpgXss=1>\"'"})
                # The address opens the topic (the classic set's page sends
                # this installation's new-set browser on).
                head, _ = self.inst.get(results[0].get("url"))
                self.assertRegex(head.split("\r\n")[0], r" (200|302)\b")

    def test_no_hit_no_file_and_an_empty_key_answers_nothing(self):
        before = self.userdata()
        self.assertEqual(self.body("newSearchKey.cgi", actionType="query", querykey="zzqqxxnothing"), "")
        self.assertEqual(self.body("SearchKey.cgi", actionType="query", querykey="zzqqxxnothing"), "")
        opened = self.settle()
        for action in ("query", "HomePageQuery", "showsupport", "ClickSupport", "ClickESupport", "other"):
            self.assertEqual(self.body("SearchKey.cgi", actionType=action, querykey="", inputkey="router",
                                       jumpKey="router"), "", action)
        self.assertEqual(self.body("newSearchKey.cgi", actionType="query", querykey=" ", inputkey="router"), "")
        self.assertEqual(self.userdata(), before)
        self.assertEqual(self.settle(), opened + 1)

    def test_the_shells_bare_request_line(self):
        reply = self.inst.request(b"GET /SearchKey.cgi?actionType=query&querykey=router HTTP/1.1\r\n\r\n")
        head, _, body = reply.partition(b"\r\n\r\n")
        self.assertIn(b" 200 ", head.split(b"\r\n")[0])
        self.assertRegex(body.decode("utf-8"), QUICK_FILE)
        self.assertTrue(os.path.exists(self.inst.root + "userdata/" + body.decode("utf-8")))

    def test_twenty_parallel_queries_give_twenty_files(self):
        names = [None] * 20

        def ask(i):
            names[i] = self.inst.program_get("/SearchKey.cgi?actionType=query&querykey=router")[1].decode("utf-8")

        threads = [threading.Thread(target=ask, args=(i,)) for i in range(20)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(set(names)), 20, names)
        for name in names:
            self.assertRegex(name, QUICK_FILE)
            root = ET.parse(self.inst.root + "userdata/" + name).getroot()
            self.assertEqual(len(root.findall("Result")), 5)

    def test_old_quick_files_go_and_others_stay(self):
        folder = self.inst.root + "userdata/"
        old = time.time() - 600
        for name, age in (("search_data1.xml", old), ("search_data2.xml", time.time() - 30),
                          ("search_data3.xml.keep", old), ("notes_search_data4.xml", old)):
            with open(folder + name, "w") as f:
                f.write("x")
            os.utime(folder + name, (age, age))
        self.assertRegex(self.body("newSearchKey.cgi", actionType="query", querykey="router"), QUICK_FILE)
        left = self.userdata()
        self.assertNotIn("search_data1.xml", left)
        for kept in ("search_data2.xml", "search_data3.xml.keep", "notes_search_data4.xml", "LatelySearchWord.ini"):
            self.assertIn(kept, left)

    def test_home_page_query_items(self):
        body = self.body("newSearchKey.cgi", actionType="HomePageQuery", inputkey="Router", querykey="router",
                         jumpKey="router")
        lines = body.split("\n")
        self.assertTrue(lines[0].startswith('<li  mytype="support" onmouseover ="OnSearchItemMouseOver(this)">'
                                            '<div onclick="ClickSupportSearch()">'), lines[0])
        self.assertIn('<span  id="search-key" class="search-item-online">Router</span></div></li>', lines[0])
        self.assertTrue(lines[1].startswith('<li  mytype="supporte"'), lines[1])
        self.assertRegex(lines[2], r'^<li  mytype="all" onmouseover ="OnSearchItemMouseOver\(this\)" '
                                   r'class="selected-item"><div  onclick="ClickAll\(this\)" '
                                   r'jumpurl="/newhomeSearch.cgi\?q=router&userInput=Router">'
                                   r'<span class="search-logo"><img src="css/images/localsearch.png"></img></span>'
                                   r'<span>All local results \(\d+\)</span></div></li>$')
        local = re.findall(r'<li  mytype="local" onmouseover ="OnSearchItemMouseOver\(this\)" title="[^"]*">'
                           r'<div  class="search-logo-div" onclick="ClickLocal\(this\)" jumpurl="/newkpg.cgi\?fe=1&lib=',
                           body)
        self.assertEqual(len(local), 5)
        self.assertEqual(body.count('<span  class="InputKeyName">'), 5)
        # The title's own letter case inside the key's span.
        self.assertRegex(body, r'<span  class="InputKeyName">(router|Router|ROUTER)</span>')
        self.assertIn('<span  class="result-path-local">', body)

        classic = self.body("SearchKey.cgi", actionType="HomePageQuery", inputkey="Router", querykey="router",
                            jumpKey="router")
        self.assertIn('<li mytype="all" onmouseover ="OnSearchItemMouseOver(this)" class="selected-item">'
                      '<div onclick="ClickLocal(this)" jumpurl="/homeSearch.cgi?q=router&userInput=Router">', classic)
        self.assertEqual(len(re.findall(r'<li mytype="local" [^\n]*jumpurl="/kpg.cgi\?fe=1&lib=', classic)), 5)
        self.assertEqual(classic.count('<span class="InputKeyName">'), 5)

        nothing = self.body("newSearchKey.cgi", actionType="HomePageQuery", inputkey="zzqq", querykey="zzqq",
                            jumpKey="zzqq")
        self.assertEqual(nothing.count("\n"), 3)
        self.assertIn("<span>No local results</span>", nothing)
        support = self.body("newSearchKey.cgi", actionType="showsupport", inputkey="a <b>")
        self.assertEqual(support.count("\n"), 2)
        self.assertIn('class="search-item-online">a&nbsp;&lt;b&gt;</span>', support)

    def clear_recent_words(self):
        for word in self.inst.recent_words():
            self.body("newSearchKey.cgi", actionType="deletehistoryrecord", deleterecord=word)
        self.assertEqual(self.inst.recent_words(), [])

    def test_recent_words(self):
        self.clear_recent_words()
        self.assertEqual(self.body("newSearchKey.cgi", actionType="showsearchwords", searchfrom="w"), "")
        for i in range(12):
            self.body("newSearchKey.cgi", actionType="ClickSupport", inputkey="word%d" % i, querykey="x")
        body = self.body("newSearchKey.cgi", actionType="showsearchwords", searchwordmf="showWord(this)",
                         searchwordmo="alert(document.cookie)", searchfrom='from"x')
        items = body.split("\n")[:-1]
        self.assertEqual(len(items), 10)
        self.assertEqual(items[0], '<li mytype="searchwords" onmouseout=" "  onmouseover ="showWord(this) " >'
                                   '<div class="searchWordItem"><span id="from&quot;x"  class="from&quot;x">word11'
                                   "</span><a href='javascript:void(0)' class='del_words' onmouseout='onMouseOutDel()'"
                                   " onmouseover='onMouseOverDel(event)' onclick=\"onDelHisRecord();\">Delete</a>"
                                   "</div></li>")
        self.assertIn(">word2</span>", items[9])
        self.assertEqual(self.body("newSearchKey.cgi", actionType="deletehistoryrecord", deleterecord="word5"), "")
        self.assertNotIn("word5", self.inst.recent_words())
        self.assertEqual(len(self.inst.recent_words()), 9)
        # The classic set keeps no recent words.
        self.assertEqual(self.body("SearchKey.cgi", actionType="showsearchwords", querykey="x"), "")

    def test_support_sites_open_in_the_browser_with_their_encodings(self):
        key = "a b&\u8def+"
        for path, action in (("newSearchKey.cgi", "ClickSupport"), ("newSearchKey.cgi", "ClickESupport"),
                             ("SearchKey.cgi", "ClickSupport"), ("SearchKey.cgi", "ClickESupport")):
            with self.subTest(path=path, action=action):
                before = self.settle()
                self.assertEqual(self.body(path, actionType=action, inputkey=key, querykey="q"), "")
                # The browser starts beside the request.
                self.assertTrue(eventually(lambda: len(self.opened_urls()) == before + 1))
                urls = self.opened_urls()
                prefix = "http://127.0.0.1:%d/loginSupport.cgi?desktime=700&action=AutoLogin&url=" % self.inst.port
                self.assertTrue(urls[-1].startswith(prefix), urls[-1])
                address = urllib.parse.unquote_plus(urllib.parse.unquote_plus(urls[-1][len(prefix):]))
                if action == "ClickSupport":
                    base = "https://support.example.com/search?keyword="
                    self.assertTrue(address.startswith(base), address)
                    encoded = address[len(base):]
                    self.assertNotIn(" ", encoded)
                    self.assertEqual(urllib.parse.unquote_plus(urllib.parse.unquote_plus(encoded)), key)
                else:
                    base = "https://enterprise.support.example.com/search?k="
                    self.assertTrue(address.startswith(base), address)
                    encoded = address[len(base):]
                    self.assertEqual(js_unescape(js_unescape(js_unescape(encoded))), key)
                    self.assertNotEqual(js_unescape(js_unescape(encoded)), key)
        self.assertIn(key, self.inst.recent_words())

    def test_cross_site_requests_refused(self):
        before = self.settle()
        files = self.userdata()
        for path, params in (("newSearchKey.cgi", {"actionType": "ClickSupport", "inputkey": "x"}),
                             ("SearchKey.cgi", {"actionType": "query", "querykey": "router"}),
                             ("massData.cgi", {"action": "hotworddownload", "libid": "a", "libversion": "b",
                                               "searchword": "c", "hotwords": "1"})):
            for headers in ("Origin: http://evil.example\r\n", "Sec-Fetch-Site: cross-site\r\n"):
                head, _ = self.page(path, headers, **params)
                self.assertRegex(head.split("\r\n")[0], r"^HTTP/1\.1 403\b", path)
        self.assertEqual(self.userdata(), files)
        self.assertEqual(self.settle(), before + 1)
        self.assertEqual(self.body("massData.cgi", action="queryResult", lib="a", v="b", key="c"), '{"state":"100"}')
        # The clue list changes nothing a page of another site could use.
        head, _ = self.page("libSearchClue.cgi", "Origin: http://evil.example\r\n", action="getNum", libId="SE")
        self.assertIn(" 200 ", head.split("\r\n")[0])

    def test_hot_words_without_a_user(self):
        head, body = self.page("massData.cgi", action="queryHotWord", lib="SE", v="V1", key="router")
        self.assertEqual(body, '{"state":"0"}')
        self.assertIn("Content-Type: application/json", head)
        self.assertIn("X-Content-Type-Options: nosniff", head)
        self.assertEqual(self.body("massData.cgi", action="GuessLibs"), "")
        self.assertEqual(self.body("massData.cgi", action="sanAd"), "")

    def check_markup(self, body, where):
        for raw in RAW_FORMS:
            self.assertNotIn(raw, body, where)
        self.assertEqual(injected_attributes(body), [], where)

    def test_hostile_values_in_every_parameter(self):
        base = {"inputkey": "router", "querykey": "router", "jumpKey": "router", "searchfrom": "w",
                "searchwordmf": "f(this)", "searchwordmo": "g(this)", "deleterecord": "none"}
        for value in hostile_inputs():
            # A hostile recent word too.
            self.body("newSearchKey.cgi", actionType="ClickSupport", inputkey=value, querykey="x")
            for path in ("newSearchKey.cgi", "SearchKey.cgi"):
                for action in ("HomePageQuery", "showsupport", "showsearchwords", "query"):
                    for name in base:
                        params = dict(base, actionType=action)
                        params[name] = value
                        where = "%s %s %s=%r" % (path, action, name, value)
                        body = self.body(path, **params)
                        self.check_markup(body, where)
                        if action == "query":
                            self.assertTrue(body == "" or QUICK_FILE.match(body), where)
            clue = {"action": "show", "libId": "SE", "libVer": "V1", "input": "r", "clueCurPos": "1", "doctype": ""}
            for name in clue:
                params = dict(clue)
                params[name] = value
                self.check_markup(self.body("libSearchClue.cgi", **params), "clue %s=%r" % (name, value))
                params["action"] = "getNum"
                head, _ = self.page("libSearchClue.cgi", **params)
                self.assertIn("Content-Type: text/plain;charset=utf-8", head)
                self.assertIn("X-Content-Type-Options: nosniff", head)
            for action in ("queryResult", "queryHotWord", "GuessLibs", "hotworddownload"):
                params = {"action": action, "lib": value, "v": value, "key": value, "pro": value, "proVer": value,
                          "libid": value, "libversion": value, "searchword": value, "hotwords": value}
                head, _ = self.page("massData.cgi", **params)
                self.assertNotIn("text/html", head, action)
                self.assertIn("X-Content-Type-Options: nosniff", head)
