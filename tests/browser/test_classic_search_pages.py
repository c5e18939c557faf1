"""The classic page set's search pages in headless Chromium, on an
installation with isnewpage 0: the library result page for an English and a
Chinese word (highlighted hits, merged rows, the type list through
commonsort.cgi, page 2, a hit opening kpg.cgi), the home result page under
the classic page head, the advanced form over two chosen libraries,
screenshots, and hostile values that never run."""

import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import SOURCE_DIR, eventually  # noqa: E402
from hostile_inputs import hostile_inputs  # noqa: E402
from search_fixture import SearchBrowserCase  # noqa: E402


def classic(path, **params):
    return "/%s?%s" % (path, urllib.parse.urlencode(params))


class ClassicSearchPagesInBrowser(SearchBrowserCase):

    new_pages = False

    def no_script_ran(self):
        return self.browser.no_script_ran()

    def screenshot(self, path, wait):
        with tempfile.TemporaryDirectory() as out:
            png = os.path.join(out, "page.png")
            done = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "scripts", "screenshot"),
                                   self.inst.url(path), png, "--wait", wait], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stdout)
            with open(png, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_library_page_types_pages_and_topic_link(self):
        before = len(self.browser.script_errors())
        self.browser.open(self.inst.url(classic("libSearch.cgi", lib="SE", v="V1", q="router", userInput="router")),
                          "#resultTable")
        self.assertGreater(self.run_js("return document.querySelectorAll('#resultTable a.sort *').length;"), 0)
        self.assertEqual(self.run_js("return document.querySelectorAll('a.sortpath').length;"), 3)
        self.assertTrue(eventually(lambda: self.run_js(
            "return document.querySelectorAll('a.typeFilter').length;") > 0, 15))
        self.assertTrue(any("/commonsort.cgi?" in u for u in self.browser.requests()))
        self.assertFalse(any("/newcommonsort.cgi?" in u for u in self.browser.requests()))
        # Page 2 through its link, on the classic page again.
        self.run_js("Array.prototype.filter.call(document.querySelectorAll('#kpg_pageTb a.pagination'),"
                    " function (a) { return a.textContent == '2'; })[0].click();")
        self.assertTrue(eventually(lambda: self.run_js(
            "var b = document.querySelector('#kpg_pageTb b'); return b && b.textContent;") == "2", 10))
        self.assertIn("/libSearch.cgi?", self.browser.driver.current_url)
        self.assertEqual(self.run_js("return document.querySelectorAll('#resultTable tr.listbg0').length;"), 2)
        # A hit opens the classic browse page of its library.
        href = self.run_js("return document.querySelector('#resultTable a.sort').href;")
        self.assertTrue(href.startswith(self.inst.url("/kpg.cgi?fe=1&lib=SE&v=V1&")), href)
        self.browser.open(href, "body")
        head, _ = self.inst.get(href[len(self.inst.url("")):])
        self.assertIn(" 200 ", head.split("\r\n")[0])
        self.assertEqual(self.browser.script_errors()[before:], [])
        self.screenshot(classic("libSearch.cgi", lib="SE", v="V1", q="router", userInput="router"), "#resultTable")

    def test_chinese_word(self):
        self.browser.open(self.inst.url(classic("libSearch.cgi", lib="SZ", v="V1", q="路由器", userInput="路由器")),
                          "#resultTable")
        self.assertIn("配置指南", self.run_js("return document.getElementById('resultTable').textContent;"))

    def test_home_page_under_the_classic_head(self):
        before = len(self.browser.script_errors())
        self.browser.open(self.inst.url(classic("homeSearch.cgi", q="router", userInput="router")), "#resultTable")
        self.assertEqual(self.run_js("return document.getElementById('kpg_HeadSrhTxt').value;"), "router")
        self.assertGreater(self.run_js("return document.querySelectorAll('#kpg_menu li').length;"), 5)
        self.assertEqual(self.browser.script_errors()[before:], [])
        self.screenshot(classic("homeSearch.cgi", q="router", userInput="router"), "#resultTable")

    def test_advanced_form_two_libraries(self):
        before = len(self.browser.script_errors())
        self.browser.open(self.inst.url("/advSearchHome.cgi"), "#packageList")
        self.assertTrue(self.run_js("return !!document.getElementById('kpg_contenttop');"))
        # Two of the three libraries chosen.
        self.run_js("var boxes = document.querySelectorAll(\"#packageList input[name='packageList']\");"
                    "for (var i = 0; i < boxes.length; i++)"
                    " boxes[i].checked = /^(Search English|Search Chinese)/.test(boxes[i].nextSibling.textContent);")
        self.browser.driver.find_element("id", "inputAll").send_keys("router")
        self.screenshot("/advSearchHome.cgi", "#packageList")
        self.browser.driver.find_element("id", "commitBtn").click()
        self.assertTrue(self.browser.wait_css("#resultTable"), self.browser.driver.page_source[:2000])
        self.assertIn("/advsearch.cgi", self.browser.driver.current_url)
        hrefs = self.run_js("return Array.prototype.map.call(document.querySelectorAll('#resultTable a.sort'),"
                            " function (a) { return a.getAttribute('href'); });")
        libraries = {urllib.parse.parse_qs(urllib.parse.urlparse(h).query)["lib"][0] for h in hrefs}
        self.assertTrue(libraries and libraries <= {"SE", "SZ"}, libraries)
        self.assertTrue(self.no_script_ran())
        self.assertEqual(self.browser.script_errors()[before:], [])

    def test_hostile_values_never_run(self):
        pages = [classic("libSearch.cgi", lib="SH", v="V1", q="router", userInput="router")]
        for value in hostile_inputs():
            for name in ("q", "userInput", "iq", "naviHids", "bsType"):
                params = {"lib": "SE", "v": "V1", "q": "router", "userInput": "router"}
                params[name] = value
                pages.append(classic("libSearch.cgi", **params))
            pages.append(classic("homeSearch.cgi", q="router", userInput=value))
        for path in pages:
            self.browser.open(self.inst.url(path), "body")
            self.run_js("var a = document.querySelector('#resultTable a.sort');"
                        "if (a) a.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));")
            self.assertTrue(self.no_script_ran(), path)


if __name__ == "__main__":
    unittest.main()
