"""The library page of the new set in headless Chromium over the real
KeldoHS: the first tree level, folders opened through /navi.cgi two levels
deep, a clicked topic shown, marked and numbered, the arrows and a typed
number, the panes fitted after a resize; no script error; the hostile
library and request values run nothing in either set. Screenshots go to
the build folder for a person to look at."""

import os
import sys
import tempfile
import unittest

from browser_support import Installation, build_package, eventually, shared_browser

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browse"))
from hostile_library import build_hostile_package, open_hostile_library  # noqa: E402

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
        pdfnavi = os.path.join(cls.work.name, "pdfnavi.xml")
        with open(pdfnavi, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?><pdfnavi><topic id="p1" url="manual.pdf" '
                    'libId="B" libVersion="1.0" txt="Manual &lt;PDF&gt;"/></pdfnavi>')
        build_package(src, package, "B", "1.0", ["--add", "resources/pdfnavi.xml=" + pdfnavi])
        cls.inst = Installation()
        if not cls.inst.start():
            cls.inst.stop()
            raise RuntimeError("KeldoHS did not start")
        cls.inst.install_package(package)
        cls.inst.install_package(build_hostile_package(os.path.join(cls.work.name, "HB.kpg")))
        cls.browser = shared_browser()

    @classmethod
    def tearDownClass(cls):
        cls.inst.stop()
        cls.work.cleanup()

    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def items(self):
        return self.js("return Array.prototype.map.call(document.querySelectorAll('#kpg_rootUL li'),"
                       " function (li) { return li.getAttribute('hib'); });")

    def test_tree_topics_turner_and_layout(self):
        b = self.browser
        before = len(b.script_errors())
        # As a person does: the home page table's link to the library (it
        # opens a window of its own; here it opens in this one).
        b.open(self.inst.url("/"), "#kpg_def_mana_local_list a.kpg_lib_a")
        self.js("location.href = document.querySelector('#kpg_def_mana_local_list a.kpg_lib_a[href*=\"lib=B&\"]').href;")
        self.assertTrue(b.wait_css("#kpg_rootUL li"))
        self.assertIn("/newkpg.cgi?fe=0&lib=B&v=1.0&homepage=", b.driver.current_url)
        self.assertEqual(self.items(), ["1"])
        # The PDF tab of a package with a PDF navigation, its title as text.
        self.assertTrue(eventually(lambda: self.js(
            "return document.getElementById('td_pdf').style.display != 'none';")))
        self.assertEqual(self.js("return document.querySelector('#kpg_div_pdf a').textContent;"), "Manual <PDF>")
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
        errors = [e for e in b.script_errors()[before:] if "favicon" not in e and ".cgi" not in e]
        self.assertEqual(errors, [])

    def test_search_link_marks_word_and_tree(self):
        b = self.browser
        before = len(b.script_errors())
        b.open(self.inst.url("/newkpg.cgi?fe=1&lib=B&v=1.0&tocLib=B&tocV=1.0&id=t_guide_setup_step_html"
                             "&tocURL=resources/guide/setup/step.html&p=t&ui=3&keyword=router"), "#kpg_rootUL li")
        marks = lambda: self.js(
            "try { return document.getElementById('kpg_contentFrame').contentDocument"
            ".getElementsByClassName('keldo_vell_highlight_result').length; } catch (e) { return 0; }")
        self.assertTrue(eventually(lambda: marks() == 1))
        self.assertTrue(eventually(lambda: self.js(
            "var li = document.querySelector('#kpg_rootUL li.kpg_selected');"
            " return li ? li.getAttribute('id') : null;") == "t_guide_setup_step_html"))
        self.assertTrue(self.js("return g_containKeyWords;"))
        errors = [e for e in b.script_errors()[before:] if "favicon" not in e and ".cgi" not in e]
        self.assertEqual(errors, [])

    def test_hostile_request_values_set_nothing(self):
        b = self.browser
        before = len(b.script_errors())
        hostile = ("%22%3C/script%3E%3Cscript%3Ewindow.pwned=1%3C/script%3E%27);window.pwned=2;//"
                   "%5C%27%22%3E%3Cimg%20src=x%20onerror=window.pwned=3%3E")
        b.open(self.inst.url("/newkpg.cgi?fe=0&lib=B&v=1.0&ui=2&id=" + hostile + "&noteId=" + hostile +
                             "&homepage=" + hostile), "#kpg_rootUL li")
        self.assertIsNone(self.js("return window.pwned || null;"))
        self.assertTrue(self.js("return g_topicId.indexOf('</script>') == 1;"))
        self.assertEqual(self.js("return document.querySelectorAll('#kpg_HeadSrhForm').length;"), 1)
        # The made-up home page is only a missing page of this server.
        errors = [e for e in b.script_errors()[before:]
                  if "favicon" not in e and ".cgi" not in e and "status of 404" not in e]
        self.assertEqual(errors, [])

    def test_hostile_library_runs_nothing(self):
        before = len(self.browser.script_errors())
        open_hostile_library(self, self.browser, self.inst, "/newkpg.cgi")
        errors = [e for e in self.browser.script_errors()[before:]
                  if "favicon" not in e and ".cgi" not in e and "status of 404" not in e]
        self.assertEqual(errors, [])


class ClassicLibraryPageInBrowser(unittest.TestCase):
    """The classic page set on /kpg.cgi, one setting away."""

    def test_tree_and_topic(self):
        work = tempfile.TemporaryDirectory()
        inst = Installation()
        browser = None
        try:
            config = inst.root + "config.xml"
            with open(config, encoding="utf-8") as f:
                text = f.read()
            with open(config, "w", encoding="utf-8") as f:
                f.write(text.replace('<isnewpage value="1"/>', '<isnewpage value="0"/>'))
            src = os.path.join(work.name, "pages")
            for name, body in PAGES.items():
                path = os.path.join(src, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(body)
            package = build_package(src, os.path.join(work.name, "C.kpg"), "C", "2")
            self.assertTrue(inst.start())
            inst.install_package(package)
            browser = shared_browser()
            before = len(browser.script_errors())
            browser.open(inst.url("/kpg.cgi?fe=0&lib=C&v=2"), "#kpg_rootUL li")
            self.assertTrue(browser.driver.execute_script("return !!document.getElementById('kpg_page_outer');"))
            browser.driver.execute_script("document.querySelector('#kpg_rootUL li[hib=\"1\"] img').click();")
            self.assertTrue(eventually(lambda: browser.driver.execute_script(
                "return document.querySelectorAll('li[hib=\"1.1\"]').length;") == 1))
            browser.driver.execute_script("document.querySelector('li[hib=\"1.1\"] a').click();")
            self.assertTrue(eventually(lambda: browser.driver.execute_script(
                "try { return document.getElementById('kpg_contentFrame').contentDocument.body.textContent; }"
                " catch (e) { return ''; }").find("Guide.") >= 0))
            browser.screenshot(os.path.join(os.environ.get("KELDO_BIN_DIR", "."), "..",
                                            "screenshot-library-page-classic.png"))
            errors = [e for e in browser.script_errors()[before:] if "favicon" not in e and ".cgi" not in e]
            self.assertEqual(errors, [])
            # The hostile library in the classic set.
            inst.install_package(build_hostile_package(os.path.join(work.name, "HB.kpg")))
            open_hostile_library(self, browser, inst, "/kpg.cgi")
            errors = [e for e in browser.script_errors()[before:]
                      if "favicon" not in e and ".cgi" not in e and "status of 404" not in e]
            self.assertEqual(errors, [])
        finally:
            inst.stop()
            work.cleanup()


if __name__ == "__main__":
    unittest.main()
