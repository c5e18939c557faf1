"""The home and type result pages of the new page set through the real
KeldoHS: scopes, hits of several libraries, the zero-hit page, recent
words, the guard and hostile values."""

import re
import unittest

from hostile_inputs import RAW_FORMS, hostile_inputs, injected_attributes
from search_fixture import HOSTILE_NAME, SearchServerCase


class NewResultPagesEndToEnd(SearchServerCase):

    @staticmethod
    def libraries(body):
        return set(re.findall(r'newkpg\.cgi\?fe=1&lib=([^&]*)&v=', body))

    def test_home_search_hits_every_library(self):
        body = self.body("newhomeSearch.cgi", q="router", userInput="router")
        self.assertIn("resultTable", body)
        self.assertTrue({"SE", "SH"} <= self.libraries(body), self.libraries(body))
        self.assertIn('var  baseSearchPath = "newhomeSearch.cgi";', body)
        self.assertIn('var  hasResult="1";', body)
        self.assertIn('<td align="center" width="4%">1</td>', body)
        self.assertIn("[Search English&nbsp;&nbsp;", body)
        self.assertNotIn("adjustHeight", body)

    def test_home_search_without_q_is_the_zero_hit_page_and_keeps_the_word(self):
        body = self.body("newhomeSearch.cgi", userInput="plain home word")
        self.assertIn("No matching topics found.", body)
        self.assertIn("Suggestions:", body)
        self.assertIn('document.getElementById("firstSearch").style.display', body)
        self.assertIn("plain home word", self.inst.recent_words())

    def test_home_user_input_sent_escaped_is_shown_unescaped(self):
        # The home page sends the typed text script-escaped (%u for CJK).
        body = self.body("newhomeSearch.cgi", q="router", userInput="%u8DEF%u7531 router")
        self.assertIn("<title>\u8def\u7531 router-", body)

    def test_type_scopes(self):
        cases = [
            # (lib, v, libraries that may appear, message or None)
            ("Gateway===R1", "", {"SE"}, None),
            ("Gateway===", "", {"SE"}, None),
            ("SE", "V1", {"SE", "SH", "SZ"}, None),
            ("Gateway%253D%253D%253DR1", "", {"SE"}, None),  # the scope escaped twice by the page
            ("Nothing===R9", "", None, ""),
            ("cfSearch===no-such-folder", "", None, "The library is not installed."),
            ("vfSearch===x", "", None, "No virtual folder exists."),
        ]
        for lib, v, libs, message in cases:
            with self.subTest(lib=lib):
                body = self.body("newtypeSearch.cgi", lib=lib, v=v, q="router", userInput="router")
                if libs is None:
                    self.assertNotIn("resultTable", body)
                    self.assertIn('<span id="errorMsg">' + message, body)
                    # The error page fills the result zone: no library head.
                    self.assertNotIn('id="kpg_contenttop"', body)
                    continue
                found = self.libraries(body)
                self.assertTrue(found and found <= libs, found)
                self.assertIn("var lib = '%s';" % lib, body)
                self.assertIn('var  baseSearchPath = "newtypeSearch.cgi";', body)
                self.assertIn('attr("height",strHeight)', body)

    def test_misspelt_word_gets_the_spelling_suggestion(self):
        # The dictionary offers words for it, so the page shows them rather
        # than searching a correction.
        for path in ("newhomeSearch.cgi", "newtypeSearch.cgi"):
            with self.subTest(path=path):
                body = self.body(path, lib="Gateway===", q="routr", userInput="routr")
                self.assertIn("No matching topics found.", body)
                self.assertIn('var  hasResult="0";', body)
                self.assertIn('var  spellWord="router";', body)
                self.assertIn("sendSpellCheckAjax(g_userInput,", body)

    def test_type_library_tree_folder(self):
        # A folder of the user's library tree with one library; its name is
        # the user's, so hostile.
        with open(self.inst.root + "appearance/LibTree.xml", "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8" ?><folder name="root">'
                    '<folder name="&lt;img src=x onerror=window.kpgXss=1&gt;&quot;" folderId="7">'
                    '<item libid="SH" libversion="V1"/></folder></folder>')
        body = self.body("newtypeSearch.cgi", lib="cfSearch===7", q="router", userInput="router")
        self.assertEqual(self.libraries(body), {"SH"})
        self.assertIn("var lib = 'cfSearch===7';", body)
        for raw in RAW_FORMS:
            self.assertNotIn(raw, body)
        self.assertEqual(injected_attributes(body), [])

    def test_type_empty_user_input_shows_the_normalised_query(self):
        body = self.body("newtypeSearch.cgi", lib="Gateway===R1", q="  router  ")
        self.assertIn("<title>router-", body)
        self.assertIn('var  g_userInput="router";', body)

    def test_cross_site_request_refused_and_nothing_stored(self):
        for path in ("newhomeSearch.cgi", "newtypeSearch.cgi"):
            before = self.inst.recent_words()
            for headers in ("Origin: http://evil.example\r\n", "Sec-Fetch-Site: cross-site\r\n"):
                head, _ = self.page(path, headers, lib="Gateway===", q="router", userInput="cross word " + path)
                self.assertRegex(head.split("\r\n")[0], r"^HTTP/1\.1 403\b")
            self.assertEqual(self.inst.recent_words(), before)
            head, _ = self.page(path, "Origin: http://127.0.0.1:%d\r\n" % self.inst.port, lib="Gateway===",
                                q="router", userInput="own word " + path)
            self.assertIn(" 200 ", head.split("\r\n")[0])
            self.assertIn("own word " + path, self.inst.recent_words())

    def test_hostile_values_in_every_parameter(self):
        pages = {"newhomeSearch.cgi": ("q", "userInput", "iq", "pageNum", "pageSize", "bsType"),
                 "newtypeSearch.cgi": ("q", "userInput", "iq", "lib", "v", "pageNum", "pageSize", "bsType")}
        for path, names in pages.items():
            base = {"lib": "Gateway===", "q": "router", "userInput": "router"}
            for value in hostile_inputs():
                for name in names:
                    params = dict(base)
                    params[name] = value
                    _, body = self.page(path, **params)
                    for raw in RAW_FORMS:
                        self.assertNotIn(raw, body, "%s %s=%r" % (path, name, value))
                    self.assertEqual(injected_attributes(body), [], "%s %s=%r" % (path, name, value))
                    if "<" in value or ">" in value:
                        self.assertNotIn(value, body, "%s %s=%r" % (path, name, value))

    def test_hostile_library_texts_escaped(self):
        body = self.body("newhomeSearch.cgi", q="router", userInput="router")
        self.assertIn("SH", self.libraries(body))
        for raw in RAW_FORMS:
            self.assertNotIn(raw, body)
        self.assertEqual(injected_attributes(body), [])


    def sort(self, path, **params):
        head, body = self.page(path, **params)
        self.assertIn("Content-Type: text/plain;charset=utf-8", head)
        self.assertIn("X-Content-Type-Options: nosniff", head)
        return body

    @staticmethod
    def counts(xml):
        return dict(re.findall(r'smallFieldType="([^"]*)" smallSortName="[^"]*" smallSortValue="(\d+)"', xml))

    def test_classic_sort_counts(self):
        one = self.counts(self.sort("commonsort.cgi", q="router", lib="SE", v="V1", bigType="infotype"))
        self.assertEqual(one, {"task": "3", "concept": "11"})
        every = {"task": "3", "concept": "11", "evil": "3"}
        for lib, v in (("null", "NULL"), ("", ""), ("SE", "")):
            self.assertEqual(self.counts(self.sort("commonsort.cgi", q="router", lib=lib, v=v, bigType="infotype")),
                             every)
        # The classic pages know no product scope.
        self.assertEqual(self.counts(self.sort("commonsort.cgi", q="router", lib="Gateway===R1", v="productSearch",
                                               bigType="infotype")), {})
        self.assertEqual(self.sort("commonsort.cgi", q="", lib="SE", v="V1", bigType="infotype"), "")

    def test_advanced_sort_counts_the_listed_libraries(self):
        xml = '<root><lib libId="SE" libVersion="V1"/><lib libId="SH" libVersion="V1"/></root>'
        both = self.counts(self.sort("advancesort.cgi", q="router", packageXml=xml, bigType="infotype"))
        self.assertEqual(both, {"task": "3", "concept": "11", "evil": "3"})
        one = '<root><lib libId="SE" libVersion="V1"/><lib libId="NOPE" libVersion="V1"/></root>'
        self.assertEqual(self.counts(self.sort("advancesort.cgi", q="router", packageXml=one, bigType="infotype")),
                         {"task": "3", "concept": "11"})
        for bad in ("", "<root/>", "<root>", "<a>" * 100000):
            self.assertEqual(self.counts(self.sort("advancesort.cgi", q="router", packageXml=bad,
                                                   bigType="infotype")), {})
        self.assertEqual(self.sort("advancesort.cgi", q="", packageXml=xml, bigType="infotype"), "")

    def test_advanced_result_page(self):
        two = '<root><lib libId="SE" libVersion="V1"/><lib libId="SH" libVersion="V1"/></root>'
        body = self.body("newadvsearch.cgi", q="router", userInput="router", packageXml=two, lib="NULL", v="null")
        self.assertEqual(self.libraries(body), {"SE", "SH"})
        self.assertIn('var searchsortPath = "advancesort.cgi";', body)
        self.assertIn("var  lib = '';", body)
        self.assertIn("name='packageXml' value=\"&lt;root&gt;&lt;lib&nbsp;libId=&quot;SE&quot;", body)
        titled = self.body("newadvsearch.cgi", q="router", packageXml=two, title="title")
        self.assertIn("var  title = 'title';", titled)
        self.assertIn("<title>router-", titled)
        for bad, q in (("<root/>", ""), ("<root/>", "router"), ("", "router"), ("<root>", "router"),
                       ("<a>" * 100000, "router")):
            with self.subTest(packageXml=bad[:20], q=q):
                page = self.body("newadvsearch.cgi", q=q, packageXml=bad)
                self.assertIn("The library is not installed.", page)
                self.assertNotIn("resultTable", page)
        self.assertIn("No matching topics found.", self.body("newadvsearch.cgi", q="", packageXml=two))

    def test_advanced_hostile_values(self):
        two = '<root><lib libId="SE" libVersion="V1"/></root>'
        for value in hostile_inputs():
            for name in ("q", "userInput", "iq", "lib", "v", "title", "pageSize", "bsType", "packageXml"):
                params = {"q": "router", "userInput": "router", "packageXml": two}
                params[name] = value if name != "packageXml" else two.replace("SE", value.replace('"', "&quot;"))
                _, body = self.page("newadvsearch.cgi", **params)
                for raw in RAW_FORMS:
                    self.assertNotIn(raw, body, "%s=%r" % (name, value))
                self.assertEqual(injected_attributes(body), [], "%s=%r" % (name, value))


