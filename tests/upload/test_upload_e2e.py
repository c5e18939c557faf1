"""The package chooser, the upload and the folder chooser through the real
KeldoHS, with the recording fake zenity (FakeZenity of browser_support)
first in its PATH answering scripted paths, and packages made by kpgbuild:
the chooser's paths and its boxes, cancelled and without a display; the
upload's table of results; cancel during a copy; hostile package names;
a kill during a large copy."""
import os
import re
import shutil
import signal
import sys
import tempfile
import threading
import unittest
import urllib.parse

SOURCE = os.environ.get("KELDO_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "browser"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "searchpages"))
from browser_support import FakeZenity, Installation, build_package, eventually  # noqa: E402
from hostile_inputs import RAW_FORMS, hostile_inputs, injected_attributes  # noqa: E402


def bundle():
    """The server's texts (its configuration names en_us)."""
    texts = {}
    with open(os.path.join(SOURCE, "install", "resource_en_us.properties"), encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                texts[key] = value
    return texts


T = bundle()


def js_escape(text):
    """What the pages' escape() makes of a path."""
    out = []
    units = text.encode("utf-16-le", "surrogatepass")
    for i in range(0, len(units), 2):
        c = units[i] | units[i + 1] << 8
        if c < 128 and (chr(c).isalnum() or chr(c) in "@*_+-./"):
            out.append(chr(c))
        elif c < 256:
            out.append("%%%02X" % c)
        else:
            out.append("%%u%04X" % c)
    return "".join(out)


class Desktop:
    """A server of its own with its fake zenity, with or without a display."""

    def __init__(self, work, desktop, before_start=None):
        self.zenity = FakeZenity(os.path.join(work, "bin-desktop" if desktop else "bin-none"))
        self.desktop = desktop
        self.inst = Installation()
        if before_start:
            before_start(self.inst)
        self.start()

    def start(self):
        if not self.inst.start(self.zenity.env(self.desktop)):
            raise RuntimeError("KeldoHS did not start: " + self.inst.log())

        def serves():
            # A restarted server may not listen yet, and its start-up index
            # work over the installed libraries takes minutes under a
            # sanitizer on a loaded machine ("false" once it has ended).
            try:
                return self.get("/newDownloadAction.cgi?action=CheckInitIndex") == "false"
            except OSError:
                return False

        if not eventually(serves, 300, 0.1):
            raise RuntimeError("KeldoHS does not answer: " + self.inst.log())

    def stop(self):
        self.inst.stop()

    def get(self, path):
        """A GET as our home page opens a page."""
        return self.inst.page_get(path)[1].decode("utf-8", "replace")

    def post(self, path, fields):
        """A POST as the pages send it: (head, body)."""
        inst = self.inst
        body = urllib.parse.urlencode(fields).encode("ascii")
        raw = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://127.0.0.1:%d\r\n"
               "Referer: http://127.0.0.1:%d/newindex.cgi\r\nSec-Fetch-Site: same-origin\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
               % (path, inst.port, inst.port, inst.port, len(body))).encode("ascii") + body
        head, _, reply = inst.request(raw).partition(b"\r\n\r\n")
        return head.decode("utf-8", "replace"), reply.decode("utf-8", "replace")

    def choose(self, paths, url="/newUploadKpgSelect.cgi"):
        self.zenity.choose(paths)
        return self.post(url, {})

    def upload(self, key, path, folder_id=""):
        fields = {"filename": js_escape(path), "folderId": folder_id}
        if key is not None:
            fields["time"] = key
        return self.post("/uploadKpg.cgi", fields)[1]

    def percent(self, key):
        return self.post("/uploadKpg.cgi", {"time": key, "getpercent": "1"})[1]

    def cancel(self, key, path):
        return self.post("/uploadKpg.cgi", {"time": key, "cancelUpload": "1", "filename": js_escape(path)})[1]

    def library(self):
        return self.inst.root + "libraries/"

    def parts(self):
        return [n for n in os.listdir(self.library()) if n.endswith(".part")]

    def installed(self, lib_id):
        return "lib=" + lib_id in self.get("/index.cgi") + self.get("/newkpg.cgi?fe=0&lib=%s&v=1.0" % lib_id)


def boxes(calls):
    return [c for c in calls if "--info" in c]


def plain(head):
    return "Content-Type: text/plain" in head and "X-Content-Type-Options: nosniff" in head


class UploadEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="keldo-upload-")
        cls.pages = os.path.join(cls.work, "pages")
        os.makedirs(cls.pages)
        with open(os.path.join(cls.pages, "index.html"), "w") as f:
            f.write("<html><head><title>Home</title></head><body>home</body></html>")
        cls.packages = {}
        for lib in ("alpha", "beta", "gamma"):
            cls.packages[lib] = cls.build("pick/%s.kpg" % lib, lib)

        def tree(inst):
            # A library-tree folder to upload into.
            with open(inst.root + "appearance/LibTree.xml", "w", encoding="utf-8") as f:
                f.write('<?xml version="1.0" encoding="UTF-8" ?><folder name="root">'
                        '<folder name="Uploads" folderId="7"></folder></folder>')

        cls.d = Desktop(cls.work, True, tree)

    @classmethod
    def tearDownClass(cls):
        cls.d.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def build(cls, relative, lib_id, version="1.0", extra=()):
        out = os.path.join(cls.work, relative)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        return build_package(cls.pages, out, lib_id, version, ["--build-index"] + list(extra))

    def test_chooser_answers_packages(self):
        d = self.d
        paths = [self.packages[k] for k in ("alpha", "beta", "gamma")]
        head, reply = d.choose(paths)
        self.assertEqual(reply, "\t".join(paths))
        self.assertTrue(plain(head), head)
        chooser = "\n".join(d.zenity.calls())
        chooser = chooser[chooser.rindex("--file-selection"):]
        self.assertIn("--multiple", chooser)
        self.assertIn("--file-filter=KPG | *.kpg", chooser)
        self.assertIn("--file-filter=JAR | *.jar", chooser)

    def test_chooser_explains_what_it_leaves_out(self):
        d = self.d
        good = self.packages["alpha"]
        text = os.path.join(self.work, "pick", "notes.txt")
        with open(text, "w") as f:
            f.write("text")
        missing = os.path.join(self.work, "pick", "missing.kpg")
        not_text = os.fsdecode(os.fsencode(os.path.join(self.work, "pick")) + b"/bad\xff.kpg")
        with open(not_text, "wb") as f:
            f.write(b"x")
        cases = [
            ("a .txt", text, T["msgph.upload.kpglib.notsupported"]),
            ("a missing file", missing, T["msgph.upload.kpglib.notfound"]),
            ("a name that is not text", not_text, T["msgph.upload.kpglib.wrong1"] + T["msgph.upload.kpglib.wrong2"]),
        ]
        for what, path, message in cases:
            with self.subTest(what):
                before = len(d.zenity.calls())
                for url in ("/uploadKpgSelect.cgi", "/newUploadKpgSelect.cgi"):
                    self.assertEqual(d.choose([good, path], url)[1], good)
                shown = boxes(d.zenity.calls()[before:])
                self.assertEqual(len(shown), 2, shown)
                for box in shown:
                    self.assertIn("--title=" + T["msgph.upload.kpglib.path"] + " ", box)
                    self.assertIn("--text=" + message + " ", box)
                # Left out: the upload does not take it.
                if path != not_text:
                    self.assertEqual(d.upload("left", path), T["msgph.upload.kpglib.path.notexist"])
        self.assertFalse(os.path.exists(d.library() + "notes.txt"))
        # Cancelled: empty, no box.
        before = len(d.zenity.calls())
        for url in ("/uploadKpgSelect.cgi", "/newUploadKpgSelect.cgi"):
            head, reply = d.choose(None, url)
            self.assertEqual(reply, "")
        calls = d.zenity.calls()[before:]
        self.assertEqual(len([c for c in calls if "--file-selection" in c]), 2, calls)
        self.assertEqual(boxes(calls), [])

    def test_upload_table(self):
        d = self.d
        one = self.build("pick/one/same.kpg", "same1")
        two = self.build("pick/two/same.kpg", "same2")
        broken = os.path.join(self.work, "pick", "broken.kpg")
        with open(broken, "w") as f:
            f.write("not a zip")
        again = os.path.join(self.work, "pick", "again.kpg")
        shutil.copy(one, again)
        patch = self.build("pick/orph-patch.kpg", "orph", "1.1", ["--type", "1", "--base-version", "1.0"])
        base = self.build("pick/orph.kpg", "orph")
        chosen = [one, two, broken, again, patch, base]
        self.assertEqual(d.choose(chosen)[1], "\t".join(chosen))
        lib = d.library()
        cases = [
            # what, key, path, folder, reply, name kept in the library folder
            ("the first of a name, into a folder", "u1", one, "7", "success", "same.kpg"),
            ("the second of that name", "u2", two, "", "success", "same_1.kpg"),
            ("no package", "u3", broken, "", T["msgph.package.invalid"], None),
            ("installed already", "u4", again, "", T["msgph.package.duplicate"], None),
            ("a patch without its base", "u5", patch, "", "sp_retry", None),
            ("the base", "u6", base, "", "success", "orph.kpg"),
            ("the patch tried again", "u7", patch, "", "success", "orph-patch.kpg"),
        ]
        for what, key, path, folder, reply, kept in cases:
            with self.subTest(what):
                self.assertEqual(d.upload(key, path, folder), reply)
                self.assertEqual(d.percent(key), "100")
                if kept:
                    self.assertTrue(os.path.isfile(lib + kept))
                else:
                    self.assertFalse(os.path.exists(lib + os.path.basename(path)))
                self.assertEqual(d.parts(), [])
        for lib_id in ("same1", "same2", "orph"):
            self.assertTrue(d.installed(lib_id), lib_id)
        with open(d.inst.root + "appearance/LibTree.xml", encoding="utf-8") as f:
            tree = f.read()
        folder = tree.index('folderId="7"')
        self.assertLess(folder, tree.index('<item libid="same1"'), tree)
        self.assertLess(tree.index('<item libid="same1"'), tree.index("</folder>", folder), tree)

        # No upload key: nothing copied, no record.
        before = sorted(os.listdir(lib))
        d.choose([self.packages["beta"]])
        self.assertEqual(d.upload(None, self.packages["beta"]), T["msgph.upload.error"])
        self.assertEqual(sorted(os.listdir(lib)), before)
        # A path the chooser never gave: refused, nothing copied.
        other = os.path.join(self.work, "other.kpg")
        shutil.copy(self.packages["beta"], other)
        self.assertEqual(d.upload("e2", other), T["msgph.upload.kpglib.path.notexist"])
        self.assertEqual(sorted(os.listdir(lib)), before)
        self.assertEqual(d.percent("e2"), "-1")
        self.assertEqual(d.percent("unknown"), "-1")

    def test_cancel_stops_only_its_own_copy(self):
        d = self.d
        # A sparse source much larger than what is copied before the
        # cancel arrives, with room for the space check.
        vfs = os.statvfs(d.library())
        size = min(4 << 30, vfs.f_bavail * vfs.f_frsize // 8)
        if size < 1 << 30:
            self.skipTest("less than 8 GiB free beside the library folder")
        big = os.path.join(self.work, "slow.kpg")
        with open(big, "wb") as f:
            f.truncate(size)
        self.assertEqual(d.choose([big])[1], big)
        result = {}
        upload = threading.Thread(target=lambda: result.update(reply=d.upload("c", big)))
        upload.start()
        part = d.library() + ".slow.kpg.part"
        try:
            self.assertTrue(eventually(lambda: os.path.exists(part) and os.path.getsize(part) > 0, 60, 0.01))
            # Another path under the key: the copy goes on.
            self.assertEqual(d.cancel("c", self.packages["gamma"]), "")
            copied = os.path.getsize(part)
            self.assertTrue(eventually(lambda: os.path.getsize(part) > copied, 60, 0.01))
            self.assertLess(int(d.percent("c")), 60)
        finally:
            # Its own path: the copy stops, and nothing of it stays.
            self.assertEqual(d.cancel("c", big), "")
            upload.join(300)
        self.assertEqual(result.get("reply"), T["msgph.upload.error"])
        self.assertFalse(os.path.exists(part))
        self.assertFalse(os.path.exists(d.library() + "slow.kpg"))
        self.assertEqual(d.percent("c"), "-1")
        os.remove(big)

    def test_hostile_names_are_only_text(self):
        d = self.d
        folder = os.path.join(self.work, "hostile")
        os.makedirs(folder)
        paths = []
        for n, value in enumerate(hostile_inputs()):
            # A path a line for the chooser: its line breaks go (the
            # in-process test keeps them); the long value becomes the longest
            # name a disk takes.
            name = ("h%d-" % n + value).replace("/", "_").replace("\n", " ").replace("\r", " ")
            while len(os.fsencode(name)) + 4 > 255:
                name = name[:-1]
            built = self.build("hostile-built/h%d.kpg" % n, "hx%d" % n)
            paths.append(os.path.join(folder, name + ".kpg"))
            os.rename(built, paths[-1])
        # Read with backslashes as separators, this name climbs out.
        escape = "escape-%d.kpg" % os.getpid()
        paths.append(os.path.join(folder, "..\\..\\..\\..\\" + escape))
        shutil.copy(self.build("hostile-built/esc.kpg", "hxesc"), paths[-1])

        head, reply = d.choose(paths)
        self.assertTrue(plain(head), head)
        self.assertEqual(reply, "\t".join(paths))
        for path in paths:
            with self.subTest(path[:80]):
                head, reply = d.post("/uploadKpg.cgi", {"time": "h", "filename": js_escape(path)})
                self.assertTrue(plain(head), head)
                self.assertEqual(reply, "success")
                name = re.split(r"[/\\]", path)[-1]
                self.assertTrue(os.path.isfile(d.library() + name), name)
        for n in list(range(len(paths) - 1)) + ["esc"]:
            for page in ("/admLibDetails.cgi?libId=hx%s&libVer=1.0", "/homeLibDetails.cgi?libId=hx%s&libVer=1.0"):
                html = d.get(page % n)
                self.assertIn("Library hx%s" % n, html)
                self.assertEqual(injected_attributes(html), [], page % n)
                for raw in RAW_FORMS:
                    self.assertNotIn(raw, html, page % n)
        # Never chosen: a hostile value as the path copies nothing.
        before = sorted(os.listdir(d.library()))
        for value in hostile_inputs():
            self.assertEqual(d.upload("v", value), T["msgph.upload.kpglib.path.notexist"])
        self.assertEqual(sorted(os.listdir(d.library())), before)
        # No package copied anywhere but into the library folder.
        for top in (d.inst.dir, self.work):
            for here, _, files in os.walk(top):
                for f in files:
                    if f.endswith(".kpg") and not here.startswith(self.work):
                        self.assertEqual(os.path.join(here, ""), d.library(), os.path.join(here, f))
        for up in (d.inst.dir, self.work):
            self.assertFalse(os.path.exists(os.path.join(os.path.dirname(up), escape)))

    def test_folder_added_and_its_details(self):
        d = self.d
        folder = os.path.join(self.work, "My docs")
        os.makedirs(folder)
        _, reply = d.choose(folder, "/newUploadVirtualFolder.cgi")
        tm_id, path, _name = reply.split("\t")
        self.assertEqual(path, folder + "/")
        details = d.get("/newVirtualFolderDetails.cgi?libId=" + tm_id)
        self.assertIn('onclick="gotoFolder()">' + folder + "/</div>", details)
        self.assertTrue(d.choose(folder, "/uploadVirtualFolder.cgi")[1].startswith("error\t"))

    def test_killed_copy_leaves_no_package(self):
        d = self.d
        big = os.path.join(self.work, "huge.kpg")
        with open(big, "wb") as f:
            f.truncate(1 << 30)
        self.assertEqual(d.choose(big, "/uploadKpgSelect.cgi")[1], big)
        part = d.library() + ".huge.kpg.part"
        t = threading.Thread(target=lambda: d.inst.request(
            "GET /uploadKpg.cgi?time=k&filename=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
            "Referer: http://127.0.0.1:%d/newindex.cgi\r\n\r\n" % (urllib.parse.quote(big), d.inst.port, d.inst.port),
            timeout=5))
        t.start()
        self.assertTrue(eventually(lambda: os.path.exists(part) and os.path.getsize(part) > 0, 60, 0.01))
        d.inst.server.send_signal(signal.SIGKILL)
        d.inst.server.wait(20)
        t.join()
        self.assertFalse(os.path.exists(d.library() + "huge.kpg"))
        d.inst.window.terminate()
        d.inst.window.wait(5)
        d.start()
        self.assertFalse(os.path.exists(d.library() + "huge.kpg"))
        self.assertNotIn("lib=huge", d.get("/index.cgi"))
        # What stays is the copy under its temporary name, which no scan takes.
        self.assertEqual(d.parts(), [".huge.kpg.part"])
        os.remove(part)
        os.remove(big)


class WithoutDisplay(unittest.TestCase):
    """No display: no chooser is started and the choosers answer empty."""

    def test_choosers_answer_empty(self):
        work = tempfile.mkdtemp(prefix="keldo-upload-nodisplay-")
        d = Desktop(work, False)
        try:
            pages = os.path.join(work, "pages")
            os.makedirs(pages)
            with open(os.path.join(pages, "index.html"), "w") as f:
                f.write("<html><head><title>Home</title></head><body>home</body></html>")
            package = build_package(pages, os.path.join(work, "p.kpg"), "p", "1.0")
            for url in ("/uploadKpgSelect.cgi", "/newUploadKpgSelect.cgi", "/uploadVirtualFolder.cgi",
                        "/newUploadVirtualFolder.cgi"):
                # What a shown chooser would answer.
                answer = work if "Folder" in url else package
                self.assertEqual(d.choose(answer, url)[1], "", url)
            self.assertEqual(d.zenity.calls(), [])
            self.assertEqual(d.upload("n", package), T["msgph.upload.kpglib.path.notexist"])
            self.assertIn("file chooser not shown (no desktop)", d.inst.log())
        finally:
            d.stop()
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
