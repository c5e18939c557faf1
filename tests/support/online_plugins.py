"""The plug-in catalogue of the upgrade service in the online double, over
a model file (--plugins FILE, JSON) read again for every request, with the
files it names under --files and signatures made with --sign-key (the
private half of the test's key pair).

Routes (on every listener):
  /plugins/seed.xml     the seed document
  /plugins/lists/NAME   the file list or plug-in list NAME of the model
  /plugins/files/NAME   the file NAME under --files, as an attachment

The model:
  {"seed": [{"language": "zh_cn", "version": "V2",
             "lists": [{"list": "files.xml", "download": true},
                       {"list": "tools.xml", "listener": "https_wrong"},
                       {"url": "http://..."}]}],
   "lists": {
     "files.xml": {"files": [{"id": ..., "name": "itemtable.xml", "path": ...,
                              "file": "table.xml", "version": "2.0"}]},
     "tools.xml": {"packages": [{"file": "tool.zip", "islibrary": "false",
                                 "attrs": {...}, "plugins": [{...}, ...]}]}},
   "fail": {"seed.xml" | "lists/NAME" | "files/NAME":
            {"status": 404} | {"cut": N} | {"hold": NAME} | {"body": TEXT} |
            {"depth": N}}}

A list or file is addressed on the "https" listener unless it names another
("listener") or gives its "url". A file entry or a package gets "url",
"md5", "length" and "signature" from its "file" unless it gives them (any
given one wins; "omit": [names] leaves attributes out); "attrs" are more
attributes of a package element (a library's plug-in record), "plugins"
its children, each an element "plugin" with the given attributes in their
order. "fail" answers the path with that status, cuts the body after N
bytes, holds the answer until /library/release?name=NAME, answers TEXT
instead, or nests N elements inside the document's root.
"""
import base64
import hashlib
import json
import os
import subprocess
import tempfile
import threading
import xml.sax.saxutils

import online_library

MODEL = None
FILES = None
SIGN_KEY = None
PORTS = {}
_SIGNATURES = {}
_SIGN_LOCK = threading.Lock()


def configure(model, files, sign_key, ports):
    global MODEL, FILES, SIGN_KEY, PORTS
    MODEL, FILES, SIGN_KEY, PORTS = model, files, sign_key, ports


def load():
    try:
        with open(MODEL, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError, TypeError):
        return {}


def address(listener, path):
    scheme = "https" if listener.startswith("https") else "http"
    return "%s://127.0.0.1:%d%s" % (scheme, PORTS.get(listener, 0), path)


def signature(path):
    """base64 of the Ed25519 signature over the file's SHA-256, as the
    installation's key signs what the service offers."""
    try:
        st = os.stat(path)
    except OSError:
        return ""
    key = (path, st.st_mtime_ns, st.st_size)
    with _SIGN_LOCK:
        if key in _SIGNATURES:
            return _SIGNATURES[key]
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).digest()
        with tempfile.TemporaryDirectory() as work:
            digest_file = os.path.join(work, "digest")
            sig_file = os.path.join(work, "sig")
            with open(digest_file, "wb") as f:
                f.write(digest)
            done = subprocess.run(["openssl", "pkeyutl", "-sign", "-inkey", SIGN_KEY, "-rawin", "-in", digest_file,
                                   "-out", sig_file], capture_output=True)
            if done.returncode != 0:
                return ""
            with open(sig_file, "rb") as f:
                text = base64.b64encode(f.read()).decode()
        _SIGNATURES[key] = text
        return text


def described(item):
    """url, md5, length and signature of the item's file, then what the
    item gives itself."""
    attrs = {}
    name = item.get("file")
    if name:
        path = os.path.join(FILES or ".", os.path.basename(name))
        attrs["url"] = address(item.get("listener", "https"), "/plugins/files/" + os.path.basename(name))
        if os.path.isfile(path):
            with open(path, "rb") as f:
                data = f.read()
            attrs["md5"] = hashlib.md5(data).hexdigest()
            attrs["length"] = str(len(data))
            attrs["signature"] = signature(path) if SIGN_KEY else ""
    for k in ("url", "md5", "length", "signature"):
        if k in item:
            attrs[k] = str(item[k])
    return attrs


def element(name, attrs, children="", omit=()):
    text = "".join(" %s=%s" % (k, xml.sax.saxutils.quoteattr(str(v))) for k, v in attrs.items() if k not in omit)
    return "<%s%s>%s</%s>" % (name, text, children, name) if children else "<%s%s/>" % (name, text)


def seed_document(model):
    parts = []
    for software in model.get("seed", []):
        plugins = []
        for entry in software.get("lists", []):
            url = entry.get("url") or address(entry.get("listener", "https"), "/plugins/lists/" + entry["list"])
            attrs = {"url": url}
            if entry.get("download"):
                attrs["download"] = "1"
            plugins.append(element("plugin", attrs))
        parts.append(element("software", {"language": software.get("language", ""),
                                          "version": software.get("version", "")},
                             element("plugins", {}, "".join(plugins)) if plugins else ""))
    return "<seed>%s</seed>" % "".join(parts)


def list_document(lst):
    parts = []
    for entry in lst.get("files", []):
        attrs = {k: entry[k] for k in ("id", "name", "path") if k in entry}
        attrs.update(described(entry))
        if "version" in entry:
            attrs["version"] = entry["version"]
        parts.append(element("file", attrs, omit=entry.get("omit", ())))
    for package in lst.get("packages", []):
        attrs = described(package)
        attrs["islibrary"] = package.get("islibrary", "false")
        attrs.update(package.get("attrs", {}))
        children = "".join(element("plugin", child) for child in package.get("plugins", []))
        parts.append(element("package", attrs, children, omit=package.get("omit", ())))
    return "<list>%s</list>" % "".join(parts)


def nested(document, depth):
    """The document with depth elements nested inside its root."""
    at = document.index(">") + 1
    return document[:at] + "<n>" * depth + "</n>" * depth + document[at:]


def handle(handler, path, query):
    """Answers a request of the plug-in catalogue; False for other paths."""
    if not path.startswith("/plugins/"):
        return False
    name = path[len("/plugins/"):]
    model = load()
    fail = model.get("fail", {}).get(name, {})
    if "hold" in fail:
        online_library.hold(fail["hold"]).wait()
    if "status" in fail:
        handler.reply(int(fail["status"]), b"refused")
        return True
    if name.startswith("files/"):
        file = os.path.join(FILES or ".", os.path.basename(name))
        options = dict(query)
        if "cut" in fail:
            options["cut"] = [str(fail["cut"])]
        disposition = [("Content-Disposition", 'attachment; filename="%s"' % os.path.basename(name))]
        handler.send_file(file, options, disposition)
        return True
    if name == "seed.xml":
        document = seed_document(model)
    elif name.startswith("lists/") and name[len("lists/"):] in model.get("lists", {}):
        document = list_document(model["lists"][name[len("lists/"):]])
    else:
        handler.reply(404, b"no such list")
        return True
    if "depth" in fail:
        document = nested(document, int(fail["depth"]))
    body = ('<?xml version="1.0" encoding="UTF-8"?>\n' + document).encode("utf-8")
    if "body" in fail:
        body = fail["body"].encode("utf-8")
    if "cut" in fail:
        handler.send_bytes(body, {"cut": [str(fail["cut"])]}, "text/xml")
        return True
    handler.reply(200, body, [("Content-Type", "text/xml; charset=UTF-8")])
    return True
