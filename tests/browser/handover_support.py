"""What the browser hand-over's tests share: a user of the test's own (its
private runtime folder, where the request files go, and its registry store),
the assistant's program double (tests/support/keldowisp_handover_double.py)
at the downloadexe_path the test writes, and the laid-out host program and
extension of the installation folder (`make root`); or a user whose whole
home is the test's, for whom the registration program KeldoWispReg puts the
browser side in place; the Firefox page that reports its calls.
"""

import base64
import hashlib
import http.server
import json
import os
import shutil
import signal
import socketserver
import ssl
import subprocess
import tempfile
import threading

from browser_support import BIN_DIR, SOURCE_DIR, eventually, free_port, json_lines, restore_environ

ROOT_DIR = os.path.abspath(os.path.join(BIN_DIR, os.pardir, "root"))
HOST = os.path.join(ROOT_DIR, "npKeldoNpapi")
EXTENSION = os.path.join(ROOT_DIR, "browser-extension")
FIREFOX = "/usr/bin/firefox-esr"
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


class RegisteredUser(HandoverUser):
    """A HandoverUser whose home, data and cache folders are the test's as
    well, with no desktop session or session bus named, and whose
    assistant's program folder is an installation's: the registration
    program and what it copies (from `make root`) beside the double. The
    shell's key is there, as an installed shell leaves it; register() runs
    the program, which writes downloadexe_path (the double) itself."""

    PROGRAM_FILES = ("KeldoWispReg", "libkeldo_utils.so", "npKeldoNpapi", "keldowisp.properties",
                     "appearance/publicinterface.properties", "appearance/support.ini")

    def __init__(self):
        super().__init__()
        self.home = os.path.join(self.dir, "home")
        self.data = os.path.join(self.dir, "data")
        os.makedirs(self.home)
        self.saved.update({name: os.environ.get(name) for name in (
            "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
            "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY")})
        os.environ.update({"HOME": self.home, "XDG_DATA_HOME": self.data,
                           "XDG_CACHE_HOME": os.path.join(self.dir, "cache")})
        for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY",
                     "WAYLAND_DISPLAY"):
            os.environ.pop(name, None)
        for name in self.PROGRAM_FILES:
            target = os.path.join(self.program_dir, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            # Linked, never a symbolic link: the programs find their folder
            # through /proc/self/exe.
            try:
                os.link(os.path.join(ROOT_DIR, name), target)
            except OSError:
                shutil.copy2(os.path.join(ROOT_DIR, name), target)
        for folder in ("browser-extension", "xpi"):
            shutil.copytree(os.path.join(ROOT_DIR, folder), os.path.join(self.program_dir, folder))
        self.wisp_dir = os.path.join(self.data, "Tavrel", "keldowisp")
        write_registry(self.config, {})

    def add_program_text(self, relative, line):
        """Appends a line to a text file of the program folder (a copy)."""
        path = os.path.join(self.program_dir, relative)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        os.remove(path)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text + ("" if text.endswith("\n") or not text else "\n") + line + "\n")

    def register(self, verb):
        """KeldoWispReg with the verb; its exit status."""
        return subprocess.run([os.path.join(self.program_dir, "KeldoWispReg"), verb], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300).returncode

    def text(self, key):
        """A text of the program folder as the registration reads it: the
        first line of the key in keldowisp.properties, replaced by the last of
        appearance/publicinterface.properties."""
        found = None
        for name, first_wins in (("keldowisp.properties", True), ("appearance/publicinterface.properties", False)):
            with open(os.path.join(self.program_dir, name), encoding="utf-8") as f:
                for line in f:
                    k, sep, v = line.strip().partition("=")
                    if sep and k.strip() == key and not line.strip().startswith("#"):
                        if found is None or not first_wins:
                            found = v.strip()
                        if first_wins:
                            break
        return found


