"""Office documents of a library through the real KeldoHS and the real
KeldoMsOffice: the wait page, the query, the view with its picture, the
slider page; in headless Chromium the wait page turning into the view by
itself and a slide thumbnail showing its slide; after "exit" no conversion
folder and no converter left. Skipped without the office suite."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from browser_support import BIN_DIR, SOURCE_DIR, Browser, Installation, build_package, eventually

LIB = "/pages/L/V/L/V/resources/"


def processes_naming(text):
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if text.encode() in f.read():
                    found.append(pid)
        except OSError:
            pass
    return found


@unittest.skipUnless(shutil.which("soffice") and shutil.which("pdftoppm"), "soffice or pdftoppm is not installed")
class OfficePages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        pages = os.path.join(cls.work.name, "pages")
        os.makedirs(os.path.join(pages, "doc"))
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write("<html><body><p>Office library</p></body></html>")
        docs = os.path.join(cls.work.name, "docs")
        subprocess.run(["/usr/bin/python3", "-B", os.path.join(SOURCE_DIR, "tests/office/make_office_fixtures.py"),
                        docs], check=True, timeout=600)
        shutil.copy(os.path.join(docs, "report.docx"), os.path.join(pages, "doc", "report.docx"))
        shutil.copy(os.path.join(docs, "report.docx"), os.path.join(pages, "doc", "again.docx"))
        shutil.copy(os.path.join(docs, "slides.pptx"), os.path.join(pages, "slides.pptx"))
        package = build_package(pages, os.path.join(cls.work.name, "L.kpg"), "L", "V")
        cls.inst = Installation()
        shutil.copy2(os.path.join(BIN_DIR, "KeldoMsOffice"), cls.inst.root + "KeldoMsOffice")
        if not cls.inst.start():
            cls.inst.stop()
            raise RuntimeError("KeldoHS did not start")
        cls.inst.install_package(package)
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.inst.stop()
        cls.work.cleanup()

    def body(self, path):
        return self.inst.get(path)[1]

    def wait_converted(self, url):
        return eventually(lambda: self.body(url + "&operation=query") == b"false", 240, 0.5)

    def test_1_wait_page_query_view_and_picture(self):
        url = LIB + "doc/report.docx?nonhtml=1"
        self.assertIn(b"refreshoffice.js", self.body(url))
        self.assertEqual(self.body(url + "&operation=query"), b"true")
        self.assertTrue(self.wait_converted(url))
        view = self.body(url).decode("utf-8", "replace")
        self.assertIn("Quarterly report text", view)
        link = re.search(r'src="([^"]*_files/[^"]*)"', view)
        self.assertIsNotNone(link, view)
        self.assertEqual(self.body(LIB + "doc/" + link.group(1))[1:4], b"PNG")

        slides = LIB + "slides.pptx?nonhtml=1"
        self.body(slides)
        self.assertTrue(self.wait_converted(slides))
        page = self.body(slides).decode("utf-8", "replace")
        self.assertIn('id="image3"', page)
        first = re.search(r'<img id="image1" src="\./([^"]*)"', page)
        self.assertEqual(self.body(LIB + first.group(1))[1:4], b"PNG")

    def test_2_browser_wait_page_becomes_the_view(self):
        d = self.browser.driver
        before = len(self.browser.script_errors())
        self.browser.open(self.inst.url(LIB + "doc/again.docx?nonhtml=1"))
        self.assertIn("loadgif_search", d.page_source)
        self.assertTrue(eventually(lambda: "Quarterly report text" in d.page_source, 240, 0.5))
        errors = [e for e in self.browser.script_errors()[before:] if "favicon.ico" not in e]
        self.assertEqual(errors, [])

    def test_3_slide_thumbnail_shows_its_slide(self):
        from selenium.webdriver.common.by import By
        slides = LIB + "slides.pptx?nonhtml=1"
        self.body(slides)
        self.assertTrue(self.wait_converted(slides))
        d = self.browser.driver
        self.browser.open(self.inst.url(slides), "#slider a")
        d.find_element(By.CSS_SELECTOR, '#slider a[href="#image2"]').click()
        self.assertTrue(eventually(lambda: d.execute_script(
            "var s = getComputedStyle(document.getElementById('image2'));"
            "return location.hash == '#image2' && s.left == '0px' && s.zIndex == '9';"), 10))
        # The page's own script marks the chosen thumbnail.
        self.assertEqual(d.execute_script("return $('#slider a.selected').attr('href');"), "#image2")

    def test_4_exit_leaves_no_conversion_behind(self):
        self.inst.server.stdin.write(b"exit\n")
        self.inst.server.stdin.flush()
        self.inst.server.wait(60)
        self.assertFalse(os.path.exists(self.inst.root + "doc_root/officetmp"))
        self.assertTrue(eventually(lambda: processes_naming(self.inst.dir) == [], 30))


if __name__ == "__main__":
    unittest.main()
