"""The library search result page through the real KeldoHS: ranked and
merged hits, the pagination of the whole search, errors, recent words,
spelling, recommendations, type counts, the guard and hostile values."""

import re
import time
import unittest
import urllib.parse

from hostile_inputs import RAW_FORMS, hostile_inputs, injected_attributes
from search_fixture import SearchServerCase, search_path


def link(page, cls, text):
    return ("<a\nhref=\"javaScript:gotoSearchPage('%d')\"\nclass=\"%s\">%s</a>&nbsp;\n" % (page, cls, text))


def table(pages, current):
    s = ('<table  width="95%" border="0" cellspacing="1" cellpadding="2" id="kpg_pageTb">\n<tr>\n'
         '<td align="right">\n')
    if current > 1:
        s += link(current - 1, "pagination", "Previous")
    for p in range(1, pages + 1):
        s += "<b>%d</b>&nbsp;\n" % p if p == current else link(p, "newpagination", str(p))
    if current < pages:
        s += link(current + 1, "pagination", "Next")
    return s + "</td>\n</tr>\n</table>\n"


class SearchPageEndToEnd(SearchServerCase):

    def page(self, headers=None, **params):
        # Without headers as our home page's search form asks.
        target = search_path(**params)
        head, body = self.inst.page_get(target) if headers is None else self.inst.get(target, headers)
        return head, body.decode("utf-8")

    def body(self, **params):
        head, body = self.page(**params)
        self.assertIn(" 200 ", head.split("\r\n")[0])
        return body

    def test_ranked_merged_hits_and_pagination(self):
        body = self.body(lib="SE", v="V1", q="router", userInput="router")
        self.assertIn("About 14 matching topics", body)
        # The three pages titled alike rank first and make one row of three
        # entries ordered by path; then plain rows.
        merged = body.index("Topics titled&nbsp;")
        self.assertLess(merged, body.index("Router topic"))
        self.assertEqual(body.count('class="sortpath"'), 3)
        entries = re.findall(r'class="topicpath"><a href="([^"]*)"', body)
        self.assertEqual(len(entries), 3)
        self.assertEqual(len({re.search(r"&id=([^&]*)", e).group(1) for e in entries}), 3)
        # Page 1: ten rows that took twelve hits; 14 + 10 - 12 rows paged.
        self.assertEqual(body.count('<tr class="listbg0">\n<td width="93%">\n<img'), 9)
        self.assertIn(table(2, 1), body)
        self.assertIn("var baseSearchPath = 'newlibSearch.cgi';", body)
        self.assertIn("var pro=\"Gateway\";", body)
        self.assertIn("var hasResult=\"1\";", body)

    def test_page_two_the_same_after_another_search(self):
        first = self.body(lib="SE", v="V1", q="router", pageNum="2")
        # The two hits page 1 did not hold, each on its own rows.
        self.assertEqual(first.count('<tr class="listbg0">'), 2)
        self.assertNotIn("Topics titled&nbsp;", first)
        self.assertIn(table(2, 2), first)
        other = self.body(lib="SE", v="V1", q="switch")
        self.assertIn("About 1 matching topics", other)
        again = self.body(lib="SE", v="V1", q="router", pageNum="2")
        self.assertEqual(again, first)
        # "02" and "2" are the same page.
        self.assertEqual(self.body(lib="SE", v="V1", q="router", pageNum="02"), first)

    def test_unknown_library_gives_the_error_page(self):
        body = self.body(lib="NOPE", v="V1", q="router")
        self.assertIn("The library is not installed.", body)
        self.assertNotIn("resultTable", body)

    def test_empty_query_writes_zero_hits_and_keeps_the_word(self):
        body = self.body(lib="SE", v="V1", q="", userInput="typed but empty")
        self.assertIn("No matching topics found.", body)
        self.assertIn("Suggestions:", body)
        self.assertNotIn("kpg_pageTb", body)
        self.assertNotIn('id="refine"', body)
        self.assertEqual(self.inst.recent_words()[0], "typed but empty")

    def test_misspelt_word_gets_a_correction_or_words(self):
        body = self.body(lib="SE", v="V1", q="routr", userInput="routr")
        spell = re.search(r'var spellWord="([^"]*)";', body).group(1)
        self.assertTrue("No results for" in body or spell != "", body[:3000])

    def test_recommendations_with_rewritten_links_and_no_script(self):
        body = self.body(lib="SE", v="V1", q="router", userInput="router")
        start = body.index('<div id="glossaryRecommend"')
        block = body[start:body.index("</div>\n", start)]
        self.assertIn('src="/pages/SE/V1/SE/V1/resources/rec/router.png"', block)
        self.assertIn('href="/pages/SE/V1/SE/V1/resources/rec/../topic01.html"', block)
        self.assertIn('href="https://example.invalid/x"', block)
        self.assertNotIn("<script", block)
        self.assertNotIn("onerror", block)
        self.assertIn('<div id="searchRecommend"', body)
        # Not on a later page, nor with a type chosen.
        self.assertNotIn("glossaryRecommend", self.body(lib="SE", v="V1", q="router", userInput="router",
                                                        pageNum="2"))
        self.assertNotIn("glossaryRecommend", self.body(lib="SE", v="V1", q="router", userInput="router",
                                                        bsType="infotype|task"))

    def sort(self, **params):
        head, body = self.inst.get("/newcommonsort.cgi?" + urllib.parse.urlencode(params))
        self.assertIn("Content-Type: text/plain;charset=utf-8", head)
        self.assertIn("X-Content-Type-Options: nosniff", head)
        return body.decode("utf-8")

    def counts(self, xml):
        return dict(re.findall(r'smallFieldType="([^"]*)" smallSortName="[^"]*" smallSortValue="(\d+)"', xml))

    def test_type_counts_over_the_scopes(self):
        one = self.sort(q="router", lib="SE", v="V1", bigType="infotype")
        self.assertTrue(one.startswith('<?xml version="1.0" encoding="UTF-8" ?><root><searchSort'), one)
        self.assertEqual(self.counts(one), {"task": "3", "concept": "11"})
        # "null" and an empty v: every library (the hostile one has "evil").
        for lib, v in (("NULL", "V1"), ("SE", "")):
            self.assertEqual(self.counts(self.sort(q="router", lib=lib, v=v, bigType="infotype")),
                             {"task": "3", "concept": "11", "evil": "3"})
        # Virtual folders: no library, no type records.
        vf = self.sort(q="router", lib="vfSearch===x", v="productSearch", bigType="infotype")
        self.assertEqual(self.counts(vf), {})
        self.assertTrue(vf.endswith("</searchSort></root>"), vf)
        # No "===": the product search over every library of the list.
        self.assertIn("<searchSort", self.sort(q="router", lib="Gateway", v="productSearch", bigType="infotype"))
        self.assertEqual(self.sort(q="", lib="SE", v="V1", bigType="infotype"), "")

    def test_chinese_word_on_the_chinese_library(self):
        body = self.body(lib="SZ", v="V1", q="路由器", userInput="路由器")
        self.assertIn("resultTable", body)
        self.assertIn("配置指南", body)

    def test_huge_page_size_answers_at_once(self):
        started = time.time()
        body = self.body(lib="SE", v="V1", q="router", pageSize="999999999999999999", pageNum="999999999999")
        self.assertLess(time.time() - started, 20)
        self.assertIn("var pageSize = '999999999999999999';", body)

    def test_cross_site_request_refused_and_nothing_stored(self):
        before = self.inst.recent_words()
        for headers in ("Origin: http://evil.example\r\n", "Sec-Fetch-Site: cross-site\r\n",
                        "Referer: http://127.0.0.1:%d/pages/SE/V1/SE/V1/resources/index.html\r\n" % self.inst.port):
            head, _ = self.page(headers, lib="SE", v="V1", q="router", userInput="cross site word")
            self.assertRegex(head.split("\r\n")[0], r"^HTTP/1\.1 403\b")
        self.assertEqual(self.inst.recent_words(), before)

    def test_hostile_values_in_every_parameter(self):
        base = {"lib": "SE", "v": "V1", "q": "router", "userInput": "router"}
        for value in hostile_inputs():
            for name in ("q", "userInput", "iq", "naviHids", "lib", "v", "pageNum", "pageSize", "bsType"):
                params = dict(base)
                params[name] = value
                _, body = self.page(**params)
                for raw in RAW_FORMS:
                    self.assertNotIn(raw, body, "%s=%r" % (name, value))
                self.assertEqual(injected_attributes(body), [], "%s=%r" % (name, value))
                if "<" in value or ">" in value:
                    self.assertNotIn(value, body, "%s=%r" % (name, value))

    def test_hostile_library_texts_escaped(self):
        body = self.body(lib="SH", v="V1", q="router", userInput="router")
        self.assertIn("resultTable", body)
        for raw in RAW_FORMS:
            self.assertNotIn(raw, body)
        self.assertIn("var pro=\"R\\\"\\u003Csvg onload=window.kpgXss=1\\u003E\";".lower(), body.lower())
        sort = self.sort(q="router", lib="SH", v="V1", bigType="infotype")
        self.assertNotIn("<img", sort)


if __name__ == "__main__":
    unittest.main()
