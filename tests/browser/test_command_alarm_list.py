"""The command and alarm list part in headless Chromium, under a test page
whose gotoPage, gotoInputPage and gotoPageOnkey record their arguments: a
hostile keyword and a record named with markup reach the page calls and the
links unchanged, and nothing of them runs."""

import os
import subprocess
import tempfile
import unittest
import urllib.parse

from browser_support import BIN_DIR, SOURCE_DIR, Browser

KEYWORD = "');window.__x=1;('\"><img src=x onerror=window.__x=2>"
MARKUP_NAME = 'RMV <b onmouseover="window.__x=3">USR</b>'

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>list</title><script>
var calls = [];
function record(name, args) { calls.push([name].concat(Array.prototype.slice.call(args))); }
function gotoPage() { record('gotoPage', arguments); }
function gotoInputPage() { record('gotoInputPage', arguments); }
function gotoPageOnkey(e) {
  if (e && e.keyCode == 13) record('gotoPageOnkey', Array.prototype.slice.call(arguments, 1));
}
</script></head><body>%s</body></html>"""


def list_part(work, lib_id, keyword):
    """The list part of page 1 of the library's commands, as the DAO writes it."""
    subprocess.run(["/usr/bin/python3", "-B", os.path.join(SOURCE_DIR, "tests", "navi", "cmdalarm_fixture.py"),
                    os.path.join(BIN_DIR, "kpgbuild"), os.path.join(work, "kpg")], check=True, timeout=60)
    done = subprocess.run([os.path.join(BIN_DIR, "test_cmdalarm_page"), os.path.join(work, "root"),
                           os.path.join(work, "kpg", lib_id + ".kpg"), lib_id, "V1", "10", "1", "getCommandList",
                           keyword, "false"], stdout=subprocess.PIPE, check=True, timeout=60)
    return done.stdout.decode("utf-8")


class CommandAlarmListInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        html = list_part(cls.work.name, "R25", KEYWORD)
        cls.page = os.path.join(cls.work.name, "list.html")
        with open(cls.page, "w", encoding="utf-8") as f:
            f.write(PAGE % html)
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.work.cleanup()

    def setUp(self):
        self.browser.open("file://" + self.page, "#kpg_commandAlarm_list")
        self.d = self.browser.driver

    def calls(self):
        return self.d.execute_script("return calls;")

    def test_page_link_and_typed_page_reach_the_script_unchanged(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        link = [a for a in self.d.find_elements(By.ID, "gotoPage_index") if a.text == "2"]
        self.assertEqual(len(link), 1)
        link[0].click()
        self.assertEqual(self.calls(), [["gotoPage", "R25", "V1", "getCommandList", KEYWORD, "2"]])
        box = self.d.find_element(By.ID, "cmdAlarm_table_goto")
        box.send_keys("3")
        box.send_keys(Keys.ENTER)
        self.assertEqual(self.calls()[-1], ["gotoPageOnkey", "R25", "V1", "getCommandList", KEYWORD])
        self.d.find_element(By.LINK_TEXT, "Go").click()
        self.assertEqual(self.calls()[-1], ["gotoInputPage", "R25", "V1", "getCommandList", KEYWORD])

    def test_nothing_runs_and_the_markup_name_is_text(self):
        from selenium.webdriver import ActionChains
        from selenium.webdriver.common.by import By
        # Cell blanks are non-breaking spaces.
        names = [a for a in self.d.find_elements(By.CSS_SELECTOR, "a[target=_blank]")
                 if a.text.replace("\xa0", " ") == MARKUP_NAME]
        self.assertEqual(len(names), 1)
        ActionChains(self.d).move_to_element(names[0]).perform()
        self.assertEqual(self.d.execute_script("return document.querySelectorAll('[onmouseover], img').length;"), 0)
        self.assertIsNone(self.d.execute_script("return window.__x;"))
        self.assertEqual(self.browser.script_errors(), [])

    def test_topic_link_decodes_to_the_browse_url(self):
        from selenium.webdriver.common.by import By
        href = self.d.find_elements(By.CSS_SELECTOR, "a[target=_blank]")[0].get_attribute("href")
        url = urllib.parse.urlsplit(href)
        self.assertEqual(url.path, "/newkpg.cgi")
        query = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
        # parse_qsl decodes once; the topic path and the keyword were escaped twice.
        decoded = [(k, urllib.parse.unquote(v) if k in ("tocURL", "keyword") else v) for k, v in query]
        self.assertEqual(decoded, [("fe", "1"), ("lib", "R25"), ("v", "V1"), ("tocLib", "R25"), ("tocV", "V1"),
                                   ("id", "t_doc_cmds_add_html"), ("tocURL", "resources/doc/cmds/add.html"),
                                   ("p", "t"), ("ui", "3"), ("keyword", KEYWORD)])


if __name__ == "__main__":
    unittest.main()
