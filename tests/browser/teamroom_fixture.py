"""The group space in a browser-test installation: the plug-in's folder as
the build stages it, the download engine and the account library beside the
server, a private configuration folder (XDG_CONFIG_HOME) with the account
store (the user "alice") and the download folder in the registry, the
group, topic and navigation files written by the test, a recording
xdg-open first in the server's PATH, and the online double serving the
topic documents and, at the addresses of the plug-in's texts, the
group-space services over a model the test may give (without one the
group space has no groups there: its refresh fails and changes nothing)."""

import json
import os
import shutil
import stat
import subprocess
import tempfile
import threading
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

from browser_support import BIN_DIR, SOURCE_DIR, Browser, Installation, eventually

REGISTRY_HEADER = "KeldoRegistry 1"
SHELL_KEY = "HKEY_CURRENT_USER\\SOFTWARE\\Keldo\\KeldoVell"
ACCOUNT_KEY = "HKEY_CURRENT_USER\\CurrentUser"


def _registry_field(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def write_registry(path, key, values):
    """A registry store file with one key and its string values."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    lines = [REGISTRY_HEADER, "K\t" + _registry_field(key)]
    lines += ["V\t1\t%s\t%s" % (_registry_field(name), _registry_field(value)) for name, value in values.items()]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def element(tag, attrs=None, children=()):
    """(tag, attributes, children) of a store file, attribute order kept."""
    return (tag, list((attrs or {}).items()), list(children))


def write_store(path, nodes):
    """root > oursupport > the nodes, every value escaped by the writer."""
    def build(parent, node):
        tag, attrs, children = node
        e = ET.SubElement(parent, tag)
        for name, value in attrs:
            e.set(name, value)
        for child in children:
            build(e, child)

    root = ET.Element("root")
    oursupport = ET.SubElement(root, "oursupport")
    for node in nodes:
        build(oursupport, node)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)


class OnlineDouble:
    """tests/support/online_double.py on its HTTP listener."""

    def __init__(self, folder, model=None):
        self.log = os.path.join(folder, "double.log")
        os.makedirs(os.path.join(folder, "files"), exist_ok=True)
        argv = ["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests", "support", "online_double.py"), "--log", self.log,
                "--files", os.path.join(folder, "files")]
        if model is not None:
            path = os.path.join(folder, "model.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(model, f)
            argv += ["--teamroom", path]
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = json.loads(self.process.stdout.readline())["http"]

    def base(self):
        return "http://127.0.0.1:%d" % self.port

    def control(self, change):
        """A control request of the group-space services (online_teamroom.py)."""
        body = json.dumps(change).encode("utf-8")
        request = urllib.request.Request(self.base() + "/teamroom/control", data=body,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as reply:
            return reply.read()

    def document(self, name, size, rate=None):
        url = "http://127.0.0.1:%d/teamroom/documents/%s?size=%d" % (self.port, urllib.parse.quote(name), size)
        return url + ("&rate=%d" % rate if rate else "")

    def requests(self, text=""):
        try:
            with open(self.log, encoding="utf-8") as f:
                return [line for line in f.read().splitlines() if text in line]
        except FileNotFoundError:
            return []

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)


def start_with_browser(space, write_files=None, login=True, browser=None):
    """write_files(), the space started (with the shell's login unless login
    is False), then a browser for it (or the one given); the space is
    stopped again when any of them fails."""
    try:
        if write_files:
            write_files()
        if not space.start(login):
            raise RuntimeError("KeldoHS or the group space did not start:\n" + space.inst.log()[-3000:])
        return browser or Browser()
    except Exception:
        space.stop()
        raise


class TeamRoomSpace:
    """An installation with the group space; write the files, then start()."""

    def __init__(self, model=None):
        self.work = tempfile.mkdtemp(prefix="keldo-teamroom-")
        self.config = os.path.join(self.work, "config")
        self.downloads = os.path.join(self.work, "downloads")
        self.bin = os.path.join(self.work, "bin")
        for folder in (self.config, self.downloads, self.bin):
            os.makedirs(folder)
        opener = os.path.join(self.bin, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >> '%s'\n" % os.path.join(self.bin, "open.log"))
        os.chmod(opener, os.stat(opener).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        write_registry(os.path.join(self.config, "keldo", "accountinfo"), ACCOUNT_KEY, {"name": "alice"})
        write_registry(os.path.join(self.config, "keldo", "registry"), SHELL_KEY, {"download": self.downloads + "/"})
        self.double = OnlineDouble(self.work, model)
        self.inst = Installation()
        shutil.copytree(os.path.join(BIN_DIR, "..", "plugins", "teamroom"), self.inst.root + "plugins/teamroom")
        texts = self.inst.root + "plugins/teamroom/teamroom.properties"
        with open(texts, encoding="utf-8") as f:
            text = f.read()
        with open(texts, "w", encoding="utf-8") as f:
            f.write(text.replace("https://teamroom.invalid", self.double.base()))
        # The download engine, the account library and the converter of the
        # forum's JSON replies beside the server.
        for name in ("libDownload.so", "libAccountInfo.so", "KeldoIndexProcessor"):
            shutil.copy2(os.path.join(BIN_DIR, name), self.inst.root + name)
        # A skin with the group page's background picture.
        skin = self.inst.root + "skins/default/"
        os.makedirs(skin, exist_ok=True)
        with open(skin + "skin.xml", "w", encoding="utf-8") as f:
            f.write('<skin><TeamRoom color="#336699"/><TeamRoomBkg name="teamroom.jpg"/></skin>\n')
        shutil.copy2(os.path.join(SOURCE_DIR, "TeamRoom", "web", "css", "images", "left_bg1.jpg"), skin + "teamroom.jpg")
        with open(self.inst.root + "userdata/skin_config", "w", encoding="utf-8") as f:
            f.write("currentSkinPath=skins/default\n")
        self._saved_env = {k: os.environ.get(k) for k in ("PATH", "XDG_CONFIG_HOME")}
        self._messages = []
        self._messages_lock = threading.Lock()

    def userdata(self, name):
        return self.inst.root + "userdata/" + name

    def write_groups(self, apps):
        write_store(self.userdata("teamroomgroup.xml"), apps)

    def write_topics(self, topics):
        write_store(self.userdata("teamroomdata.xml"), topics)

    def write_navi(self, entries, user="alice"):
        """entries: (group id, marked deleted)."""
        write_store(self.userdata(user + "/teamroomnavi.xml"),
                    [element("app", dict([("id", gid)] + ([("deleted", "true")] if deleted else []))) for gid, deleted
                     in entries])

    def navi_text(self, user="alice"):
        with open(self.userdata(user + "/teamroomnavi.xml"), encoding="utf-8") as f:
            return f.read()

    def downloaded(self, name, text="a document"):
        path = os.path.join(self.downloads, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def opened(self):
        try:
            with open(os.path.join(self.bin, "open.log"), encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def start(self, login=True):
        """The server with the shell's login done (unless login is False);
        True once online (or serving)."""
        os.environ["XDG_CONFIG_HOME"] = self.config
        os.environ["PATH"] = self.bin + ":" + (self._saved_env["PATH"] or "/usr/bin:/bin")
        if not self.inst.start():
            return False
        self._read_shell_messages()
        if not eventually(lambda: "TeamRoom web files: 120 of 120 in place" in self.inst.log(), 30):
            return False
        if not login:
            return True
        self.inst.request("GET /refreshData.cgi?action=online HTTP/1.1\r\nConnection: close\r\n\r\n", 60)
        # Online, and the group-space refresh the login asked for is over.
        return eventually(lambda: "TeamRoom Online Finish" in self.inst.log() and
                          "end download oursupport.xml from support" in self.inst.log(), 60)

    def _read_shell_messages(self):
        """What the shell's window (keldomsg listen) gets, line by line, read
        as it comes so that its output never fills up."""
        def read(stream):
            for line in stream:
                with self._messages_lock:
                    self._messages.append(line.rstrip("\n"))

        threading.Thread(target=read, args=(self.inst.window.stdout,), daemon=True).start()

    def shell_messages(self):
        """The lines the shell's window got so far."""
        with self._messages_lock:
            return list(self._messages)

    def stop(self):
        self.inst.stop()
        self.double.stop()
        for k, v in self._saved_env.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        shutil.rmtree(self.work, ignore_errors=True)
