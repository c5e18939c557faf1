"""The comparison pages through the real KeldoHS over two versions of a
library installed from kpgbuild packages (compare_fixture.py): the page
with its task key, the first levels of both trees with their marks and
counts as JSON, a folder's children, a topic's path, the codes of an
unknown task and of a missing library, the wait for a new navigation file
still being built, a hostile package and the hostile request values in
every parameter, and requests of another site."""

import json
import os
import re
import stat
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "searchpages"))

from compare_fixture import HOSTILE, LIB, OTHER, PAGES, CompareServerTest, build_package, eventually, twice  # noqa: E402
from hostile_inputs import RAW_FORMS, hostile_inputs, injected_attributes  # noqa: E402

WAITING = ("2000", "2003", "2004", "2005")
ITEM = re.compile(r'<li class="([^"]*)" id="([^"]*)" topicId="([^"]*)" url="([^"]*)" libid="[^"]*" libv="[^"]*" '
                  r'child="(\d+)" burl="[^"]*">.*?<a class="([^"]*)"[^>]*>([^<]*)</a>(&nbsp;<font color=\'red\'>'
                  r'\((\d+)\)</font>)?</li>')


def items(level):
    """(li class, id, topic id, url, child, a class, title, red count) of each item."""
    return [m.groups()[:7] + (m.group(9),) for m in ITEM.finditer(level)]


