"""A page of the real KeldoHS in headless Firefox ESR (Debian's firefox-esr,
without WebDriver) hands download requests to the download assistant
through the laid-out extension package and host program. The profile loads
the unsigned package from its extensions/ folder; the page reports its
results and script errors to a recording server of the test.
"""

import json
import os
import shutil
import subprocess
import unittest

from browser_support import Installation, eventually
from handover_support import (FIREFOX, FIREFOX_BATCH as BATCH, FIREFOX_PAGE_SCRIPT, FIREFOX_REQUEST as REQUEST,
                              HOST_NAME, ROOT_DIR, VERSION, HandoverUser, Recorder, gecko_id, host_manifest,
                              test_page, write_user_prefs)

PAGE = "/handover/firefox.html"


class HandoverInFirefox(unittest.TestCase):
    def setUp(self):
        self.user = HandoverUser()
        self.inst = Installation()
        self.inst.add_web_file(PAGE[1:], test_page(FIREFOX_PAGE_SCRIPT))
        self.assertTrue(self.inst.start(), "the server did not start")
        self.recorder = Recorder()
        self.home = os.path.join(self.user.dir, "home")
        self.profile = os.path.join(self.user.dir, "profile")
        os.makedirs(os.path.join(self.profile, "extensions"))
        write_user_prefs(self.profile)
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

        calls = self.recorder.calls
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
