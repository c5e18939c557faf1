"""The classic home page (/index.cgi) and the classic library management
page (/manageLib.cgi) in headless Chromium over the real KeldoHS with the
classic page set configured, kpgbuild libraries in two folders and one at
the top, keldomsg as the shell's window and a fake zenity answering the
choosers; pdftotext is hidden from the server through PATH. No step ends
with a script error.

- Home: the tree table is shown once built; a folder closes and opens; a
  library opens its kpg.cgi page; its details open and lead back; the
  search box lists hits through /homeSearch.cgi; the head's switch goes to
  the new set.
- Management, reached through the Admin menu entry: a folder closed stays
  closed after a reload; a new folder named, then renamed; a library
  dragged into it and still there after a reload; a multiple deletion; the
  view switch; a refresh; a package uploaded with its progress box and one
  cancelled; a virtual folder added with the filter warning; the settings
  link posting 4032.
- Every handler the pages and the rows they fetch name is defined; hostile
  folder names set no flag and open no dialog. Screenshots of both pages
  under build/screenshots/."""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import (BIN_DIR, FakeZenity, Installation, PageSteps, build_package, eventually,  # noqa: E402
                             shared_browser)
from hostile_inputs import hostile_inputs  # noqa: E402
from test_home_page import HANDLERS  # noqa: E402
from test_shell_action_pages import ShellWindowLog  # noqa: E402
from test_upgrade_centre_pages import Environment, set_classic_pages  # noqa: E402

SHOTS = os.path.join(BIN_DIR, "..", "screenshots")
WORD = "lighthouse"
# id, name, folder id (None: the top of the tree)
LIBRARIES = [("GW", "Gateway Guide", "100"), ("RT", "Router Guide", "200"), ("D1", "Old Guide One", None),
             ("D2", "Old Guide Two", None)]

# Dialogs answered yes and remembered, flags of hostile values watched.
DIALOGS = """
window.seenDialogs = [];
window.alert = function (t) { window.seenDialogs.push("alert:" + t); };
window.confirm = function (t) { window.seenDialogs.push("confirm:" + t); return true; };
"""


def xml_attr(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
            .replace("\r", "&#13;").replace("\n", "&#10;"))


def tree_xml(hostile):
    def items(folder):
        return "".join('<item libid="%s" libversion="1.0"/>' % lib for lib, _, f in LIBRARIES if f == folder)
    bad = "".join('<folder name="%s" folderId="%d" status="expanded"/>' %
                  (xml_attr(v), 900 + i) for i, v in enumerate(hostile))
    return ('<?xml version="1.0" encoding="UTF-8" ?><folder name="root">'
            '<folder name="Work" folderId="100" status="expanded">%s</folder>'
            '<folder name="Tools" folderId="200" status="expanded">%s</folder>%s%s</folder>' %
            (items("100"), items("200"), bad, items(None)))


def shot(name):
    os.makedirs(SHOTS, exist_ok=True)
    return os.path.join(SHOTS, "classic-" + name + ".png")


def hidden_tool_path(work, tool):
    """A PATH folder with every program of /usr/bin but the tool."""
    folder = os.path.join(work, "usrbin")
    os.makedirs(folder)
    for name in os.listdir("/usr/bin"):
        if name != tool:
            os.symlink(os.path.join("/usr/bin", name), os.path.join(folder, name))
    return folder


