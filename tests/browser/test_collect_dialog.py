"""The collections dialog and the cloud backup of the new home page in
headless Chromium over the real KeldoHS, on a test page that holds the
home page's containers and script variables (home_collect_page.html, the
texts filled in from the installed bundle): the dialog opened from the
header's Collections entry, its pages, the page box, select all, delete
with its question, download with its refusals (nothing chosen, only
installed entries, more than the download limit) and a download that
starts, and closing; entries added with hostile values show as text and
their links run nothing. The cloud window shows the backup hint and then
the recovery hint, its links and its close and "do not show again" send
their requests (the shell window's log), and the restore panel starts the
restored libraries' downloads. The online double serves the backup list;
the shell window and the task files of the download assistant are read.
Screenshots go to the build folder."""

import html
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import (BIN_DIR, SOURCE_DIR, Browser, Installation, build_package, eventually,  # noqa: E402
                             restore_environ, write_account)
from hostile_inputs import hostile_inputs  # noqa: E402

SHOTS = os.path.join(BIN_DIR, "..", "screenshots")
PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "home_collect_page.html")
HOME = "/home-collect.html"
USER = "alice"


def bundle():
    texts = {}
    with open(os.path.join(SOURCE_DIR, "install", "resource_en_us.properties"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#") and "=" in line:
                key, _, value = line.partition("=")
                texts[key.strip()] = value.strip()
    return texts


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def escape(text):
    """The pages' script-style escape."""
    out = []
    data = text.encode("utf-16-le")
    for i in range(0, len(data), 2):
        c = data[i] | (data[i + 1] << 8)
        ch = chr(c)
        if ch.isascii() and ch.isalnum():
            out.append(ch)
        elif c <= 0xFF:
            out.append("%%%02x" % c)
        else:
            out.append("%%u%04x" % c)
    return "".join(out)


class CollectDialog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        work = cls.work.name
        cls.texts = bundle()
        cls.saved_env = {k: os.environ.get(k) for k in ("XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME")}
        cls.double = cls.inst = cls.browser = None
        cls.shell = []
        try:
            cls._environment(work)
            cls._start_double(work)
            cls._start_server(work)
            cls.browser = Browser()
            os.makedirs(SHOTS, exist_ok=True)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.quit()
        if cls.inst:
            cls.inst.stop()
        if cls.double:
            cls.double.terminate()
            cls.double.wait(10)
        restore_environ(cls.saved_env)
        cls.work.cleanup()

    @classmethod
    def _environment(cls, work):
        config = os.path.join(work, "config")
        runtime = os.path.join(work, "runtime")
        cls.data = os.path.join(work, "data")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(cls.data)
        write_account(config, USER, "s3cret")
        os.environ["XDG_CONFIG_HOME"] = config
        os.environ["XDG_RUNTIME_DIR"] = runtime
        os.environ["XDG_DATA_HOME"] = cls.data

    @classmethod
    def _start_double(cls, work):
        files = os.path.join(work, "files")
        os.makedirs(files)
        with open(os.path.join(files, "backups.xml"), "w", encoding="utf-8") as f:
            f.write("<?xml version='1.0'?><list><backupname><item name='a'/><item name='b'/></backupname></list>")
        cls.double = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests", "support", "online_double.py"), "--log",
             os.path.join(work, "requests.log"), "--files", files], stdout=subprocess.PIPE, text=True)
        cls.http = json.loads(cls.double.stdout.readline())["http"]

    @classmethod
    def _start_server(cls, work):
        cls.inst = Installation()
        root = cls.inst.root
        for name in ("libAccountInfo.so", "libDownload.so"):
            shutil.copy2(os.path.join(BIN_DIR, name), root + name)
        with open(root + "appearance/publicinterface.properties", "w", encoding="utf-8") as f:
            f.write("query.icloud.data.url=http://127.0.0.1:%d/files/backups.xml\n" % cls.http)
        with open(root + "userdata/serverliblist.xml", "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?><liblist>'
                    '<item libid="S1" libversion="01" libname="S1" downloadurl="https://dl.example/s1.zip"/>'
                    '<item libid="S2" libversion="01" libname="S2" downloadurl="https://dl.example/s2.zip"/>'
                    '</liblist>')
        pages = os.path.join(work, "pages")
        os.makedirs(pages)
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write("<html><head><title>Index</title></head><body><p>Index.</p></body></html>")
        package = build_package(pages, os.path.join(work, "INST.kpg"), "INST", "1.0")
        if not cls.inst.start():
            raise RuntimeError("KeldoHS did not start: " + cls.inst.log())
        threading.Thread(target=cls._read_shell, daemon=True).start()
        cls.inst.wait_index_ready()
        cls.inst.install_package(package)
        # The shell's login: the account is taken and the backups are counted.
        head, _ = cls.inst.program_get("/refreshData.cgi?action=online")
        if " 200 " not in head.split("\r\n")[0]:
            raise RuntimeError("the refresh failed: " + head)
        with open(PAGE, encoding="utf-8") as f:
            page = f.read()
        for key, value in cls.texts.items():
            page = page.replace("{{%s}}" % key, json.dumps(value)).replace("[[%s]]" % key, html.escape(value))
        cls.inst.add_web_file(HOME[1:], page)

    @classmethod
    def _read_shell(cls):
        for line in cls.inst.window.stdout:
            cls.shell.append(line.strip())

    # --- the server, as the upgrade pages and the shell ask it ---

    def post(self, path, fields):
        body = urllib.parse.urlencode(fields).encode("utf-8")
        raw = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nReferer: http://127.0.0.1:%d/newindex.cgi\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
               % (path, self.inst.port, self.inst.port, len(body))).encode("ascii") + body
        return self.inst.request(raw).partition(b"\r\n\r\n")[2].decode("utf-8", "replace")

    def collect(self, lib_id, version="01", name=None, url=None, browse=None, date="2020-02-02"):
        fields = {"li": lib_id, "lv": version, "ln": name if name is not None else "Library " + lib_id,
                  "pv": "V100R001", "lid": date, "u": url or "https://dl.example/%s.zip" % lib_id,
                  "zn": lib_id + ".zip", "burl": browse if browse is not None else "http://docs.example/" + lib_id,
                  "fl": "1024", "bp": "0", "bs": "0"}
        self.post("/newCollectAction.cgi", dict([("action", "addcollect")] +
                                               [(k, escape(escape(v))) for k, v in fields.items()]))

    def clear(self):
        self.post("/newCollectAction.cgi", {"action": "delcollect", "collected": ",".join(map(str, range(400)))})
        self.assertNotIn(' LibId="', self.collection_file())

    def collection_file(self):
        try:
            with open(self.inst.root + "appearance/CollectionFileList.xml", encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def task_files(self):
        folder = os.path.join(self.data, "Tavrel", "keldovell", "temp")
        if not os.path.isdir(folder):
            return []
        names = sorted(os.listdir(folder))
        texts = []
        for name in names:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                texts.append(f.read())
        return texts

    # --- the page ---

    def by(self, css):
        from selenium.webdriver.common.by import By
        return self.browser.driver.find_elements(By.CSS_SELECTOR, css)

    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def open_home(self):
        self.browser.open(self.inst.url(HOME), "#collect_lib")
        self.assertTrue(eventually(lambda: self.js("return typeof onCollect === 'function' && "
                                                   "typeof openCloudWin === 'function';"), 30))

    def open_dialog(self):
        self.by("#kpg_hd_top_txt a")[0].click()
        self.assertTrue(eventually(lambda: self.js(
            "var b = document.getElementById('collect_lib');"
            "return b.style.display === 'block' && !!b.querySelector('#kpg_collect_tb_body');"), 30))

    def row_ids(self):
        return self.js("return Array.prototype.map.call(document.querySelectorAll("
                       "'#collect_lib input[name=selectedIds]'), function (b) { return b.id; });")

    def current_page(self):
        return self.js("var b = document.querySelector('#kpg_spt_bulltin_footer_td b');"
                       "return b ? b.textContent : '';")

    def wait_rows(self, ids):
        self.assertTrue(eventually(lambda: self.row_ids() == ids, 30), (self.row_ids(), ids))

    def alert_text(self, accept=True):
        from selenium.common.exceptions import NoAlertPresentException
        box = []

        def present():
            try:
                box.append(self.browser.driver.switch_to.alert)
                return True
            except NoAlertPresentException:
                return False
        self.assertTrue(eventually(present, 30), "no dialog")
        text = box[0].text
        if accept:
            box[0].accept()
        else:
            box[0].dismiss()
        return text

    def tick(self, index):
        self.by('#collect_lib input[name=selectedIds][id="%d"]' % index)[0].click()

    def checked(self, index):
        """Whether the row's box is ticked (None without the row), read in
        one step: the dialog may be replaced at any moment."""
        return self.js("var b = document.querySelector('#collect_lib input[name=selectedIds][id=\"' + "
                       "arguments[0] + '\"]'); return b ? b.checked : null;", str(index))

    def tick_all(self):
        self.by("#chkAllItems")[0].click()

    def no_errors(self):
        self.assertEqual([e for e in self.browser.script_errors() if "favicon" not in e], [])

    # --- the tests ---

    def test_1_pages_selection_delete_and_close(self):
        self.clear()
        for i in range(25):
            self.collect("P%02d" % i)
        self.open_home()
        self.open_dialog()
        self.wait_rows([str(i) for i in range(10)])
        self.assertEqual(self.by("#mycollect")[0].text, self.texts["new.collect.title"])
        # Newest first: P24 is the first row.
        self.assertEqual(self.by("#collect_lib #kpg_collect_tb_body a")[0].text, "Library P24")
        self.browser.screenshot(os.path.join(SHOTS, "collect_dialog.png"))
        # The page links and the page box.
        self.by("#gotoPage_index2")[0].click()
        self.wait_rows([str(i) for i in range(10, 20)])
        box = self.by("#kpg_ts_Note_goto")[0]
        box.send_keys("3")
        from selenium.webdriver.common.keys import Keys
        box.send_keys(Keys.ENTER)
        self.wait_rows([str(i) for i in range(20, 25)])
        self.assertEqual(self.current_page(), "3")
        # Select all ticks the page's rows; one off unticks the all-box.
        self.tick_all()
        self.assertTrue(all(self.js("return Array.prototype.map.call(document.querySelectorAll("
                                    "'#collect_lib input[name=selectedIds]'), function (b) { return b.checked; });")))
        self.tick(22)
        self.assertFalse(self.by("#chkAllItems")[0].is_selected())
        self.tick(22)
        self.assertTrue(self.by("#chkAllItems")[0].is_selected())
        # Delete asks first; "cancel" keeps everything.
        self.by("#upgrade_list_del_span")[0].click()
        question = self.alert_text(accept=False)
        self.assertEqual(question, " ".join([self.texts["new.collect.check.delete.record"], "5",
                                             self.texts["new.collect.check.delete.record.end"]]))
        self.assertEqual(self.collection_file().count(' LibId="'), 25)
        # OK: the last page's rows go and the page before is shown.
        self.by("#upgrade_list_del_span")[0].click()
        self.alert_text()
        self.assertTrue(eventually(lambda: self.collection_file().count(' LibId="') == 20, 30))
        self.wait_rows([str(i) for i in range(10, 20)])
        self.assertEqual(self.current_page(), "2")
        for gone in ("P00", "P04"):
            self.assertNotIn('LibId="%s"' % gone, self.collection_file())
        # Nothing chosen: the delete only says so.
        self.by("#upgrade_list_del_span")[0].click()
        self.assertEqual(self.alert_text(), self.texts["new.collect.select.delete.warmming"])
        # Closed with its cross, opened again, closed with its button.
        self.by("#close_collect")[0].click()
        self.assertTrue(eventually(lambda: not self.by("#collect_lib")[0].is_displayed(), 10))
        self.open_dialog()
        self.wait_rows([str(i) for i in range(10)])
        self.by(".collect_bottom_button")[0].click()
        self.assertTrue(eventually(lambda: not self.by("#collect_lib")[0].is_displayed(), 10))
        self.no_errors()

    def test_2_download_refusals_and_a_start(self):
        self.clear()
        for i in range(110):
            self.collect("D%03d" % i)
        self.collect("INST", "1.0")  # installed: index 0
        self.open_home()
        self.open_dialog()
        self.wait_rows([str(i) for i in range(10)])
        self.assertIn("collect_downloaded", self.by('#collect_lib #kpg_collect_tb_body a')[0].get_attribute("class"))
        # Nothing chosen.
        self.by("#collect_download")[0].click()
        self.assertEqual(self.alert_text(), self.texts["new.collect.select.download.warmming"])
        # Only the installed entry: nothing to download.
        self.tick(0)
        self.by("#collect_download")[0].click()
        self.assertEqual(self.alert_text(), self.texts["new.collect.record.is.downloaded"])
        # Every entry of every page (choices stay across pages): more than
        # one download may take.
        for page in range(1, 13):
            if page > 1:
                self.js("gotoCollectPage(arguments[0]);", str(page))
                self.assertTrue(eventually(lambda: self.current_page() == str(page), 30))
            if not self.by("#chkAllItems")[0].is_selected():
                self.tick_all()
        self.assertEqual(len(self.js("return collect_chosen();")), 111)
        before = len(self.task_files())
        self.by("#collect_download")[0].click()
        self.assertEqual(self.alert_text(), self.texts["new.collect.exceed.max.download.num"])
        self.assertEqual(len(self.task_files()), before)
        # One new entry: its download starts and the page is shown again.
        self.js("onCollect();")
        self.wait_rows([str(i) for i in range(10)])
        self.assertEqual(self.js("return collect_chosen();"), [])
        self.tick(1)
        self.by("#collect_download")[0].click()
        self.assertTrue(eventually(lambda: len(self.task_files()) == before + 1, 60), self.inst.log()[-3000:])
        self.assertIn('url="https://dl.example/D109.zip"', self.task_files()[-1])
        # The page again, its boxes cleared.
        self.assertTrue(eventually(lambda: self.checked(1) is False, 60))
        self.assertEqual(len(self.row_ids()), 10)
        self.by(".collect_bottom_button")[0].click()
        self.no_errors()

    def test_3_hostile_entries_show_as_text(self):
        self.clear()
        values = [v for v in hostile_inputs() if len(v) < 2000]
        for i, value in enumerate(values):
            self.collect("H%02d" % i, version=value[:2], name=value, browse=value, date=value)
        self.open_home()
        self.browser.driver.set_window_size(1280, 900)
        self.js("collectView.rows = arguments[0];", str(len(values)))
        self.open_dialog()
        self.assertTrue(eventually(lambda: len(self.row_ids()) == len(values), 30), len(self.row_ids()))
        names = self.js("return Array.prototype.map.call(document.querySelectorAll("
                        "'#collect_lib #kpg_collect_tb_body a'), function (a) { return a.textContent; });")
        # The page's parser reads a line break of either kind as a line feed.
        expected = [v.replace("\r\n", "\n").replace("\r", "\n") for v in values]
        self.assertEqual(sorted(names), sorted(expected))
        hrefs = self.js("return Array.prototype.map.call(document.querySelectorAll("
                        "'#collect_lib #kpg_collect_tb_body a'), function (a) { return a.getAttribute('href'); });")
        self.assertEqual([h for h in hrefs if h is not None], [])
        for link in self.by("#collect_lib #kpg_collect_tb_body a")[:8]:
            link.click()
        self.assertTrue(self.browser.no_script_ran())
        self.assertEqual(len(self.browser.driver.window_handles), 1)
        self.browser.screenshot(os.path.join(SHOTS, "collect_dialog_hostile.png"))
        self.by("#close_collect")[0].click()
        self.no_errors()

    def test_4_cloud_window_and_restore_panel(self):
        backup = self.texts["kpg.home.page.cloud.backup.tip"]
        recovery = self.texts["kpg.home.page.cloud.recovery.tip"]

        def message():
            return self.js("var m = document.getElementById('ad_msg_keldo_vell');"
                           "return m.style.display === 'block' ? m.querySelector('.ad_message').textContent : '';")

        def link():
            return self.by("#ad_msg_keldo_vell .open-cloud-win a")[0]

        def shell_has(n, text):
            return eventually(lambda: self.shell.count(text) >= n, 30)

        # An installed library never backed up: the backup hint.
        self.open_home()
        self.assertTrue(eventually(lambda: message() == backup, 30), message())
        self.assertEqual(link().text, self.texts["kpg.home.page.cloud.backup.right.now"])
        self.assertFalse(self.by("#rec_tip_info")[0].is_displayed())
        self.browser.screenshot(os.path.join(SHOTS, "cloud_window.png"))
        link().click()
        self.assertTrue(shell_has(1, "post msg=11044 w=0 l=0"), self.shell)
        self.assertEqual(message(), "")
        # Closed: put off for ten days; the service lists two backups, so
        # the recovery hint is due next.
        self.open_home()
        self.assertTrue(eventually(lambda: message() == backup, 30))
        self.by("#ad_msg_keldo_vell .close_btn")[0].click()
        cloud = self.inst.root + "userdata/%s/cloud_msg_config.xml" % USER
        self.assertTrue(eventually(lambda: 'backup="0"' not in read_text(cloud), 30))
        self.open_home()
        self.assertTrue(eventually(lambda: message() == recovery, 30), message())
        self.assertEqual(link().text, self.texts["kpg.home.page.cloud.recovery.right.now"])
        self.assertTrue(self.by("#rec_tip_info")[0].is_displayed())
        link().click()
        self.assertTrue(shell_has(1, "post msg=11045 w=0 l=0"), self.shell)
        # "Do not show again": no hint on the next page.
        self.open_home()
        self.assertTrue(eventually(lambda: message() == recovery, 30))
        self.by("#rec_tip_info input")[0].click()
        self.assertTrue(eventually(lambda: 'rec_flag="0"' in read_text(cloud), 30))
        self.open_home()
        self.browser.driver.set_script_timeout(120)
        self.assertTrue(self.browser.driver.execute_async_script(
            "var done = arguments[arguments.length - 1]; cloud_check().then(function () { done(true); });"))
        self.assertEqual(message(), "")
        # The cloud itself opens the shell's cloud window; the message's own
        # controls never do.
        self.assertEqual(self.shell.count("post msg=11041 w=0 l=0"), 0)
        self.by("#ad_keldo_vell")[0].click()
        self.assertTrue(shell_has(1, "post msg=11041 w=0 l=0"), self.shell)

        # The restore panel: the restored libraries' downloads start, the
        # table is refreshed, the panel closes.
        before = len(self.task_files())
        self.by(".dl-btn-online")[0].click()
        self.assertTrue(eventually(lambda: len(self.task_files()) > before, 60), self.inst.log()[-3000:])
        tasks = self.task_files()[-1]
        self.assertIn('url="https://dl.example/s1.zip"', tasks)
        self.assertIn('url="https://dl.example/s2.zip"', tasks)
        self.assertTrue(eventually(lambda: self.js("return g_tableRefreshed;") == 1, 30))
        self.assertFalse(self.by(".dl-online-libs")[0].is_displayed())
        self.open_home()
        self.by(".undl-btn-online")[0].click()
        self.assertFalse(self.by(".dl-online-libs")[0].is_displayed())
        self.no_errors()


if __name__ == "__main__":
    unittest.main()
