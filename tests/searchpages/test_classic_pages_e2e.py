"""The classic page set's search pages through the real KeldoHS: the library
result page (libSearch.cgi), the home and advanced result pages
(homeSearch.cgi, advsearch.cgi) on an installation with isnewpage 0, and the
home page's redirects to the new set on one with isnewpage 1."""

import re
import unittest

from hostile_inputs import RAW_FORMS, hostile_inputs, injected_attributes
from search_fixture import SearchServerCase


def link(page, text):
    return "<a\nhref=\"javaScript:gotoSearchPage('%d')\"\nclass=\"pagination\">%s</a>&nbsp;\n" % (page, text)


def table(pages, current):
    s = ('<table width="95%" border="0" cellspacing="1" cellpadding="2" id="kpg_pageTb">\n<tr>\n'
         '<td align="right">\n')
    if current > 1:
        s += link(current - 1, "Previous")
    for p in range(1, pages + 1):
        s += "<b>%d</b>&nbsp;\n" % p if p == current else link(p, str(p))
    if current < pages:
        s += link(current + 1, "Next")
    return s + "</td>\n</tr>\n</table>\n"


TWO = '<root><lib libId="SE" libVersion="V1"/><lib libId="SH" libVersion="V1"/></root>'


class ClassicInstallationCase(SearchServerCase):
    """The search libraries on a server that shows the classic page set."""

    new_pages = False

    @staticmethod
    def libraries(body):
        return set(re.findall(r'kpg\.cgi\?fe=1&lib=([^&]*)&v=', body))

    def assert_hostile_free(self, body, what):
        for raw in RAW_FORMS:
            self.assertNotIn(raw, body, what)
        self.assertEqual(injected_attributes(body), [], what)


class ClassicLibraryPage(ClassicInstallationCase):

    def test_library_page_cases(self):
        # (name, parameters, texts present, texts absent)
        cases = [
            ("no q", dict(lib="SE", v="V1", userInput="typed"),
             ["No matching topics found.", "Suggestions:", 'var hasResult="0";', 'var g_libInput="typed";',
              'document.getElementById("loadDiv").style.display = "none";'],
             ["kpg_pageTb", "xmlsax.js", "resultTable"]),
            ("unknown library", dict(lib="NOPE", v="V1", q="router"),
             ["The library is not installed."], ["resultTable"]),
            ("deleted virtual folder", dict(lib="no-such-folder", v="virtualFolder", q="router"),
             ["The library is not installed."], ["resultTable"]),
            ("ranked and merged", dict(lib="SE", v="V1", q="router", userInput="router"),
             ["About 14 matching topics", "Topics titled&nbsp;", 'var hasResult="1";',
              "var baseSearchPath = 'libSearch.cgi';", "var searchsortPath = 'commonsort.cgi';",
              "src=\"js/search/common/search_common.js?time=", "src=\"js/search/search_sort.js?time=",
              '<div id="listTypeDiv" class="listAllType"></div>', "[\nSearch English\n&nbsp;&nbsp;\n",
              'href="kpg.cgi?fe=1&lib=SE&v=V1&tocLib=SE&tocV=V1&id=', table(2, 1)],
             ["newkpg.cgi", "js/new/", "g_bIsNewPage", "push-personal-data"]),
        ]
        for name, params, present, absent in cases:
            with self.subTest(name):
                body = self.body("libSearch.cgi", **params)
                for text in present:
                    self.assertIn(text, body)
                for text in absent:
                    self.assertNotIn(text, body)
        # Nothing is kept as a recent word on the classic pages.
        self.assertNotIn("typed", self.inst.recent_words())

    def test_page_two_numbered_after_another_search(self):
        first = self.body("libSearch.cgi", lib="SE", v="V1", q="router", pageNum="2")
        self.assertEqual(first.count('<tr class="listbg0">'), 2)
        self.assertNotIn("Topics titled&nbsp;", first)
        self.assertIn(table(2, 2), first)
        self.body("libSearch.cgi", lib="SE", v="V1", q="switch")
        self.assertEqual(self.body("libSearch.cgi", lib="SE", v="V1", q="router", pageNum="2"), first)

    def test_spelling_retry(self):
        body = self.body("libSearch.cgi", lib="SE", v="V1", q="routr", userInput="routr")
        spell = re.search(r'var spellWord="([^"]*)";', body).group(1)
        self.assertTrue("No results for" in body or spell != "", body[:3000])
        self.assertRegex(body, r"sendSpellCheckAjax\(g_libInput,lib,v,hasResult,'','[01]'\);")

    def test_chinese_word(self):
        body = self.body("libSearch.cgi", lib="SZ", v="V1", q="路由器", userInput="路由器")
        self.assertIn("resultTable", body)
        self.assertIn("配置指南", body)

    def test_hostile_values_and_library(self):
        base = {"lib": "SE", "v": "V1", "q": "router", "userInput": "router"}
        for value in hostile_inputs():
            for name in ("q", "userInput", "iq", "naviHids", "lib", "v", "pageNum", "pageSize", "bsType"):
                params = dict(base)
                params[name] = value
                _, body = self.page("libSearch.cgi", **params)
                self.assert_hostile_free(body, "%s=%r" % (name, value))
        body = self.body("libSearch.cgi", lib="SH", v="V1", q="router", userInput="router")
        self.assertIn("resultTable", body)
        self.assert_hostile_free(body, "hostile library")


