"""The library search result page in headless Chromium: a search typed into
a library's search box, highlighted hits and page links, page 2, the type
list and a type filter, a hit's topic link, a Chinese word, a screenshot,
and hostile values and a hostile library that never run script."""

import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import SOURCE_DIR, eventually  # noqa: E402
from hostile_inputs import hostile_inputs  # noqa: E402
from search_fixture import SearchBrowserCase, search_path  # noqa: E402

# A library page's search box as the library pages write it.
SEARCH_BOX = """<!DOCTYPE html><html><head><title>box</title>
<script type="text/javascript" src="/js/new/search/search_common.js"></script></head><body>
<form id="kpg_HeadSrhForm" method="get" action="/newlibSearch.cgi" onSubmit="return newCheckQuery(this);">
<input type="hidden" name="lib" value="%s"><input type="hidden" name="v" value="V1">
<input type="hidden" name="iq"><input type="hidden" name="bsType"><input type="hidden" name="userInput">
<input type="text" id="kpg_srh_cnt_input" name="q"><input type="submit" id="kpg_srh_cnt_sumbit" value="Search">
</form></body></html>"""


class SearchPageInBrowser(SearchBrowserCase):
    web_files = {"box-se.html": SEARCH_BOX % "SE", "box-sz.html": SEARCH_BOX % "SZ"}

    def search_from_box(self, lib, word):
        """Types the word into the library page's search box (ui=2), or into
        a page of the same form where the library page has none."""
        from selenium.webdriver.common.by import By
        d = self.browser.driver
        page = "/newkpg.cgi?lib=%s&v=V1&ui=2" % lib
        head, body = self.inst.get(page)
        if " 200" not in head.split("\r\n")[0] or b'id="kpg_HeadSrhForm"' not in body:
            page = "/box-%s.html" % lib.lower()
        self.browser.open(self.inst.url(page), "#kpg_srh_cnt_input")
        box = d.find_element(By.ID, "kpg_srh_cnt_input")
        box.clear()
        box.send_keys(word)
        d.find_element(By.ID, "kpg_srh_cnt_sumbit").click()
        self.assertTrue(self.browser.wait_css("#resultTable"), d.page_source[:2000])

    def no_script_ran(self):
        return self.browser.no_script_ran(("kpgXss", "kpgRecommendRan"))

    def test_search_pages_types_and_topic_link(self):
        before = len(self.browser.script_errors())
        self.search_from_box("SE", "router")
        d = self.browser.driver
        # Highlighted hits, the merged row and the page links.
        self.assertGreater(self.run_js("return document.querySelectorAll('#resultTable a.sort *').length;"), 0)
        self.assertEqual(self.run_js("return document.querySelectorAll('a.sortpath').length;"), 3)
        self.assertEqual(self.run_js("return document.title;"), "router-Search results")
        self.assertTrue(self.no_script_ran())
        # The type list loads; a type narrows the search.
        self.assertTrue(eventually(lambda: self.run_js(
            "return document.getElementById('listTypeDiv').getAttribute('data-loaded');") == "1", 15))
        labels = self.run_js("return Array.prototype.map.call(document.querySelectorAll('a.typeFilter'),"
                             " function (a) { return a.textContent; });")
        self.assertIn("Task (3)", labels)
        self.assertIn("Concept (11)", labels)
        # Page 2 through its link.
        self.run_js("Array.prototype.filter.call(document.querySelectorAll('#kpg_pageTb a.newpagination'),"
                    " function (a) { return a.textContent == '2'; })[0].click();")
        self.assertTrue(eventually(lambda: self.run_js(
            "var b = document.querySelector('#kpg_pageTb b'); return b && b.textContent;") == "2", 10))
        self.assertEqual(self.run_js("return document.querySelectorAll('#resultTable tr.listbg0').length;"), 2)
        self.assertIn("router", self.run_js("return document.title;"))
        # Back to page 1 and filter by a type.
        self.search_from_box("SE", "router")
        self.assertTrue(eventually(lambda: self.run_js(
            "return document.querySelectorAll('a.typeFilter').length;") > 0, 15))
        self.run_js("Array.prototype.filter.call(document.querySelectorAll('a.typeFilter'),"
                    " function (a) { return a.textContent == 'Task (3)'; })[0].click();")
        self.assertTrue(eventually(lambda: "bsType=infotype%7Ctask" in d.current_url, 10), d.current_url)
        self.assertTrue(self.browser.wait_css("#resultTable"))
        self.assertIn("About 3 matching topics", self.run_js("return document.body.textContent;"))
        # A hit leads to its topic in the library.
        href = self.run_js("return document.querySelector('#resultTable a.sortpath, #resultTable a.sort').href;")
        query = urllib.parse.parse_qs(urllib.parse.urlparse(href).query)
        self.assertEqual(query["lib"], ["SE"])
        self.assertEqual(query["p"], ["t"])
        self.assertTrue(query["id"][0].startswith("t_"))
        topic = urllib.parse.unquote(urllib.parse.unquote(query["tocURL"][0]))
        self.browser.open(self.inst.url("/pages/SE/V1/SE/V1/" + topic.lstrip("/")))
        self.assertIn("Configure the router", self.run_js("return document.title;"))
        self.assertEqual(self.browser.script_errors()[before:], [])

    def test_chinese_word_and_screenshot(self):
        self.search_from_box("SZ", "路由器")
        self.assertIn("配置指南", self.run_js("return document.getElementById('resultTable').textContent;"))
        with tempfile.TemporaryDirectory() as out:
            png = os.path.join(out, "result.png")
            url = self.inst.url(search_path(lib="SE", v="V1", q="router", userInput="router"))
            done = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "scripts", "screenshot"), url, png,
                                   "--wait", "#resultTable"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stdout)
            with open(png, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_hostile_values_and_library_never_run(self):
        base = {"lib": "SE", "v": "V1", "q": "router", "userInput": "router"}
        pages = [search_path(lib="SH", v="V1", q="router", userInput="router")]
        for value in hostile_inputs():
            for name in ("q", "userInput", "iq", "naviHids", "bsType"):
                params = dict(base)
                params[name] = value
                pages.append(search_path(**params))
        for path in pages:
            self.browser.open(self.inst.url(path), "body")
            # Mouse-over handlers and the type list run their scripts too.
            self.run_js("var a = document.querySelector('#resultTable a.sort');"
                        "if (a) a.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));")
            self.assertTrue(self.no_script_ran(), path)


if __name__ == "__main__":
    unittest.main()
