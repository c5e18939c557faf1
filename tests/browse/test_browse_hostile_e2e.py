"""The library pages of both sets through the real KeldoHS over the hostile
library, and hostile request values: every page keeps its markup and
scripts, the values are only escaped for their place."""

import os
import tempfile
import unittest
import urllib.parse

from hostile_library import (HOME_PAGE, LIB, NAME, RAW_FORMS, VERSION, build_hostile_package, hostile_inputs,
                             injected_attributes, topics)
from browser_support import Installation

BASE = "fe=0&lib=%s&v=%s" % (LIB, VERSION)


def quote(value):
    return urllib.parse.quote(value, safe="")


class HostileLibraryPages(unittest.TestCase):
    new_pages = True

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.inst = Installation()
        config = cls.inst.root + "config.xml"
        with open(config, encoding="utf-8") as f:
            text = f.read()
        with open(config, "w", encoding="utf-8") as f:
            f.write(text.replace('<isnewpage value="1"/>', '<isnewpage value="%d"/>' % cls.new_pages))
        package = build_hostile_package(os.path.join(cls.work.name, "HB.kpg"))
        if not cls.inst.start():
            cls.inst.stop()
            cls.work.cleanup()
            raise RuntimeError("KeldoHS did not start")
        cls.inst.install_package(package)

    @classmethod
    def tearDownClass(cls):
        cls.inst.stop()
        cls.work.cleanup()

    def page(self, path):
        head, body = self.inst.get(path)
        status = head.split("\r\n")[0].split(" ")[1]
        if status == "302" and path.startswith("/kpg.cgi") and self.new_pages:
            location = [h[10:] for h in head.split("\r\n") if h.lower().startswith("location: ")][0]
            self.assertTrue(location.startswith("/newkpg.cgi?" + path[len("/kpg.cgi?"):]), location)
            head, body = self.inst.get(location)
            status = head.split("\r\n")[0].split(" ")[1]
        self.assertEqual(status, "200", path)
        return body.decode("utf-8")

    def assert_only_escaped(self, body, path, values):
        lower = body.lower()
        for raw in RAW_FORMS:
            self.assertNotIn(raw, body, path)
        self.assertEqual(injected_attributes(body), [], path)
        # A value that closed a script block leaves one end tag too many.
        self.assertEqual(lower.count("</script"), lower.count("<script"), path)
        for value in values:
            if "<" in value or ">" in value:
                self.assertNotIn(value, body, path)

    def library_values(self):
        return [NAME, HOME_PAGE] + [v for t in topics() for v in (t[0], t[2])]

    def test_pages_of_the_hostile_library(self):
        ids = [t[0] for t in topics()]
        paths = ["/newkpg.cgi?" + BASE, "/newkpg.cgi?" + BASE + "&ui=2", "/newkpg.cgi?fe=2&lib=HB&v=1.0&ui=3",
                 "/kpg.cgi?" + BASE, "/kpg.cgi?" + BASE + "&ui=2"]
        paths += ["/newkpg.cgi?%s&id=%s" % (BASE, quote(i)) for i in ids]
        paths += ["/kpg.cgi?%s&id=%s" % (BASE, quote(i)) for i in ids]
        for path in paths:
            body = self.page(path)
            self.assert_only_escaped(body, path, self.library_values())
            self.assertIn('id="kpg_rootUL"', body, path)
            # The name as text of the title: only its markup characters escaped.
            title = NAME.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            self.assertIn("<title>%s " % title, body, path)
        # The folder's children through the tree request.
        navi = "/navi.cgi?libId=%s&libVersion=%s&topicId=%s&hib=2" % (LIB, VERSION, quote(ids[1]))
        body = self.page(navi)
        self.assertIn(' url="sub/page.html" ', body)
        self.assert_only_escaped(body, navi, self.library_values())

    def test_hostile_request_values(self):
        ids = [t[0] for t in topics()]
        for value in hostile_inputs():
            v = quote(value)
            paths = ["/newkpg.cgi?%s&id=%s&noteId=%s&homepage=%s" % (BASE, v, v, v),
                     "/newkpg.cgi?%s&ui=3&keyword=%s&tocURL=%s" % (BASE, v, v),
                     "/kpg.cgi?%s&id=%s&homepage=%s" % (BASE, v, v),
                     "/navi.cgi?libId=%s&libVersion=%s&topicId=%s&hib=%s" % (LIB, VERSION, quote(ids[1]), v),
                     "/navi.cgi?libId=%s&libVersion=%s&topicId=%s&hib=1" % (LIB, VERSION, v)]
            for path in paths:
                self.assert_only_escaped(self.page(path), path, [value] + self.library_values())


class HostileLibraryClassicPages(HostileLibraryPages):
    new_pages = False


if __name__ == "__main__":
    unittest.main()
