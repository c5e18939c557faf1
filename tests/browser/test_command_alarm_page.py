"""The command and alarm reference page, its search box answers, the
non-package catalogue path and the index progress page through the real
server: every hostile value in every parameter they read comes back
escaped for its place, and in headless Chromium the page's search box,
recent words, suggestions and pager work while nothing hostile runs and no
dialog opens."""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import BIN_DIR, SOURCE_DIR, Installation, eventually, shared_browser  # noqa: E402
from hostile_inputs import RAW_FORMS, hostile_inputs, injected_attributes  # noqa: E402

HISTORY_WORD = "');window.__x=1;//"

PAGE = "/getCommandAlarmPageServlet.cgi"
ACTION = "/commandAlarmAction.cgi"
SUGGEST = "/commandAlarmSuggest.cgi"


def path(base, **fields):
    return base + "?" + urllib.parse.urlencode(fields, quote_via=urllib.parse.quote)


class CommandAlarmPageCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        kpg = os.path.join(cls.work.name, "kpg")
        subprocess.run(["/usr/bin/python3", "-B", os.path.join(SOURCE_DIR, "tests", "navi", "cmdalarm_fixture.py"),
                        os.path.join(BIN_DIR, "kpgbuild"), kpg], check=True, timeout=120)
        cls.inst = Installation()
        if not cls.inst.start():
            cls.inst.stop()
            raise RuntimeError("KeldoHS did not start")
        for lib in ("CA", "R25"):
            answer = cls.inst.install_package(os.path.join(kpg, lib + ".kpg"))
            if answer not in ("13", "18"):
                raise RuntimeError("%s was not installed: %r" % (lib, answer))
        cls.browser = None

    @classmethod
    def tearDownClass(cls):
        cls.inst.stop()
        cls.work.cleanup()

    @classmethod
    def open_browser(cls):
        if not cls.browser:
            cls.browser = shared_browser()
        return cls.browser

    def get(self, target):
        # As the reference page's scripts ask.
        head, body = self.inst.page_get(target, PAGE)
        self.assertIn(" 200", head.split("\r\n")[0], target)
        return head, body.decode("utf-8")

    def assert_escaped(self, target, body):
        for raw in RAW_FORMS:
            self.assertNotIn(raw, body, target)
        self.assertEqual(injected_attributes(body), [], target)


class HostileValuesInEveryParameter(CommandAlarmPageCase):
    def test_reference_page_and_result_list(self):
        cases = [
            (PAGE, dict(action="getCommandList", strlibID="CA", strlibVer="V1", pageNum="1")),
            (ACTION, dict(action="getCommandList", strlibID="R25", strlibVer="V1", strKeywords="SHW",
                          strIsSearchClicked="true", rowPerPage="10", pageNum="2")),
        ]
        for base, fields in cases:
            for name in fields:
                for value in hostile_inputs():
                    target = path(base, **dict(fields, **{name: value}))
                    head, body = self.get(target)
                    self.assertIn("Content-Type: text/html;charset=utf-8", head)
                    self.assert_escaped(target, body)

    def test_search_box_answers(self):
        lib = dict(action="getCommandList", strlibID="CA", strlibVer="V1")
        for query_type in ("showHistoryRecord", "getInputSuggest", "searchSubmit", "deleteHistoryRecord", "x"):
            fields = dict(lib, queryType=query_type, strSearchWord="USER", strIsSearchClicked="true")
            for name in fields:
                for value in hostile_inputs():
                    target = path(SUGGEST, **dict(fields, **{name: value}))
                    _, body = self.get(target)
                    self.assert_escaped(target, body)
        # Every hostile word remembered, then shown as recent words.
        for value in hostile_inputs():
            self.get(path(SUGGEST, queryType="searchSubmit", strSearchWord=value, strIsSearchClicked="true", **lib))
        _, history = self.get(path(SUGGEST, queryType="showHistoryRecord", **lib))
        self.assertEqual(history.count('<li class="search_history"'), 10)
        self.assert_escaped("history", history)

    def test_catalogue_query_and_progress(self):
        fields = dict(action="search", docName="d", lang="en", page="1", psize="10", type="t", sortField="s",
                      bDsc="true", dl_url="http://127.0.0.1:1/x", b_url="b", file_name="f", index="1", total="2")
        for name in fields:
            for value in hostile_inputs():
                target = path("/noneKpgDocQuery.cgi", **dict(fields, **{name: value}))
                head, body = self.get(target)
                self.assertIn("Content-Type: text/plain;charset=utf-8", head)
                self.assertIn("X-Content-Type-Options: nosniff", head)
                self.assert_escaped(target, body)
        for value in hostile_inputs():
            _, page = self.get(path("/initingIndex.cgi", isnewpage=value))
            self.assertIn('<body class="">', page)
            self.assert_escaped("progress", page)
            _, percent = self.get(path("/getInitIndexPercent.cgi", x=value))
            self.assertEqual(percent, "100 0")

    def test_state_changing_paths_refuse_other_sites(self):
        for target in (path(SUGGEST, action="getCommandList", strlibID="CA", strlibVer="V1",
                            queryType="searchSubmit", strSearchWord="w"),
                       path("/noneKpgDocQuery.cgi", action="download", dl_url="http://127.0.0.1:1/x")):
            head, _ = self.inst.get(target, "Origin: http://evil.example\r\n")
            self.assertIn(" 403", head.split("\r\n")[0], target)
            head, _ = self.inst.get(target, "Sec-Fetch-Site: cross-site\r\n")
            self.assertIn(" 403", head.split("\r\n")[0], target)
        # The reading paths still answer a page of another site.
        head, _ = self.inst.get(path(ACTION, action="getCommandList", strlibID="CA", strlibVer="V1",
                                     strIsSearchClicked="false"), "Sec-Fetch-Site: cross-site\r\n")
        self.assertIn(" 200", head.split("\r\n")[0])


