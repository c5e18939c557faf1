"""The topic picker, printing and saving in headless Chromium over the real
KeldoHS, with a scripted zenity and a recording xdg-open first in its PATH:
a folder opened (its rows fetched), a leaf and a folder ticked and printed,
a title holding markup shown as text, the save dialog's buttons leading to
the saved file (opened from disk with its picture), the printed page put through Chromium's PDF printer,
pdftoppm and pdftotext, and a printed package page whose scripts and
markup try to install a package while the page's own script prints."""

import base64
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from browser_support import BIN_DIR, Browser, Installation, build_package, eventually
from pages_fixture import ATTACK_PAGE, ATTACK_PATH

HOSTILE_TITLE = "Two <img src=x onerror=window.__pwned=1>"

# hib: 1 One (1.1, 1.2), 2 Two (2.1, 2.2), 3 Three (3.1), 4 the attack page.
NAVI = """<?xml version="1.0" encoding="UTF-8"?>
<topics>
<topic id="t1" txt="One" url="t1.html" libId="L" libVersion="V">
  <topic id="c1" txt="C1" url="t1/c1.html" libId="L" libVersion="V"/>
  <topic id="c2" txt="C2" url="t1/c2.html" libId="L" libVersion="V"/></topic>
<topic id="t2" txt="%s" url="t2.html" libId="L" libVersion="V">
  <topic id="a" txt="A" url="t2/a.html" libId="L" libVersion="V"/>
  <topic id="b" txt="B" url="t2/b.html" libId="L" libVersion="V"/></topic>
<topic id="t3" txt="Three" url="t3.html" libId="L" libVersion="V">
  <topic id="x" txt="X" url="t3/x.html" libId="L" libVersion="V"/></topic>
<topic id="t4" txt="Attack" url="attack.html" libId="L" libVersion="V"/>
</topics>
""" % HOSTILE_TITLE.replace("<", "&lt;").replace(">", "&gt;")

# A head over several lines whose style would hide every image: the picture
# shows the square only when the head was taken out.
PAGE = """<!DOCTYPE html>
<html><head>
<title>%s</title>
<style>img { display: none }</style>
</head>
<body><h1 class="topictitle1">%s</h1><p>%s page text</p>%s</body></html>"""


