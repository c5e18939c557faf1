"""Bookmarks and the classic note list's workbook import and export, in
headless Chromium over the real KeldoHS and a kpgbuild library. Classic
set: a bookmark added from a topic through the tool bar's dialog, listed
by the Bookmark menu with a link that opens the topic, renamed, deleted,
batch deleted, and 16 bookmarks giving page links. New set: the same
dialog makes a note that the topic's panel lists. The note list: the
ticked notes exported to a workbook in the browser's download folder (19
columns, also for LibreOffice when it is there), imported again through
the import window (the list shows the success message and twice the
notes), a workbook with another header refused in the window, and a
comma-separated file imported. Hostile bookmarks run nothing.
Screenshots go to the build folder."""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import BIN_DIR, eventually, shared_browser  # noqa: E402
from hostile_inputs import hostile_inputs  # noqa: E402
from test_note_pages import NoteBrowsing, start  # noqa: E402

SHOTS = os.path.join(BIN_DIR, "..", "screenshots")
DIALOG = NoteBrowsing.DIALOG


class Pages:
    NEW_SET = False
    TOPIC = NoteBrowsing.TOPIC
    open_topic = NoteBrowsing.open_topic

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.inst = start(cls.work.name, cls.NEW_SET)
        cls.browser = shared_browser()
        os.makedirs(SHOTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.inst.stop()
        cls.work.cleanup()

    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def shot(self, name):
        self.browser.screenshot(os.path.join(SHOTS, "bookmarks-%s-%s.png" % ("new" if self.NEW_SET else "classic",
                                                                                name)))

    def in_doc(self, doc, script):
        return self.js("var d = " + doc + "; if (!d || !d.body) return null; try { return (function (d) { " + script +
                       " })(d); } catch (e) { return 'error: ' + e; }")

    def post(self, fields, path):
        body = urllib.parse.urlencode(fields).encode("utf-8")
        raw = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nReferer: http://127.0.0.1:%d/kpg.cgi\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
               % (path, self.inst.port, self.inst.port, len(body))).encode("ascii") + body
        return self.inst.request(raw)

    def db(self, sql, args=()):
        db = sqlite3.connect(self.inst.root + "userdata/newdata.bin", timeout=10)
        try:
            rows = db.execute(sql, args).fetchall()
            db.commit()
            return rows
        finally:
            db.close()

    def add_bookmark(self, title, lib="N"):
        """A bookmark of the library's topic; with another lib, every field
        of the place is that text."""
        place = lib if lib != "N" else None
        reply = self.post({"action": "add", "libId": lib, "libVersion": place or "1.0",
                           "topicId": place or "t_setup_html", "topicLibId": lib, "topicLibVersion": place or "1.0",
                           "topicURL": place or "resources/setup.html", "title": title}, "/markaction.cgi")
        self.assertIn(b"kpg_showRes", reply)

    def library_url(self):
        return self.inst.url(("/newkpg.cgi" if self.NEW_SET else "/kpg.cgi") + "?fe=0&lib=N&v=1.0&homepage=")

    def add_from_topic(self, title):
        self.open_topic()
        self.js("document.getElementById('addBookmarkButton').click();")
        self.assertTrue(eventually(lambda: self.in_doc(DIALOG, "return !!d.getElementById('MarkAddForm');"), 20))
        self.shot("add-dialog")
        self.in_doc(DIALOG, "d.getElementById('title').value = %s; return 1;" % json.dumps(title))
        self.in_doc(DIALOG, "d.getElementById('subBtn').click(); return 1;")
        self.assertTrue(eventually(lambda: self.in_doc(DIALOG, "return !!d.getElementById('kpg_showRes');"), 20))

    def errors_since(self, before):
        return [e for e in self.browser.script_errors()[before:] if "favicon" not in e]