def script_string(body, name):
    """The value of the page's `var name = "..."` as its script reads it."""
    m = re.search(r'var %s = "((?:\\.|[^"\\])*)"' % re.escape(name), body)
    if not m:
        return None
    return re.sub(r"\\(u[0-9a-fA-F]{4}|.)",
                  lambda e: chr(int(e.group(1)[1:], 16)) if len(e.group(1)) == 5 else
                  {"n": "\n", "r": "\r", "t": "\t"}.get(e.group(1), e.group(1)), m.group(1))


def sort_map(body):
    """sortMap as the type rows' scripts fill it: big type to its values."""
    entries = {}
    for block in re.findall(r'var smallFieldType = "All";\nvar bigFieldType ="([^"]*)";(.*?)sortMap\.put', body,
                            re.S):
        big, rest = block
        entries[big] = ",".join(["All"] + re.findall(r'smallFieldType \+= ","\+"([^"]*)";', rest))
    return entries


class NewAdvancedFormEndToEnd(SearchServerCase):

    def page(self, path, **params):
        head, body = super().page(path, **params)
        self.assertIn(" 200 ", head.split("\r\n")[0])
        self.assertIn("Content-Type: text/html;charset=utf-8", head)
        return body

    def test_scopes_options_and_types_read_back(self):
        hostile = HOSTILE_NAME + "_');window.kpgXss=1;//_V1"
        for path, params, first in (("newAdvSearchHome.cgi", {}, None),
                                    ("newAdvSearchLib.cgi", {"lib": "sh", "v": "v1"}, "SH"),
                                    ("newAdvSearchLib.cgi", {"lib": "SZ", "v": "V1"}, "SZ")):
            with self.subTest(path=path, **params):
                body = self.page(path, **params)
                names = script_string(body, "options").split("|")
                ids = script_string(body, "libIds").split("&")
                versions = script_string(body, "libVers").split("&")
                self.assertEqual(names[0], "All")
                self.assertEqual(len(names) - 1, len(ids))
                self.assertEqual(sorted(zip(ids, names[1:], versions)),
                                 [("SE", "Search English_R1_V1", "V1"), ("SH", hostile, "V1"),
                                  ("SZ", "Search Chinese__V1", "V1")])
                if first:
                    self.assertEqual(ids[0], first)
                    self.assertEqual(script_string(body, "lib"), params["lib"])
                    self.assertIn("createLibAdvList(", body)
                else:
                    self.assertIn("var lib = null;", body)
                    self.assertIn("createHomeAdvList(", body)
                # Every small type of the searchable libraries, in order; the
                # package's display texts only escaped.
                self.assertEqual(sort_map(body), {"infotype": "All,concept,evil,reference,task"})
                self.assertIn('<select name="infotype"', body)
                self.assertIn('<option value="evil">', body)
                for raw in RAW_FORMS:
                    self.assertNotIn(raw, body)
                self.assertEqual(injected_attributes(body), [])

    def test_hostile_values_in_every_parameter(self):
        for value in hostile_inputs():
            for path, params in (("newAdvSearchLib.cgi", {"lib": value, "v": "V1"}),
                                 ("newAdvSearchLib.cgi", {"lib": "SE", "v": value}),
                                 ("newAdvSearchHome.cgi", {"lib": value, "v": value})):
                body = self.page(path, **params)
                for raw in RAW_FORMS:
                    self.assertNotIn(raw, body, "%s %r" % (path, params))
                self.assertEqual(injected_attributes(body), [], "%s %r" % (path, params))
                if path == "newAdvSearchLib.cgi":
                    self.assertEqual((script_string(body, "lib"), script_string(body, "v")),
                                     (params["lib"], params["v"]))


if __name__ == "__main__":
    unittest.main()