class ClassicHomeAndAdvancedPages(ClassicInstallationCase):

    def test_home_page(self):
        body = self.body("homeSearch.cgi", q="router", userInput="router")
        self.assertIn("resultTable", body)
        self.assertTrue({"SE", "SH"} <= self.libraries(body), self.libraries(body))
        for text in ('var baseSearchPath = "homeSearch.cgi";', 'var searchsortPath = "commonsort.cgi";',
                     'var module = "HomeSearch";', 'id="kpg_HeadSrhTxt"',
                     'document.getElementById("kpg_HeadSrhTxt").value = unescape(unescape(userInput));',
                     "sendSpellCheckAjax(g_userInput,\"\",\"\",hasResult,\"\",'0');",
                     '<tr class="listbg0"><td align="center" width="4%">\n1</td>', 'id="kpg_menu_home"'):
            self.assertIn(text, body)
        self.assertNotIn('<li id="kpg_current">', body)
        zero = self.body("homeSearch.cgi", userInput="plain")
        self.assertIn("No matching topics found.", zero)
        self.assertIn("margin-left:5px;vertical-align:text-bottom;", zero)

    def test_home_spell_words(self):
        body = self.body("homeSearch.cgi", q="routr", userInput="routr")
        self.assertRegex(body, r"sendSpellCheckAjax\(g_userInput,\"\",\"\",hasResult,\"\",'1'\);")

    def test_advanced_page(self):
        body = self.body("advsearch.cgi", q="router", userInput="router", packageXml=TWO, lib="NULL", v="null")
        self.assertEqual(self.libraries(body), {"SE", "SH"})
        self.assertIn('var baseSearchPath = "advsearch.cgi";', body)
        self.assertIn('var searchsortPath = "advancesort.cgi";', body)
        self.assertIn('var module = "HomeSearch";', body)
        self.assertIn("name='packageXml' value=\"&lt;root&gt;&lt;lib&nbsp;libId=&quot;SE&quot;", body)
        self.assertIn('var packageXml = "\\u003Croot\\u003E\\u003Clib libId=\\"SE\\"', body)
        # Opened from one library: no page head.
        scoped = self.body("advsearch.cgi", q="router", packageXml=TWO, lib="SE", v="V1", title="title")
        self.assertNotIn('id="kpg_contenttop"', scoped)
        self.assertIn("var title = 'title';", scoped)
        self.assertIn('id="kpg_contenttop"', self.body("advsearch.cgi", q="", packageXml=TWO, lib="SE", v="V1"))
        for bad in ("<root/>", "", "<root>", "<a>" * 100000):
            with self.subTest(packageXml=bad[:20]):
                page = self.body("advsearch.cgi", q="router", packageXml=bad)
                self.assertIn("The library is not installed.", page)
                self.assertNotIn("resultTable", page)

    def test_hostile_values(self):
        for value in hostile_inputs():
            for name in ("q", "userInput", "iq", "pageNum", "pageSize", "bsType"):
                params = {"q": "router", "userInput": "router"}
                params[name] = value
                _, body = self.page("homeSearch.cgi", **params)
                self.assert_hostile_free(body, "home %s=%r" % (name, value))
            for name in ("q", "userInput", "iq", "lib", "v", "title", "pageSize", "bsType", "packageXml"):
                params = {"q": "router", "userInput": "router", "packageXml": TWO}
                params[name] = value if name != "packageXml" else TWO.replace("SE", value.replace('"', "&quot;"))
                _, body = self.page("advsearch.cgi", **params)
                self.assert_hostile_free(body, "advanced %s=%r" % (name, value))


class NewSetRedirects(SearchServerCase):
    """isnewpage 1: the classic home result page hands over to the new set."""

    def test_redirects(self):
        head, _ = self.inst.get("/homeSearch.cgi?q=x")
        self.assertRegex(head.split("\r\n")[0], r" 30[12]\b")
        self.assertRegex(head, r"\r\nLocation: /newhomeSearch\.cgi\?q=x&time=\d+(\r\n|$)")
        head, _ = self.inst.get("/homeSearch.cgi?method=cloudsearch&userInput=%2541")
        self.assertRegex(head, r"\r\nLocation: /newindex\.cgi\?navi=kpg_manage&method=search&searchflag=cloud&msk=A"
                               r"(\r\n|$)")
        # Without a query part the classic page is written.
        head, body = self.inst.get("/homeSearch.cgi")
        self.assertIn(" 200 ", head.split("\r\n")[0])
        self.assertIn(b'var baseSearchPath = "homeSearch.cgi";', body)


if __name__ == "__main__":
    unittest.main()
