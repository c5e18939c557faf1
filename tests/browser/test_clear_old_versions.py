"""The old page set's page of old versions (/delallold.cgi) in headless
Chromium over the real KeldoHS with isnewpage 0: two installed versions of
one library, the newer taking every older one ("autoUpdateToMe" ALL), the
older letting go ("autoUpdateFromMe" ALL), give one row with the older one
as its box; select-all ticks it, the delete control asks with the page's
confirmation text, no script error, a screenshot under build/screenshots/.
A removal that fails (the version was deleted meanwhile) is reported and
keeps its row; the page written again then shows the "nothing to clear"
row, count 0 and the grey delete control. (The
new page set's redirect is checked in process: the setting is read at
start.)"""

import os
import re
import tempfile
import unittest

from browser_support import BIN_DIR, Installation, build_package, eventually, shared_browser

SHOTS = os.path.join(BIN_DIR, "..", "screenshots")


def set_new_page(root, on):
    path = root + "config.xml"
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r'<isnewpage value="\d"/>', '<isnewpage value="%d"/>' % (1 if on else 0), text)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class ClearOldVersionsInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.inst = Installation()
        try:
            pages = os.path.join(cls.work.name, "pages")
            os.makedirs(pages)
            with open(os.path.join(pages, "index.html"), "w") as f:
                f.write("<html><head><title>Home</title></head><body>home</body></html>")
            common = ["--field", "libName=Clear guide", "--field", "productType=Router",
                      "--field", "productVersion=V100R001C00", "--field", "issueDate=2012-07-25"]
            build_package(pages, cls.inst.root + "libraries/old.kpg", "CO", "01",
                          common + ["--field", "autoUpdateFromMe=ALL", "--field", "autoUpdateToMe=1"])
            build_package(pages, cls.inst.root + "libraries/new.kpg", "CO", "02",
                          common + ["--field", "autoUpdateFromMe=1", "--field", "autoUpdateToMe=ALL"])
            build_package(pages, cls.inst.root + "libraries/single.kpg", "SO", "01", ["--field", "libName=Single"])
            set_new_page(cls.inst.root, False)
            if not cls.inst.start():
                raise RuntimeError("KeldoHS did not start")
            if not eventually(lambda: all(cls.registered(i, v) for i, v in (("CO", "01"), ("CO", "02"), ("SO", "01"))),
                              120, 0.2):
                raise RuntimeError("the packages were not installed:\n" + cls.inst.log()[-3000:])
            cls.browser = shared_browser()
        except Exception:
            cls.inst.stop()
            cls.work.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.inst.stop()
        cls.work.cleanup()

    @classmethod
    def registered(cls, lib_id, version):
        head, _ = cls.inst.get("/admLibDetails.cgi?libId=%s&libVer=%s" % (lib_id, version))
        return head.startswith("HTTP/1.1 200")

    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def test_one_row_select_all_and_the_confirmation(self):
        b = self.browser
        before = len(b.script_errors())
        b.open(self.inst.url("/delallold.cgi"), "#upgradeListTable")
        boxes = self.js("return Array.prototype.map.call(document.querySelectorAll('input.oldLibForDel'),"
                        " function (b) { return b.id + '|' + b.getAttribute('libid') + '|' +"
                        " b.getAttribute('libversion') + '|' + b.checked; });")
        self.assertEqual(boxes, ["chk_0|CO|01|false"])
        rows = self.js("return document.querySelectorAll('#upgradeListTable tbody tr').length;")
        self.assertEqual(rows, 1)
        self.js("document.getElementById('AlloldLibs').click();")
        self.assertTrue(self.js("return document.getElementById('chk_0').checked;"))
        self.assertEqual(self.js("return document.getElementById('upgrade_list_del').className;"),
                         "operate_span_icon")
        os.makedirs(SHOTS, exist_ok=True)
        self.assertTrue(b.screenshot(os.path.join(SHOTS, "clear-old-versions.png")))
        self.js("document.getElementById('upgrade_list_del_span').click();")
        self.assertTrue(eventually(lambda: self._alert_open(), 10))
        alert = b.driver.switch_to.alert
        self.assertEqual(alert.text, "Delete the chosen versions?")
        alert.dismiss()
        self.assertTrue(self.registered("CO", "01"))
        # A removal that fails (the version went meanwhile) is reported and
        # keeps its row.
        head, body = self.inst.page_get("/admLibDel.cgi?action=delsingle&libId=CO&libVer=01", "/delallold.cgi")
        self.assertEqual(body, b"del_ok")
        self.js("document.getElementById('upgrade_list_del_span').click();")
        self.assertTrue(eventually(lambda: self._alert_open(), 10))
        b.driver.switch_to.alert.accept()
        self.assertTrue(eventually(lambda: self._alert_open(), 30))
        report = b.driver.switch_to.alert.text
        b.driver.switch_to.alert.accept()
        self.assertTrue(report.startswith("CO 01: "), report)
        self.assertTrue(self.js("return document.getElementById('chk_0') !== null;"))
        # Written again: nothing to clear.
        b.open(self.inst.url("/delallold.cgi"), "#upgradeListTable")
        empty = ("var c = document.querySelector('#upgradeListTable td[colspan=\"3\"]');"
                 " return c ? c.textContent : null;")
        self.assertEqual(self.js(empty), "There are no previous versions to delete.")
        self.assertFalse(self.registered("CO", "01"))
        self.assertTrue(self.registered("CO", "02"))
        self.assertEqual(self.js("return document.getElementById('upgrade_list_del').className;"),
                         "operate_span_icon_gray")
        self.assertEqual(self.js("return document.getElementById('upgrade_list_del_txt').className;"),
                         "opr_txt_del_gray")
        self.assertIn("0 versions", self.js("return document.getElementById('kpg_pageTb1').textContent;"))
        self.assertEqual([e for e in b.script_errors()[before:] if "favicon" not in e], [])

    def _alert_open(self):
        try:
            self.browser.driver.switch_to.alert.text
            return True
        except Exception:
            return False


if __name__ == "__main__":
    unittest.main()
