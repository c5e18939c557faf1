"""scripts/check-doc-links passes a sound small tree and fails on each fault
it is there for: a broken link, a missing picture, a broken anchor, a picture
over 300 KB, and a README naming a make target, a script or a build output
that does not exist."""
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("KELDO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE, "scripts", "check-doc-links")

# A tree with what the check reads: a Makefile, a script, a CMake target, an
# installation file, a README and two guides with a picture.
SOUND = {
    "Makefile": ".PHONY: build run test fuzz\nbuild:\n\t@true\nrun: build\n\t@true\ntest: build\n\t@true\n",
    "CMakeLists.txt": "add_executable(kpgbuild main.cpp)\nadd_library(keldo_utils SHARED a.cpp)\n"
                      "function(keldo_test name)\n  add_executable(${name} x.cpp)\nendfunction()\n"
                      "keldo_test(test_tools)\n",
    "install/config.xml": "<config/>\n",
    "scripts/run-tests": "#!/bin/sh\n",
    "README.md": "# Reader\n\n![a manual](docs/pictures/manual.png)\n\n"
                 "    make run     # start\n    make test JOBS=6\n\n"
                 "Then `build/bin/kpgbuild --help`, `build/root/config.xml`, `build/bin/libkeldo_utils.so`,\n"
                 "`build/bin/test_tools` and `scripts/run-tests plain`. See [the guide](docs/guide.md#the-menu-keldovell)\n"
                 "and [set-up](#reader). Code is text: `[x](nowhere.md)`, and [a site](https://example.com/x.md).\n\n"
                 "```\n[not a link](missing.md)\nmake run\n```\n",
    "docs/guide.md": "# Guide\n\n## The menu (`KeldoVell`)\n\n## Steps\n\n## Steps\n\nUnderlined\n----------\n\n"
                     "![the menu](pictures/manual.png) [again](#steps-1) [back](../README.md#reader)\n"
                     "[config](../install/config.xml) <img src=\"pictures/manual.png\"> [u](#underlined)\n"
                     "[spaced](my%20notes.md \"a title\")\n",
    "docs/my notes.md": "# Notes\n",
    "docs/pictures/manual.png": b"\x89PNG\r\n\x1a\n" + b"\0" * 1000,
}

# Each case: the files it writes over the sound tree (or beside it, "../"),
# and the one fault the check must name.
FAULTS = [
    ("broken link", {"docs/other.md": "# Other\n\nSee [shell](shell.md).\n"}, "'shell.md': no such file"),
    ("missing picture", {"docs/other.md": "# Other\n\n![tray](pictures/tray.png)\n"}, "'pictures/tray.png': no such file"),
    ("broken anchor", {"docs/other.md": "# Other\n\n[menu](guide.md#the-menu)\n"}, "no heading 'the-menu' in docs/guide.md"),
    ("broken own anchor", {"docs/other.md": "# Other\n\n[up](#top)\n"}, "no heading 'top'"),
    ("picture over 300 KB", {"docs/pictures/big.png": b"\0" * (300 * 1024 + 1)}, "big.png: 300 KB, over the 300 KB"),
    ("missing make target", {"README.md": "# Reader\n\n    make install   # the make target\n"}, "'make install': no such target"),
    ("make target only .PHONY names", {"README.md": "# Reader\n\n    make fuzz\n"}, "'make fuzz': no such target"),
    ("missing make target in a span", {"README.md": "# Reader\n\nRun `make run doc`.\n"}, "'make doc': no such target"),
    ("missing script", {"README.md": "# Reader\n\n    scripts/start-all --now\n"}, "'scripts/start-all': no such script"),
    ("unknown build output", {"README.md": "# Reader\n\n`build/bin/kpgmake`\n"}, "'build/bin/kpgmake': the build makes no such thing"),
    ("unknown installation file", {"README.md": "# Reader\n\n`build/root/settings.ini`\n"}, "'build/root/settings.ini'"),
    ("link out of the tree", {"docs/other.md": "# Other\n\n[up](../../outside.md)\n", "../outside.md": "# Outside\n"},
     "'../../outside.md': outside the tree"),
]


def write_tree(root, files):
    for name, content in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode("utf-8"))


def run_check(root):
    return subprocess.run(["python3", CHECK, root], capture_output=True, text=True, timeout=120)


class CheckDocLinksTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="doc-links-")
        self.addCleanup(self.temp.cleanup)
        self.sound = os.path.join(self.temp.name, "sound")
        write_tree(self.sound, SOUND)

    def test_sound_tree_passes(self):
        result = run_check(self.sound)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("all there", result.stdout)

    def test_each_fault_fails(self):
        for name, files, expected in FAULTS:
            with self.subTest(name):
                tree = os.path.join(self.temp.name, name.replace(" ", "-"))
                shutil.copytree(self.sound, tree)
                write_tree(tree, files)
                result = run_check(tree)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(expected, result.stdout)
                self.assertIn("check-doc-links: 1 fault(s)", result.stdout)


if __name__ == "__main__":
    unittest.main()
