"""What the browser hand-over's tests share: a user of the test's own (its
private runtime folder, where the request files go, and its registry store),
the assistant's program double (tests/support/keldowisp_handover_double.py)
at the downloadexe_path the test writes, and the laid-out host program and
extension of the installation folder (`make root`).
"""

import base64
import hashlib
import json
import os
import shutil
import signal
import tempfile

from browser_support import BIN_DIR, SOURCE_DIR, json_lines, restore_environ

ROOT_DIR = os.path.abspath(os.path.join(BIN_DIR, os.pardir, "root"))
HOST = os.path.join(ROOT_DIR, "npKeldoNpapi")
EXTENSION = os.path.join(ROOT_DIR, "browser-extension")
HOST_NAME = "keldo.npkeldonpapi"
KELDOMSG = os.path.join(BIN_DIR, "keldomsg")
KELDOVELL_KEY = "HKEY_CURRENT_USER\\Software\\Keldo\\KeldoVell"
VERSION = "2.0.0.1"


def manifest():
    with open(os.path.join(EXTENSION, "manifest.json"), encoding="utf-8") as f:
        return json.load(f)


def gecko_id():
    return manifest()["browser_specific_settings"]["gecko"]["id"]


def chromium_id():
    """Chromium's id of the extension: the first 16 bytes of the SHA-256 of
    its public key, each half-byte a letter from a to p."""
    digest = hashlib.sha256(base64.b64decode(manifest()["key"])).hexdigest()[:32]
    return "".join(chr(ord("a") + int(c, 16)) for c in digest)


def host_manifest(allowed):
    """The host's manifest, admitting only the extension: allowed is
    {"allowed_origins": [...]} (Chromium) or {"allowed_extensions": [...]}
    (Firefox)."""
    entry = {"name": HOST_NAME, "description": "KeldoWisp hand-over", "path": HOST, "type": "stdio"}
    entry.update(allowed)
    return entry


def write_registry(config_home, values):
    """The user's registry store (XDG_CONFIG_HOME/keldo/registry) with the
    values of {name: text} under Software\\Keldo\\KeldoVell."""
    os.makedirs(os.path.join(config_home, "keldo"), exist_ok=True)
    path = os.path.join(config_home, "keldo", "registry")
    text = "KeldoRegistry 1\nK\t%s\n" % KELDOVELL_KEY.replace("\\", "\\\\")
    for name, value in values.items():
        text += "V\t1\t%s\t%s\n" % (name, value.replace("\\", "\\\\"))
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".new", path)


class HandoverUser:
    """The folders of the test's user, with blanks in the two paths the
    hand-over passes on, set in this process's environment (the browser,
    and so the host, inherit it) until restore()."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="keldo-handover-")
        self.runtime = os.path.join(self.dir, "run time")
        os.makedirs(self.runtime, mode=0o700)
        self.config = os.path.join(self.dir, "config")
        self.record = os.path.join(self.dir, "record")
        self.program_dir = os.path.join(self.dir, "wisp program")
        os.makedirs(self.record)
        os.makedirs(self.program_dir)
        self.program = os.path.join(self.program_dir, "KeldoWisp")
        shutil.copy(os.path.join(SOURCE_DIR, "tests", "support", "keldowisp_handover_double.py"), self.program)
        os.chmod(self.program, 0o755)
        with open(os.path.join(self.program_dir, "handover_double.json"), "w", encoding="utf-8") as f:
            json.dump({"record": self.record, "keldomsg": KELDOMSG, "frame": "none"}, f)
        self.request_dir = os.path.join(self.runtime, "keldo")
        self.saved = {name: os.environ.get(name) for name in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME")}
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        os.environ["XDG_CONFIG_HOME"] = self.config
        self.set_path(self.program)

    def set_path(self, path):
        write_registry(self.config, {"downloadexe_path": path, "keldowisp_version": VERSION})

    def starts(self):
        return json_lines(os.path.join(self.record, "starts.jsonl"))

    def request_bytes(self, start):
        return bytes.fromhex(start["request"]) if start["request"] is not None else None

    def restore(self):
        # The first instance of the double stays until it is told to go.
        for start in self.starts():
            if start["role"] == "first":
                try:
                    os.kill(start["pid"], signal.SIGTERM)
                except ProcessLookupError:
                    pass
        restore_environ(self.saved)
        shutil.rmtree(self.dir, ignore_errors=True)


def test_page(body, embed=True):
    """A page with a link, the plug-in's embed (unless embed is false) and
    the script body."""
    return """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>hand-over</title></head>
<body>
<a id="link" href="http://downloads.example/files/manual.zip">The manual</a>
%s
<script>
%s
</script>
</body></html>
""" % ('<embed id="plugin" type="application/keldovell-plugin" width="1" height="1">' if embed else "", body)
