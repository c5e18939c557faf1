"""The support login, advertisement and feedback pages in headless Chromium
over the real KeldoHS and the online-service double (HTTPS with the test CA;
Chromium trusts the double's certificate for the run): the auto-login page
logs in at the portal once with the support account and then opens the
destination marked as coming from this program; a destination on a host the
auto-login list does not name opens without a login; the advertisement frame
in a test host page shows the advertisement and its button closes it; the
feedback menu of a library's navigation page opens the online feedback, and
the feedback dialog of a topic (score, type, a hostile text) gives a mailto:
link to the configured address. No script error; screenshots go to the
build folder for a person to look at."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse

from browser_support import (BIN_DIR, SOURCE_DIR, Browser, Installation, build_package, eventually, json_lines,
                             make_test_certs, restore_environ, write_account)

USER = "alice"
PASSWORD = "p@ss w'rd\"&=<"
# The user agent of a browser the navigation page gives its feedback menu frame.
FIREFOX = "Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0"
HOSTILE_TEXT = "\"><img src=x onerror=window.kpgXss=1>\n1+1 is two"

PAGES = {
    "index.html": "<html><head><title>Home</title></head><body><p>Start.</p></body></html>",
    "router.html": "<html><head><title>Router setup</title></head><body><p>Install the router.</p></body></html>",
}


def shot(name):
    return os.path.join(BIN_DIR, "..", "screenshot-support-%s.png" % name)


def spki_of(pem):
    """The base64 SHA-256 of the certificate's public key (Chromium's form)."""
    key = subprocess.run(["openssl", "x509", "-in", pem, "-pubkey", "-noout"], check=True,
                         stdout=subprocess.PIPE).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key, check=True,
                         stdout=subprocess.PIPE).stdout
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der, check=True,
                            stdout=subprocess.PIPE).stdout
    import base64
    return base64.b64encode(digest).decode()


class SupportPagesInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        work = cls.work.name
        cls.saved_env = {k: os.environ.get(k) for k in ("XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "KELDO_CA_FILE")}
        cls.double = cls.inst = cls.browser = None
        try:
            cls._start_double(work)
            cls._account(work)
            cls._start_server(work)
            cls.browser = Browser(extra_args=["--ignore-certificate-errors-spki-list=" +
                                              spki_of(os.path.join(work, "certs", "server.pem"))])
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def _start_double(cls, work):
        certs = os.path.join(work, "certs")
        make_test_certs(certs)
        files = os.path.join(work, "files")
        os.makedirs(files)
        pages = {
            "support.html": "<html><head><title>Support</title></head><body><h1>Support site</h1></body></html>",
            "other.html": "<html><head><title>Other</title></head><body><h1>Another site</h1></body></html>",
            "fd.html": "<html><head><title>Feedback</title></head><body><h1>Online feedback</h1></body></html>",
            "adpage.html": "<html><body style='margin:0;background:#fe9;font:14px sans-serif'>"
                           "<p style='margin:8px'>Keldo Vell training: new courses.</p></body></html>",
            "ad.xml": "<?xml version='1.0' encoding='UTF-8'?><ad><width value='300'/><height value='80'/>"
                      "<url value='https://127.0.0.1:PORT/files/adpage.html?ctype=text/html'/></ad>",
        }
        cls.log = os.path.join(work, "requests.log")
        cls.double = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests", "support", "online_double.py"), "--log", cls.log,
             "--certs", certs, "--files", files, "--user", USER, "--password", PASSWORD],
            stdout=subprocess.PIPE, text=True)
        cls.https = json.loads(cls.double.stdout.readline())["https"]
        for name, text in pages.items():
            with open(os.path.join(files, name), "w", encoding="utf-8") as f:
                f.write(text.replace("PORT", str(cls.https)))
        os.environ["KELDO_CA_FILE"] = os.path.join(certs, "ca.pem")

    @classmethod
    def _account(cls, work):
        config = os.path.join(work, "config")
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        write_account(config, USER, PASSWORD)
        os.environ["XDG_CONFIG_HOME"] = config
        os.environ["XDG_RUNTIME_DIR"] = runtime

    @classmethod
    def _start_server(cls, work):
        cls.inst = Installation()
        root = cls.inst.root
        for name in ("libAccountInfo.so", "libDownload.so"):
            shutil.copy2(os.path.join(BIN_DIR, name), root + name)
        base = "https://127.0.0.1:%d" % cls.https
        with open(root + "appearance/publicinterface.properties", "w", encoding="utf-8") as f:
            f.write("logInSupportServlet.url.login.velgate=%s/velgate/login.do\n"
                    "logInQuorvServlet.url.login=\n"
                    "logInSupportServlet.url.fdbackOnline=%s/files/fd.html?ctype=text/html&actionFlag=feedback\n"
                    "ad.connect.url=%s/files/ad.xml\n" % (base, base, base))
        with open(root + "appearance/autologin_config.xml", "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?><autologin>'
                    '<entry host="127.0.0.1" loginType="velgate" priority="1"/></autologin>')
        cls.inst.add_web_file("adhost.html",
                              "<!DOCTYPE html><html><head><title>Host</title>"
                              "<link rel='stylesheet' type='text/css' href='/css/new/advertisement.css'>"
                              "<script type='text/javascript' src='/js/new/openAd.js'></script></head>"
                              "<body><h1>A page with the advertisement</h1></body></html>")
        src = os.path.join(work, "pages")
        for name, text in PAGES.items():
            path = os.path.join(src, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        package = build_package(src, os.path.join(work, "FB.kpg"), "FB", "1.0")
        if not cls.inst.start():
            raise RuntimeError("KeldoHS did not start: " + cls.inst.log())
        cls.inst.install_package(package)
        # The shell's login: the account is taken, the advertisement worker starts.
        head, _ = cls.inst.program_get("/refreshData.cgi?action=online")
        if " 200 " not in head.split("\r\n")[0]:
            raise RuntimeError("no login: " + head)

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

    def setUp(self):
        self.errors_before = len(self.browser.script_errors())

    def js(self, script, *args):
        return self.browser.driver.execute_script(script, *args)

    def requests(self, path):
        """The double's requests of the path, oldest first."""
        return [e for e in json_lines(self.log) if e.get("target", "").split("?")[0] == path]

    def script_errors(self):
        # The browser's refusal to hand mailto: to a program is no script error.
        return [e for e in self.browser.script_errors()[self.errors_before:]
                if "favicon" not in e and "mailto:" not in e]

    def auto_login(self, dest):
        return self.inst.url("/loginSupport.cgi?desktime=700&action=AutoLogin&url=" +
                             urllib.parse.quote(urllib.parse.quote(dest, safe=""), safe=""))

    def test_auto_login_logs_in_once_then_opens_the_destination(self):
        b = self.browser
        dest = "https://127.0.0.1:%d/files/support.html?ctype=text/html&x=1" % self.https
        logins = len(self.requests("/velgate/login.do"))
        b.open(self.auto_login(dest))
        self.assertTrue(eventually(lambda: b.driver.current_url == dest + "&from=KeldoVell"), b.driver.current_url)
        self.assertTrue(eventually(lambda: b.driver.find_elements("css selector", "h1")))
        posts = self.requests("/velgate/login.do")[logins:]
        self.assertEqual(len(posts), 1, posts)
        form = urllib.parse.parse_qs(posts[0]["body"])
        self.assertEqual(form["uid"], [USER])
        self.assertEqual(form["password"], [PASSWORD])
        self.assertEqual(posts[0]["method"], "POST")
        self.assertTrue(posts[0]["tls"])
        opened = self.requests("/files/support.html")
        self.assertEqual(opened[-1]["target"], "/files/support.html?ctype=text/html&x=1&from=KeldoVell")
        b.screenshot(shot("auto-login"))
        self.assertEqual(self.script_errors(), [])

    def test_an_unlisted_host_opens_without_a_login(self):
        b = self.browser
        dest = "https://localhost:%d/files/other.html?ctype=text/html" % self.https
        logins = len(self.requests("/velgate/login.do"))
        b.open(self.auto_login(dest))
        self.assertTrue(eventually(lambda: b.driver.current_url == dest + "&from=KeldoVell"), b.driver.current_url)
        self.assertEqual(len(self.requests("/velgate/login.do")), logins)
        self.assertEqual(self.script_errors(), [])

    def test_advertisement_frame_shows_and_closes(self):
        b = self.browser
        # A home page asks for the advertisement; the worker fetches it.
        self.inst.get("/index.cgi")
        answer = lambda: self.inst.page_get("/OpenAd.cgi?action=queryAdRefresh", "/index.cgi")[1].decode("utf-8", "replace")
        self.assertTrue(eventually(lambda: answer().startswith("Ad_succ"), 60), answer())
        b.open(self.inst.url("/adhost.html"))
        shown = lambda: self.js("var d = document.getElementById('kpg_adDiv');"
                                " return !!d && d.style.display == 'block';")
        self.assertTrue(eventually(shown), self.inst.log()[-2000:])
        frame = self.js("var f = document.getElementById('Iframe_ad');"
                        " return [f.getAttribute('src'), f.width, f.height];")
        self.assertTrue(frame[0].startswith("http://localhost:%d/loginSupport.cgi?action=AutoLogin&url=" %
                                            self.inst.port), frame)
        self.assertEqual(frame[1:], ["300", "100"])
        # The frame's page is the advertisement itself, marked.
        self.assertTrue(eventually(lambda: any(e["target"] == "/files/adpage.html?ctype=text/html&from=KeldoVell"
                                               for e in self.requests("/files/adpage.html"))))
        self.assertTrue(eventually(lambda: self.js(
            "return document.getElementById('CloseBtn').textContent;") == "Close"))
        b.screenshot(shot("advertisement"))
        self.js("document.getElementById('CloseBtn').click();")
        self.assertFalse(shown())
        self.assertIsNone(self.js("return document.getElementById('Iframe_ad');"))
        self.assertTrue(b.no_script_ran())
        self.assertEqual(self.script_errors(), [])

    def test_feedback_menu_and_mail_dialog(self):
        b = self.browser
        d = b.driver
        d.execute_cdp_cmd("Network.setUserAgentOverride", {"userAgent": FIREFOX})
        try:
            self._feedback(b, d)
        finally:
            d.switch_to.default_content()
            d.execute_cdp_cmd("Network.setUserAgentOverride", {"userAgent": ""})

    def _feedback(self, b, d):
        b.open(self.inst.url("/newkpg.cgi?fe=0&lib=FB&v=1.0&homepage="), "#kpg_rootUL li")
        self.assertTrue(b.wait_css("#kpg_feedbackIframe"))
        # A topic shown: the dialogs act on it.
        self.js("document.querySelector('#kpg_rootUL li[hib=\"1\"] img').click();")
        self.assertTrue(eventually(lambda: self.js(
            "return Array.prototype.some.call(document.querySelectorAll('#kpg_rootUL a'),"
            " function (a) { return a.textContent.indexOf('Router') == 0; });")))
        self.js("Array.prototype.filter.call(document.querySelectorAll('#kpg_rootUL a'),"
                " function (a) { return a.textContent.indexOf('Router') == 0; })[0].click();")
        self.assertTrue(eventually(lambda: self.js("return oTopic.topicId;")), self.js("return oTopic.topicId;"))
        # The menu: its picture, and wider while the pointer is on it.
        d.switch_to.frame("kpg_feedbackIframe")
        self.assertTrue(b.wait_css(".kpg_fd_menu_left_img"))
        self.assertTrue(self.js("return document.querySelector('.kpg_fd_menu_left_img').getAttribute('src');")
                        .endswith("fd_menu_left_en.png"))
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(d).move_to_element(d.find_element("css selector", ".kpg_fd_menu_left_img")).perform()
        d.switch_to.default_content()
        self.assertTrue(eventually(lambda: self.js(
            "return document.getElementById('kpg_feedbackIframe').style.width;") == "160px"))
        b.screenshot(shot("feedback-menu"))
        # Online: the support site's form for the topic, logged in.
        windows = d.window_handles
        d.switch_to.frame("kpg_feedbackIframe")
        self.js("document.querySelectorAll('.kpg_menu_span')[0].click();")
        d.switch_to.default_content()
        self.assertTrue(eventually(lambda: any("libID=FB" in e["target"] and "from=KeldoVell" in e["target"]
                                               for e in self.requests("/files/fd.html"))),
                        self.requests("/files/fd.html"))
        self.assertTrue(any("/supportBulletin.cgi" in u for u in b.requests()))
        online = [e["target"] for e in self.requests("/files/fd.html")][-1]
        self.assertIn("&topicID=", online)
        self.assertIn("&source=3", online)
        self.assertIn("&keldo_lang=en&topicTitle=Router+setup", online)
        for handle in d.window_handles:
            if handle not in windows:
                d.switch_to.window(handle)
                d.close()
        d.switch_to.window(windows[0])
        # By mail: the dialog of the topic.
        d.switch_to.frame("kpg_feedbackIframe")
        self.js("document.querySelectorAll('.kpg_menu_span')[2].click();")
        d.switch_to.default_content()
        self.assertTrue(eventually(lambda: self.js(
            "return document.getElementById('kpg_topIframe').style.display;") == "block"))
        d.switch_to.frame("kpg_topIframe")
        self.assertTrue(b.wait_css("frame#frameCgi"))
        d.switch_to.frame("frameCgi")
        self.assertTrue(b.wait_css("#feedbackForm"))
        self.assertEqual(self.js("return document.getElementById('libId').value;"), "FB")
        self.assertNotEqual(self.js("return document.getElementById('topicId').value;"), "")
        self.assertTrue(self.js("return document.getElementById('topicURL').value;").endswith("router.html"))
        # Without a score the box says so and nothing is sent.
        d.find_element("id", "subBtn").click()
        alert = d.switch_to.alert
        self.assertEqual(alert.text, "Please give the topic a score.")
        alert.accept()
        d.find_element("id", "star_4").click()
        self.assertEqual(self.js("return Array.prototype.map.call(document.querySelectorAll('.star a'),"
                                 " function (a) { return a.className; });"), ["on"] * 4 + [""])
        d.find_element("id", "type_error").click()
        d.find_element("id", "content").send_keys(HOSTILE_TEXT)
        d.find_element("id", "company").send_keys("Ann")
        b.screenshot(shot("feedback-dialog"))
        d.find_element("id", "subBtn").click()
        link = lambda: self.js("var a = document.getElementById('kpg_feedbackMailto');"
                               " return a ? a.getAttribute('href') : '';")
        self.assertTrue(eventually(lambda: link().startswith("mailto:support@example.com?subject=")), link())
        body = link().split("&body=", 1)[1]
        self.assertIn("Score%3A4%0AType%3AError%0A", body)
        self.assertIn("%22%3E%3Cimg src%3Dx onerror%3Dwindow.kpgXss%3D1%3E%0A1%2B1 is two", body)
        self.assertTrue(body.endswith("%0AName%3AAnn%0A"), body)
        self.assertTrue(b.no_script_ran())
        d.switch_to.default_content()
        self.assertTrue(b.no_script_ran())
        self.assertEqual(self.script_errors(), [])


if __name__ == "__main__":
    unittest.main()