def red_square_png():
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    raw = b"".join(b"\x00" + b"\xff\x00\x00" * 16 for _ in range(16))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def make_print_package(folder, port):
    src = os.path.join(folder, "src")
    pages = {
        "t1.html": ("One", '<img src="images/square.png" style="width:200px;height:200px"/>'),
        "t1/c1.html": ("C1", ""), "t1/c2.html": ("C2", ""),
        "t2.html": ("Two", ""), "t2/a.html": ("A", ""), "t2/b.html": ("B", ""),
        "t3.html": ("Three", ""), "t3/x.html": ("X", ""),
    }
    for path, (title, extra) in pages.items():
        full = os.path.join(src, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(PAGE % (title, title, title, extra))
    # The attack page of the topic tests, with its picture and an image
    # that asks the server itself to install a package, no script needed.
    with open(os.path.join(src, "attack.html"), "w", encoding="utf-8") as f:
        f.write(ATTACK_PAGE.replace("</body>", '<img id="square" src="images/square.png"/>'
                                    '<img src="http://127.0.0.1:%d%s?file=victim.kpg&amp;way=img"/></body>'
                                    % (port, ATTACK_PATH)))
    os.makedirs(os.path.join(src, "images"), exist_ok=True)
    with open(os.path.join(src, "images", "square.png"), "wb") as f:
        f.write(red_square_png())
    navi = os.path.join(folder, "navi.xml")
    with open(navi, "w", encoding="utf-8") as f:
        f.write(NAVI)
    return build_package(src, os.path.join(folder, "L.kpg"), "L", "V", ["--navi", navi])


def script(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


class PrintPagesInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.bin = os.path.join(cls.work.name, "bin")
        os.makedirs(cls.bin)
        cls.answer = os.path.join(cls.bin, "answer")
        script(os.path.join(cls.bin, "zenity"),
               "case \"$*\" in *--file-selection*) cat '%s';; esac\n" % cls.answer)
        script(os.path.join(cls.bin, "xdg-open"), "echo \"$@\" >> '%s/open.log'\n" % cls.bin)
        cls.saved_env = {k: os.environ.get(k) for k in ("PATH", "DISPLAY")}
        os.environ["PATH"] = cls.bin + ":" + os.environ.get("PATH", "")
        os.environ["DISPLAY"] = ":97"
        cls.inst = Installation()
        package = make_print_package(cls.work.name, cls.inst.port)
        if not cls.inst.start():
            cls.inst.stop()
            raise RuntimeError("KeldoHS did not start")
        cls.inst.install_package(package)
        cls.victim = build_package(os.path.join(cls.work.name, "src"), os.path.join(cls.work.name, "victim.kpg"),
                                   "victim", "1.0")
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.inst.stop()
        for k, v in cls.saved_env.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        cls.work.cleanup()

    def css(self, selector):
        from selenium.webdriver.common.by import By
        return self.browser.driver.find_elements(By.CSS_SELECTOR, selector)

    def print_idle(self):
        return self.inst.page_get("/getPrintTaskStatus.cgi", "/customedPrint.cgi")[1].strip() == b"-1"

    def own_errors(self, before):
        # Images and scripts other pages provide (icons, the dialog's drag
        # support) may be missing here; script errors may not.
        return [e for e in self.browser.script_errors()[before:]
                if "favicon" not in e and "transparent.gif" not in e and "mydragifrm.js" not in e
                and "printtopics.html" not in e]

    def open_picker(self, operation=""):
        self.browser.open(self.inst.url("/customedPrint.cgi?ptFn=1&libId=L&libVer=V&operation=" + operation),
                          "#kpg_printRoot")

    def test_picked_topics_are_printed(self):
        before = len(self.browser.script_errors())
        self.open_picker()
        self.assertEqual(self.css("li[hib='2.1']"), [])
        self.css("li[hib='2'] > img")[0].click()
        self.assertTrue(self.browser.wait_css("li[hib='2.1']"))
        self.css("#kpg_pt_chk_2_1")[0].click()
        self.css("#kpg_pt_chk_3")[0].click()
        self.assertTrue(self.css(".savePageOk")[0].is_enabled())
        self.css(".savePageOk")[0].click()
        self.assertTrue(self.browser.wait_css("#loadtip"))
        self.assertTrue(eventually(self.print_idle, 30))
        printed = read(self.inst.root + "doc_root/printtopics.html")
        import re
        self.assertEqual(re.findall(r'<div id="section([0-9.]+)">', printed), ["2.1", "3", "3.1"])
        self.assertEqual(self.own_errors(before), [])

    def test_title_with_markup_is_text(self):
        before = len(self.browser.script_errors())
        self.open_picker()
        link = self.css("li[hib='2'] > a")[0]
        self.assertEqual(link.text, HOSTILE_TITLE)
        self.assertIsNone(self.browser.driver.execute_script("return window.__pwned;"))
        self.assertEqual(self.css("li[hib='2'] img[src='x']"), [])
        self.assertEqual(self.own_errors(before), [])

    def test_save_dialog_leads_to_the_saved_file(self):
        target = os.path.join(self.work.name, "saved.html")
        with open(self.answer, "w") as f:
            f.write(target + "\n")
        before = len(self.browser.script_errors())
        self.open_picker("save")
        self.css("#kpg_pt_chk_1")[0].click()
        self.css(".selectPathButton")[0].click()
        self.assertTrue(self.browser.wait_css(".savePageProgessDiv", 15))
        self.assertTrue(eventually(lambda: self.css(".openButtons") and self.css(".openButtons")[0].is_displayed(), 30),
                        self.inst.log()[-2000:])
        self.assertIn('<div id="section1.1">', read(target))
        self.css(".openButtons button")[0].click()
        self.assertTrue(eventually(lambda: target in read(os.path.join(self.bin, "open.log")), 10))
        self.assertEqual(self.own_errors(before), [])
        # Opened from disk, the saved page shows its picture from its own folder.
        self.browser.open("file://" + target)
        self.assertTrue(eventually(lambda: self.browser.driver.execute_script(
            "var i = document.images[0]; return !!i && i.complete && i.naturalWidth > 0 && "
            "i.src.indexOf('file://') == 0 && i.src.indexOf('saved.files/') > 0;"), 30),
            read(target)[:3000])
        self.browser.screenshot(os.path.join(os.path.dirname(BIN_DIR), "saved-page.png"))

    def test_printed_page_as_pdf(self):
        from selenium.webdriver.common.print_page_options import PrintOptions
        self.assertIn(self.inst.page_get("/sendPrintTask.cgi?id=L&v=V&hib=1", "/customedPrint.cgi")[0].split("\r\n")[0], "HTTP/1.1 200 OK")
        self.assertTrue(eventually(self.print_idle, 30))
        self.browser.open(self.inst.url("/printtopics.html"))
        self.assertTrue(eventually(lambda: self.browser.driver.execute_script(
            "var i = document.images[0]; return !!i && i.complete && i.naturalWidth > 0;"), 10))
        pdf = os.path.join(self.work.name, "printed.pdf")
        with open(pdf, "wb") as f:
            f.write(base64.b64decode(self.browser.driver.print_page(PrintOptions())))
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], stdout=subprocess.PIPE, text=True).stdout
        for entry in ("1 One", "1.1 C1", "1.2 C2"):
            self.assertIn(entry, text)
        # Some page shows the red square.
        prefix = os.path.join(self.work.name, "page")
        subprocess.run(["pdftoppm", "-r", "40", pdf, prefix], check=True)
        red = 0
        for name in sorted(os.listdir(self.work.name)):
            if not (name.startswith("page") and name.endswith(".ppm")):
                continue
            with open(os.path.join(self.work.name, name), "rb") as f:
                data = f.read()
            # P6 header: magic, width, height, maximum, then RGB bytes.
            fields = data.split(maxsplit=4)
            pixels = fields[4]
            for i in range(0, len(pixels) - 2, 3):
                if pixels[i] > 200 and pixels[i + 1] < 60 and pixels[i + 2] < 60:
                    red += 1
        self.assertGreater(red, 20)


    def test_printed_package_page_runs_only_our_script(self):
        # A package in the library folder, not installed: the printed page's
        # scripts, handlers and an image of it try to install it.
        shutil.copy2(self.victim, self.inst.root + "libraries/victim.kpg")
        self.assertIn(self.inst.page_get("/sendPrintTask.cgi?id=L&v=V&hib=4", "/customedPrint.cgi")[0].split("\r\n")[0],
                      "HTTP/1.1 200 OK")
        self.assertTrue(eventually(self.print_idle, 30))
        before = len(self.browser.script_errors())
        driver = self.browser.driver
        # Printing is recorded instead of done, set before any script of the page.
        stub = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "window.print = function () { window.kpgPrinted = (window.kpgPrinted || 0) + 1; };"})
        try:
            # At either name of this machine, as the pages are opened.
            for host in ("127.0.0.1", "localhost"):
                self.browser.open("http://%s:%d/printtopics.html?time=1" % (host, self.inst.port), "#toc_content")
                # The page's own script prints it once loaded, with the
                # package's picture; none of the package's scripts ran.
                marks = driver.execute_script(
                    "return Object.keys(window).filter(function (k) { return k.indexOf('kpgAttack_') == 0; });")
                self.assertEqual(marks, [], host)
                self.assertTrue(eventually(lambda: driver.execute_script("return window.kpgPrinted;") == 1, 10), host)
                self.assertTrue(driver.execute_script(
                    "var i = document.getElementById('square'); return i.complete && i.naturalWidth > 0;"), host)
                # Its table of contents leads to the section.
                self.css("#toc_content a")[0].click()
                self.assertEqual(driver.execute_script("return location.hash;"), "#section1")
                self.assertEqual(driver.execute_script("return document.getElementById('attack').textContent;"),
                                 "attack page")
                self.assertEqual(driver.execute_script("return location.pathname;"), "/printtopics.html")
                self.assertEqual(driver.execute_script("return document.getElementsByTagName('iframe').length;"), 0)
        finally:
            driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": stub["identifier"]})
        self.assertTrue([e for e in self.browser.script_errors()[before:] if "Content Security Policy" in e])
        # Only the image asked, and the server refused it.
        asked = [u for u in self.browser.requests() if ATTACK_PATH in u]
        self.assertTrue(asked)
        self.assertEqual([u for u in asked if "way=img" not in u], [])
        self.assertTrue(eventually(lambda: "refused: [%s]" % ATTACK_PATH in self.inst.log(), 10))
        self.assertFalse(os.path.exists(self.inst.root + "resources/victim"))


if __name__ == "__main__":
    unittest.main()
