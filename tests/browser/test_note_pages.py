"""Notes while reading, in headless Chromium over the real KeldoHS and a
kpgbuild library, in both page sets: on a topic a selection gets a note
(a title with quotes and </script>, two lines of text) through the add
dialog; the confirmation fades and the tool bar's note marker appears; the
topic's panel lists the note and a click marks its place in the topic;
the panel edits and deletes it. With 16 notes the classic note list
(menu "Notes"): page links, 25 rows a page, the search by title, by
content and by a range of dates chosen in the date picker, the detail, an
edit that keeps the search, the batch delete, and a title link that opens
the topic with the note's place marked. Notes and requests carrying the
hostile values run nothing. Screenshots go to the build folder."""

import os
import re
import sqlite3
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import BIN_DIR, Installation, build_package, eventually, shared_browser  # noqa: E402
from hostile_inputs import hostile_inputs  # noqa: E402

SHOTS = os.path.join(BIN_DIR, "..", "screenshots")

PAGES = {
    "home.html": "<html><head><title>Home</title></head><body><p>The router guide.</p></body></html>",
    "setup.html": "<html><head><title>Router setup</title></head><body><h1>Router setup</h1>"
                  "<p>First the switch is cabled.</p>"
                  "<p id=\"hit\">Configure the router here and save the profile.</p>"
                  + "".join("<p>Filler paragraph %d of the setup topic.</p>" % i for i in range(60)) +
                  "<p id=\"late\">The last step restarts the router.</p></body></html>",
}

# A package page that plants notes without a script: an image and a link
# whose referrerpolicy="origin" cuts the Referer to our origin alone.
PLANT = ("/noteaction.cgi?action=add&libId=N&libVersion=1.0&topicId=t_setup_html&topicLibId=N&topicLibVersion=1.0"
         "&topicURL=resources%2Fsetup.html&content=c&position=0%23-%230%230&title=")
PAGES["planted.html"] = ("<html><head><title>Planted</title></head><body><p id=\"planted\">A topic.</p>"
                         "<img referrerpolicy=\"origin\" src=\"" + PLANT + "planted%20by%20an%20image\">"
                         "<a id=\"plant\" referrerpolicy=\"origin\" href=\"" + PLANT + "planted%20by%20a%20link\">"
                         "Notes</a></body></html>")

TITLE = 'Say "hi" </script><b>bold</b>'
# The pages write blanks of texts as no-break spaces (sent back as blanks).
NBSP = ".replace(/\\u00a0/g, ' ');"
CONTENT = "line one\nline two"


def make_library(work):
    src = os.path.join(work, "pages")
    os.makedirs(src, exist_ok=True)
    for name, text in PAGES.items():
        with open(os.path.join(src, name), "w", encoding="utf-8") as f:
            f.write(text)
    return build_package(src, os.path.join(work, "N.kpg"), "N", "1.0")


def start(work, new_set):
    inst = Installation()
    if not new_set:
        path = inst.root + "config.xml"
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(re.sub(r'<isnewpage value="\d"/>', '<isnewpage value="0"/>', text))
    if not inst.start():
        inst.stop()
        raise RuntimeError("KeldoHS did not start")
    added = inst.install_package(make_library(work))
    if added not in ("13", "18"):
        inst.stop()
        raise RuntimeError("the library was not installed: " + added)
    return inst


