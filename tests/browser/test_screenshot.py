"""scripts/screenshot saves a PNG of a page of the running server."""

import os
import subprocess
import tempfile
import unittest

from browser_support import SOURCE_DIR, Installation


class Screenshot(unittest.TestCase):
    def test_saves_png(self):
        inst = Installation()
        try:
            self.assertTrue(inst.start())
            with tempfile.TemporaryDirectory() as out:
                png = os.path.join(out, "page.png")
                done = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "scripts", "screenshot"),
                                       inst.url("/libnotexist.cgi"), png, "--width", "800", "--height", "600",
                                       "--wait", "#errorMsg"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                      text=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stdout)
                with open(png, "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        finally:
            inst.stop()


if __name__ == "__main__":
    unittest.main()
