"""Browser tests of the server's pages: a real KeldoHS in a fixture
installation folder on a free port, packages built by kpgbuild and installed
through the library service (the library folder and /upgradeAddLib.cgi), and
headless Chromium driven by chromedriver, with each page's script errors and
every request the browser made collected.

Environment (set by CTest): KELDO_SOURCE_DIR, KELDO_BIN_DIR.
"""

import atexit
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.parse
import zipfile

SOURCE_DIR = os.environ.get("KELDO_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BIN_DIR = os.environ.get("KELDO_BIN_DIR", os.path.join(SOURCE_DIR, "build", "bin"))
JQUERY = "/usr/share/javascript/jquery/jquery.min.js"
CHROMEDRIVER = "/usr/bin/chromedriver"
START_TOKEN = "KELDO_VELL_START_TOKEN"


def free_port():
    """A loopback port nobody listens on, below the kernel's ephemeral range
    (a port from that range may become another test's source port before
    the server binds it)."""
    import random
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        low = 32768
    last = low - 1 if low > 11000 else 32767
    for _ in range(200):
        port = random.randint(10000, last)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free port")


# Chromium names a page by its origin alone in a Referer longer than this,
# and our origin alone shows no page of ours (RequestGuard::IsForeign).
LONGEST_REFERER = 4096


# Every wait gets at least two minutes: a loaded machine may make a test
# slower, never red, and a wait that holds returns as soon as it does.
LEAST_WAIT = 120.0


def eventually(check, timeout=10.0, step=0.05):
    end = time.time() + max(timeout, LEAST_WAIT)
    while time.time() < end:
        if check():
            return True
        time.sleep(step)
    return check()


def json_lines(path):
    """The records of a JSON-lines log another process appends to: the whole
    lines only (a line being written may be read in part); none while the
    file does not exist."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return []
    return [json.loads(line) for line in text.split("\n")[:-1] if line.strip()]


def make_test_certs(folder):
    """The online double's certificates in folder (tests/support/make-test-ca.sh),
    copied from the build folder's shared set."""
    subprocess.run(["/bin/bash", os.path.join(SOURCE_DIR, "tests", "support", "make-test-ca.sh"), folder,
                    os.path.join(BIN_DIR, os.pardir, "test-cache", "ca")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


_KEYRING = {}


def start_keyring():
    """A desktop secret store of this test program's own, as the C++ tests'
    KeyringSession makes it: a private session bus with gnome-keyring's
    Secret Service, its login keyring unlocked with a test password in a
    folder of its own, taken as this process's session bus (so the programs
    the test starts use it). Made once; it ends when the program ends and
    the end of its standard input ends the bus."""
    if "bus" in _KEYRING:
        return _KEYRING["bus"]
    folder = tempfile.mkdtemp(prefix="keldo-test-keyring-")
    atexit.register(shutil.rmtree, folder, True)
    for sub in ("home/data", "run"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    os.chmod(os.path.join(folder, "run"), 0o700)
    env = dict(os.environ, HOME=os.path.join(folder, "home"), XDG_DATA_HOME=os.path.join(folder, "home/data"),
               XDG_RUNTIME_DIR=os.path.join(folder, "run"), DISPLAY="", WAYLAND_DISPLAY="")
    child = subprocess.Popen(
        ["dbus-run-session", "--", "sh", "-c",
         "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; "
         "if printf %s keldo-test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "
         "then echo unlocked; else echo failed; fi; exec cat >/dev/null"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
    address = child.stdout.readline().strip()
    unlocked = child.stdout.readline().strip()
    if not address.startswith("unix:") or unlocked != "unlocked":
        raise RuntimeError("the test keyring did not come up: [%s] [%s]" % (address, unlocked))
    atexit.register(lambda: (child.stdin.close(), child.wait(10)))
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    _KEYRING["bus"] = address
    return address


def write_account(config_home, user, password):
    """The account library's store under config_home (XDG_CONFIG_HOME), with
    the user as the current one: the store's text form, fields split by
    tabs, "\\" doubled. The account library moves a password it finds in
    the file into the desktop's secret store, so the test gets one of its
    own (start_keyring)."""
    if password:
        start_keyring()
    os.makedirs(os.path.join(config_home, "keldo"), exist_ok=True)
    with open(os.path.join(config_home, "keldo", "accountinfo"), "w", encoding="utf-8") as f:
        f.write("KeldoRegistry 1\nK\tHKEY_CURRENT_USER\\\\CurrentUser\nV\t1\tname\t%s\n"
                "K\tHKEY_CURRENT_USER\\\\Users\\\\%s\nV\t1\tpassword\t%s\n" % (user, user, password))


def restore_environ(saved):
    """Puts back the variables of {name: value or None}."""
    for name, value in saved.items():
        if value is None:
            os.environ.pop(name, None)
        else:
            os.environ[name] = value


def build_package(src, out, lib_id, version, extra=()):
    """Runs kpgbuild over the folder; raises with its output on failure."""
    argv = [os.path.join(BIN_DIR, "kpgbuild"), "--src", src, "--out", out, "--id", lib_id, "--version", version,
            "--name", "Library " + lib_id] + list(extra)
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError("kpgbuild failed: " + done.stdout)
    return out


class Installation:
    """A private installation folder with the server running on it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="keldo-browser-")
        self.root = self.dir + "/"
        shutil.copytree(os.path.join(SOURCE_DIR, "install"), self.root, dirs_exist_ok=True)
        self._build_jscss_zip()
        for name in ("KeldoHS", "libkeldo_utils.so", "libkeldo_hs.so", "libkeldo_search_core.so",
                     "libkeldo_search_paoding.so"):
            src = os.path.join(BIN_DIR, name)
            if os.path.exists(src):
                shutil.copy2(src, self.root + name)
        self.port = free_port()
        self._set_port()
        os.makedirs(self.root + "libraries", exist_ok=True)
        self.window = None
        self.server = None

    def _build_jscss_zip(self):
        web = os.path.join(SOURCE_DIR, "web")
        # The files the build makes from others (scripts/derive-web.cmake)
        # take the place of their sources' names.
        derived_dir = self.root + "derived-web"
        subprocess.run(["cmake", "-DSRC=" + SOURCE_DIR, "-DSTAGE=" + derived_dir, "-P",
                        os.path.join(SOURCE_DIR, "scripts", "derive-web.cmake")], check=True)
        derived = {}
        for folder, _, files in os.walk(derived_dir):
            for f in files:
                path = os.path.join(folder, f)
                derived[os.path.relpath(path, derived_dir)] = path
        with zipfile.ZipFile(self.root + "jscss.zip", "w") as z:
            for folder, _, files in os.walk(web):
                for f in files:
                    path = os.path.join(folder, f)
                    name = os.path.relpath(path, web)
                    if name not in derived:
                        z.write(path, name)
            for name, path in derived.items():
                z.write(path, name)
            if os.path.exists(JQUERY):
                z.write(JQUERY, "js/jquery-1.4.2.js")
        shutil.rmtree(derived_dir)

    def _set_port(self):
        path = self.root + "config.xml"
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r'(<server_port value=")\d+("/>)', r"\g<1>%d\g<2>" % self.port, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def log(self):
        try:
            with open(self.root + "log/system.log", encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def start(self, env=None):
        """Starts the shell window stand-in and the server; True once it serves.
        env: variables set (None: unset) for both, over this process's own."""
        environ = dict(os.environ)
        for name, value in (env or {}).items():
            if value is None:
                environ.pop(name, None)
            else:
                environ[name] = value
        # A restart appends to the log of the last run: only this run's
        # lines tell that this server runs.
        mark = len(self.log())
        self.window = subprocess.Popen([os.path.join(BIN_DIR, "keldomsg"), "listen"], stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True, env=environ)
        hwnd = self.window.stdout.readline().strip()
        self.server = subprocess.Popen([self.root + "KeldoHS", START_TOKEN, hwnd, "localhost", "0"],
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       env=environ)
        if not eventually(lambda: "Check HS Running state" in self.log()[mark:], 20):
            return False
        # A port that another program took meanwhile (a restart after a
        # kill, other tests beside this one) moves the server to the next
        # free one, which it keeps in config.xml.
        self.port = self._configured_port()
        return True

    def _configured_port(self):
        with open(self.root + "config.xml", encoding="utf-8") as f:
            found = re.search(r'<server_port value="(\d+)"/>', f.read())
        return int(found.group(1)) if found else self.port

    def wait_index_ready(self, timeout=60):
        """True once the start-up index work has ended: while it runs, the
        routes that change libraries answer with the index progress page."""
        return eventually(lambda: self.get("/newDownloadAction.cgi?action=CheckInitIndex")[1] == b"false", timeout, 0.1)

    def stop(self):
        # The shared browser leaves a page of this server first: the timers
        # of a page left open would log refused loads once the server is
        # gone, among the errors of the next class's tests.
        if _SHARED_BROWSER:
            _SHARED_BROWSER[0].leave(self.url("/"))
        for p in (self.server, self.window):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def request(self, raw, timeout=120.0):
        """One raw request; everything until the server closes or goes quiet."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as s:
            s.sendall(raw.encode("utf-8") if isinstance(raw, str) else raw)
            data = b""
            try:
                while True:
                    # The first answer may take long (sanitizer builds, large
                    # requests); once it flows, two quiet seconds end it.
                    s.settimeout(2.0 if data else timeout)
                    piece = s.recv(65536)
                    if not piece:
                        break
                    data += piece
            except socket.timeout:
                pass
            return data

    def get(self, path, headers=""):
        """A GET that ends the connection after the reply: (head, body)."""
        reply = self.request("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n%s\r\n" %
                             (path, self.port, headers))
        head, _, body = reply.partition(b"\r\n\r\n")
        return head.decode("utf-8", "replace"), body

    def page_get(self, path, page="/newindex.cgi", headers=""):
        """A GET as the script of our page at `page` sends it: with the page
        as Referer, as Chromium does; a path that changes state refuses a
        browser's request without a page of ours."""
        return self.get(path, "Referer: %s\r\nSec-Fetch-Site: same-origin\r\n%s" % (self.url(page), headers))

    def program_get(self, path):
        """A GET as the system's own programs send it: the request line and
        no header (browsers always send Host): (head, body)."""
        reply = self.request("GET %s HTTP/1.0\r\n\r\n" % path)
        head, _, body = reply.partition(b"\r\n\r\n")
        return head.decode("utf-8", "replace"), body

    def long_address_refusals(self, errors):
        """Of the errors of our pages at addresses longer than LONGEST_REFERER,
        the loads refused (403) because Chromium named the page by our
        origin alone: the log holds the refusal of each load's path for
        that Referer."""
        log = self.log()
        pattern = re.compile(r"http://127\.0\.0\.1:%d(/[^?\s]*)\S* - Failed to load resource: "
                             r"the server responded with a status of 403 " % self.port)

        def explained(error):
            m = pattern.match(error)
            return bool(m) and ("refused: [%s] referer [%s]" % (m.group(1), self.url("/"))) in log

        return [e for e in errors if explained(e)]

    def install_package(self, path):
        """Puts the package into the library folder and adds it through the
        library service; the service's answer ("13" when it was added)."""
        name = os.path.basename(path)
        shutil.copy2(path, self.root + "libraries/" + name)
        answer = [""]

        def ask():
            _, body = self.program_get("/upgradeAddLib.cgi?file=" + urllib.parse.quote(name))
            answer[0] = body.decode("utf-8", "replace").strip()
            # While index work runs the index progress page stands in.
            return answer[0] != "" and 'id="bar_content_div"' not in answer[0]

        # While the start-up work runs the page may not answer yet; "18"
        # (already installed) when the start-up scan found the file first.
        eventually(ask, 60, 0.2)
        return answer[0]

    def add_web_file(self, relative, text):
        """A page of the test under the web root (same origin as the topics)."""
        path = os.path.join(self.root, "doc_root", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


FAKE_ZENITY = r"""#!/bin/sh
# A scripted zenity: every call's arguments go to "calls", a line each (a
# line feed in them as a blank). A file chooser prints the file "choose"
# and removes it (none: cancelled); a question ends with the code in
# "question", removed (none: 0, OK; 5 is zenity's time-out); a box stays
# open while "hold" exists, at most 10 minutes, and goes to "closed" when
# it closes.
here=$(dirname "$0")
line=$(printf '%s' "$*" | tr '\n' ' ')
printf '%s\n' "$line" >> "$here/calls"
case "$*" in
  *--file-selection*)
    [ -e "$here/choose" ] || exit 1
    cat "$here/choose"; rm -f "$here/choose"; exit 0;;
  *--question*)
    code=0
    if [ -e "$here/question" ]; then code=$(cat "$here/question"); rm -f "$here/question"; fi
    exit "$code";;
esac
n=0
while [ -e "$here/hold" ] && [ $n -lt 12000 ]; do sleep 0.05; n=$((n + 1)); done
printf '%s\n' "$line" >> "$here/closed"
exit 0
"""


class FakeZenity:
    """The scripted zenity of FAKE_ZENITY in a folder of its own; env() puts
    it first in a server's PATH, with a display for it to show on."""

    def __init__(self, folder):
        self.bin = folder
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "zenity")
        with open(path, "w") as f:
            f.write(FAKE_ZENITY)
        os.chmod(path, 0o700)

    def env(self, desktop=True):
        """The variables of a server that uses it; without a desktop no
        display is set at all."""
        env = {"PATH": self.bin + ":" + os.environ.get("PATH", "")}
        env.update({"DISPLAY": ":fake", "WAYLAND_DISPLAY": None} if desktop else
                   {"DISPLAY": None, "WAYLAND_DISPLAY": None})
        return env

    def _file(self, name):
        return os.path.join(self.bin, name)

    def _write(self, name, text):
        # Whole or not at all: a call may read it at any moment.
        with open(self._file(name) + ".new", "wb" if isinstance(text, bytes) else "w") as f:
            f.write(text)
        os.replace(self._file(name) + ".new", self._file(name))

    def choose(self, path):
        """The next file chooser answers the path, or a list of paths a line
        each (None: it is cancelled). A path may be bytes, or hold escaped
        bytes (os.fsdecode), for a name that is not text."""
        if path is None:
            if os.path.exists(self._file("choose")):
                os.remove(self._file("choose"))
        else:
            paths = path if isinstance(path, (list, tuple)) else [path]
            self._write("choose", b"".join(os.fsencode(p) + b"\n" for p in paths))

    def answer(self, code):
        """The next question ends with the code (0 OK, 1 Cancel, 5 time-out)."""
        self._write("question", str(code))

    def hold(self):
        self._write("hold", "")

    def release(self):
        if os.path.exists(self._file("hold")):
            os.remove(self._file("hold"))

    def _lines(self, name):
        try:
            with open(self._file(name), encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def calls(self):
        return self._lines("calls")

    def closed(self):
        return self._lines("closed")


class Browser:
    """Headless Chromium; script errors and requests of the pages are kept."""

    def __init__(self, width=1280, height=900, extra_args=(), exclude_switches=()):
        """exclude_switches: switches chromedriver would add that the
        browser must start without ("disable-extensions" for a test that
        loads an extension)."""
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--window-size=%d,%d" % (width, height), "--no-proxy-server") + tuple(extra_args):
            options.add_argument(arg)
        if exclude_switches:
            options.add_experimental_option("excludeSwitches", list(exclude_switches))
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_page_load_timeout(30)
        self._requests = []
        self._blocked = set()
        self._errors = []

    def quit(self):
        self.driver.quit()

    def leave(self, prefix):
        """Loads an empty page when the current one starts with prefix."""
        try:
            if self.driver.current_url.startswith(prefix):
                self.driver.get("about:blank")
        except Exception:  # a browser that is gone has no page to leave
            pass

    def open(self, url, wait_css=None, timeout=10.0):
        self.driver.get(url)
        if wait_css:
            self.wait_css(wait_css, timeout)

    def wait_css(self, css, timeout=10.0):
        from selenium.webdriver.common.by import By
        return eventually(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, css)) > 0, timeout)

    def _drain(self):
        for entry in self.driver.get_log("browser"):
            if entry.get("level") in ("SEVERE", "ERROR"):
                message = entry.get("message", "")
                # The browser asks for /favicon.ico by itself, after the
                # page's load and at a moment of its own: its 404 is no
                # error of the page's.
                if re.match(r"https?://[^/ ]+/favicon\.ico - Failed to load resource", message):
                    continue
                self._errors.append(message)
        for entry in self.driver.get_log("performance"):
            try:
                message = json.loads(entry["message"])["message"]
            except (KeyError, ValueError):
                continue
            params = message.get("params", {})
            if message.get("method") == "Network.requestWillBeSent":
                self._requests.append((params.get("requestId"), params["request"]["url"]))
            elif message.get("method") == "Network.loadingFailed" and params.get("blockedReason"):
                # Refused by the browser before anything was sent (the page's policy).
                self._blocked.add(params.get("requestId"))

    def script_errors(self):
        """Every script error and refused load logged so far."""
        self._drain()
        return list(self._errors)

    def requests(self):
        """The URL of every request the pages sent so far (not those the
        browser refused to send)."""
        self._drain()
        return [url for rid, url in self._requests if rid not in self._blocked]

    def blocked(self):
        """The URL of every request the browser refused to send."""
        self._drain()
        return [url for rid, url in self._requests if rid in self._blocked]

    def screenshot(self, path):
        return self.driver.save_screenshot(path)

    def no_script_ran(self, flags=("kpgXss",)):
        """True when no dialog is open (one that is gets dismissed) and none
        of the window flags that hostile values set is there."""
        from selenium.common.exceptions import NoAlertPresentException
        try:
            self.driver.switch_to.alert.dismiss()
            return False
        except NoAlertPresentException:
            pass
        return self.driver.execute_script("return arguments[0].every(function (f) { return !(f in window); });",
                                          list(flags))


class PageSteps:
    """Steps over the page of a test class whose `browser` is a Browser: each
    test ends without a new script error (the icon aside)."""

    def setUp(self):
        self.errors_before = len(self.browser.script_errors())

    def tearDown(self):
        errors = [e for e in self.browser.script_errors()[self.errors_before:] if "favicon" not in e]
        self.assertEqual(errors, [])

    @property
    def driver(self):
        return self.browser.driver

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def shown(self, css):
        return self.js("var el = document.querySelector(arguments[0]);"
                       "return !!el && el.offsetParent !== null && getComputedStyle(el).display !== 'none';", css)

    def wait(self, check, what, timeout=20):
        self.assertTrue(eventually(check, timeout, 0.05), what)


_SHARED_BROWSER = []


def shared_browser():
    """The one browser of this test process (CTest runs each test file in a
    process of its own), for files whose classes need servers apart: started
    on first use, quit when the process ends. Its error and request lists
    hold what every class did, so a test reads them from its own start."""
    if not _SHARED_BROWSER:
        browser = Browser()
        _SHARED_BROWSER.append(browser)
        atexit.register(browser.quit)
    return _SHARED_BROWSER[0]
