"""The group space's pages in headless Chromium over the real KeldoHS with
the group-space plug-in (teamroom_fixture.py): a group's page with its
banner, members and moving activity, its category filter, both order
switches, its pages and go-to box; two documents started from the online
double with the selection, their progress, pause, resume, cancel, and the
document and its folder handed to the desktop's opener; an unknown group,
and a group the service no longer lists that is deleted after its
question; a page that follows a topic's refresh and then shows the group;
the downloads page listed, sorted, paged, opened and deleted
from. The files and every request parameter carry the hostile values: no
script error, no flag, no dialog, no window opened. Screenshots go under
build/screenshots/."""

import os
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import BIN_DIR, LONGEST_REFERER, eventually  # noqa: E402
from hostile_inputs import RAW_FORMS, hostile_inputs, injected_attributes  # noqa: E402
from teamroom_fixture import TeamRoomSpace, element, start_with_browser  # noqa: E402

SHOTS = os.path.join(BIN_DIR, "..", "screenshots")
TOPICS = 20
DOWNLOADED = 12


def q(value):
    return urllib.parse.quote(value, safe="")


class TeamRoomPagesInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.values = hostile_inputs()
        cls.space = TeamRoomSpace()
        cls.browser = start_with_browser(cls.space, cls._write_files)
        cls.d = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.space.stop()

    @classmethod
    def _write_files(cls):
        s = cls.space
        # G: 20 topics, t1 the newest and the smallest; c1 holds t1-t3, c2 t4-t5.
        topics = []
        for i in range(1, TOPICS + 1):
            attrs = {"id": "t%d" % i, "title": "Topic %d" % i, "description": "About topic %d" % i,
                     "url": "http://support.example/topic/%d" % i, "date": str(1700000000 - i * 100),
                     "length": str(i * 1000), "viewcount": str(i)}
            if i <= DOWNLOADED:
                attrs.update({"downstatus": "complete", "downloadid": str(500 + i),
                              "downpath": s.downloaded("topic%d.pdf" % i)})
            topics.append(element("topic", attrs))
        group = element("app", {"id": "G", "title": "Router team", "description": "Guides for the routers",
                                "descriptionmore": "http://support.example/about", "owner": "Olga",
                                "members": "3", "membersmore": "http://support.example/members",
                                "dynamicmore": "http://support.example/news", "home": "http://support.example/"},
                        [element("member", {"id": "m%d" % i, "name": name, "account": name.lower(),
                                            "join": "2020-01-0%d" % i, "last": "2024-05-0%d" % i})
                         for i, name in enumerate(("Ann", "Bob", "Cai"), 1)] +
                        [element("dynamic", {"user": name, "action": " shared ", "description": "guide %d" % i,
                                             "date": "2024-05-0%d" % i})
                         for i, name in enumerate(("Ann", "Bob", "Cai"), 1)] +
                        [element("category", {"id": "c1", "title": "Guides"},
                                 [element("topic", {"id": "t%d" % i}) for i in (1, 2, 3)]),
                         element("category", {"id": "c2", "title": "Notes"},
                                 [element("topic", {"id": "t%d" % i}) for i in (4, 5)])] +
                        [element("topic", {"id": "t%d" % i}) for i in range(6, TOPICS + 1)])
        # S: two documents of the double, one quick, one slow.
        topics.append(element("topic", {"id": "s1", "title": "Quick", "date": "1700000100", "length": "300000",
                                        "downloadurl": s.double.document("quick.pdf", 300000, 150000)}))
        topics.append(element("topic", {"id": "s2", "title": "Slow", "date": "1700000050", "length": "2000000",
                                        "downloadurl": s.double.document("slow.pdf", 2000000, 20000)}))
        quick = element("app", {"id": "S", "title": "Downloads"}, [element("topic", {"id": "s1"}),
                                                                    element("topic", {"id": "s2"})])
        gone = element("app", {"id": "D", "title": "Gone group"}, [element("topic", {"id": "d1"})])
        topics.append(element("topic", {"id": "d1", "title": "Old"}))
        apps = [group, quick, gone]
        navi = [("G", False), ("S", False), ("D", True)]
        # One group per hostile value, the value everywhere; its topic downloaded.
        for i, v in enumerate(cls.values):
            gid, tid = "H%d%s" % (i, v), "h%d%s" % (i, v)
            apps.append(element("app", {"id": gid, "title": v, "description": v, "descriptionmore": v, "owner": v,
                                        "members": v, "membersmore": v, "dynamicmore": v, "home": v, "iconpath": v},
                                [element("member", {"id": v, "name": v, "account": v, "join": v, "last": v}),
                                 element("dynamic", {"user": v, "action": v, "description": v, "date": v}),
                                 element("category", {"id": "k" + v, "title": v}, [element("topic", {"id": tid})])]))
            topics.append(element("topic", {"id": tid, "title": v, "description": v, "url": v, "from": v,
                                            "date": "1", "length": "999999999", "downloaderrmsg": v, "downstatus": "complete" if i % 2 else "failed",
                                            "downloadid": str(900 + i), "downpath": s.downloaded("hostile%d" % i)}))
            navi.append((gid, False))
        s.write_groups(apps)
        s.write_topics(topics)
        s.write_navi(navi)

    # --- helpers ---

    def url(self, path):
        return self.space.inst.url(path)

    def css(self, selector):
        from selenium.webdriver.common.by import By
        return self.d.find_elements(By.CSS_SELECTOR, selector)

    def js(self, code, *args):
        return self.d.execute_script(code, *args)

    def open_group(self, gid, more=""):
        self.browser.open(self.url("/TeamRoom.cgi?groupId=" + q(gid) + more))
        self.assertTrue(self.browser.wait_css(".kpg_ts_crtoolbar, #errorRefreshDiv", 15))

    # Read in one script: the list may be replaced under a reader of elements.
    def texts(self, selector):
        return self.js("return Array.prototype.map.call(document.querySelectorAll(arguments[0]),"
                       " function (e) { return e.textContent.replace(/\\u00a0/g, ' '); });", selector)

    def attr(self, selector, name):
        return self.js("var e = document.querySelector(arguments[0]); return e ? e.getAttribute(arguments[1]) : null;",
                       selector, name)

    def titles(self):
        return self.texts(".kpg_ts_crcon .topic_title")

    def wait(self, check, timeout=15):
        self.assertTrue(eventually(check, timeout), "never happened")

    def click(self, selector):
        self.js("document.querySelector(arguments[0]).click();", selector)

    def shot(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        self.browser.screenshot(os.path.join(SHOTS, name))

    def assert_clean(self, before):
        self.assertEqual(self.browser.script_errors()[before:], [])
        self.assertTrue(self.browser.no_script_ran())

    # --- the group page ---

    def test_group_page_banner_members_and_moving_activity(self):
        before = len(self.browser.script_errors())
        self.open_group("G")
        self.assertEqual(self.css("#ourSupportBanner h4")[0].text, "Router team")
        self.assertIn("Owner: Olga", self.css(".info_fu")[0].text)
        self.assertEqual(len(self.css(".memberbox li.memberbg")), 3)
        self.assertEqual([p.text for p in self.css(".memberbox p.tm_ellipsis")], ["Ann", "Bob", "Cai"])
        self.assertEqual(len(self.css("#dynamic_news_list li")), 3)
        self.assertEqual(len(self.titles()), 8)
        # All three read in one script: the carousel's timer may step between
        # separate reads.
        shown = lambda: self.js("return Array.prototype.map.call(document.querySelectorAll('#dynamic_news_list li'),"
                                " function (li) { return li.getClientRects().length > 0; });")
        self.assertEqual(sum(shown()), 1)
        # The pointer rests on the list: only the arrows move it (one entry
        # on, two back), from wherever the carousel had got to.
        self.js("document.getElementById('dynamic_news_list').onmouseover();")
        first = shown().index(True)
        one = lambda n: [i == n % 3 for i in range(3)]
        self.click(".switch a:nth-child(2)")
        self.assertEqual(shown(), one(first + 1))
        self.click(".switch a:nth-child(1)")
        self.click(".switch a:nth-child(1)")
        self.assertEqual(shown(), one(first + 2))
        # Without the pointer it moves on by itself.
        self.js("document.getElementById('dynamic_news_list').onmouseout();")
        self.wait(lambda: shown() == one(first), 30)
        self.shot("teamroom-group.png")
        self.assert_clean(before)
        # An address of the support site opens through the server's login page.
        main = self.d.current_window_handle
        self.js("window.open = function (url) { window.kpgOpened = url; };")
        self.click(".descri_more a")
        self.assertEqual(self.js("return window.kpgOpened;"),
                         "/loginSupport.cgi?action=AutoLogin&url=" + q("http://support.example/about"))
        self.assertEqual(self.d.current_window_handle, main)

    def test_category_filters_and_both_order_switches(self):
        before = len(self.browser.script_errors())
        self.open_group("G")
        self.assertEqual([a.text for a in self.css("#navi_level_l > li > a")], ["Guides(3)", "Notes(2)"])
        self.click("#navi_level_l > li:nth-child(1) > a")
        self.wait(lambda: self.titles() == ["Topic 1", "Topic 2", "Topic 3"])
        self.assertEqual(self.css("#navi_level_l > li")[0].get_attribute("class"), "open")
        self.click("#kpg_ts_filter_time")
        self.wait(lambda: self.titles() == ["Topic 3", "Topic 2", "Topic 1"])
        # Another category keeps the order.
        self.click("#navi_level_l > li:nth-child(2) > a")
        self.wait(lambda: self.titles() == ["Topic 5", "Topic 4"])
        # All topics again, by size: smallest first, then largest first.
        self.click("#kpg_mtm_navi h4 a")
        self.wait(lambda: len(self.titles()) == 8)
        self.click("#kpg_ts_filter_size")
        self.wait(lambda: self.titles()[:2] == ["Topic 1", "Topic 2"])
        self.assertIn("fontBold", self.attr("#kpg_ts_filter_size", "class"))
        self.click("#kpg_ts_filter_size")
        self.wait(lambda: self.titles()[:2] == ["Topic 20", "Topic 19"])
        self.click("#kpg_ts_filter_time")
        self.wait(lambda: self.titles()[:2] == ["Topic 1", "Topic 2"])
        self.assertIn("fontBold", self.attr("#kpg_ts_filter_time", "class"))
        self.assert_clean(before)

    def test_pages_and_the_goto_box(self):
        before = len(self.browser.script_errors())
        self.open_group("G")
        self.assertEqual(self.attr("#id_totalNum", "totalNum"), str(TOPICS))
        self.click("#gotoPage_index2")
        self.wait(lambda: self.titles()[:1] == ["Topic 9"])
        self.assertEqual(self.texts(".kpg_ts_crpagebar b"), ["2"])
        box = self.css("#kpg_ts_goto")[0]
        box.send_keys("3")
        from selenium.webdriver.common.keys import Keys
        box.send_keys(Keys.ENTER)
        self.wait(lambda: self.titles() == ["Topic %d" % i for i in range(17, 21)])
        self.css("#kpg_ts_goto")[0].send_keys("1")
        self.click(".kpg_ts_crpagebar a[onclick^='gotoInputPage']")
        self.wait(lambda: self.titles()[:1] == ["Topic 1"])
        self.click("#gotoPage_next")
        self.wait(lambda: self.titles()[:1] == ["Topic 9"])
        # A page past the end opens at the last page.
        self.open_group("G", "&pageNum=7")
        self.assertEqual(self.titles(), ["Topic %d" % i for i in range(17, 21)])
        self.assert_clean(before)

    def test_selected_documents_download_pause_resume_cancel_and_open(self):
        before = len(self.browser.script_errors())
        self.open_group("S")
        block = lambda tid: ".ts_list_btn[taskid='%s']" % tid
        state = lambda tid: self.attr(block(tid), "class")
        # Nothing chosen: the page says so in its own box.
        self.click(".kpg_ts_crtoolbar a.ts_blue_btn_72_24")
        self.wait(lambda: len(self.css(".ui-dialog .modal_text")) == 1)
        self.assertEqual(self.css(".ui-dialog .modal_text")[0].text, "Please choose the documents to download first.")
        self.click(".ui-dialog .modal_yes")
        self.wait(lambda: not self.css(".ui-dialog"))
        self.click(".sel_all_files input")
        self.assertEqual([c.is_selected() for c in self.css(".single_sel_chk")], [True, True])
        self.click(".kpg_ts_crtoolbar a.ts_blue_btn_72_24")
        self.wait(lambda: len(self.space.double.requests("/teamroom/documents/")) >= 2, 20)
        # The slow one shows its progress; the quick one ends.
        self.wait(lambda: "download_ing" in (state("s2") or "") and
                  (self.texts(block("s2") + " .pbarTxt") or ["0%"])[0] not in ("0%", ""), 30)
        self.wait(lambda: "download_complete" in (state("s1") or ""), 30)
        self.shot("teamroom-downloading.png")
        self.click(block("s2") + " img[onclick^='pausedl']")
        self.wait(lambda: "download_pause" in (state("s2") or ""))
        self.click(block("s2") + " img[onclick^='startdl']")
        self.wait(lambda: any(c in (state("s2") or "") for c in ("download_ing", "download_wait")))
        self.click(block("s2") + " img[onclick^='canceldl']")
        self.wait(lambda: "download_init" in (state("s2") or ""))
        # The finished document and its folder go to the desktop's opener.
        quick = os.path.join(self.space.downloads, "quick.pdf")
        self.click(block("s1") + " a.openTopic")
        self.wait(lambda: quick in self.space.opened())
        self.click(block("s1") + " a.openDir")
        self.wait(lambda: any(line.rstrip("/") == self.space.downloads for line in self.space.opened()))
        self.assert_clean(before)

    def test_followed_topic_waits_then_shows_the_group_page(self):
        before = len(self.browser.script_errors())
        # Opened to follow a topic's incremental refresh: the page waits for
        # it, then opens the group's page without starting another.
        self.browser.open(self.url("/TeamRoom.cgi?groupId=G&topicId=t2&isAutoRefresh=true"))
        self.assertTrue(self.browser.wait_css(".kpg_ts_crtoolbar", 20))
        self.assertIn("isAutoRefresh=false", self.d.current_url)
        self.assertNotIn("topicId", self.d.current_url)
        self.assert_clean(before)

    def test_unknown_group_shows_the_error_block(self):
        before = len(self.browser.script_errors())
        self.open_group("nobody")
        self.assertTrue(self.css("#errorRefreshDiv")[0].is_displayed())
        self.assertEqual(self.css("#errormessage_hint")[0].text, "You are not a member of this group.")
        self.assertEqual(self.css(".kpg_ts_crtoolbar"), [])
        self.assert_clean(before)

    def test_deleted_group_asks_and_deleting_shows_the_error_page(self):
        before = len(self.browser.script_errors())
        self.open_group("D")
        self.wait(lambda: len(self.css(".ui-dialog .modal_text")) == 1)
        self.assertEqual(self.css(".ui-dialog .modal_text")[0].text, "This group space cannot be shown now.")
        self.assertIn('id="D"', self.space.navi_text())
        self.shot("teamroom-deleted-group.png")
        self.click(".ui-dialog .modal_yes")
        self.wait(lambda: self.css("#errormessage_hint") and self.css("#errormessage_hint")[0].is_displayed())
        self.assertEqual(self.css("#errormessage_hint")[0].text, "You are not a member of this group.")
        self.assertEqual(self.css(".kpg_ts_crtoolbar"), [])
        self.wait(lambda: 'id="D"' not in self.space.navi_text())
        self.assert_clean(before)

    # --- the downloads page ---

    def test_downloads_page_list_sort_page_open_and_delete(self):
        before = len(self.browser.script_errors())
        self.browser.open(self.url("/TeamRoomdown.cgi"), ".kpg_mydl_cright")
        total = int(self.attr("#id_totalNum", "totalNum"))
        self.assertGreaterEqual(total, DOWNLOADED)
        self.assertEqual(len(self.titles_mine()), 10)
        self.assertEqual(self.titles_mine()[0], "Topic 1")
        self.shot("teamroom-downloads.png")
        self.click("#kpg_ts_filter_size")
        self.wait(lambda: self.titles_mine()[:2] == ["Topic 1", "Topic 2"] and
                  "fontBold" in (self.attr("#kpg_ts_filter_size", "class") or ""))
        self.click("#kpg_ts_filter_size")
        self.wait(lambda: self.titles_mine()[0] != "Topic 1")
        self.click("#kpg_ts_filter_time")
        self.wait(lambda: self.titles_mine()[0] == "Topic 1")
        self.click("#gotoPage_index2")
        self.wait(lambda: self.texts(".kpg_ts_crpagebar b") == ["2"])
        self.assertEqual(self.titles_mine()[:2], ["Topic 11", "Topic 12"])
        # Open one: the desktop's opener gets the file.
        self.click("a.opendowntopic[onclick=\"opendowntopic('t11');return false;\"]")
        self.wait(lambda: os.path.join(self.space.downloads, "topic11.pdf") in self.space.opened())
        # Delete one, after its question; "no" keeps it.
        self.click("a.deletetopic[onclick=\"deletetopic('t12');return false;\"]")
        self.wait(lambda: len(self.css(".ui-dialog .modal_text")) == 1)
        self.assertEqual(self.css(".ui-dialog .modal_text")[0].text, "Delete the downloaded document?")
        self.click(".ui-dialog .modal_no")
        self.wait(lambda: not self.css(".ui-dialog"))
        time.sleep(0.3)  # a wrong reply would have come back by now
        self.assertIn("Topic 12", self.titles_mine())
        self.click("a.deletetopic[onclick=\"deletetopic('t12');return false;\"]")
        self.wait(lambda: len(self.css(".ui-dialog .modal_yes")) == 1)
        self.click(".ui-dialog .modal_yes")
        self.wait(lambda: "Topic 12" not in self.titles_mine())
        self.assertEqual(int(self.attr("#id_totalNum", "totalNum")), total - 1)
        self.assert_clean(before)

    def titles_mine(self):
        return self.texts(".kpg_down_ts_crcon .topic_title")

    # --- hostile values ---

    def test_hostile_values_never_run(self):
        before = len(self.browser.script_errors())
        handles = len(self.d.window_handles)
        long_errors = []
        for i, v in enumerate(self.values):
            mark = len(self.browser.script_errors())
            pages = [("/TeamRoom.cgi?groupId=" + q("H%d%s" % (i, v)), ".kpg_ts_crtoolbar"),
                     ("/TeamRoom.cgi?groupId=G&orderBy=%s&categoryId=%s&pageNum=%s&topicId=%s&isAutoRefresh=%s"
                      "&desktime=%s" % ((q(v),) * 6), ".kpg_ts_crtoolbar"),
                     ("/TeamRoom.cgi?groupId=%s&topicId=%s" % (q(v), q(v)), "#errorRefreshDiv"),
                     ("/TeamRoomdown.cgi?orderBy=%s&pageNum=%s&desktime=%s" % ((q(v),) * 3), ".kpg_mydl_cright")]
            for path, wait in pages:
                self.browser.open(self.url(path), wait, 15)
                html = self.d.page_source
                self.assertEqual(injected_attributes(html), [], "%d %s" % (i, path))
                for raw in RAW_FORMS:
                    self.assertNotIn(raw, html, "%d %s" % (i, path))
                self.assertTrue(self.browser.no_script_ran(), "%d %s" % (i, path))
            # The hostile group's own links: none opens anything.
            self.browser.open(self.url(pages[0][0]), ".kpg_ts_crtoolbar")
            self.js("document.querySelectorAll('a[onclick]').forEach(function (a) {"
                    "  if (/OpenSupportUrl|BrowseTopic|browse\\(/.test(a.getAttribute('onclick'))) a.click(); });")
            # The list the category link asked for came back with the value as text.
            self.assertTrue(eventually(lambda: len(self.titles()) == 1), i)
            self.assertEqual(len(self.d.window_handles), handles, i)
            self.assertTrue(self.browser.no_script_ran(), i)
            if any(len(self.url(path)) > LONGEST_REFERER for path, _ in pages):
                long_errors += self.space.inst.long_address_refusals(self.browser.script_errors()[mark:])
        self.assertEqual([e for e in self.browser.script_errors()[before:] if e not in long_errors], [])


if __name__ == "__main__":
    unittest.main()