class ReferencePageInBrowser(CommandAlarmPageCase):
    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def nothing_ran(self):
        return self.browser.no_script_ran(("kpgXss", "__x"))

    def open_page(self, lib="CA", version="V1", action="getCommandList", page="1"):
        self.open_browser().open(self.inst.url(path(PAGE, action=action, strlibID=lib, strlibVer=version,
                                                    pageNum=page)), "#search_keywords")

    def shown(self, css):
        return self.js("return Array.prototype.map.call(document.querySelectorAll(arguments[0]),"
                       " function (e) { return e.textContent.replace(/\\u00a0/g, ' '); });", css)

    def test_history_suggestions_search_and_pager(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        lib = dict(action="getCommandList", strlibID="CA", strlibVer="V1")
        for word in ("a<b &c", HISTORY_WORD):
            self.get(path(SUGGEST, queryType="searchSubmit", strSearchWord=word, strIsSearchClicked="true", **lib))
        self.open_page()
        b = self.browser
        before = len(b.script_errors())
        box = b.driver.find_element(By.ID, "search_keywords")
        self.assertEqual(box.get_attribute("value"), "Command name or format")
        box.click()
        self.assertTrue(eventually(lambda: self.shown("#search_history_list .search_history_iterm")[:2] ==
                                   [HISTORY_WORD, "a<b &c"], 10), self.shown("#search_history_list li"))
        self.assertEqual(box.get_attribute("value"), "")
        # The hostile word's delete link removes exactly that word.
        link = b.driver.find_elements(By.CSS_SELECTOR, "#search_history_list a.delete_words")[0]
        b.driver.execute_script("arguments[0].click();", link)
        self.assertTrue(eventually(lambda: HISTORY_WORD not in self.shown("#search_history_list .search_history_iterm"),
                                   10))
        _, history = self.get(path(SUGGEST, queryType="showHistoryRecord", **lib))
        self.assertNotIn("window.__x", history)
        self.assertIn("a&lt;b&nbsp;&amp;c", history)
        # Suggestions while typing, then the search by Enter.
        box.send_keys("MOD")
        self.assertTrue(eventually(lambda: self.shown("#search_history_list .suggest_span") == ["MOD USER"], 10))
        box.send_keys(Keys.ENTER)
        self.assertTrue(eventually(lambda: "1 records found" in self.js(
            "return document.getElementById('cmdAlarm_list_display').textContent;"), 10))
        # An empty search asks for a word in the page, never in a dialog.
        box.clear()
        b.driver.find_element(By.ID, "search_commit").click()
        self.assertTrue(eventually(lambda: self.js(
            "var t = document.getElementById('cmdAlarm_input_tip'); return t && t.textContent;") ==
            "Please type a keyword.", 10))
        self.assertTrue(self.nothing_ran())
        # The pager of a longer list.
        self.open_page(lib="R25")
        self.js("Array.prototype.filter.call(document.querySelectorAll('#gotoPage_index'),"
                " function (a) { return a.textContent == '2'; })[0].click();")
        self.assertTrue(eventually(lambda: self.js(
            "var b = document.querySelector('#showPageNum b'); return b && b.textContent;") == "2", 10))
        self.assertEqual(b.script_errors()[before:], [])

    def test_hostile_values_run_nothing(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        lib = dict(action="getCommandList", strlibID="CA", strlibVer="V1")
        for value in hostile_inputs():
            self.get(path(SUGGEST, queryType="searchSubmit", strSearchWord=value, strIsSearchClicked="true", **lib))
        self.open_page()
        b = self.browser
        box = b.driver.find_element(By.ID, "search_keywords")
        box.click()
        self.assertTrue(eventually(lambda: len(self.shown("#search_history_list li")) == 10, 10))
        for item in b.driver.find_elements(By.CSS_SELECTOR, "#search_history_list li"):
            b.driver.execute_script(
                "arguments[0].dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));", item)
        self.assertTrue(self.nothing_ran())
        for value in hostile_inputs():
            self.open_page(lib=value, version=value, page=value)
            box = b.driver.find_element(By.ID, "search_keywords")
            box.click()
            typed = value.replace("\n", " ").replace("\r", " ")
            if len(typed) > 256:
                # The driver types a key at a time: 32,768 of them take it
                # many minutes. A long text goes into the box whole, then
                # the Enter key searches it as typed text would be.
                b.driver.execute_script("arguments[0].value = arguments[1];", box, typed)
                box.send_keys(Keys.ENTER)
            else:
                box.send_keys(typed + Keys.ENTER)
            self.js("if (window.gotoPage) gotoPage('CA', arguments[0], 'getCommandList', arguments[0], 2);", value)
            self.assertTrue(eventually(lambda: self.js(
                "return document.getElementById('search_result_text') != null;"), 10))
            self.assertTrue(self.nothing_ran(), value)

    def test_library_page_menu_opens_the_reference(self):
        b = self.open_browser()
        b.open(self.inst.url("/newkpg.cgi?fe=0&lib=CA&v=V1&homepage="), "#kpg_contentFrame")
        self.assertTrue(b.wait_css("#kpg_cmdAlarmMenuList a", 10))
        self.js("document.querySelector('#kpg_cmdAlarmMenuList a').click();")
        self.assertTrue(eventually(lambda: "getCommandAlarmPageServlet.cgi?action=getCommandList&strlibID=CA"
                                   in (self.js("return document.getElementById('kpg_contentFrame').src;") or ""), 10))
        b.driver.switch_to.frame("cFrame_110")
        try:
            self.assertTrue(b.wait_css("#search_keywords", 10))
            self.assertTrue(b.wait_css("#kpg_commandAlarm_list", 10))
        finally:
            b.driver.switch_to.default_content()

    def test_progress_page_finishes_on_an_idle_server(self):
        from selenium.webdriver.common.by import By
        b = self.open_browser()
        before = len(b.script_errors())
        b.open(self.inst.url(path("/initingIndex.cgi", isnewpage="true", back="1")), "#progressbar")
        self.assertTrue(b.wait_css("#index_return_btn", 10))
        self.assertEqual(self.js("return document.getElementById('percent_tips').textContent;"),
                         "The index is ready.")
        self.assertEqual(self.js("return document.body.className;"), "newpage ")
        self.assertEqual(self.js("return $('#progressbar').progressbar('value');"), 100)
        self.assertTrue(re.search(r"width:\s*100%", self.js(
            "return document.querySelector('#progressbar .ui-progressbar-value').getAttribute('style');")))
        b.driver.find_element(By.ID, "index_return_btn").click()
        self.assertTrue(b.wait_css("#progressbar", 10))
        self.assertIn("/initingIndex.cgi?isnewpage=true&back=1", b.driver.current_url)
        self.assertEqual([e for e in b.script_errors()[before:] if "favicon" not in e], [])


if __name__ == "__main__":
    unittest.main()
