"""The shell's portal and verification service of the online double, over a
model file (--shell FILE) read again for every request, a JSON object:

  {"accounts": {NAME: {"password": P, "failures": N, "expired": false,
                       "mark": "nosemicolon"}},
   "portal": {"status": CODE},
   "verify": {"status": CODE, "hold": NAME, "body": TEXT, "size": N}}

Routes:
  POST /shell/login.do   the form "uid" and "password" (percent-encoded):
                         with "portal" naming a status, that status and
                         nothing else; an expired account: 200 without
                         either mark; the right password: 200 with
                         "logFlag=in" and a session cookie (KSESSION) of a
                         new live session; a wrong one (or an unknown name):
                         200 with "failLoginCount=N;" (N the account's
                         failures, 1 for an unknown name; with the mark
                         "nosemicolon" as "failLoginCount=N" in a header
                         of its own, no ";" after it)
  GET  /shell/logout.do  200; the session of its cookie ends
  GET  /shell/verify.do  after a hold the model names (released as every
                         hold is, /library/release?name=NAME), the status
                         the model names (302 with a Location), else 200
                         with the body ("size" bytes of it when given, "ok"
                         without) for a live session, else 200 with an
                         "ErrStr" header
Each request is logged by the double as every request is.
"""
import itertools
import json
import threading
import urllib.parse

import online_library

MODEL = None
SESSIONS = set()
LOCK = threading.Lock()
COUNTER = itertools.count(1)


def configure(path):
    global MODEL
    MODEL = path


def model():
    if not MODEL:
        return {}
    with open(MODEL, encoding="utf-8") as f:
        return json.load(f)


def session_of(handler):
    for part in (handler.headers.get("Cookie") or "").split(";"):
        name, _, value = part.strip().partition("=")
        if name == "KSESSION":
            return value
    return None


def login(handler, body):
    m = model()
    portal = m.get("portal", {})
    if "status" in portal:
        handler.reply(int(portal["status"]), b"portal says no")
        return
    form = urllib.parse.parse_qs(body.decode("latin-1"))
    uid = form.get("uid", [""])[0]
    password = form.get("password", [""])[0]
    account = m.get("accounts", {}).get(uid)
    if account is not None and account.get("expired"):
        handler.reply(200, b"expired")
        return
    if account is not None and account.get("password") == password:
        sid = "sess-%d" % next(COUNTER)
        with LOCK:
            SESSIONS.add(sid)
        handler.reply(200, b"welcome", [("Set-Cookie", "logFlag=in; Path=/"),
                                        ("Set-Cookie", "KSESSION=%s; Path=/" % sid)])
        return
    failures = account.get("failures", 1) if account is not None else 1
    if account is not None and account.get("mark") == "nosemicolon":
        # The count without the ";" that ends it.
        handler.reply(200, b"who are you", [("X-Login-State", "failLoginCount=%d" % failures)])
        return
    handler.reply(200, b"who are you", [("Set-Cookie", "failLoginCount=%d; Path=/" % failures)])


def logout(handler):
    sid = session_of(handler)
    with LOCK:
        SESSIONS.discard(sid)
    handler.reply(200, b"bye", [("Set-Cookie", "KSESSION=gone; Path=/; Max-Age=0")])


def verify(handler):
    rule = model().get("verify", {})
    if "hold" in rule:
        online_library.hold(rule["hold"]).wait()
    if "status" in rule:
        code = int(rule["status"])
        extra = [("Location", "/echo")] if code in (301, 302) else []
        handler.reply(code, b"status %d" % code, extra)
        return
    with LOCK:
        live = session_of(handler) in SESSIONS
    if not live:
        handler.reply(200, b"", [("ErrStr", "no session")])
        return
    if "size" in rule:
        handler.reply(200, b"v" * int(rule["size"]))
        return
    handler.reply(200, rule.get("body", "ok").encode("utf-8"))


def handle(handler, path, body):
    if path == "/shell/login.do":
        login(handler, body)
    elif path == "/shell/logout.do":
        logout(handler)
    elif path == "/shell/verify.do":
        verify(handler)
    else:
        return False
    return True