class ClassicPagesInBrowser(PageSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.env = Environment(cls.work.name)
        cls.inst = None
        try:
            work = cls.work.name
            cls.zenity = FakeZenity(os.path.join(work, "bin"))
            cls.inst = Installation()
            for lib_id, name, _ in LIBRARIES:
                cls.package(cls.inst.root + "libraries/" + lib_id.lower() + ".kpg", lib_id, name)
            cls.added = cls.package(os.path.join(work, "added.kpg"), "ADD", "Added Guide")
            cls.folder = os.path.join(work, "my documents")
            os.makedirs(cls.folder)
            with open(os.path.join(cls.folder, "notes.txt"), "w") as f:
                f.write("a %s of my own\n" % WORD)
            # Names that would be markup or script; kept short for the rows.
            cls.hostile = [v for v in hostile_inputs() if 0 < len(v) < 80 and "\r" not in v and "\n" not in v][:8]
            with open(cls.inst.root + "appearance/LibTree.xml", "w", encoding="utf-8") as f:
                f.write(tree_xml(cls.hostile))
            set_classic_pages(cls.inst.root)
            env = cls.zenity.env()
            env["PATH"] = env["PATH"].split(":")[0] + ":" + hidden_tool_path(work, "pdftotext")
            if not cls.inst.start(env):
                raise RuntimeError("KeldoHS did not start: " + cls.inst.log()[-3000:])
            if not cls.inst.wait_index_ready(120):
                raise RuntimeError("the start-up index work did not end")
            if not eventually(lambda: all(cls.registered(l[0]) for l in LIBRARIES), 120, 0.2):
                raise RuntimeError("the libraries were not installed:\n" + cls.inst.log()[-3000:])
            cls.shell = ShellWindowLog(cls.inst.window)
            cls.browser = shared_browser()
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.inst:
            cls.inst.stop()
        cls.env.restore()
        cls.work.cleanup()

    @classmethod
    def package(cls, out, lib_id, name):
        pages = os.path.join(cls.work.name, "pages-" + lib_id)
        os.makedirs(pages, exist_ok=True)
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write("<html><head><title>%s</title></head><body><p>The %s of %s.</p></body></html>" %
                    (name, WORD, name))
        return build_package(pages, out, lib_id, "1.0",
                             ["--build-index", "--field", "libName=" + name, "--field", "productType=Gateway",
                              "--field", "productVersion=V1"])

    @classmethod
    def registered(cls, lib_id):
        _, body = cls.inst.page_get("/manageLib.cgi?action=getLibNumsAndConents", "/manageLib.cgi")
        return ("libid='%s'" % lib_id) in body.decode("utf-8", "replace")

    # Helpers over the page.
    def open(self, path, css):
        self.browser.open(self.inst.url(path))
        self.wait(lambda: self.js("return document.readyState") == "complete", "the page did not load")
        self.js(DIALOGS)
        self.wait(lambda: self.shown(css), css + " is not shown")

    def dialogs(self):
        return self.js("return window.seenDialogs || [];")

    def row_of(self, text):
        """The id of the first row whose first cell shows the text."""
        return self.js("var rows = document.querySelectorAll('tbody tr');"
                       "for (var i = 0; i < rows.length; ++i) { var c = rows[i].cells[0];"
                       "if (c && c.textContent.replace(/\\u00a0/g, ' ').trim() === arguments[0]) return rows[i].id; }"
                       "return null;", text)

    def row_shown(self, row_id):
        return self.js("var r = document.getElementById(arguments[0]); return !!r && r.offsetParent !== null;",
                       row_id)

    def click_folder(self, name):
        self.js("var id = arguments[0]; document.getElementById(id).querySelector('span.folder').click();",
                self.row_of(name))

    def child_rows(self, row_id):
        return self.js("return Array.prototype.map.call(document.querySelectorAll('tr.child-of-' + arguments[0]),"
                       "function (r) { return r.id; });", row_id)

    def handlers_missing(self, fragments):
        found = self.driver.execute_async_script(HANDLERS, fragments)
        self.assertGreater(found["names"], 5)
        return found["missing"]

    def images_broken(self):
        return self.js("return Array.prototype.filter.call(document.images, function (i) {"
                       "return i.complete && i.naturalWidth === 0 && i.getAttribute('src'); })"
                       ".map(function (i) { return i.getAttribute('src'); });")

    # The home page.
    def test_1_home_road(self):
        self.open("/index.cgi", "#homeLibTable")
        self.assertEqual(self.images_broken(), [])
        work = self.row_of("Work")
        self.assertIsNotNone(work)
        children = self.child_rows(work)
        self.assertTrue(children and all(self.row_shown(r) for r in children))
        self.click_folder("Work")
        self.wait(lambda: not any(self.row_shown(r) for r in children), "the folder did not close")
        self.click_folder("Work")
        self.wait(lambda: all(self.row_shown(r) for r in children), "the folder did not open")
        self.browser.screenshot(shot("home"))
        self.assertEqual(self.handlers_missing(["/libTreeLoad.cgi?type=home"]), [])
        # A library opens its page.
        href = self.js("return document.querySelector('tr[libid=GW] span.file a, tr[libid=GW] span.noreadfile a')"
                       ".getAttribute('href');")
        self.assertIn("kpg.cgi?", href)
        self.js("document.querySelector('tr[libid=GW] span a').click();")
        self.wait(lambda: "kpg.cgi" in self.driver.current_url, "the library did not open")
        # Its details, and back.
        self.open("/index.cgi", "#homeLibTable")
        self.js("document.querySelector('tr[libid=GW] img.detailimg').parentNode.click();")
        self.wait(lambda: "/homeLibDetails.cgi" in self.driver.current_url, "the details did not open")
        self.wait(lambda: self.js("return document.readyState") == "complete", "the details did not load")
        self.js("var b = document.querySelector('[onclick*=\"gobackhome\"]'); b.click();")
        self.wait(lambda: "/index.cgi" in self.driver.current_url or self.driver.current_url.endswith("/"),
                  "the details did not lead back")
        # The search box.
        self.open("/index.cgi", "#homeLibTable")
        self.js("document.getElementById('kpg_query').value = arguments[0]; ClickSearchBtn();", WORD)
        self.wait(lambda: "/homeSearch.cgi" in self.driver.current_url, "the search did not run")
        self.wait(lambda: "Gateway Guide" in self.js("return document.body.textContent;"), "no hit listed", 30)
        # The head's switch to the new set.
        self.open("/index.cgi", "#homeLibTable")
        switch = self.js("var s = document.querySelector('[onclick*=\"changeversion\"], [href*=\"changeversion\"]');"
                         "if (!s) return false; s.click(); return true;")
        self.assertTrue(switch, "no switch to the new set")
        self.wait(lambda: "/newindex.cgi" in self.driver.current_url, "the switch did not go to the new set")
        self.wait(lambda: self.js("return document.readyState") == "complete", "the new page did not load")
        _, body = self.inst.get("/index.cgi")
        self.assertNotIn(b'id="homeLibTable"', body, "the new set is not kept")
        # The switch back, a link of the new set's page.
        _, body = self.inst.page_get("/index.cgi?jumpto=old")
        self.assertIn(b'id="homeLibTable"', body)
        self.assertTrue(self.browser.no_script_ran())

    # The management page.
    def test_2_management_road(self):
        self.open("/index.cgi", "#homeLibTable")
        self.js("document.querySelector('a[href=\"/manageLib.cgi\"]').click();")
        self.wait(lambda: "/manageLib.cgi" in self.driver.current_url, "the Admin entry did not open the page")
        self.open("/manageLib.cgi", "#magLibTable")
        self.assertEqual(self.images_broken(), [])
        self.assertEqual(self.handlers_missing(["/manageLib.cgi?action=getLibNumsAndConents"]), [])
        self.browser.screenshot(shot("management"))

        # A folder closed stays closed after a reload.
        tools = self.row_of("Tools")
        children = self.child_rows(tools)
        self.click_folder("Tools")
        self.wait(lambda: not any(self.row_shown(r) for r in children), "the folder did not close")
        self.wait(lambda: 'status="collapsed"' in self.tree_file(), "the state was not saved")
        self.open("/manageLib.cgi", "#magLibTable")
        self.wait(lambda: not any(self.row_shown(r) for r in self.child_rows(self.row_of("Tools"))),
                  "the folder is open again after a reload")
        self.click_folder("Tools")

        # A new folder, named, then renamed.
        self.js("document.querySelectorAll('#addFolderSpan')[0].click();")
        self.wait(lambda: self.js("return !!document.querySelector('input.folder_name');"), "no name box")
        self.js("var i = document.querySelector('input.folder_name'); i.value = 'Fresh';"
                "i.dispatchEvent(new KeyboardEvent('keydown', {bubbles: true}));"
                "$(i).trigger($.Event('keydown', {which: 13}));")
        self.wait(lambda: 'name="Fresh"' in self.tree_file(), "the new folder was not saved")
        self.wait(lambda: self.row_of("Fresh") is not None, "the new folder has no row")
        self.js("$(document.getElementById(arguments[0]).querySelector('span.folder')).trigger('dblclick');",
                self.row_of("Fresh"))
        self.js("var i = document.querySelector('input.folder_name'); i.value = 'Renamed <b>x</b> & co';"
                "$(i).trigger($.Event('keydown', {which: 13}));")
        self.wait(lambda: 'name="Renamed &lt;b&gt;x&lt;/b&gt; &amp; co"' in self.tree_file(), "not renamed")
        self.wait(lambda: self.row_of("Renamed <b>x</b> & co") is not None, "the renamed folder has no row")

        # A library dragged into it, still there after a reload.
        target = self.row_of("Renamed <b>x</b> & co")
        self.drag(self.js("return document.querySelector('tr[libid=D1]').id;"), target)
        self.wait(lambda: "child-of-" + target in self.js("return document.querySelector('tr[libid=D1]').className;"),
                  "the drop did not move the row")
        self.wait(lambda: re.search(r'name="Renamed[^"]*"[^>]*>\s*<item libid="D1"', self.tree_file()) is not None,
                  "the move was not saved")
        self.open("/manageLib.cgi", "#magLibTable")
        folder = self.row_of("Renamed <b>x</b> & co")
        self.assertIn("child-of-" + folder, self.js("return document.querySelector('tr[libid=D1]').className;"))

        # A multiple deletion.
        self.js("$('tr[libid=D1] td:eq(1), tr[libid=D2] td:eq(1)').each(function () { this.click(); });")
        self.js("document.querySelectorAll('#addFolderSpan')[1].click();")
        self.wait(lambda: not self.registered("D1") and not self.registered("D2"), "the libraries were not deleted", 60)
        self.wait(lambda: self.js("return document.querySelectorAll('tr[libid=D1], tr[libid=D2]').length;") == 0,
                  "the table still shows them")
        self.assertTrue(any(d.startswith("confirm:") for d in self.dialogs()))

        # The view switch.
        checked = self.js("return document.querySelector('tr[libid=RT] input[type=checkbox]').checked;")
        self.js("document.querySelector('tr[libid=RT] input[type=checkbox]').click();")
        self.wait(lambda: self.js("var b = document.querySelector('tr[libid=RT] input[type=checkbox]');"
                                  "return !!b && b.checked;") != checked, "the view did not switch")
        self.js("document.querySelector('tr[libid=RT] input[type=checkbox]').click();")
        self.wait(lambda: self.js("var b = document.querySelector('tr[libid=RT] input[type=checkbox]');"
                                  "return !!b && b.checked;") == checked, "the view did not switch back")

        # A refresh.
        self.js("document.getElementById('refreshLibSpan').click();")
        self.wait(lambda: "action=refreshlib" in self.driver.current_url, "the refresh did not run", 60)
        self.assertIn('var refreshlib = "refreshlib";', self.driver.page_source)

    def drag(self, row_id, folder_id):
        from selenium.common.exceptions import StaleElementReferenceException
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By
        # The table is written again after a change is saved, which a slow
        # machine may do while the drag runs: the rows are taken up again.
        for attempt in range(3):
            try:
                row = self.driver.find_element(By.CSS_SELECTOR, "#%s td:nth-child(2)" % row_id)
                folder = self.driver.find_element(By.CSS_SELECTOR, "#%s span.folder" % folder_id)
                ActionChains(self.driver).move_to_element(row).click_and_hold().move_by_offset(0, 10) \
                    .move_to_element(folder).move_by_offset(2, 0).release().perform()
                return
            except StaleElementReferenceException:
                ActionChains(self.driver).reset_actions()
                if attempt == 2:
                    raise

    def tree_file(self):
        with open(self.inst.root + "appearance/LibTree.xml", encoding="utf-8") as f:
            return f.read()

    def test_3_uploads_and_settings(self):
        self.open("/manageLib.cgi", "#magLibTable")
        # A package, with its progress box.
        self.zenity.choose([self.added])
        self.js("document.getElementById('kpgUploadBtn').click();")
        self.wait(lambda: self.shown("#kpgLibUploadProgress"), "no progress box")
        self.wait(lambda: self.js("return !!document.querySelector('#magLibTable tr[libid=ADD]');"),
                  "the added package has no row", 90)
        self.browser.screenshot(shot("management-upload"))
        # One cancelled while it is copied.
        big = os.path.join(self.work.name, "slow.kpg")
        with open(big, "wb") as f:
            f.truncate(1 << 30)
        self.zenity.choose([big])
        self.js("document.getElementById('kpgUploadBtn').click();")
        part = self.inst.root + "libraries/.slow.kpg.part"
        self.wait(lambda: os.path.exists(part), "the copy did not start", 60)
        self.js("document.getElementById('kpgLibCancelBtn').click();")
        self.wait(lambda: self.js("return document.getElementById('kpgUploadStatusText').textContent;") ==
                  self.js("return g_cancelledMsg;"), "the cancel was not shown", 120)
        self.wait(lambda: not os.path.exists(part), "the part file stayed", 60)
        self.assertFalse(os.path.exists(self.inst.root + "libraries/slow.kpg"))

        # A virtual folder, with the warning of the missing tool.
        self.zenity.choose(self.folder)
        self.js("document.getElementById('virFolderBtn').click();")
        self.wait(lambda: "my documents" in self.js("return document.getElementById('magLibTable').textContent;"),
                  "the folder has no row", 60)
        tip = self.js("return document.getElementById('kpg_ifilterTips').textContent;")
        self.assertIn("poppler-utils", tip)
        self.assertTrue(self.shown("#kpg_waring_div"))

        # The settings link.
        settings = self.shell.count("post msg=4032 w=0 l=0")
        self.js("document.getElementById('uploadSetWay').click();")
        self.wait(lambda: self.shell.count("post msg=4032 w=0 l=0") == settings + 1, "settings were not asked for")
        self.assertEqual(self.images_broken(), [])

    def test_0_hostile_names(self):
        # Empty folders show on the management page only.
        for path, css in (("/index.cgi", "#homeLibTable"), ("/manageLib.cgi", "#magLibTable")):
            self.open(path, css)
            self.assertTrue(self.browser.no_script_ran(), path)
            self.assertEqual([d for d in self.dialogs()], [], path)
            if path == "/index.cgi":
                continue
            shown = self.js("return document.querySelector(arguments[0]).textContent.replace(/\\u00a0/g, ' ');", css)
            for value in self.hostile:
                if value.strip():
                    self.assertIn(" ".join(value.split()), " ".join(shown.split()), path)


if __name__ == "__main__":
    unittest.main()
