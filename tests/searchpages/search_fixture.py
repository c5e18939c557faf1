"""The libraries of the search page tests, built by kpgbuild from the page
folders beside this file, and the server they are installed into."""

import html
import os
import shutil
import sys
import tempfile
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "browser"))

from browser_support import BIN_DIR, Browser, Installation, eventually  # noqa: E402
import subprocess  # noqa: E402

PAGES = os.path.join(HERE, "pages")
# Search types the English and hostile libraries declare.
INFOTYPE = ('infotype=<infotype name="Information Type"><type name="concept" value="Concept"/>'
            '<type name="task" value="Task"/><type name="reference" value="Reference"/></infotype>')
HOSTILE_INFOTYPE = ('infotype=<infotype name="&lt;b onmouseover=window.kpgXss=1&gt;">'
                    '<type name="evil" value="&lt;img src=x onerror=window.kpgXss=1&gt;&quot;\'"/></infotype>')
HOSTILE_NAME = "<img src=x onerror=window.kpgXss=1>\"'"


def kpgbuild(src, out, lib_id, version, name, extra):
    argv = [os.path.join(BIN_DIR, "kpgbuild"), "--src", src, "--out", out, "--id", lib_id, "--version", version,
            "--name", name, "--build-index", "--field", "buildVersion=V100R001C00"] + extra
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError("kpgbuild failed: " + done.stdout)
    return out


def build_packages(folder):
    extra = os.path.join(PAGES, "en-extra")
    en = kpgbuild(os.path.join(PAGES, "en"), os.path.join(folder, "se.kpg"), "SE", "V1", "Search English",
                  ["--field", INFOTYPE, "--field", "productType=Gateway", "--field", "productVersion=R1",
                   "--add", "resources/glossaryrecommend.xml=" + os.path.join(extra, "glossaryrecommend.xml"),
                   "--add", "resources/searchrecommend.xml=" + os.path.join(extra, "searchrecommend.xml"),
                   "--add", "resources/rec/glossary.html=" + os.path.join(extra, "glossary.html"),
                   "--add", "resources/rec/search.html=" + os.path.join(extra, "search.html")])
    zh = kpgbuild(os.path.join(PAGES, "zh"), os.path.join(folder, "sz.kpg"), "SZ", "V1", "Search Chinese",
                  ["--language", "zh_cn", "--field", INFOTYPE])
    hostile = kpgbuild(os.path.join(PAGES, "hostile"), os.path.join(folder, "sh.kpg"), "SH", "V1", HOSTILE_NAME,
                       ["--field", HOSTILE_INFOTYPE, "--field", "productType=R\"<svg onload=window.kpgXss=1>",
                        "--field", "productVersion=');window.kpgXss=1;//"])
    return [en, zh, hostile]


def recent_list(body):
    """The words of the search key page's recent-word items."""
    words = []
    for item in body.split("\n")[:-1]:
        start = item.index('">', item.index("<span ")) + 2
        words.append(html.unescape(item[start:item.index("</span>", start)]).replace("\xa0", " "))
    return words


def search_path(**params):
    return "/newlibSearch.cgi?" + urllib.parse.urlencode(params)


class SearchInstallation(Installation):
    """The server with the three libraries installed and searchable."""

    def __init__(self, work, new_pages=True):
        super().__init__()
        if not new_pages:
            self.set_config('<isnewpage value="1"/>', '<isnewpage value="0"/>')
        # The start-up scan installs the packages and the index worker puts
        # their indexes and spelling indexes in place.
        shutil.copy2(os.path.join(BIN_DIR, "KeldoIndexProcessor"), self.root + "KeldoIndexProcessor")
        words = os.path.join(work, "words.txt")
        with open(words, "w") as f:
            f.write("router\nswitch\nguide\nconfigure\n")
        subprocess.run([os.path.join(BIN_DIR, "spelldictbuild"), words, self.root + "appearance/SpellCheckIndex.zip"],
                       check=True, stdout=subprocess.DEVNULL, timeout=60)
        self.packages = build_packages(self.root + "libraries")

    def set_config(self, old, new):
        path = self.root + "config.xml"
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new))

    def start_with_libraries(self):
        if not self.start():
            raise RuntimeError("KeldoHS did not start")
        def finds():
            try:
                return b"resultTable" in self.page_get(search_path(lib="SE", v="V1", q="router"))[1]
            except ConnectionRefusedError:
                # Not listening yet: the start's log line may have been an
                # earlier run's (the log is kept across restarts).
                return False
        ok = eventually(finds, 600, 0.2)
        if not ok:
            raise RuntimeError("the library search finds nothing:\n" + self.log()[-3000:])

    def saved_recent_words(self):
        try:
            with open(self.root + "userdata/LatelySearchWord.ini", encoding="utf-8") as f:
                return f.read().split("\n")[:-1]
        except FileNotFoundError:
            return []

    def listed_recent_words(self):
        """The recent words the server holds, as its search box lists them."""
        body = self.page_get("/newSearchKey.cgi?actionType=showsearchwords")[1].decode("utf-8")
        return recent_list(body)

    def recent_words(self):
        """The recent-words file once it holds the list the server lists: it
        is written behind the answers."""
        eventually(lambda: self.saved_recent_words() == self.listed_recent_words(), 30, 0.05)
        return self.saved_recent_words()


class SearchServerCase(unittest.TestCase):
    """Tests over one server with the libraries, started once per class;
    web_files: pages of the test under the web root."""

    web_files = {}
    # False: the classic page set (isnewpage 0).
    new_pages = True

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.inst = SearchInstallation(cls.work.name, cls.new_pages)
        try:
            for name, text in cls.web_files.items():
                cls.inst.add_web_file(name, text)
            cls.inst.start_with_libraries()
        except Exception:
            cls.inst.stop()
            cls.work.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.inst.stop()
        cls.work.cleanup()

    def page(self, path, headers=None, **params):
        """(head, body text) of the answer to path?params; without headers
        as our home page's search form asks."""
        target = "/%s?%s" % (path, urllib.parse.urlencode(params))
        head, body = self.inst.page_get(target) if headers is None else self.inst.get(target, headers)
        return head, body.decode("utf-8")

    def body(self, path, **params):
        """The body text of the answer to path?params, which must be a 200."""
        head, body = self.page(path, **params)
        self.assertIn(" 200 ", head.split("\r\n")[0])
        return body


class SearchBrowserCase(SearchServerCase):
    """SearchServerCase with one browser for the class."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        super().tearDownClass()

    def run_js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)