class NoteBrowsing:
    """What both page sets share: the library page, its frames and the
    note requests of a page of ours."""

    NEW_SET = False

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
        self.browser.screenshot(os.path.join(SHOTS, "notes-%s-%s.png" % ("new" if self.NEW_SET else "classic", name)))

    # Documents of the library page's frames (None while not there).
    DIALOG = ("(function () { try { var f = document.getElementById('kpg_topIframe');"
              " return f.contentDocument.getElementById('frameCgi').contentDocument; } catch (e) { return null; } })()")
    PANEL = ("(function () { try { var f = document.getElementById('kpg_listIframe');"
             " return f.contentDocument.getElementById('frameCgi').contentDocument; } catch (e) { return null; } })()")
    TOPIC = ("(function () { try { return document.getElementById('kpg_contentFrame').contentDocument; }"
             " catch (e) { return null; } })()")

    def in_doc(self, doc, script):
        return self.js("var d = " + doc + "; if (!d || !d.body) return null; try { return (function (d) { " + script +
                       " })(d); } catch (e) { return 'error: ' + e; }")

    def library_url(self):
        return self.inst.url(("/newkpg.cgi" if self.NEW_SET else "/kpg.cgi") + "?fe=0&lib=N&v=1.0&homepage=")

    def open_topic(self):
        b = self.browser
        b.open(self.library_url(), "#kpg_rootUL li")
        # The library page's load handler loads its first topic into the
        # topic frame: a tree click before it would be undone.
        self.assertTrue(eventually(lambda: self.js("return document.readyState == 'complete';"), 20))
        self.assertTrue(eventually(lambda: self.js(
            "return !!document.querySelector('#kpg_rootUL a[href*=\"setup.html\"]');"), 20))
        self.js("document.querySelector('#kpg_rootUL a[href*=\"setup.html\"]').click();")
        self.assertTrue(eventually(lambda: self.in_doc(self.TOPIC, "return !!d.getElementById('hit');"), 20))
        self.assertTrue(eventually(lambda: self.js("return oTopic.topicId;") != "", 10))
        # The topic page's closing script empties the dialog frames: a
        # dialog opened before it has run would be emptied right after.
        self.assertTrue(eventually(lambda: self.in_doc(self.TOPIC, "return d.readyState != 'loading';"), 20))

    def select_in_topic(self, element_id, start, end):
        return self.in_doc(self.TOPIC, "var t = d.getElementById('" + element_id + "').firstChild;"
                           " var r = d.createRange(); r.setStart(t, " + str(start) + "); r.setEnd(t, " + str(end) + ");"
                           " var s = d.defaultView.getSelection(); s.removeAllRanges(); s.addRange(r);"
                           " return s.toString();")

    def marker_text(self):
        """The topic's text right after the note marker, or None."""
        return self.in_doc(self.TOPIC, "var m = d.getElementById('kpg_note_marker'); if (!m) return null;"
                           " var r = d.createRange(); r.setStartAfter(m); r.setEnd(d.body, d.body.childNodes.length);"
                           " return r.toString().substring(0, 40);")

    def notes_icon_shown(self):
        return self.js("var b = document.getElementById('kpg_hasNotesDiv');"
                       " return !!b && b.style.display != 'none' && b.getBoundingClientRect().width > 0;")

    def post(self, fields, path="/noteaction.cgi"):
        body = urllib.parse.urlencode(fields).encode("utf-8")
        raw = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nReferer: http://127.0.0.1:%d/kpg.cgi\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
               % (path, self.inst.port, self.inst.port, len(body))).encode("ascii") + body
        return self.inst.request(raw)

    def add_note(self, title, content, position="0#-#0#0", topic="t_setup_html", topic_url="resources/setup.html"):
        reply = self.post({"action": "add", "libId": "N", "libVersion": "1.0", "topicId": topic, "topicLibId": "N",
                           "topicLibVersion": "1.0", "topicURL": topic_url, "title": title, "content": content,
                           "position": position})
        self.assertIn(b"kpg_showRes", reply)

    def clear_notes(self):
        db = sqlite3.connect(self.inst.root + "userdata/newdata.bin", timeout=10)
        db.execute("DELETE FROM userTbNote")
        db.commit()
        db.close()

    def errors_since(self, before):
        return [e for e in self.browser.script_errors()[before:] if "favicon" not in e]

    def note_titles(self):
        db = sqlite3.connect(self.inst.root + "userdata/newdata.bin", timeout=10)
        titles = sorted(row[0] for row in db.execute("SELECT strTitle FROM userTbNote"))
        db.close()
        return titles

    # --- what tells our pages' requests from those of other pages ---

    def test_our_pages_add_notes_and_a_bare_get_adds_none(self):
        self.clear_notes()
        fields = {"action": "add", "libId": "N", "libVersion": "1.0", "topicId": "t_setup_html", "topicLibId": "N",
                  "topicLibVersion": "1.0", "topicURL": "resources/setup.html", "content": "c",
                  "position": "0#-#0#0"}

        def add(title):
            return "/noteaction.cgi?" + urllib.parse.urlencode(dict(fields, title=title))

        # Another site's <img referrerpolicy="no-referrer"> in a browser
        # without Fetch Metadata: Host alone.
        head, _ = self.inst.get(add("bare"))
        self.assertEqual(head, "HTTP/1.1 403")
        self.assertEqual(self.note_titles(), [])
        # From our library page in Chromium: a script's request, and a form
        # that leaves the page.
        b = self.browser
        before = len(b.script_errors())
        b.open(self.library_url(), "#kpg_rootUL li")
        status = b.driver.execute_async_script(
            "var done = arguments[arguments.length - 1];"
            "fetch(arguments[0]).then(function (r) { done(r.status); }, function () { done(0); });", add("fetched"))
        self.assertEqual(status, 200)
        self.assertEqual(self.errors_since(before), [])
        # The answer meant for the add dialog then stands alone, outside the
        # frames its script reaches for.
        self.js("var f = document.createElement('form'); f.method = 'get'; f.action = '/noteaction.cgi';"
                "var fields = arguments[0]; for (var k in fields) { var i = document.createElement('input');"
                " i.type = 'hidden'; i.name = k; i.value = fields[k]; f.appendChild(i); }"
                "document.body.appendChild(f); f.submit();", dict(fields, title="sent by a form"))
        self.assertTrue(eventually(lambda: len(self.note_titles()) == 2, 20), self.note_titles())
        self.assertEqual(self.note_titles(), ["fetched", "sent by a form"])
        # The home page opened at our bare origin moves to its own address,
        # where its requests show it.
        b.open(self.inst.url("/"), "body")
        self.assertTrue(eventually(lambda: self.driver_path() == "/index.cgi", 20), self.driver_path())
        status = b.driver.execute_async_script(
            "var done = arguments[arguments.length - 1];"
            "fetch(arguments[0]).then(function (r) { done(r.status); }, function () { done(0); });", add("from home"))
        self.assertEqual(status, 200)
        self.assertEqual(self.note_titles(), ["fetched", "from home", "sent by a form"])
        self.clear_notes()

    def driver_path(self):
        return urllib.parse.urlsplit(self.browser.driver.current_url).path

    def test_a_package_page_that_sends_our_origin_alone_adds_no_note(self):
        self.clear_notes()
        refused = "request of a page not ours refused: [/noteaction.cgi] referer [%s/]" % self.inst.url("")
        before = self.inst.log().count(refused)
        b = self.browser
        b.open(self.inst.url("/pages/N/1.0/N/1.0/resources/planted.html"), "#plant")
        self.assertTrue(eventually(lambda: self.inst.log().count(refused) == before + 1, 20), self.note_titles())
        # A click, as a person gives it.
        from selenium.webdriver.common.by import By
        b.driver.find_element(By.ID, "plant").click()
        self.assertTrue(eventually(lambda: self.inst.log().count(refused) == before + 2, 20), self.note_titles())
        self.assertEqual(self.note_titles(), [])

    # --- the topic: add, marker, panel, edit, delete ---

    def test_note_on_a_topic(self):
        b = self.browser
        self.clear_notes()
        before = len(b.script_errors())
        self.open_topic()
        self.assertFalse(self.notes_icon_shown())
        self.assertEqual(self.select_in_topic("hit", 14, 25), "router here")
        self.js("document.getElementById('addNoteButton').click();")
        self.assertTrue(eventually(lambda: self.in_doc(self.DIALOG, "return !!d.getElementById('NoteAddForm');"), 10))
        self.assertEqual(self.in_doc(self.DIALOG, "return d.getElementById('title').value;"), "Router setup")
        self.in_doc(self.DIALOG, "d.getElementById('title').value = arguments_title;".replace(
            "arguments_title", repr(TITLE)) + " d.getElementById('content').value = " + repr(CONTENT) + "; return 1;")
        self.shot("add-dialog")
        self.in_doc(self.DIALOG, "d.getElementById('subBtn').click(); return 1;")
        # The confirmation shows, fades, and the dialog closes.
        self.assertTrue(eventually(lambda: self.in_doc(
            self.DIALOG, "var r = d.getElementById('kpg_showRes'); return !!r && r.textContent.indexOf('Added') >= 0;"), 10))
        self.assertTrue(eventually(lambda: self.in_doc(
            self.DIALOG, "var r = d.getElementById('kpg_showRes'); return r.style.display == 'block' &&"
                         " parseFloat(r.style.opacity) < 0.9;"), 10))
        self.shot("added")
        self.assertTrue(eventually(lambda: self.js(
            "return document.getElementById('kpg_topIframe').style.display == 'none';"), 10))
        self.assertTrue(eventually(self.notes_icon_shown, 10))
        self.shot("marker")
        # The panel lists it; a click marks its place.
        self.js("document.getElementById('kpg_hasNotesDiv').click();")
        self.assertTrue(eventually(lambda: self.in_doc(self.PANEL, "return d.querySelectorAll('li[data-noteId]').length;")
                                   == 1, 10))
        self.assertEqual(self.in_doc(self.PANEL, "return d.querySelector('li h4').textContent" + NBSP), TITLE)
        self.assertEqual(self.in_doc(self.PANEL, "return d.querySelector('li p').textContent" + NBSP),
                         "line one line two")
        self.in_doc(self.PANEL, "d.querySelector('li[data-noteId]').click(); return 1;")
        self.assertTrue(eventually(lambda: self.marker_text() is not None, 10))
        self.assertTrue(self.marker_text().startswith("router here"), self.marker_text())
        self.shot("panel")
        # Edit in the panel.
        self.in_doc(self.PANEL, "d.querySelector('.operate a').click(); return 1;")
        self.assertTrue(eventually(lambda: self.in_doc(self.PANEL, "return !!d.getElementById('nf_submit');"), 10))
        self.assertEqual(self.in_doc(self.PANEL, "return d.getElementById('content').value" + NBSP), CONTENT)
        self.assertEqual(self.in_doc(self.PANEL, "return d.getElementById('title').value" + NBSP), TITLE)
        self.in_doc(self.PANEL, "d.getElementById('title').value = 'Edited title';"
                                " d.getElementById('nf_submit').click(); return 1;")
        self.assertTrue(eventually(lambda: self.in_doc(self.PANEL, "var h = d.querySelector('li h4');"
                                                                   " return h && h.textContent" + NBSP) == "Edited title", 10))
        # Delete in the panel, after the confirmation.
        self.in_doc(self.PANEL, "d.defaultView.confirm = function () { d.defaultView.asked = true; return true; };"
                                " d.querySelectorAll('.operate a')[1].click(); return 1;")
        self.assertTrue(eventually(lambda: "There are no notes." in (self.in_doc(self.PANEL, "return d.body.textContent;")
                                                                     or ""), 10))
        self.assertTrue(eventually(lambda: not self.notes_icon_shown(), 10))
        self.assertEqual(self.errors_since(before), [])
        # The panel's close link.
        self.in_doc(self.PANEL, "d.querySelector('.note_close').click(); return 1;")
        self.assertTrue(eventually(lambda: self.js(
            "return document.getElementById('kpg_listIframe').style.display == 'none';"), 10))

    def test_hostile_notes_and_values_run_nothing(self):
        b = self.browser
        self.clear_notes()
        for i, value in enumerate(hostile_inputs()):
            self.add_note(value, value + "\n" + value, position=value if i % 2 else "1#" + value + "#3#4")
        before = len(b.script_errors())
        self.open_topic()
        self.assertTrue(eventually(self.notes_icon_shown, 10))
        self.js("document.getElementById('kpg_hasNotesDiv').click();")
        self.assertTrue(eventually(lambda: (self.in_doc(self.PANEL, "return d.querySelectorAll('li').length;") or 0) >= 5,
                                   10))
        for page in range(1, 6):
            self.in_doc(self.PANEL, "var lis = d.querySelectorAll('li[data-noteId]');"
                                    " for (var i = 0; i < lis.length; i++) lis[i].click(); return 1;")
            if page < 5:
                self.in_doc(self.PANEL, "d.defaultView.gotoPage(%d); return 1;" % (page + 1))
                eventually(lambda: self.in_doc(self.PANEL, "return d.defaultView.pageNum;") == str(page + 1), 10)
        self.assertTrue(b.no_script_ran())
        self.assertFalse(self.js("return 'kpgXss' in window;"))
        # The note list with every row, its detail pop-ups, and each row's
        # edit form and detail page.
        b.open(self.inst.url("/noteaction.cgi?action=query&rowPerPage=100"), "#kpg_table")
        ids = self.js("var boxes = document.getElementsByName('noteIds'); var ids = [];"
                      " for (var i = 0; i < boxes.length; i++) { ids.push(boxes[i].value);"
                      " showDetailDiv({clientX: 300, clientY: 200}, i); } return ids;")
        self.assertEqual(len(ids), len(hostile_inputs()))
        self.assertTrue(b.no_script_ran())
        for note_id in ids[:8]:
            for action in ("toEdit", "detailNote"):
                b.open(self.inst.url("/noteaction.cgi?action=%s&noteId=%s" % (action, note_id)), "body")
                self.assertTrue(b.no_script_ran(), action + " " + note_id)
        self.assertFalse(self.in_doc(self.TOPIC, "return 'kpgXss' in d.defaultView;"))
        self.assertFalse(self.in_doc(self.PANEL, "return 'kpgXss' in d.defaultView;"))
        # Requests carrying the values, page by page.
        for value in hostile_inputs()[:12]:
            q = urllib.parse.quote(value)
            for path in ("/noteaction.cgi?action=query&q_title=%s&pageNum=%s&rowPerPage=%s" % (q, q, q),
                         "/noteaction.cgi?action=listTopicNote&topicId=%s&pageNum=%s&isnewpage=%s" % (q, q, q),
                         "/addnote.cgi?libId=N&libVersion=%s&topicId=t&topicLibId=N&topicLibVersion=1&topicURL=%s"
                         "&title=%s&libName=%s" % (q, q, q, q)):
                b.open(self.inst.url(path))
                self.assertTrue(b.no_script_ran(), path)
        self.assertEqual([e for e in self.errors_since(before) if "kpgXss" in e], [])
        self.clear_notes()