class ClassicBookmarks(Pages, unittest.TestCase):
    NEW_SET = False

    def rows(self):
        return self.js("return Array.prototype.map.call(document.querySelectorAll('#kpg_table tbody td[title]'),"
                       " function (td) { return td.textContent.replace(/\\u00a0/g, ' '); });")

    def wait_rows(self, count):
        return eventually(lambda: self.js("return document.readyState == 'complete' &&"
                                          " !!document.getElementById('kpg_table');") and len(self.rows()) == count, 15)

    def open_list(self):
        self.browser.open(self.inst.url("/noteaction.cgi?action=query"), "#kpg_menu_bookmark")
        self.js("document.getElementById('kpg_menu_bookmark').click();")
        self.assertTrue(eventually(lambda: "markaction.cgi" in self.browser.driver.current_url, 10))

    def test_bookmarks(self):
        self.db("DELETE FROM userTbBookmark")
        before = len(self.browser.script_errors())
        self.add_from_topic("My mark")
        self.assertEqual(self.db("SELECT strTitle, strTopicId FROM userTbBookmark"), [("My mark", "t_setup_html")])
        # The Bookmark menu's list, and its link to the topic.
        self.open_list()
        self.assertTrue(self.wait_rows(1))
        self.assertEqual(self.rows(), ["My mark"])
        self.shot("list")
        self.js("document.querySelector('#kpg_table tbody td[title] a').click();")
        self.assertTrue(eventually(lambda: self.in_doc(self.TOPIC, "return !!d.getElementById('hit');"), 20))
        # Rename: the form, then the list with the new title first.
        self.add_bookmark("Second")
        self.open_list()
        self.assertTrue(self.wait_rows(2))
        mark_id = str(self.db("SELECT nBookmarkId FROM userTbBookmark WHERE strTitle = 'My mark'")[0][0])
        # The list goes by change time to the second, then by id: the other
        # mark is made older, so the renamed one leads however fast this runs.
        self.db("UPDATE userTbBookmark SET dtLastMod = '2020-01-01 10:00:00' WHERE strTitle = 'Second'")
        self.js("toEdit(arguments[0]);", mark_id)
        self.assertTrue(eventually(lambda: self.js("return !!document.getElementById('MarkEditForm');"), 10))
        self.shot("edit")
        self.js("document.getElementById('title').value = 'Renamed <b>&'; document.getElementById('bm_submit').click();")
        # The list shown again after the edit (the old one had two rows too).
        self.assertTrue(eventually(lambda: "Renamed <b>&" in (self.rows() or []), 15))
        self.assertTrue(self.wait_rows(2))
        self.assertEqual(self.rows()[0], "Renamed <b>&")
        # Delete one, then the ticked ones together.
        self.js("window.confirm = function () { return true; }; deleteBookmark(arguments[0]);", mark_id)
        self.assertTrue(self.wait_rows(1))
        for i in range(3):
            self.add_bookmark("Batch %d" % i)
        self.open_list()
        self.assertTrue(self.wait_rows(4))
        self.js("var boxes = document.getElementsByName('bookmarkIds'); boxes[0].click(); boxes[1].click();"
                " window.confirm = function () { return true; }; batchDel();")
        self.assertTrue(self.wait_rows(2))
        # 16 bookmarks: two pages.
        self.db("DELETE FROM userTbBookmark")
        for i in range(16):
            self.add_bookmark("Paged %02d" % i)
        self.open_list()
        self.assertTrue(self.wait_rows(15))
        self.assertIn("16 records", self.js("return document.getElementById('kpg_pageTb1').textContent;"))
        self.js("document.querySelector('#kpg_pageTb1 a[href*=\"gotoPage(\\'2\\')\"]').click();")
        self.assertTrue(self.wait_rows(1))
        self.shot("page-2")
        self.assertEqual(self.errors_since(before), [])

    def test_hostile_bookmarks_run_nothing(self):
        self.db("DELETE FROM userTbBookmark")
        values = hostile_inputs()
        for v in values:
            self.add_bookmark(v, lib=v)
            self.add_bookmark(v)
        for page in range(1, len(values) * 2 // 15 + 2):
            self.browser.open(self.inst.url("/markaction.cgi?action=query&pageNum=%d" % page), "#kpg_table")
            self.assertTrue(self.browser.no_script_ran(), "page %d" % page)
        for v in values[:10]:
            q = urllib.parse.quote(v, safe="")
            for path in ("/markaction.cgi?action=query&pageNum=%s&total=%s" % (q, q),
                         "/markaction.cgi?action=toEdit&bookmarkId=1&pageNum=%s" % q,
                         "/addmark.cgi?libId=%s&libVersion=1&topicId=%s&topicLibId=N&topicLibVersion=1&topicURL=%s"
                         "&title=%s" % (q, q, q, q)):
                self.browser.open(self.inst.url(path))
                self.assertTrue(self.browser.no_script_ran(), path)


class NewSetBookmarks(Pages, unittest.TestCase):
    NEW_SET = True

    def test_adding_a_bookmark_makes_a_note_of_the_topic(self):
        self.db("DELETE FROM userTbNote")
        self.add_from_topic("Marked here")
        self.assertEqual(self.db("SELECT count(*) FROM userTbBookmark"), [(0,)])
        self.assertEqual(self.db("SELECT strTitle, strContent, strBrowserType FROM userTbNote"),
                         [("Marked here", "", "OTHER")])
        panel = self.inst.get("/noteaction.cgi?action=listTopicNote&libId=N&libVersion=1.0&topicId=t_setup_html"
                              "&topicLibId=N&topicLibVersion=1.0&isnewpage=true",
                              "Referer: %s\r\n" % self.library_url())[1].decode("utf-8")
        self.assertIn("Marked&nbsp;here", panel)


class ClassicNoteExchange(Pages, unittest.TestCase):
    NEW_SET = False

    def setUp(self):
        self.downloads = tempfile.mkdtemp(dir=self.work.name)
        self.browser.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                            {"behavior": "allow", "downloadPath": self.downloads})

    def add_note(self, title):
        reply = self.post({"action": "add", "libId": "N", "libVersion": "1.0", "topicId": "t_setup_html",
                           "topicLibId": "N", "topicLibVersion": "1.0", "topicURL": "resources/setup.html",
                           "title": title, "content": "text of " + title, "position": "0#-#0#0"}, "/noteaction.cgi")
        self.assertIn(b"kpg_showRes", reply)

    def note_count(self):
        return self.db("SELECT count(*) FROM userTbNote")[0][0]

    def downloaded(self):
        names = [n for n in os.listdir(self.downloads) if n.endswith(".xlsx")]
        busy = [n for n in os.listdir(self.downloads) if n.endswith(".crdownload")]
        return os.path.join(self.downloads, names[0]) if names and not busy else None

    def open_list(self):
        self.browser.open(self.inst.url("/noteaction.cgi?action=query&rowPerPage=100"), "#kpg_table")

    def import_file(self, path, refused=None):
        """The import window with the file sent; whether it closed itself.
        With refused, the window's error text that is awaited instead (the
        window then stays, and the test goes on in it)."""
        driver = self.browser.driver
        main = driver.current_window_handle
        self.js("toImportNote();")
        self.assertTrue(eventually(lambda: len(driver.window_handles) == 2, 10))
        popup = [h for h in driver.window_handles if h != main][0]
        driver.switch_to.window(popup)
        self.assertTrue(self.browser.wait_css("#importnoteInput", 10))
        driver.find_element("id", "importnoteInput").send_keys(path)
        self.js("uploadFile();")
        if refused:
            self.assertTrue(eventually(lambda: refused in self.js(
                "var e = document.getElementById('errorDiv'); return e ? e.textContent : '';"), 15))
            return main, popup, popup not in driver.window_handles
        closed = eventually(lambda: popup not in driver.window_handles, 20)
        if closed:
            driver.switch_to.window(main)
        return main, popup, closed

    def sheet_columns(self, path):
        with zipfile.ZipFile(path) as z:
            sheet = [n for n in z.namelist() if n.startswith("xl/worksheets/sheet")][0]
            xml = z.read(sheet).decode("utf-8")
        first = xml[xml.index("<row"):xml.index("</row>")]
        return first.count("<c ")

    def test_export_and_import(self):
        self.db("DELETE FROM userTbNote")
        for title in ("Alpha", "Beta", "Gamma"):
            self.add_note(title)
        before = len(self.browser.script_errors())
        self.open_list()
        self.js("var boxes = document.getElementsByName('noteIds'); boxes[0].click(); boxes[1].click();"
                " export_part();")
        self.assertTrue(eventually(lambda: self.downloaded() is not None, 30), os.listdir(self.downloads))
        workbook = self.downloaded()
        self.assertRegex(os.path.basename(workbook), r"^Keldo_Notes_\d{14}\.xlsx$")
        self.assertEqual(self.sheet_columns(workbook), 19)
        soffice = shutil.which("soffice") or shutil.which("libreoffice")
        if soffice:
            out = os.path.join(self.work.name, "csv")
            profile = "file://" + os.path.join(self.work.name, "lo-profile")
            subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "csv",
                            "--outdir", out, workbook], timeout=180, check=True, capture_output=True)
            with open(os.path.join(out, os.path.basename(workbook)[:-5] + ".csv"), encoding="utf-8") as f:
                header = f.readline()
            self.assertEqual(len(header.rstrip("\r\n").split(",")), 19, header)
        # Imported again through the import window: twice the two notes.
        main, popup, closed = self.import_file(workbook)
        self.assertTrue(closed)
        self.assertTrue(eventually(lambda: "The notes were imported." in self.js(
            "var r = document.getElementById('kpg_showRes'); return r ? r.textContent : '';"), 15))
        self.shot("imported")
        self.assertEqual(self.note_count(), 5)
        titles = [t for (t,) in self.db("SELECT strTitle FROM userTbNote")]
        self.assertEqual(len([t for t in set(titles) if titles.count(t) == 2]), 2, titles)
        # Another header: the window stays and shows the format error.
        other = os.path.join(self.work.name, "other.csv")
        with open(other, "w", encoding="utf-8") as f:
            f.write("Remark ID,Title,Contents\r\n,x,y\r\n")
        wrong = os.path.join(self.work.name, "other.xlsx")
        shutil.copy(workbook, wrong)
        with zipfile.ZipFile(workbook) as z, zipfile.ZipFile(wrong, "w") as w:
            for item in z.infolist():
                data = z.read(item.filename)
                if item.filename == "xl/sharedStrings.xml" or item.filename.startswith("xl/worksheets/sheet"):
                    data = data.replace(b">Content<", b">Contents<")
                w.writestr(item, data)
        self.open_list()
        main, popup, closed = self.import_file(wrong, refused="not a notes workbook")
        self.assertFalse(closed)
        self.shot("format-error")
        self.js("window.close();")
        self.browser.driver.switch_to.window(main)
        self.assertEqual(self.note_count(), 5)
        # A comma-separated file.
        csv = os.path.join(self.work.name, "notes.CSV")
        with open(csv, "w", encoding="utf-8") as f:
            f.write("Remark ID,Title,Content\r\n,From csv,\"a, b\"\r\n")
        self.open_list()
        main, popup, closed = self.import_file(csv)
        self.assertTrue(closed)
        self.assertEqual(self.note_count(), 6)
        self.assertEqual(self.errors_since(before), [])
        # Nothing of the uploads stays.
        self.assertEqual(os.listdir(self.inst.root + "temp/noteImport"), [])


if __name__ == "__main__":
    unittest.main()
