"""The search forms of the new page set in headless Chromium: the start
page's box over every library, a library's advanced form with two chosen
libraries and "title", and the type page fitting the frame it is shown in,
with a screenshot of each page."""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import Browser, eventually  # noqa: E402
from search_fixture import SearchServerCase  # noqa: E402

# A page that shows the type page in a frame of the parent's size.
TYPE_FRAME = """<!DOCTYPE html><html><head><title>frame</title></head><body>
<iframe id="kpg_SearchContent" name="kpg_SearchContent" width="900" height="20"
 src="/newtypeSearch.cgi?lib=Gateway%3D%3D%3D&q=router&userInput=router"></iframe></body></html>"""


class SearchFormsInBrowser(SearchServerCase):
    web_files = {"type-frame.html": TYPE_FRAME}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.browser = Browser()
        cls.shots = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.shots.cleanup()
        super().tearDownClass()

    def run_js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def element(self, css):
        from selenium.webdriver.common.by import By
        return self.browser.driver.find_element(By.CSS_SELECTOR, css)

    def shot(self, name):
        png = os.path.join(self.shots.name, name + ".png")
        self.assertTrue(self.browser.screenshot(png))
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def hit_libraries(self):
        hrefs = self.run_js("return Array.prototype.map.call(document.querySelectorAll('#resultTable a[href]'),"
                            " function (a) { return a.getAttribute('href'); });")
        return {m.group(1) for h in hrefs for m in [re.search(r"newkpg\.cgi\?fe=1&lib=([^&]*)&v=", h)] if m}

    def hit_titles(self):
        return self.run_js("return Array.prototype.map.call(document.querySelectorAll('#resultTable a.sort'),"
                           " function (a) { return a.textContent; });")

    def choose(self, pattern):
        """Checks exactly the scopes whose names match the pattern."""
        self.run_js("var boxes = document.querySelectorAll(\"#packageList input[name='packageList']\");"
                    "for (var i = 0; i < boxes.length; i++)"
                    " boxes[i].checked = new RegExp(arguments[0]).test(boxes[i].nextSibling.textContent);", pattern)

    def script_errors_since(self, before):
        # The start page names no icon, so the browser asks for its own.
        return [e for e in self.browser.script_errors()[before:] if "/favicon.ico" not in e]

    def test_start_page_searches_every_library(self):
        before = len(self.browser.script_errors())
        self.browser.open(self.inst.url("/index.cgi"), "#kpg_query_home")
        self.element("#kpg_query_home").send_keys("router")
        self.element("#kpg_srh_sumbit").click()
        self.assertTrue(self.browser.wait_css("#resultTable"), self.browser.driver.page_source[:2000])
        self.assertIn("newhomeSearch.cgi", self.browser.driver.current_url)
        self.assertTrue({"SE", "SH"} <= self.hit_libraries(), self.hit_libraries())
        self.assertGreater(self.run_js("return document.querySelectorAll('#resultTable a.sort *').length;"), 0)
        self.assertEqual(self.run_js("return document.title;"), "router-Search results")
        self.shot("home-result")
        # Page 2 through its link.
        first = self.hit_titles()
        self.run_js("Array.prototype.filter.call(document.querySelectorAll('#kpg_pageTb a.newpagination'),"
                    " function (a) { return a.textContent == '2'; })[0].click();")
        self.assertTrue(eventually(lambda: self.run_js(
            "var b = document.querySelector('#kpg_pageTb b'); return b && b.textContent;") == "2", 10))
        self.assertNotEqual(self.hit_titles(), first)
        # A type of the type list narrows the search of every library.
        self.assertTrue(eventually(lambda: self.run_js(
            "return document.querySelectorAll('a.typeFilter').length;") > 0, 15))
        labels = self.run_js("return Array.prototype.map.call(document.querySelectorAll('a.typeFilter'),"
                             " function (a) { return a.textContent; });")
        self.assertIn("Task (3)", labels)
        self.run_js("Array.prototype.filter.call(document.querySelectorAll('a.typeFilter'),"
                    " function (a) { return a.textContent == 'Task (3)'; })[0].click();")
        d = self.browser.driver
        self.assertTrue(eventually(lambda: "bsType=infotype%7Ctask" in d.current_url, 10), d.current_url)
        self.assertTrue(self.browser.wait_css("#resultTable"))
        self.assertEqual(self.run_js("return document.querySelectorAll('#resultTable tr.listbg0').length;"), 3)
        self.assertTrue(self.browser.no_script_ran())
        self.assertEqual(self.script_errors_since(before), [])

    def test_library_advanced_form_two_libraries_in_titles(self):
        before = len(self.browser.script_errors())
        self.browser.open(self.inst.url("/newAdvSearchLib.cgi?lib=SE&v=V1"), "#packageList")
        self.shot("advanced-form")
        labels = self.run_js("return Array.prototype.map.call(document.querySelectorAll('#packageList label'),"
                             " function (l) { return l.textContent; });")
        # The page's library first and checked, the hostile name shown as text.
        self.assertEqual(labels[1], "Search English_R1_V1")
        self.assertTrue(any("onerror=window.kpgXss" in label for label in labels), labels)
        self.element("#inputAll").send_keys("router")
        self.element("#inputPhrase").send_keys("hostile router")
        self.choose(r"^(Search English|<img)")
        from selenium.webdriver.support.ui import Select
        Select(self.element("#keywordSelect")).select_by_value("title")
        self.assertEqual(self.script_errors_since(before), [])
        self.element("#commitBtn").click()
        self.assertTrue(self.browser.wait_css("#resultTable"), self.browser.driver.page_source[:2000])
        self.assertIn("newadvsearch.cgi", self.browser.driver.current_url)
        self.assertEqual(self.hit_libraries(), {"SH"})
        for title in self.hit_titles():
            self.assertIn("hostile router", title.lower())
        self.shot("advanced-result")
        # The words alone, with the hostile library left out: its "router"
        # title is not found.
        self.browser.open(self.inst.url("/newAdvSearchLib.cgi?lib=SE&v=V1"), "#packageList")
        self.element("#inputAll").send_keys("router")
        self.choose(r"^Search (English|Chinese)")
        Select(self.element("#keywordSelect")).select_by_value("title")
        self.element("#commitBtn2").click()
        self.assertTrue(self.browser.wait_css("#resultTable"))
        self.assertEqual(self.hit_libraries(), {"SE"})
        for title in self.hit_titles():
            self.assertIn("router", title.lower())
        # Its type list is counted through advancesort.cgi.
        self.assertTrue(eventually(lambda: self.run_js(
            "return document.querySelectorAll('a.typeFilter').length;") > 0, 15))
        self.assertTrue(self.browser.no_script_ran())
        self.assertEqual(self.script_errors_since(before), [])

    def test_home_advanced_form_asks_for_words(self):
        self.browser.open(self.inst.url("/newAdvSearchHome.cgi"), "#packageList")
        self.shot("advanced-home-form")
        checked = self.run_js("return Array.prototype.every.call(document.querySelectorAll('#packageList input'),"
                              " function (b) { return b.checked; });")
        self.assertTrue(checked)
        self.element("#commitBtn").click()
        alert = self.browser.driver.switch_to.alert
        self.assertEqual(alert.text, "Please enter a keyword.")
        alert.dismiss()
        self.assertIn("newAdvSearchHome.cgi", self.browser.driver.current_url)

    def test_type_page_sets_its_frame_height(self):
        self.browser.open(self.inst.url("/type-frame.html"), "#kpg_SearchContent")
        height = lambda: int(self.run_js("return document.getElementById('kpg_SearchContent').height;") or 0)
        self.assertTrue(eventually(lambda: height() > 100, 15), height())
        # The ready handler set the height from the body as it was then; the
        # page's later requests (spelling, type counts) may still change the
        # body. Once the frame's page is quiet, its own adjustHeight gives the
        # body's height plus 5.
        def in_frame(script):
            self.browser.driver.switch_to.frame("kpg_SearchContent")
            try:
                return self.run_js(script)
            finally:
                self.browser.driver.switch_to.default_content()
        self.assertTrue(eventually(lambda: in_frame(
            "return document.readyState == 'complete' && window.jQuery && jQuery.active == 0;"), 30))
        body = in_frame("adjustHeight(); return document.body.offsetHeight;")
        self.assertEqual(height(), body + 5)
        self.shot("type-frame")


if __name__ == "__main__":
    unittest.main()