class ComparePagesThroughTheServer(CompareServerTest):
    def get(self, path, headers=None):
        # Without headers: as our pages open and poll the comparison.
        head, body = self.inst.page_get(path) if headers is None else self.inst.get(path, headers)
        status = head.split("\r\n")[0].split(" ")[1]
        return status, head, body.decode("utf-8")

    def page(self, l1, v1, l2, v2, extra=""):
        query = "l1=%s&v1=%s&n1=%s&l2=%s&v2=%s&n2=%s" % (twice(l1), twice(v1), twice("Version " + v1), twice(l2),
                                                       twice(v2), twice("Version " + v2))
        status, head, body = self.get("/newCompareNavi.cgi?" + query + extra)
        self.assertEqual(status, "200", body)
        self.assertIn("Content-Type: text/html;charset=utf-8", head)
        return body, re.search(r'var time = "(\d+)";', body).group(1)

    def json(self, query):
        status, head, body = self.get("/newGetCompareNavi.cgi?" + query)
        self.assertEqual(status, "200")
        self.assertIn("Content-Type: application/json; charset=utf-8", head)
        self.assertIn("X-Content-Type-Options: nosniff", head)
        return body, json.loads(body)

    def top(self, key):
        return self.json("method=top&time=" + key)

    def finished(self, key):
        """The trees of the task once it has finished; every answer before
        is a waiting code."""
        answers = []

        def done():
            body, reply = self.top(key)
            answers.append(reply)
            return "left" in reply

        self.assertTrue(eventually(done, 120, 0.1), answers[-3:])
        for reply in answers[:-1]:
            self.assertIn(reply.get("t"), WAITING, answers)
        return answers[-1]

    def feature_records(self, code):
        try:
            with open(self.inst.root + "log/feature_newtemp.log", encoding="utf-8", errors="replace") as f:
                return sum(1 for line in f if line.startswith(code + "\t"))
        except FileNotFoundError:
            return 0

    def test_the_page_starts_the_comparison_and_top_answers_both_first_levels(self):
        body, key = self.page(LIB, "2.0", LIB, "1.0")
        for script in ("js/jquery-1.4.2.js", "js/compare/compareNavi.js"):
            self.assertRegex(body, r'<script type="text/javascript" src="%s\?time=\w+"></script>' % re.escape(script))
        self.assertIn('<div id="kpg_compare_navi_l"></div>', body)
        reply = self.finished(key)
        self.assertEqual(sorted(reply), ["left", "right"])
        self.assertEqual(items(reply["left"]), [
            ("li_topic", "COMPARE_NAVI_LI_ID.1", "start", "index.html", "0", "kpg_li-a-b compare_same", "Start", None),
            ("li_topic", "COMPARE_NAVI_LI_ID.2", "guide", "guide/index.html", "2", "kpg_li-a-b", "Guide", "2"),
            ("li_topic", "COMPARE_NAVI_LI_ID.3", "ref", "ref/index.html", "2", "kpg_li-a-b compare_same", "Reference",
             "0"),
        ])
        self.assertEqual(items(reply["right"]), [
            ("li_topic", "COMPARE_NAVI_LI_ID.1", "start", "index.html", "0", "kpg_li-a-b compare_same", "Start", None),
            ("li_topic", "COMPARE_NAVI_LI_ID.2", "guide", "guide/index.html", "3", "kpg_li-a-b", "Guide", "2"),
            ("li_topic", "COMPARE_NAVI_LI_ID.3", "ref", "ref/index.html", "1", "kpg_li-a-b compare_same", "Reference",
             "0"),
        ])
        # Asked again: the same; the other way round: the same task.
        again, _ = self.top(key)
        self.assertEqual(json.loads(again), reply)
        _, reverse = self.page(LIB, "1.0", LIB, "2.0")
        self.assertEqual(reverse, key)
        self.assertEqual(self.top("1")[1], {"t": "3004"})
        self.assertEqual(self.top("")[1], {"t": "3004"})
        # The single page and its scripts.
        single, single_key = self.page(LIB, "2.0", LIB, "1.0", "&singlePage=1")
        self.assertEqual(single_key, key)
        for script in ("js/new/compare/locate_navi.js", "js/new/compare/patchCompareNavi.js",
                       "js/compare/compareBody.js", "js/new/compare/patchCompareBodyInit.js"):
            self.assertIn('src="%s?time=' % script, single)
        self.assertIn('var docType = "OTHERDOC";', single)
        self.assertIn('<iframe id="Frame_left"', single)

    def test_a_folder_opens_on_both_sides_and_a_topic_finds_its_path(self):
        _, key = self.page(LIB, "2.0", LIB, "1.0")
        self.finished(key)
        _, reply = self.json("method=no_top&l1=CV&v1=2.0&l2=CV&v2=1.0&p1=COMPARE_NAVI_LI_ID.2&p2=COMPARE_NAVI_LI_ID.2")
        self.assertEqual(items(reply["left"]), [
            ("li_topic compare_nosame", "COMPARE_NAVI_LI_ID.2.1", "install", "guide/install.html", "0",
             "kpg_li-a-b compare_nosame", "Installing", None),
            ("li_topic compare_nofind", "COMPARE_NAVI_LI_ID.2.2", "new", "guide/new.html", "0",
             "kpg_li-a-b compare_nofind", "New feature", None),
        ])
        self.assertEqual(items(reply["right"]), [
            ("li_topic compare_nosame", "COMPARE_NAVI_LI_ID.2.1", "install", "guide/install.html", "0",
             "kpg_li-a-b compare_nosame", "Installing", None),
            ("li_topic compare_nofind", "COMPARE_NAVI_LI_ID.2.2", "old", "guide/old.html", "0",
             "kpg_li-a-b compare_nofind", "Old feature", None),
            ("li_topic", "COMPARE_NAVI_LI_ID.2.3", "move", "guide/move.html", "0", "kpg_li-a-b compare_same",
             "Moved page", None),
        ])
        # The moved topic opens with its new place on the left.
        self.assertIn("compareTopic('ref/move.html','guide/move.html',this);", reply["right"])
        self.assertIn("compareTopic('guide/new.html','',this);", reply["left"])
        # One side only: the reference on the right.
        _, right = self.json("method=no_top&l1=CV&v1=2.0&l2=CV&v2=1.0&p1=&p2=COMPARE_NAVI_LI_ID.3")
        self.assertEqual(list(right), ["right"])
        self.assertEqual([i[2] for i in items(right["right"])], ["commands"])
        status, head, path = self.get(
            "/newCompareNavi.cgi?action=getSubTopic&l1=CV&v1=2.0&l2=CV&v2=1.0&tocId=ref%2Fmove.html")
        self.assertEqual(path, "ref||ref/index.html,|||move||ref/move.html")
        self.assertIn("Content-Type: text/plain;charset=utf-8", head)
        self.assertEqual(self.get("/newCompareNavi.cgi?action=getSubTopic&l1=CV&v1=2.0&l2=CV&v2=1.0&tocId=none")[2],
                         "")

    def test_a_missing_library_gives_its_code(self):
        _, key = self.page(LIB, "2.0", LIB, "9.9")
        self.assertEqual(self.top(key)[1], {"t": "5001"})
        # A failed task leaves the queue with its answer.
        self.assertEqual(self.top(key)[1], {"t": "3004"})
        self.assertEqual(self.json("method=no_top&l1=CV&v1=2.0&l2=CV&v2=9.9&p1=COMPARE_NAVI_LI_ID.2&p2=")[1],
                         {"t": "5001"})
        self.assertEqual(self.get("/newCompareNavi.cgi?action=getSubTopic&l1=CV&v1=9.9&l2=CV&v2=1.0&tocId=a")[2], "")
        self.assertEqual(self.get("/newGetCompareNavi.cgi?method=other")[2], "")

    def test_a_comparison_waits_while_a_new_navigation_file_is_built(self):
        root = self.inst.root
        # The index worker's navigation builds wait at a gate of the test.
        real = root + "KeldoIndexProcessor-real"
        os.replace(root + "KeldoIndexProcessor", real)
        os.mkfifo(root + "gate.fifo")
        with open(root + "KeldoIndexProcessor", "w") as f:
            f.write('#!/bin/sh\nif [ "$1" = createnewnavi ]; then : > "%sgate.started"; read line < "%sgate.fifo"; fi\n'
                    'exec "%s" "$@"\n' % (root, root, real))
        os.chmod(root + "KeldoIndexProcessor", stat.S_IRWXU)
        try:
            package = build_package(os.path.join(PAGES, "compare-1.0"), os.path.join(self.work.name, "cw10.kpg"), "CW",
                                    "1.0", ["--build-index"])
            self.assertEqual(self.inst.install_package(package), "13")
            self.assertTrue(eventually(lambda: os.path.exists(root + "gate.started"), 120), self.inst.log()[-2000:])
            _, key = self.page(LIB, "1.0", "CW", "1.0")
            answers = []

            def waiting():
                answers.append(self.top(key)[1])
                return answers[-1] == {"t": "2004"}

            self.assertTrue(eventually(waiting, 60, 0.1), answers[-3:])
            self.assertTrue(all(a.get("t") in ("2003", "2004") for a in answers), answers)
            with open(root + "gate.fifo", "w") as gate:
                gate.write("go\n")
            self.assertTrue(eventually(lambda: self.inst.compare_state_ready("CW", "1.0"), 120))
            reply = self.finished(key)
            self.assertEqual([i[2] for i in items(reply["left"])], ["start", "guide", "ref"])
        finally:
            # A worker still at the gate goes on (nothing waits there when it has passed).
            try:
                gate = os.open(root + "gate.fifo", os.O_WRONLY | os.O_NONBLOCK)
                os.write(gate, b"go\n")
                os.close(gate)
            except OSError:
                pass
            os.replace(real, root + "KeldoIndexProcessor")

    def assert_only_escaped(self, text, what):
        lower = text.lower()
        for raw in RAW_FORMS:
            self.assertNotIn(raw, text, what)
        self.assertEqual(injected_attributes(text), [], what)
        self.assertEqual(lower.count("</script"), lower.count("<script"), what)

    def test_a_hostile_package_comes_back_escaped_for_its_place(self):
        body, key = self.page(HOSTILE, "2.0", HOSTILE, "1.0")
        self.assert_only_escaped(body, "page")
        raw, reply = self.top(key)
        while "left" not in reply:
            self.assertTrue(eventually(lambda: "left" in self.top(key)[1], 120, 0.1))
            raw, reply = self.top(key)
        self.assertNotIn("'", raw)
        self.assertNotIn("</", raw)
        _, level = self.json("method=no_top&l1=HC&v1=2.0&l2=HC&v2=1.0&p1=COMPARE_NAVI_LI_ID.2&p2=COMPARE_NAVI_LI_ID.2")
        for side in ("left", "right"):
            self.assert_only_escaped(reply[side], side)
            self.assert_only_escaped(level[side], side)
        # The title with quotes, backslashes, a line separator and </script>
        # as text (its line break is a blank by then: XML attributes keep none).
        self.assertIn(">O'Brien \"quoted\" \\back\\slash next line\u2028&lt;/script&gt;&lt;script&gt;"
                      "window.kpgXss=1&lt;/script&gt;</a>", level["left"])
        # The removed javascript: topic, the added one of another host, whose
        # url stays inside its script string.
        self.assertIn("li_topic compare_nofind", level["right"])
        self.assertIn("compareTopic('//evil.example/\\&#39;);window.kpgXss=1;//.html','',this);", level["left"])
        # Its side-by-side page keeps neither address.
        for u in ("javascript:window.kpgXss=1//.html", "//evil.example/');window.kpgXss=1;//.html"):
            status, _, page = self.get("/newCompareTopic.cgi?l1=HC&v1=2.0&l2=HC&v2=1.0&n1=%s&n2=%s&u1=%s&u2=%s" %
                                       (twice(u), twice(u), twice(u), twice("sub/page.html")))
            self.assertEqual(status, "200")
            self.assertIn('var u1 = "";', page)
            self.assertIn('var u2 = "sub/page.html";', page)
            self.assert_only_escaped(page, u)
        self.assertIn("topic address refused:[javascript:window.kpgXss=1//.html]", self.inst.log())

    def test_hostile_request_values_in_every_parameter(self):
        usual = {"l1": LIB, "v1": "2.0", "l2": LIB, "v2": "1.0", "n1": "a", "n2": "b", "singlePage": "1",
                 "action": "", "tocId": "move", "method": "no_top", "time": "1", "p1": "COMPARE_NAVI_LI_ID.2",
                 "p2": "COMPARE_NAVI_LI_ID.2", "u1": "index.html", "u2": "index.html"}
        routes = [
            ("/newCompareNavi.cgi?", ["l1", "v1", "l2", "v2", "n1", "n2", "singlePage", "action"], ""),
            ("/newCompareNavi.cgi?action=getSubTopic&", ["l1", "v1", "l2", "v2", "tocId"], ""),
            ("/newGetCompareNavi.cgi?", ["method", "time", "l1", "v1", "l2", "v2", "p1", "p2"], ""),
            ("/newCompareTopic.cgi?", ["l1", "v1", "l2", "v2", "n1", "n2", "u1", "u2"], ""),
        ]
        for value in hostile_inputs():
            for route, names, _ in routes:
                for hostile in names:
                    query = "&".join("%s=%s" % (n, twice(value) if n == hostile else twice(usual[n])) for n in names)
                    path = route + query
                    status, head, body = self.get(path)
                    self.assertEqual(status, "200", path[:200])
                    what = "%s %s %r" % (route, hostile, value[:40])
                    if "newGetCompareNavi" in route:
                        if body:
                            json.loads(body)
                        for raw in ("<", "'", "\n", "\u2028"):
                            self.assertNotIn(raw, body, what)
                    elif "getSubTopic" in route:
                        self.assertIn("Content-Type: text/plain;charset=utf-8", head)
                        self.assertIn("X-Content-Type-Options: nosniff", head)
                    else:
                        self.assert_only_escaped(body, what)
                        # The page's poll takes a failed task out of the queue.
                        key = re.search(r'var time = "(\d*)";', body)
                        if key and key.group(1):
                            self.top(key.group(1))
        # The queue was left as the pages leave it: a new pair still compares.
        _, key = self.page(LIB, "1.0", OTHER, "1.0")
        self.finished(key)

    def test_requests_of_another_site_are_refused_and_start_nothing(self):
        before = self.feature_records("881")
        for headers in ("Origin: http://evil.example\r\n", "Sec-Fetch-Site: cross-site\r\n"):
            for path in ("/newCompareNavi.cgi?l1=CV&v1=1.0&l2=CX&v2=1.0",
                         "/newCompareNavi.cgi?action=getSubTopic&l1=CV&v1=1.0&l2=CX&v2=1.0&tocId=a",
                         "/newGetCompareNavi.cgi?method=no_top&l1=CV&v1=1.0&l2=CX&v2=1.0&p1=COMPARE_NAVI_LI_ID.2"):
                status, _, body = self.get(path, headers)
                self.assertEqual(status, "403", path)
                self.assertNotIn("COMPARE_NAVI", body)
        self.assertEqual(self.feature_records("881"), before)
        # Our own pages' requests are answered and counted.
        self.page(LIB, "1.0", OTHER, "1.0")
        self.assertTrue(eventually(lambda: self.feature_records("881") == before + 1, 30))


if __name__ == "__main__":
    unittest.main()
