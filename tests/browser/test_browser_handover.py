"""A page of the real KeldoHS in headless Chromium hands download requests
to the download assistant through the extension and its host program
(npKeldoNpapi), laid out by `make root`; the assistant is its program's
double. Pages of another origin get no page objects.
"""

import json
import os
import shutil
import unittest

from browser_support import Browser, Installation, eventually
from handover_support import (EXTENSION, HOST_NAME, VERSION, HandoverUser, PageServer, chromium_id, host_manifest,
                              open_with_objects, settle, test_page, write_registry)

PAGE = "/handover/chromium.html"
FOREIGN_HOST = "127.0.0.2"

# The local page: the objects, and an iframe of another origin (set by the
# test) that posts a call in the relay's form to this page's window.
LOCAL_SCRIPT = """
window.framePosted = false;
window.addEventListener('message', function (e) {
  if (e.data && e.data.framePosted) window.framePosted = true;
});
function loadForeignFrame(url) {
  var f = document.createElement('iframe');
  f.src = url;
  document.body.appendChild(f);
}
"""

# The same file served from another origin: it posts a call in the relay's
# form to itself and to the page that framed it.
FOREIGN_SCRIPT = """
var call = {__keldowisp: 'call', id: 1, object: 'npKeldoNpapi', method: 'ClickLanunchExe',
            args: ["{'url':'http://foreign.example/a.zip'}"]};
window.postMessage(call, '*');
if (window.parent !== window) {
  window.parent.postMessage(call, '*');
  window.parent.postMessage({framePosted: true}, '*');
}
"""


class HandoverInChromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.user = HandoverUser()
        cls.inst = Installation()
        cls.inst.add_web_file(PAGE[1:], test_page(LOCAL_SCRIPT))
        assert cls.inst.start(), "the server did not start"
        cls.foreign = PageServer(test_page(FOREIGN_SCRIPT, embed=False), FOREIGN_HOST)
        # A page at a local address whose scripts run in an origin of their
        # own, as a package's pages do.
        cls.sandboxed = PageServer(test_page(FOREIGN_SCRIPT, embed=False), "127.0.0.1",
                                   [("Content-Security-Policy", "sandbox allow-scripts")])
        # The browser finds the host through its profile's folder.
        cls.profile = os.path.join(cls.user.dir, "chromium profile")
        hosts = os.path.join(cls.profile, "NativeMessagingHosts")
        os.makedirs(hosts)
        with open(os.path.join(hosts, HOST_NAME + ".json"), "w", encoding="utf-8") as f:
            json.dump(host_manifest({"allowed_origins": ["chrome-extension://%s/" % chromium_id()]}), f)
        cls.browser = Browser(extra_args=("--user-data-dir=" + cls.profile, "--load-extension=" + EXTENSION,
                                          "--disable-background-networking"),
                              exclude_switches=("disable-extensions",))
        cls.browser.driver.set_script_timeout(120)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.foreign.stop()
        cls.sandboxed.stop()
        cls.inst.stop()
        cls.user.restore()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.errors_before = len(self.browser.script_errors())
        self.user.set_path(self.user.program)

    def tearDown(self):
        self.assertEqual(self.browser.script_errors()[self.errors_before:], [])

    @property
    def driver(self):
        return self.browser.driver

    def open_local(self):
        self.assertTrue(open_with_objects(self.driver, self.inst.url(PAGE)), "the page objects did not come")

    def call(self, expression):
        return settle(self.driver, expression)

    def new_starts(self, before):
        return self.user.starts()[before:]

    def test_results_reach_the_page(self):
        self.open_local()
        request = "{'url':'http://downloads.example/\u4e2d\u6587.zip'}\nsecond line"
        before = len(self.user.starts())
        self.assertEqual(self.call("npKeldoNpapi.ClickLanunchExe(%r)" % request), ["ok", True])
        starts = self.new_starts(before)
        self.assertEqual(len(starts), 1)
        self.assertEqual(starts[0]["argv"], [os.path.join(self.user.request_dir, "Fcookiefile")])
        self.assertEqual(self.user.request_bytes(starts[0]), request.replace("\n", "\r\n").encode("gbk"))

        batch = '<?xml version="1.0" encoding="UTF-8" ?><root><item url="http://downloads.example/b.zip"/></root>'
        self.assertEqual(self.call("npKeldoNpapi.ClickLanunchExeForBatch(%r)" % batch), ["ok", True])
        self.assertEqual(self.call("KeldoActive.ClickLanunchExe('one')"), ["ok", "success"])
        starts = self.new_starts(before)
        self.assertEqual(len(starts), 3)
        self.assertEqual(starts[1]["argv"], [os.path.join(self.user.request_dir, "Foxbatchfile.xml"), "batch", "true"])
        self.assertEqual(self.user.request_bytes(starts[1]), batch.encode("gbk"))
        self.assertEqual(starts[2]["argv"], [os.path.join(self.user.request_dir, "IEcookiefile"), "false"])

        self.assertEqual(self.call("KeldoActive.GetVersion()"), ["ok", VERSION])
        self.assertEqual(self.call("npKeldoNpapi.GetVersion()"), ["ok", True])
        self.assertEqual(self.call("KeldoActive.ConcatString('lib', 'http://a/')"), ["ok", "libhttp://a/"])

        # Without the assistant's program: failed, no start; the version
        # the other way.
        self.user.set_path(os.path.join(self.user.dir, "no such program"))
        self.assertEqual(self.call("KeldoActive.ClickLanunchExe('one')"), ["ok", "failed"])
        self.assertEqual(self.call("npKeldoNpapi.ClickLanunchExe('one')"), ["ok", False])
        self.assertEqual(len(self.new_starts(before)), 3)
        write_registry(self.user.config, {"downloadexe_path": self.user.program, "keldowisp_version": "1.0"})
        self.assertEqual(self.call("KeldoActive.GetVersion()"), ["ok", "1.0"])
        self.assertEqual(self.call("npKeldoNpapi.GetVersion()"), ["ok", False])

    def test_the_embed_form_and_the_objects_own_answers(self):
        self.open_local()
        before = len(self.user.starts())
        plugin = "document.getElementById('plugin')"
        self.assertEqual(self.call(plugin + ".ClickLanunchExe('from the embed')"), ["ok", True])
        self.assertEqual(self.user.request_bytes(self.new_starts(before)[0]), b"from the embed")
        self.assertEqual(self.call(plugin + ".GetVersion()"), ["ok", True])
        # Another embed has none of it.
        self.assertIsNone(self.driver.execute_script(
            "var e = document.createElement('embed'); e.type = 'video/other'; return e.ClickLanunchExe || null;"))
        # jsCallbackFun can be set, never read; the default call; no
        # arguments starts nothing.
        self.assertEqual(self.driver.execute_script(
            "npKeldoNpapi.jsCallbackFun = function () {}; npKeldoNpapi.jsCallbackFun = {};"
            "return npKeldoNpapi.jsCallbackFun === undefined;"), True)
        self.assertEqual(self.call("npKeldoNpapi()"), ["ok", "default method return val"])
        self.assertEqual(self.call("npKeldoNpapi.ClickLanunchExe()"), ["ok", True])
        self.assertEqual(len(self.new_starts(before)), 1)

    def test_an_unknown_method_rejects(self):
        self.open_local()
        for expression in ("npKeldoNpapi.LaunchDownLoadExe('x')", "KeldoActive.NoSuchMethod()"):
            answer = self.call(expression)
            self.assertEqual(answer[0], "err", expression)
            self.assertIn("no method", answer[1])

    def test_pages_of_another_origin_cannot_hand_over(self):
        before = len(self.user.starts())
        for page in (self.foreign.url, self.sandboxed.url):
            self.driver.get(page)
            self.assertTrue(eventually(lambda: self.driver.execute_script("return document.readyState") == "complete"))
            self.assertEqual(self.driver.execute_script(
                "return [typeof window.npKeldoNpapi, typeof window.KeldoActive]"), ["undefined", "undefined"], page)
        # Framed in a page of ours, its message to our page passes neither.
        self.open_local()
        self.driver.execute_script("loadForeignFrame(arguments[0])", self.foreign.url)
        self.assertTrue(eventually(lambda: self.driver.execute_script("return window.framePosted")))
        # A call of the page itself comes after anything those messages
        # could have started.
        self.assertEqual(self.call("npKeldoNpapi.ClickLanunchExe('ours')"), ["ok", True])
        starts = self.new_starts(before)
        self.assertEqual([self.user.request_bytes(s) for s in starts], [b"ours"])

    def test_the_context_menu_entry_hands_a_link_over(self):
        self.driver.get("chrome-extension://%s/hook.html" % chromium_id())
        menus = self.call("chrome.runtime.sendMessage({hook: 'menus'})")
        self.assertEqual(menus, ["ok", [{"id": "keldowisp-download", "title": "Download with Keldo Vell",
                                         "contexts": ["link", "image"]}]])
        before = len(self.user.starts())
        page = self.inst.url(PAGE)
        answer = self.call("chrome.runtime.sendMessage({hook: 'click', info: {linkUrl: "
                           "'http://downloads.example/files/manual.zip', linkText: '\u624b\u518c', "
                           "pageUrl: %r}})" % page)
        self.assertEqual(answer, ["ok", {"result": True}])
        starts = self.new_starts(before)
        self.assertEqual(len(starts), 1)
        self.assertEqual(starts[0]["argv"], [os.path.join(self.user.request_dir, "Fcookiefile")])

        def twice(text):
            return self.driver.execute_script("return escape(escape(arguments[0]))", text)

        expected = "{'url':'%s','title':'%s','frompage':'%s','isneedconf':'true'}" % (
            twice("http://downloads.example/files/manual.zip"), twice("\u624b\u518c"), twice(page))
        self.assertEqual(self.user.request_bytes(starts[0]), expected.encode("gbk"))


if __name__ == "__main__":
    unittest.main()
