"""The extension's manifest (npKeldoNpapi/extension/) holds what Chromium and
Firefox each need of one folder, and the Firefox package laid out by
`make root` is that folder.
"""

import base64
import hashlib
import json
import os
import re
import unittest
import zipfile

SOURCE_DIR = os.environ.get("KELDO_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BIN_DIR = os.environ.get("KELDO_BIN_DIR", os.path.join(SOURCE_DIR, "build", "bin"))
EXTENSION = os.path.join(SOURCE_DIR, "npKeldoNpapi", "extension")
LOCAL_PAGES = ["http://127.0.0.1/*", "http://localhost/*"]


class ExtensionManifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(EXTENSION, "manifest.json"), encoding="utf-8") as f:
            cls.manifest = json.load(f)

    def test_both_browsers_find_what_they_need(self):
        m = self.manifest
        self.assertEqual(m["manifest_version"], 3)
        # Firefox: the identifier, e-mail form; Chromium: a fixed key.
        self.assertRegex(m["browser_specific_settings"]["gecko"]["id"], r"^[A-Za-z0-9._-]+@[A-Za-z0-9._-]+$")
        self.assertTrue(m["key"])
        # Chromium runs a service worker, Firefox background scripts: one file.
        background = m["background"]
        self.assertEqual(background["scripts"], [background["service_worker"]])
        self.assertEqual(sorted(m["permissions"]), ["contextMenus", "nativeMessaging"])
        self.assertNotIn("host_permissions", m)
        for name in [background["service_worker"]] + [js for cs in m["content_scripts"] for js in cs["js"]]:
            self.assertTrue(os.path.isfile(os.path.join(EXTENSION, name)), name)

    def test_the_page_objects_go_only_into_the_local_servers_pages(self):
        scripts = self.manifest["content_scripts"]
        worlds = {cs.get("world", "ISOLATED"): cs for cs in scripts}
        self.assertEqual(sorted(worlds), ["ISOLATED", "MAIN"])
        self.assertEqual(worlds["MAIN"]["js"], ["page.js"])
        self.assertEqual(worlds["ISOLATED"]["js"], ["relay.js"])
        for cs in scripts:
            self.assertEqual(cs["matches"], LOCAL_PAGES)
            self.assertEqual(cs["run_at"], "document_start")

    def test_the_host_name_is_one_chromium_admits(self):
        with open(os.path.join(EXTENSION, "background.js"), encoding="utf-8") as f:
            host = re.search(r'const HOST = "([^"]+)"', f.read()).group(1)
        self.assertRegex(host, r"^[a-z0-9_]+(\.[a-z0-9_]+)*$")

    def test_the_programs_know_the_extension_by_its_own_identities(self):
        """The registration writes the host manifests from the names in
        npKeldoNpapi/BrowserIdentity.h: they are the manifest's."""
        with open(os.path.join(SOURCE_DIR, "npKeldoNpapi", "BrowserIdentity.h"), encoding="utf-8") as f:
            header = f.read()

        def constant(name):
            return re.search(r'\b%s = "([^"]+)"' % name, header).group(1)

        self.assertEqual(constant("kFirefoxExtensionId"), self.manifest["browser_specific_settings"]["gecko"]["id"])
        # Chromium's id: the first 16 bytes of the SHA-256 of the public key,
        # each half-byte a letter from a to p.
        digest = hashlib.sha256(base64.b64decode(self.manifest["key"])).hexdigest()[:32]
        self.assertEqual(constant("kChromiumExtensionId"), "".join(chr(ord("a") + int(c, 16)) for c in digest))
        with open(os.path.join(EXTENSION, "background.js"), encoding="utf-8") as f:
            self.assertEqual(constant("kNativeHostName"), re.search(r'const HOST = "([^"]+)"', f.read()).group(1))

    def test_the_laid_out_package_is_the_folder(self):
        package = os.path.join(BIN_DIR, os.pardir, "root", "xpi",
                               self.manifest["browser_specific_settings"]["gecko"]["id"] + ".xpi")
        if not os.path.exists(package):
            self.skipTest("make root has not laid out the installation folder")
        with zipfile.ZipFile(package) as z:
            self.assertEqual(sorted(z.namelist()), sorted(os.listdir(EXTENSION)))
            self.assertEqual(json.loads(z.read("manifest.json")), self.manifest)


if __name__ == "__main__":
    unittest.main()