class PageServer:
    """Serves one page on a loopback address (another origin than the
    server's), with extra headers; over HTTPS with the certificate file
    (key and certificate) when one is given, its address then naming
    url_host (a name the browser maps to the address)."""

    def __init__(self, body, host, headers=(), certificate=None, url_host=None):
        page = body.encode("utf-8")

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        self.server = socketserver.ThreadingTCPServer((host, free_port()), Handler)
        scheme = "http"
        if certificate:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificate)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
            scheme = "https"
        self.url = "%s://%s:%d/page.html" % (scheme, url_host or host, self.server.server_address[1])
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def settle(driver, expression):
    """The promise of the page expression, settled: ["ok", value] or ["err", text]."""
    return driver.execute_async_script(
        "var done = arguments[arguments.length - 1];"
        "Promise.resolve().then(function () { return %s; }).then("
        "  function (r) { done(['ok', r === undefined ? null : r]); },"
        "  function (e) { done(['err', String((e && e.message) || e)]); });" % expression)


def open_with_objects(driver, url):
    """Loads the page until the extension has given it the objects (it may
    still be starting at the first load); True once it has."""
    driver.get(url)

    def ready():
        if driver.execute_script("return typeof window.npKeldoNpapi === 'function'"):
            return True
        driver.refresh()
        return False

    return eventually(ready, 60, 0.2)


# The Firefox page: on load it reloads itself until the extension has given
# it the objects, then makes its three calls one after another and reports
# each result and every script error to the address in its "report"
# parameter.
FIREFOX_REQUEST = "{'url':'http://downloads.example/\u4e2d\u6587.zip','title':'\u624b\u518c'}\nsecond line"
FIREFOX_BATCH = '<?xml version="1.0" encoding="UTF-8" ?><root><item url="http://downloads.example/b.zip"/></root>'
FIREFOX_PAGE_SCRIPT = """
var reportTo = new URLSearchParams(location.search).get('report');
function report(entry) { navigator.sendBeacon(reportTo, JSON.stringify(entry)); }
window.addEventListener('error', function (e) { report({error: String(e.message)}); });
window.addEventListener('unhandledrejection', function (e) { report({error: String(e.reason)}); });
window.addEventListener('load', function () {
  if (typeof window.npKeldoNpapi !== 'function') {
    setTimeout(function () { location.reload(); }, 200);
    return;
  }
  function settle(name, promise) {
    return promise.then(function (r) { report({call: name, result: r}); },
                        function (e) { report({call: name, error: String((e && e.message) || e)}); });
  }
  settle('ClickLanunchExe', npKeldoNpapi.ClickLanunchExe(%s))
    .then(function () { return settle('ClickLanunchExeForBatch', npKeldoNpapi.ClickLanunchExeForBatch(%s)); })
    .then(function () { return settle('GetVersion', KeldoActive.GetVersion()); });
});
""" % (json.dumps(FIREFOX_REQUEST), json.dumps(FIREFOX_BATCH))

FIREFOX_USER_PREFS = {
    # The profile's own package loads unsigned and without a prompt.
    "xpinstall.signatures.required": False,
    "extensions.autoDisableScopes": 0,
    "extensions.enabledScopes": 15,
    # No updates, telemetry or first-run pages.
    "app.update.enabled": False,
    "app.update.auto": False,
    "extensions.update.enabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.unified": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "startup.homepage_welcome_url": "",
    "browser.aboutwelcome.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "network.proxy.type": 0,
}


def write_user_prefs(profile):
    with open(os.path.join(profile, "user.js"), "w", encoding="utf-8") as f:
        for name, value in FIREFOX_USER_PREFS.items():
            f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))


class Recorder:
    """Takes the page's reports (POST bodies, JSON) on 127.0.0.1."""

    def __init__(self):
        self.reports = []
        reports = self.reports

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                try:
                    reports.append(json.loads(body.decode("utf-8")))
                except ValueError:
                    reports.append({"error": "unreadable report %r" % body})
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/report" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def calls(self):
        return [r for r in self.reports if "call" in r]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
