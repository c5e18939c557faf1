"""The registration program KeldoWispReg puts the browser side in place for
Firefox ESR (Debian's firefox-esr, headless, without WebDriver) in a home of
the test's own: Firefox makes a real profile, the registration copies the
extension package into it and writes the host manifest, and a page of the
real KeldoHS then hands a request to the assistant's double; after a
repair it does so again.
"""

import os
import subprocess
import unittest

from browser_support import Installation, eventually
from handover_support import (FIREFOX, FIREFOX_PAGE_SCRIPT, FIREFOX_REQUEST, HOST_NAME, ROOT_DIR, Recorder,
                              RegisteredUser, gecko_id, test_page, write_user_prefs)

PAGE = "/handover/firefox.html"


class RegistrationForFirefox(unittest.TestCase):
    def setUp(self):
        self.user = RegisteredUser()
        self.inst = Installation()
        self.inst.add_web_file(PAGE[1:], test_page(FIREFOX_PAGE_SCRIPT))
        self.assertTrue(self.inst.start(), "the server did not start")
        self.env = dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1", MOZ_HEADLESS="1")
        self.firefox = None
        self.recorders = []

    def tearDown(self):
        self.end_firefox()
        for recorder in self.recorders:
            recorder.stop()
        self.inst.stop()
        self.user.restore()

    def end_firefox(self):
        """Ends the Firefox this test started, by its process id."""
        if self.firefox and self.firefox.poll() is None:
            self.firefox.kill()
            self.firefox.wait(60)
        self.firefox = None

    def hand_over_once(self, profile):
        """Opens the page in Firefox on the profile until its calls are
        reported and the double has one request more; the reports."""
        recorder = Recorder()
        self.recorders.append(recorder)
        before = len(self.user.starts())
        url = self.inst.url(PAGE) + "?report=" + recorder.url
        self.firefox = subprocess.Popen([FIREFOX, "--headless", "--no-remote", "--profile", profile, url],
                                        env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.assertTrue(eventually(lambda: len(recorder.calls()) == 3 and len(self.user.starts()) >= before + 2,
                                   180, 0.2),
                        "reports %r, starts %r" % (recorder.reports, self.user.starts()))
        self.end_firefox()
        self.assertEqual([r for r in recorder.reports if "call" not in r], [])
        return recorder.calls(), self.user.starts()[before:]

    def test_the_registration_installs_the_package_into_a_real_profile(self):
        profiles = os.path.join(self.user.home, ".mozilla", "firefox")
        profile = os.path.join(profiles, "test.keldo")
        made = subprocess.run([FIREFOX, "--headless", "-CreateProfile", "test " + profile], env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=300)
        self.assertEqual(made.returncode, 0)
        self.assertTrue(os.path.isdir(profile))
        # A profile that has an extension has this folder; the test's
        # preferences load an unsigned package without a question.
        os.makedirs(os.path.join(profile, "extensions"))
        write_user_prefs(profile)

        self.assertEqual(self.user.register("ActivexRegister"), 0)
        package = gecko_id() + ".xpi"
        with open(os.path.join(ROOT_DIR, "xpi", package), "rb") as f:
            built = f.read()
        with open(os.path.join(profile, "extensions", package), "rb") as f:
            self.assertEqual(f.read(), built)
        self.assertTrue(os.path.isfile(os.path.join(self.user.home, ".mozilla", "native-messaging-hosts",
                                                    HOST_NAME + ".json")))

        version = self.user.text("keldowisp.version.value")
        calls, starts = self.hand_over_once(profile)
        self.assertEqual(calls, [{"call": "ClickLanunchExe", "result": True},
                                 {"call": "ClickLanunchExeForBatch", "result": True},
                                 {"call": "GetVersion", "result": version}])
        self.assertEqual(starts[0]["argv"], [os.path.join(self.user.request_dir, "Fcookiefile")])
        self.assertEqual(self.user.request_bytes(starts[0]), FIREFOX_REQUEST.replace("\n", "\r\n").encode("gbk"))

        # The repair takes the package out of the profile and puts it back.
        self.assertEqual(self.user.register("ShortCutRepair"), 0)
        with open(os.path.join(profile, "extensions", package), "rb") as f:
            self.assertEqual(f.read(), built)
        calls, starts = self.hand_over_once(profile)
        self.assertEqual(calls[0], {"call": "ClickLanunchExe", "result": True})
        self.assertEqual(self.user.request_bytes(starts[0]), FIREFOX_REQUEST.replace("\n", "\r\n").encode("gbk"))


if __name__ == "__main__":
    unittest.main()
