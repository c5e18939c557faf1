"""A page of the real KeldoHS in headless Firefox ESR (Debian's firefox-esr,
without WebDriver) hands download requests to the download assistant
through the laid-out extension package and host program. The profile loads
the unsigned package from its extensions/ folder; the page reports its
results and script errors to a recording server of the test.
"""

import http.server
import json
import os
import shutil
import socketserver
import subprocess
import threading
import unittest

from browser_support import Installation, eventually
from handover_support import ROOT_DIR, HOST_NAME, VERSION, HandoverUser, gecko_id, host_manifest, test_page

FIREFOX = "/usr/bin/firefox-esr"
PAGE = "/handover/firefox.html"
REQUEST = "{'url':'http://downloads.example/\u4e2d\u6587.zip','title':'\u624b\u518c'}\nsecond line"
BATCH = '<?xml version="1.0" encoding="UTF-8" ?><root><item url="http://downloads.example/b.zip"/></root>'

# Runs on load: reloads itself until the extension has given it the
# objects, then makes its three calls one after another and reports each
# result and every script error.
PAGE_SCRIPT = """
var reportTo = new URLSearchParams(location.search).get('report');
function report(entry) { navigator.sendBeacon(reportTo, JSON.stringify(entry)); }
window.addEventListener('error', function (e) { report({error: String(e.message)}); });
window.addEventListener('unhandledrejection', function (e) { report({error: String(e.reason)}); });
window.addEventListener('load', function () {
  if (typeof window.npKeldoNpapi !== 'function') {
    setTimeout(function () { location.reload(); }, 200);
    return;
  }
  function settle(name, promise) {
    return promise.then(function (r) { report({call: name, result: r}); },
                        function (e) { report({call: name, error: String((e && e.message) || e)}); });
  }
  settle('ClickLanunchExe', npKeldoNpapi.ClickLanunchExe(%s))
    .then(function () { return settle('ClickLanunchExeForBatch', npKeldoNpapi.ClickLanunchExeForBatch(%s)); })
    .then(function () { return settle('GetVersion', KeldoActive.GetVersion()); });
});
""" % (json.dumps(REQUEST), json.dumps(BATCH))

USER_PREFS = {
    # The profile's own package loads unsigned and without a prompt.
    "xpinstall.signatures.required": False,
    "extensions.autoDisableScopes": 0,
    "extensions.enabledScopes": 15,
    # No updates, telemetry or first-run pages.
    "app.update.enabled": False,
    "app.update.auto": False,
    "extensions.update.enabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.unified": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "startup.homepage_welcome_url": "",
    "browser.aboutwelcome.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "network.proxy.type": 0,
}


class Recorder:
    """Takes the page's reports (POST bodies, JSON) on 127.0.0.1."""

    def __init__(self):
        self.reports = []
        reports = self.reports

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                try:
                    reports.append(json.loads(body.decode("utf-8")))
                except ValueError:
                    reports.append({"error": "unreadable report %r" % body})
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/report" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class HandoverInFirefox(unittest.TestCase):
    def setUp(self):
        self.user = HandoverUser()
        self.inst = Installation()
        self.inst.add_web_file(PAGE[1:], test_page(PAGE_SCRIPT))
        self.assertTrue(self.inst.start(), "the server did not start")
        self.recorder = Recorder()
        self.home = os.path.join(self.user.dir, "home")
        self.profile = os.path.join(self.user.dir, "profile")
        os.makedirs(os.path.join(self.profile, "extensions"))
        with open(os.path.join(self.profile, "user.js"), "w", encoding="utf-8") as f:
            for name, value in USER_PREFS.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        package = gecko_id() + ".xpi"
        shutil.copy(os.path.join(ROOT_DIR, "xpi", package), os.path.join(self.profile, "extensions", package))
        hosts = os.path.join(self.home, ".mozilla", "native-messaging-hosts")
        os.makedirs(hosts)
        with open(os.path.join(hosts, HOST_NAME + ".json"), "w", encoding="utf-8") as f:
            json.dump(host_manifest({"allowed_extensions": [gecko_id()]}), f)
        self.firefox = None

    def tearDown(self):
        if self.firefox and self.firefox.poll() is None:
            self.firefox.kill()
            self.firefox.wait(60)
        self.recorder.stop()
        self.inst.stop()
        self.user.restore()

    def test_a_page_hands_requests_over_through_the_extension(self):
        env = dict(os.environ, HOME=self.home, MOZ_CRASHREPORTER_DISABLE="1", MOZ_HEADLESS="1")
        env.pop("DISPLAY", None)
        url = self.inst.url(PAGE) + "?report=" + self.recorder.url
        self.firefox = subprocess.Popen([FIREFOX, "--headless", "--no-remote", "--profile", self.profile, url],
                                        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

        def calls():
            return [r for r in self.recorder.reports if "call" in r]

        self.assertTrue(eventually(lambda: len(calls()) == 3 and len(self.user.starts()) == 2, 180, 0.2),
                        "reports %r, starts %r" % (self.recorder.reports, self.user.starts()))
        self.firefox.kill()
        self.firefox.wait(60)

        self.assertEqual(calls(), [{"call": "ClickLanunchExe", "result": True},
                                   {"call": "ClickLanunchExeForBatch", "result": True},
                                   {"call": "GetVersion", "result": VERSION}])
        self.assertEqual([r for r in self.recorder.reports if "call" not in r], [])
        single, batch = self.user.starts()
        folder = self.user.request_dir
        self.assertEqual(single["argv"], [os.path.join(folder, "Fcookiefile")])
        self.assertEqual(self.user.request_bytes(single), REQUEST.replace("\n", "\r\n").encode("gbk"))
        self.assertEqual(batch["argv"], [os.path.join(folder, "Foxbatchfile.xml"), "batch", "true"])
        self.assertEqual(self.user.request_bytes(batch), BATCH.encode("gbk"))


if __name__ == "__main__":
    unittest.main()