class ClassicNotes(NoteBrowsing, unittest.TestCase):
    NEW_SET = False

    def rows(self):
        return self.js("return Array.prototype.map.call(document.querySelectorAll('#kpg_table tbody td[id^=\"title\"]'),"
                       " function (td) { return td.textContent.replace(/\\u00a0/g, ' '); });")

    def wait_list(self, count=None):
        ok = eventually(lambda: self.js("return !!document.getElementById('kpg_table') &&"
                                        " document.readyState == 'complete';"), 10)
        if count is not None:
            ok = ok and eventually(lambda: len(self.rows()) == count, 10)
        return ok

    def test_note_list(self):
        b = self.browser
        self.clear_notes()
        for i in range(16):
            self.add_note("Note %02d %s" % (i, "router" if i % 4 == 0 else "switch"),
                          "Body %02d %s" % (i, "cable" if i % 2 else "port"), position="%d#router%%20here#53#64" % (i + 1))
        # Four notes of March 2020.
        db = sqlite3.connect(self.inst.root + "userdata/newdata.bin", timeout=10)
        db.execute("UPDATE userTbNote SET dtLastMod = '2020-03-1' || (nNoteId % 4) || ' 10:00:00'"
                   " WHERE nNoteId IN (SELECT nNoteId FROM userTbNote ORDER BY nNoteId LIMIT 4)")
        db.commit()
        db.close()
        before = len(b.script_errors())
        # The menu of the classic library page.
        b.open(self.library_url(), "#kpg_menu_notes")
        self.js("document.getElementById('kpg_menu_notes').click();")
        self.assertTrue(self.wait_list(15))
        self.assertIn("16 records", self.js("return document.getElementById('kpg_pageTb1').textContent;"))
        self.shot("list")
        # The page link to page 2.
        self.js("document.querySelector('#kpg_pageTb1 a[href*=\"gotoPage(\\'2\\')\"]').click();")
        self.assertTrue(self.wait_list(1))
        # 25 rows a page: one page, no links.
        self.js("var s = document.getElementById('rowNum'); s.value = '25'; s.onchange();")
        self.assertTrue(self.wait_list(16))
        self.assertFalse(self.js("return !!document.querySelector('#kpg_pageTb1 a');"))
        self.assertEqual(self.js("return document.getElementById('rowNum').value;"), "25")
        # Search by title, then by content.
        self.js("toggleqConditionCnt(); document.getElementById('q_title').value = 'router'; queryForm();")
        self.assertTrue(self.wait_list(4))
        self.assertTrue(all("router" in r for r in self.rows()))
        self.js("document.getElementById('q_title').value = ''; document.getElementById('q_content').value = 'cable';"
                " queryForm();")
        self.assertTrue(self.wait_list(8))
        # A range of dates through the picker: March 2020.
        self.js("document.getElementById('q_content').value = '';")
        self.js("document.getElementById('q_lastModTimeStart').click();")
        self.assertTrue(eventually(lambda: self.js("var b = document.getElementById('kpg_date_box');"
                                                   " return !!b && b.style.display == 'block';")))
        self.shot("date-picker")
        self.js("var y = document.querySelector('.kpg_date_year'); y.value = '2020'; y.onchange();"
                "var m = document.querySelector('.kpg_date_month'); m.value = '2'; m.onchange();"
                "document.querySelector('td[data-date=\"2020-03-01\"]').click();")
        self.js("document.getElementById('q_lastModTimeEnd').click();")
        self.js("var y = document.querySelector('.kpg_date_year'); y.value = '2020'; y.onchange();"
                "var m = document.querySelector('.kpg_date_month'); m.value = '2'; m.onchange();"
                "document.querySelector('td[data-date=\"2020-03-13\"]').click();")
        self.assertEqual(self.js("return document.getElementById('q_lastModTimeStart').value + ' ' +"
                                 " document.getElementById('q_lastModTimeEnd').value;"), "2020-03-01 2020-03-13")
        self.js("queryForm();")
        # 10th to 13th of March, the end day whole.
        self.assertTrue(self.wait_list(4))
        self.assertEqual(self.js("return document.getElementById('q_lastModTimeEnd').value;"), "2020-03-13")
        # The detail, and back to the same search.
        self.js("detail(document.querySelector('input[name=\"noteIds\"]').value);")
        self.assertTrue(eventually(lambda: self.js("return !!document.getElementById('noteDetailForm');"), 10))
        self.shot("detail")
        self.js("goback();")
        self.assertTrue(self.wait_list(4))
        # An edit that keeps the search.
        self.js("document.getElementById('q_lastModTimeStart').value = '';"
                "document.getElementById('q_lastModTimeEnd').value = '';"
                "document.getElementById('q_title').value = 'router'; queryForm();")
        self.assertTrue(self.wait_list(4))
        first = self.js("return document.querySelector('input[name=\"noteIds\"]').value;")
        self.js("toEdit(arguments[0]);", first)
        self.assertTrue(eventually(lambda: self.js("return !!document.getElementById('editNoteForm');"), 10))
        self.js("document.getElementById('title').value = 'Renamed router note';"
                "document.getElementById('nf_submit').click();")
        self.assertTrue(self.wait_list(4))
        self.assertIn("Renamed router note", self.rows())
        self.assertEqual(self.js("return document.getElementById('q_title').value;"), "router")
        # Batch delete of two ticked rows.
        self.js("window.confirm = function () { return true; };"
                "var boxes = document.querySelectorAll('input[name=\"noteIds\"]');"
                "boxes[0].click(); boxes[1].click(); batchDel();")
        self.assertTrue(self.wait_list(14))
        self.assertTrue(eventually(lambda: "Done." in self.js(
            "return document.getElementById('kpg_showRes').textContent;"), 5))
        self.shot("after-batch-delete")
        # A title link opens the topic with the note's place marked.
        self.js("Array.prototype.filter.call(document.querySelectorAll('#kpg_table tbody td[id^=\"title\"] a'),"
                " function (a) { return a.textContent.replace(/\\u00a0/g, ' ') == 'Note 05 switch'; })[0].click();")
        self.assertTrue(eventually(lambda: self.in_doc(self.TOPIC, "return !!d.getElementById('hit');"), 20))
        self.assertTrue(eventually(lambda: self.in_doc(self.PANEL, "return d.querySelectorAll('li').length;"), 10),
                        self.js("var f = document.getElementById('kpg_listIframe');"
                                " return [location.href, f ? f.src : 'no panel', f ? f.style.display : '',"
                                " typeof oTopic == 'object' ? oTopic.topicId + ' pending ' + oTopic.pendingNoteId : ''];"))
        self.assertTrue(eventually(lambda: self.marker_text() is not None, 10))
        self.assertTrue(self.marker_text().startswith("router here"), self.marker_text())
        self.shot("title-link")
        self.assertEqual(self.errors_since(before), [])
        self.clear_notes()


class NewSetNotes(NoteBrowsing, unittest.TestCase):
    NEW_SET = True


if __name__ == "__main__":
    unittest.main()
