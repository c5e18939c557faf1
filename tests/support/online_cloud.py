"""The cloud data service's batch query of the online double, over a table
file (--cloud-libs FILE) read again for every request: a JSON list of lib
objects, each the attributes of one library the service knows (lid, lv,
ln, pv, burl, durl, p, fn, ll, d, pn, lt).

Request: POST /cloud/getBatchKpgInfo with the form body "liblist=" and the
batch escaped twice (the script-style escape); the batch is entries of
"id\\tversion\\tlanguage" each ended by "=_==". The answer is
<liblist> with one <lib> of the table's attributes for each entry whose id
and version the table holds, in the batch's order. Each batch is logged as
{"cloud_batch": [[id, version, language], ...]}.

The backup lists the server's cloud hints count are plain files of the
double (/files/NAME).

The shell's backups (--cloud-store DIR): each account's backups are the
files DIR/<account>/<name>; every route asks for the portal's session
cookie (SESSION of /velgate/login.do) and answers 403 without it, and each
request is logged as {"cloud_backup": ROUTE, "account": A, "name": N}.
  POST /cloud/backup/upload?velltype=&language=&filename=&vellversion=&from=
      the body stored under filename (the shell encodes it three times: the
      name is what three decodings give; not a plain file name: 400),
      answered "200 OK" (or the status the switch names; held while the
      switch holds uploads)
  GET /cloud/backup/list
      backnamelist.xml: the account's file DIR/<account>/backnamelist.xml
      when it is there (as it stands; "{https}" in it becomes the double's
      https address), else one item per backup ("value" percent-encoded,
      "lastupdatetime", "vellversion" of its upload, "URLDownload" and
      "URLDelete" as absolute https addresses of the double); the switch's
      list status instead when it names one
  GET /cloud/backup/archive?name=N   the backup's bytes (404 when none)
  GET /cloud/backup/delete?name=N    removes the backup (404 when none)
  GET /cloud/backup/switch?upload=STATUS&list=STATUS&hold=1|0&holdlist=1|0
      the model's switches (0: as usual); hold=1 holds every upload's
      answer until hold=0, holdlist=1 every list's until holdlist=0
"""
import json
import os
import threading
import urllib.parse
import xml.sax.saxutils

import online_library

PATH = "/cloud/getBatchKpgInfo"
BACKUP = "/cloud/backup/"
TABLE = None
STORE = None
SWITCH = {"upload": 0, "list": 0}
HELD = threading.Event()
HELD.set()
HELD_LIST = threading.Event()
HELD_LIST.set()
# The backups' upload versions and times, by (account, name).
META = {}
META_LOCK = threading.Lock()


def configure(path, store=None):
    global TABLE, STORE
    TABLE = path
    STORE = store


def table():
    if not TABLE:
        return []
    with open(TABLE, encoding="utf-8") as f:
        return json.load(f)


def entries(body):
    """The batch's entries: [id, version, language] each."""
    form = body.decode("utf-8", "replace")
    if form.startswith("liblist="):
        form = form[len("liblist="):]
    text = online_library.unescape(online_library.unescape(form))
    found = []
    for piece in text.split("=_=="):
        if piece:
            fields = piece.split("\t")
            found.append((fields + ["", "", ""])[:3])
    return found


def answer(batch):
    known = {(lib.get("lid", ""), lib.get("lv", "")): lib for lib in table()}
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n<liblist>']
    for lib_id, version, _ in batch:
        lib = known.get((lib_id, version))
        if lib is None:
            continue
        attributes = "".join(" %s=%s" % (k, xml.sax.saxutils.quoteattr(str(v))) for k, v in lib.items())
        out.append("<lib%s/>" % attributes)
    out.append("</liblist>")
    return "\n".join(out).encode("utf-8")


def plain(name):
    return name not in ("", ".", "..") and not any(c in name for c in "/\\\0")


def backup_folder(account):
    folder = os.path.join(STORE, account)
    os.makedirs(folder, exist_ok=True)
    return folder


def name_list(handler, account):
    folder = backup_folder(account)
    https = "https://127.0.0.1:%d" % handler.server.server_address[1]
    own = os.path.join(folder, "backnamelist.xml")
    if os.path.exists(own):
        with open(own, encoding="utf-8") as f:
            return f.read().replace("{https}", https).encode("utf-8")
    items = []
    for name in sorted(os.listdir(folder)):
        with META_LOCK:
            version, when = META.get((account, name), ("", ""))
        quoted = urllib.parse.quote(name, safe="")
        attributes = [("value", quoted), ("lastupdatetime", when), ("vellversion", version),
                      ("URLDownload", "%s%sarchive?name=%s" % (https, BACKUP, quoted)),
                      ("URLDelete", "%s%sdelete?name=%s" % (https, BACKUP, quoted))]
        items.append("<item%s/>" % "".join(" %s=%s" % (k, xml.sax.saxutils.quoteattr(v)) for k, v in attributes))
    doc = '<?xml version="1.0" encoding="UTF-8"?>\n<backuplist><backupname>%s</backupname></backuplist>\n'
    return (doc % "".join(items)).encode("utf-8")


def handle_backup(handler, path, body, log, account):
    route = path[len(BACKUP):]
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query)
    one = lambda key: query.get(key, [""])[0]
    if route == "switch":
        for key in ("upload", "list"):
            if key in query:
                SWITCH[key] = int(one(key))
        for key, event in (("hold", HELD), ("holdlist", HELD_LIST)):
            if one(key) == "1":
                event.clear()
            elif one(key) == "0":
                event.set()
        handler.reply(200, b"switched")
        return
    name = one("name")
    if route == "upload":
        name = urllib.parse.unquote_plus(urllib.parse.unquote_plus(one("filename")))
    log({"listener": handler.listener, "cloud_backup": route, "account": account, "name": name})
    if account is None:
        handler.reply(403, b"no session")
        return
    folder = backup_folder(account)
    if route == "upload":
        if handler.command != "POST" or not plain(name):
            handler.reply(400, b"bad upload")
            return
        HELD.wait()
        if SWITCH["upload"]:
            handler.reply(SWITCH["upload"], b"refused")
            return
        with open(os.path.join(folder, name), "wb") as f:
            f.write(body)
        with META_LOCK:
            META[(account, name)] = (one("vellversion"), "%012d" % len(META))
        handler.reply(200, b"200 OK")
    elif route == "list":
        HELD_LIST.wait()
        if SWITCH["list"]:
            handler.reply(SWITCH["list"], b"no list")
            return
        handler.reply(200, name_list(handler, account), [("Content-Type", "text/xml;charset=utf-8")])
    elif route in ("archive", "delete"):
        file = os.path.join(folder, name)
        if not plain(name) or not os.path.isfile(file):
            handler.reply(404, b"no such backup")
        elif route == "archive":
            with open(file, "rb") as f:
                data = f.read()
            handler.reply(200, data, [("Content-Type", "application/zip"),
                                      ("Content-Disposition", 'attachment; filename="%s"' % name)])
        else:
            os.remove(file)
            handler.reply(200, b"deleted")
    else:
        handler.reply(404, b"no such route")


def handle(handler, path, body, log, account=None):
    if path.startswith(BACKUP) and STORE:
        handle_backup(handler, path, body, log, account)
        return True
    if path != PATH:
        return False
    batch = entries(body)
    log({"listener": handler.listener, "cloud_batch": batch})
    handler.reply(200, answer(batch), [("Content-Type", "text/xml;charset=utf-8")])
    return True
