"""Topic pages in headless Chromium, under a test frame page that records
what the topic's scripts call on their parent: the keyword's mark in view
and the navigation call; a hostile package that changes nothing while its
harmless script and our insert still run."""

import os
import tempfile
import unittest

from browser_support import Browser, Installation, eventually
from pages_fixture import HOSTILE_PATHS, make_package

FRAME_PAGE = """<!DOCTYPE html><html><head><title>frame</title></head><body>
<script>
var calls = [];
function controlNavi() { calls.push(Array.prototype.slice.call(arguments)); }
function clearPath() { calls.push(['clearPath']); }
function setBft99() {}
var oTopic = {isHtml: false, setProperties: function () {}};
var g_containKeyWords = null;
</script>
<iframe id="kpg_contentFrame" name="kpg_contentFrame" style="width:900px;height:500px"></iframe>
<iframe id="kpg_topIframe"></iframe><iframe id="kpg_listIframe"></iframe>
</body></html>"""


class TopicPagesInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        package = make_package(cls.work.name, os.path.join(cls.work.name, "L.kpg"))
        cls.inst = Installation()
        cls.inst.add_web_file("testframe.html", FRAME_PAGE)
        if not cls.inst.start():
            cls.inst.stop()
            raise RuntimeError("KeldoHS did not start")
        cls.added = cls.inst.install_package(package)
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.inst.stop()
        cls.work.cleanup()

    def open_topic(self, path):
        d = self.browser.driver
        self.browser.open(self.inst.url("/testframe.html"), "#kpg_contentFrame")
        d.execute_script("document.getElementById('kpg_contentFrame').src = arguments[0];", path)

    def in_topic(self, script):
        d = self.browser.driver
        return d.execute_script("var w = document.getElementById('kpg_contentFrame').contentWindow;"
                                "try { return (function (w) { " + script + " })(w); } catch (e) { return null; }")

    def test_keyword_mark_in_view_and_navigation_call(self):
        self.assertIn(self.added, ("13", "18"))
        before = len(self.browser.script_errors())
        self.open_topic("/pages/L/V/L/V/resources/long.html?id=t_long_html&keyword=router")
        self.assertTrue(eventually(lambda: self.in_topic(
            "return w.document.getElementsByClassName('keldo_vell_highlight_result').length;") == 1))
        in_view = eventually(lambda: self.in_topic(
            "var r = w.document.getElementsByClassName('keldo_vell_highlight_result')[0].getBoundingClientRect();"
            "return r.top >= 0 && r.bottom <= w.innerHeight;"))
        self.assertTrue(in_view)
        calls = self.browser.driver.execute_script("return calls;")
        navi = [c for c in calls if c and c[0] != "clearPath"]
        self.assertTrue(navi, calls)
        self.assertEqual(len(navi[0]), 5)
        self.assertEqual(navi[0][1:], ["t_long_html", "resources/long.html", "L", "V"])
        self.assertTrue(self.browser.driver.execute_script("return g_containKeyWords;"))
        # Refusals of the other test's hostile page may still arrive.
        errors = [e for e in self.browser.script_errors()[before:] 
                  if "favicon" not in e and "hostile" not in e and ".cgi" not in e]
        self.assertEqual(errors, [])

    def test_hostile_package_changes_nothing(self):
        self.open_topic("/pages/L/V/L/V/resources/hostile.html")
        self.assertTrue(eventually(lambda: self.in_topic(
            "return w.document.getElementById('harmless').textContent;") == "package script ran"))
        # Our insert ran beside the package's scripts.
        self.assertTrue(eventually(lambda: self.in_topic("return !!w.document.getElementById('hidden_noteId');")))
        self.in_topic("w.document.getElementById('jslink').click(); return true;")
        log_has = lambda text: text in self.inst.log()
        for path in HOSTILE_PATHS:
            self.assertTrue(eventually(lambda: log_has("request of a page not ours refused: [%s]" % path), 10),
                            path)
        # The meta refresh leaves the page for a state-changing path.
        self.assertTrue(eventually(lambda: log_has("request of a page not ours refused: [/postMessage.cgi]"), 10))
        # A link without referrer, followed as soon as the page is there: the
        # page's refresh leaves it after three seconds, which a slow build can
        # spend before a separate click.
        self.open_topic("/pages/L/V/L/V/resources/hostile.html")
        self.assertTrue(eventually(lambda: self.in_topic(
            "var a = w.document.getElementById('norefer');"
            " if (!a) return false; a.click(); return true;")))
        self.assertTrue(eventually(lambda: log_has("request of a page not ours refused: [/addnote.cgi]"), 10))
        # Nothing went to another host.
        foreign = [u for u in self.browser.requests()
                   if u.startswith("http") and not u.startswith("http://127.0.0.1:%d/" % self.inst.port)]
        self.assertEqual(foreign, [])
        # The other host's image and script were stopped by the topic's policy.
        blocked = self.browser.blocked()
        self.assertIn("http://example.invalid/pixel.png", blocked)
        self.assertIn("http://example.invalid/evil.js", blocked)


if __name__ == "__main__":
    unittest.main()
