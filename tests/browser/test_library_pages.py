"""The library page of the new set in headless Chromium over the real
KeldoHS: the first tree level, folders opened through /navi.cgi two levels
deep, a clicked topic shown, marked and numbered, the arrows and a typed
number, the panes fitted after a resize; no script error. Screenshots go
to the build folder for a person to look at."""

import os
import tempfile
import unittest

from browser_support import Browser, Installation, build_package, eventually

PAGES = {
    "index.html": "<html><head><title>Home</title></head><body><p>Start.</p></body></html>",
    "guide/index.html": "<html><head><title>Guide</title></head><body><p>Guide.</p></body></html>",
    "guide/setup/index.html": "<html><head><title>Setup</title></head><body><p>Setup.</p></body></html>",
    "guide/setup/step.html": "<html><head><title>Step &amp; &lt;b&gt;one</title></head>"
                             "<body><p>Install the router.</p></body></html>",
    "later.html": "<html><head><title>Later</title></head><body><p>Later.</p></body></html>",
}


class LibraryPageInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        src = os.path.join(cls.work.name, "pages")
        for name, text in PAGES.items():
            path = os.path.join(src, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        package = os.path.join(cls.work.name, "B.kpg")
        build_package(src, package, "B", "1.0")
        cls.inst = Installation()
        if not cls.inst.start():
            cls.inst.stop()
            raise RuntimeError("KeldoHS did not start")
        cls.inst.install_package(package)
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.inst.stop()
        cls.work.cleanup()

    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def items(self):
        return self.js("return Array.prototype.map.call(document.querySelectorAll('#kpg_rootUL li'),"
                       " function (li) { return li.getAttribute('hib'); });")

    def test_tree_topics_turner_and_layout(self):
        b = self.browser
        b.open(self.inst.url("/newkpg.cgi?fe=0&lib=B&v=1.0"), "#kpg_rootUL li")
        self.assertEqual(self.items(), ["1"])
        # Two levels down through the server.
        self.js("document.querySelector('#kpg_rootUL li[hib=\"1\"] img').click();")
        self.assertTrue(eventually(lambda: "1.1" in self.items()), self.items())
        self.js("document.querySelector('li[hib=\"1.1\"] img').click();")
        self.assertTrue(eventually(lambda: "1.1.1" in self.items()), self.items())
        self.js("document.querySelector('li[hib=\"1.1\"] > ul li[sub=\"1\"] img').click();")
        self.assertTrue(eventually(lambda: any(h.count(".") == 3 for h in self.items())), self.items())
        step = self.js("var a = Array.prototype.filter.call(document.querySelectorAll('#kpg_rootUL a'),"
                       " function (a) { return a.textContent.indexOf('Step') == 0; })[0];"
                       " return a ? a.textContent : null;")
        self.assertEqual(step, "Step & <b>one")  # a title is text, never markup
        # A clicked topic shows in the frame, marked, with its number.
        self.js("Array.prototype.filter.call(document.querySelectorAll('#kpg_rootUL a'),"
                " function (a) { return a.textContent.indexOf('Step') == 0; })[0].click();")
        frame_text = lambda: self.js(
            "try { return document.getElementById('kpg_contentFrame').contentDocument.body.textContent; }"
            " catch (e) { return ''; }")
        self.assertTrue(eventually(lambda: "Install the router" in frame_text()), frame_text())
        self.assertTrue(eventually(lambda: self.js(
            "return document.querySelectorAll('#kpg_rootUL li.kpg_selected').length;") == 1))
        self.assertTrue(eventually(lambda: self.js(
            "return document.getElementById('kpg_TopicNum').value;") == "4"))
        # The arrows and a typed number.
        self.js("document.getElementById('imgNextTopic').click();")
        self.assertTrue(eventually(lambda: "Later." in frame_text()), frame_text())
        self.js("var box = document.getElementById('kpg_TopicNum'); box.value = '2';"
                " enterToTurnPage(box, {keyCode: 13});")
        self.assertTrue(eventually(lambda: "Guide." in frame_text()), frame_text())
        # The panes fill the window after a resize.
        b.driver.set_window_size(1000, 700)
        fits = lambda: self.js(
            "var r = document.getElementById('kpg_div_right'); var w = window.innerWidth;"
            " var right = r.getBoundingClientRect().right;"
            " var t = document.getElementById('kpg_div_topic').getBoundingClientRect().bottom;"
            " return Math.abs(right - w) < 2 && Math.abs(t - window.innerHeight) < 3;")
        self.assertTrue(eventually(fits))
        out = os.path.join(os.environ.get("KELDO_BIN_DIR", "."), "..", "screenshot-library-page-new.png")
        b.screenshot(out)
        b.driver.set_window_size(1280, 900)
        errors = [e for e in b.script_errors() if "favicon" not in e and ".cgi" not in e]
        self.assertEqual(errors, [])


if __name__ == "__main__":
    unittest.main()
