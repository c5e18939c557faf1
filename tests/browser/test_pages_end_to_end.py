"""Topic pages and library files through the real KeldoHS with a package
installed by the library service: exact heads and policies, the wrapper,
no-topic and frame pages, raw entries, the empty and 404 answers, kept-alive
and closed connections, hostile request values, and the guard table."""

import os
import re
import socket
import tempfile
import unittest
import urllib.parse

from browser_support import Installation
from pages_fixture import make_package

# The topic frame's policy: only our scripts, marked with the answer's nonce.
POLICY = re.compile(r"^Content-Security-Policy: default-src 'self' 'unsafe-inline' data: blob:, "
                    r"script-src 'nonce-([0-9a-f]{32})', base-uri 'self', form-action 'self'$")
PREFIX = "/pages/L/V/L/V/resources/"


class PagesEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.package = make_package(cls.work.name, os.path.join(cls.work.name, "L.kpg"))
        cls.inst = Installation()
        if not cls.inst.start():
            cls.inst.stop()
            raise RuntimeError("KeldoHS did not start")
        cls.added = cls.inst.install_package(cls.package)

    @classmethod
    def tearDownClass(cls):
        cls.inst.stop()
        cls.work.cleanup()

    def test_package_was_added(self):
        self.assertIn(self.added, ("13", "18"), self.inst.log()[-2000:])

    def test_topic_is_page_bytes_then_insert(self):
        head, body = self.inst.get(PREFIX + "index.html?id=t_index_html")
        lines = head.split("\r\n")
        self.assertEqual(lines[0], "HTTP/1.1 200 OK")
        self.assertIn("Content-Type: text/html;charset=utf-8", lines)
        nonces = [m.group(1) for m in map(POLICY.match, lines) if m]
        self.assertEqual(len(nonces), 1, head)
        self.assertIn("Content-Length: %d" % len(body), lines)
        page = b"<html><head><title>Home</title></head><body><p>The router guide.</p></body></html>"
        self.assertTrue(body.startswith(page), body[:200])
        insert = body[len(page):].decode("utf-8")
        self.assertTrue(insert.startswith(
            '<link rel="stylesheet" type="text/css" href="http://127.0.0.1:%d/css/topic.css?time=20240601" />\n'
            % self.inst.port), insert[:300])
        self.assertEqual(insert.count("<script"), insert.count('<script nonce="%s"' % nonces[0]), insert)

    def test_wrapper_no_topic_and_frame_pages(self):
        _, wrapper = self.inst.get(PREFIX + "doc.pdf?keyword=router")
        self.assertIn(b'var src = "/pages/L/V/L/V/resources/doc.pdf?nonhtml=1\\u0026keyword=router";', wrapper)
        _, none = self.inst.get(PREFIX + "missing.html?id=t9")
        self.assertIn(b"parent.clearPath(false);", none)
        self.assertIn(b'parent.controlNavi("true","t9","","","")', none)
        _, frame = self.inst.get("/frameset.cgi?type=addNote&libId=L&v=V")
        self.assertIn(b'src="/addnote.cgi?type=addNote&amp;libId=L&amp;v=V"', frame)
        _, unlisted = self.inst.get("/frameset.cgi?type=javascript:alert(1)")
        self.assertIn(b'<frame id="frameCgi" name="frameCgi" src=""', unlisted)
        _, missing = self.inst.get("/libnotexist.cgi?HistoryNullError=true")
        self.assertIn(b'<span id="errorMsg">', missing)

    def test_raw_entries_and_empty_answers(self):
        head, body = self.inst.get(PREFIX + "image.png")
        self.assertIn("Content-Disposition: inline; filename=\"image.png\"", head)
        self.assertIn("Content-Type: image/png;charset=utf-8", head)
        self.assertIn("Content-Security-Policy: sandbox", head)
        self.assertIn("X-Content-Type-Options: nosniff", head)
        self.assertEqual(body, b"\x89PNG fake")
        head, body = self.inst.get(PREFIX + "doc.pdf?nonhtml=1")
        self.assertIn("Content-Type: application/pdf;charset=utf-8", head)
        self.assertNotIn("sandbox", head)
        head, body = self.inst.get("/pages/Z/1/Z/1/resources/index.html")
        self.assertTrue(head.startswith("HTTP/1.1 200 OK"), head)
        self.assertEqual(body, b"")
        head, body = self.inst.get(PREFIX + "missing.css")
        self.assertIn("Content-Length: 0", head)
        self.assertIn("Content-Type: text/html;charset=utf-8", head)
        head, _ = self.inst.get("/pages/L/V/L/resources/image.png")
        self.assertEqual(head, "HTTP/1.1 404")

    def test_kept_alive_and_closed(self):
        one = "GET %simage.png HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (PREFIX, self.inst.port)
        with socket.create_connection(("127.0.0.1", self.inst.port), timeout=5) as s:
            for _ in range(2):
                s.sendall(one.encode())
                reply = b""
                while b"\r\n\r\n" not in reply or len(reply.partition(b"\r\n\r\n")[2]) < 9:
                    piece = s.recv(65536)
                    self.assertTrue(piece, "the connection ended after an answer with a length")
                    reply += piece
                self.assertTrue(reply.startswith(b"HTTP/1.1 200 OK"))
        close = one.replace("\r\n\r\n", "\r\nConnection: close\r\n\r\n")
        reply = self.inst.request(close + one)
        self.assertEqual(reply.count(b"HTTP/1.1 200 OK"), 1)

    def test_hostile_values_come_back_escaped(self):
        hostile = urllib.parse.quote("\"'</script><img src=x onerror=alert(1)>")
        for target in (PREFIX + "index.html?hib=%s&id=%s&noteId=%s&keyword=%s" % ((hostile,) * 4),
                       PREFIX + "doc.pdf?hib=%s&id=%s&keyword=%s" % ((hostile,) * 3),
                       PREFIX + "missing.html?hib=%s&id=%s" % ((hostile,) * 2),
                       "/frameset.cgi?type=addNote&x=" + hostile):
            _, body = self.inst.get(target)
            self.assertTrue(body, target)
            self.assertNotIn(b"<img src=x", body, target)
            self.assertNotIn(b"\"'</script>", body, target)

    def test_guard_table(self):
        port = self.inst.port
        cases = [
            ("Referer: http://127.0.0.1:%d/pages/L/V/L/V/resources/index.html\r\n"
             "Sec-Fetch-Site: same-origin\r\n" % port, 403),
            ("Sec-Fetch-Site: same-origin\r\n", 403),
            ("Referer: http://127.0.0.1:%d/index.cgi\r\nSec-Fetch-Site: same-site\r\n" % (port + 1), 403),
            ("Referer: http://127.0.0.1:%d/index.cgi\r\nSec-Fetch-Site: same-origin\r\n" % port, None),
            # A browser that shows no page of ours.
            ("", 403),
            ("Origin: http://127.0.0.1:%d\r\n" % port, None),
        ]
        for headers, status in cases:
            head, _ = self.inst.get("/upgradeAddLib.cgi?file=none.kpg", headers)
            if status:
                self.assertEqual(head, "HTTP/1.1 %d" % status, headers)
            else:
                self.assertTrue(head.startswith("HTTP/1.1 200 OK"), headers + head)
        self.assertIn("request of a page not ours refused: [/upgradeAddLib.cgi]", self.inst.log())
        # The system's own call, without a Host.
        head, _ = self.inst.program_get("/upgradeAddLib.cgi?file=none.kpg")
        self.assertTrue(head.startswith("HTTP/1.1 200 OK"), head)


if __name__ == "__main__":
    unittest.main()
