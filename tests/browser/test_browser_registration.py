"""The registration program KeldoWispReg puts the browser side in place for
Chromium in a home of the test's own: Chromium runs on the profile folder
whose host manifest the registration wrote, with the extension copy of the
per-user folder, and pages of the real KeldoHS and of the support site hand
requests to the assistant's double; the context-menu entry carries the
installation's text; after a repair the calls still work.
"""

import os
import shutil
import tempfile
import unittest

from browser_support import Browser, Installation, eventually, make_test_certs
from handover_support import PageServer, RegisteredUser, chromium_id, open_with_objects, settle, test_page

PAGE = "/handover/registered.html"
SUPPORT_HOST = "support.keldo.test"
MENU_TITLE = "Fetch with Keldo \u4e0b\u8f7d (test)"


class RegistrationForChromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.user = RegisteredUser()
        cls.user.add_program_text("appearance/support.ini", "supportSiteHost=" + SUPPORT_HOST)
        cls.user.add_program_text("appearance/publicinterface.properties",
                                  "keldowisp.reg.activex.right.menu=" + MENU_TITLE)
        assert cls.user.register("ActivexRegister") == 0, "the registration failed"
        cls.inst = Installation()
        cls.inst.add_web_file(PAGE[1:], test_page(""))
        assert cls.inst.start(), "the server did not start"
        cls.certs = tempfile.mkdtemp(prefix="keldo-certs-")
        make_test_certs(cls.certs)
        # The support site's page over HTTPS on 127.0.0.1, where Chromium
        # maps the site's name.
        cls.support = PageServer(test_page("", embed=False), "127.0.0.1",
                                 certificate=os.path.join(cls.certs, "server.pem"), url_host=SUPPORT_HOST)
        # The profile folder the registration wrote NativeMessagingHosts/
        # into, and the extension copy it made.
        cls.browser = Browser(
            extra_args=("--user-data-dir=" + os.path.join(cls.user.config, "chromium"),
                        "--load-extension=" + os.path.join(cls.user.wisp_dir, "browser-extension"),
                        "--host-resolver-rules=MAP %s 127.0.0.1" % SUPPORT_HOST,
                        "--ignore-certificate-errors", "--disable-background-networking"),
            exclude_switches=("disable-extensions",))
        cls.browser.driver.set_script_timeout(120)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.support.stop()
        cls.inst.stop()
        cls.user.restore()
        shutil.rmtree(cls.certs, ignore_errors=True)

    @property
    def driver(self):
        return self.browser.driver

    def hand_over(self, url, text):
        """The page at url hands the text over; the double's new start."""
        self.assertTrue(open_with_objects(self.driver, url), "the page objects did not come to " + url)
        before = len(self.user.starts())
        self.assertEqual(settle(self.driver, "npKeldoNpapi.ClickLanunchExe(%r)" % text), ["ok", True])
        self.assertTrue(eventually(lambda: len(self.user.starts()) == before + 1))
        start = self.user.starts()[before]
        self.assertEqual(start["argv"], [os.path.join(self.user.request_dir, "Fcookiefile")])
        self.assertEqual(self.user.request_bytes(start), text.encode("gbk"))
        return start

    def test_1_the_pages_hand_requests_over(self):
        self.hand_over(self.inst.url(PAGE), "{'url':'http://downloads.example/\u4e2d\u6587.zip'}")
        self.hand_over(self.support.url, "{'url':'https://support.keldo.test/a.zip'}")

    def test_2_the_context_menu_entry_carries_the_installations_text(self):
        self.driver.get("chrome-extension://%s/hook.html" % chromium_id())
        self.assertEqual(settle(self.driver, "chrome.runtime.sendMessage({hook: 'menus'})"),
                         ["ok", [{"id": "keldowisp-download", "title": MENU_TITLE, "contexts": ["link", "image"]}]])

    def test_3_after_a_repair_the_call_still_works(self):
        self.assertEqual(self.user.register("ShortCutRepair"), 0)
        self.hand_over(self.inst.url(PAGE), "after the repair")
        self.hand_over(self.support.url, "after the repair, from the support site")


if __name__ == "__main__":
    unittest.main()
