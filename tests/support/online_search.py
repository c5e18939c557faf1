"""The online document search of the online double, over a catalogue file
(--search-catalogue FILE) read again for every request: a JSON object

  {"packages": [{attribute: text, ...}, ...],
   "documents": {"liblist": [{attribute: text, ...}, ...], "kblist": [...],
                 "swlist": [...]},
   "rules": [rule, ...]}

Packages are the attribute sets of the package reply's "lib" elements,
documents those of the "doc" elements of the three lists of the document
reply.

Requests: /keldo/search/kpgSearch.do (the package search: pName, libName,
prodVer, lang) and /keldo/search/docSearch.do (the document search:
docName, lang, page, psize). Values are unescaped twice (the script-style
escape the assistant applies twice). A package matches when pName is empty
or its "fn" holds pName, libName is empty or its "ln" holds libName (both
without regard to letter case), prodVer is empty or equals its "pv", lang
is empty or equals its "ll"; a package request without pName and libName
matches nothing. A document matches when its "docName" holds docName
(without regard to letter case) and lang is empty, "all" or equals its
"lang"; at most psize documents of each list.

A rule ({"when": {key: value, ...}, ...}, with "search": "kpg" or "doc"
among the keys to name one of the two) answers instead of the catalogue
as the rules of online_library.py do: status, body, size, stall, hold
(released by /library/release?name=NAME), nolength, length, headers.
"""
import json
import xml.sax.saxutils

import online_library

KPG_PATH = "/keldo/search/kpgSearch.do"
DOC_PATH = "/keldo/search/docSearch.do"
CATALOGUE = None


def configure(path):
    global CATALOGUE
    CATALOGUE = path


def load():
    try:
        with open(CATALOGUE, encoding="utf-8") as f:
            data = json.load(f)
            return data if isinstance(data, dict) else {}
    except (OSError, ValueError, TypeError):
        return {}


def holds(text, part):
    return (part or "").lower() in (text or "").lower()


def attributes(record):
    return "".join(" %s=%s" % (k, xml.sax.saxutils.quoteattr(str(v))) for k, v in record.items())


def kpg_reply(catalogue, q):
    p_name, lib_name = q.get("pName", ""), q.get("libName", "")
    found = []
    if p_name or lib_name:
        for lib in catalogue.get("packages", []):
            if (holds(lib.get("fn"), p_name) and holds(lib.get("ln"), lib_name)
                    and (not q.get("prodVer") or q["prodVer"] == lib.get("pv"))
                    and (not q.get("lang") or q["lang"] == lib.get("ll"))):
                found.append("<lib%s/>" % attributes(lib))
    return '<?xml version="1.0" encoding="UTF-8"?>\n<result>%s</result>' % "".join(found)


def doc_reply(catalogue, q):
    name, lang = q.get("docName", ""), q.get("lang", "")
    try:
        size = int(q.get("psize", "200"))
    except ValueError:
        size = 200
    lists = []
    for list_name in ("liblist", "kblist", "swlist"):
        docs = [d for d in catalogue.get("documents", {}).get(list_name, [])
                if holds(d.get("docName"), name) and (not lang or lang == "all" or lang == d.get("lang"))]
        lists.append("<%s>%s</%s>" % (list_name, "".join("<doc%s/>" % attributes(d) for d in docs[:size]),
                                      list_name))
    return '<?xml version="1.0" encoding="UTF-8"?>\n<docs>%s</docs>' % "".join(lists)


def handle(handler, path, query):
    """Answers a request of the document search; False for other paths."""
    if path not in (KPG_PATH, DOC_PATH):
        return False
    q = online_library.parse_query(query)
    q["search"] = "kpg" if path == KPG_PATH else "doc"
    catalogue = load()
    for rule in catalogue.get("rules", []):
        when = rule.get("when")
        if when is not None and all(q.get(k) == v for k, v in when.items()):
            if "hold" in rule:
                online_library.hold(rule["hold"]).wait()
                if "body" not in rule and "size" not in rule and "stall" not in rule:
                    break
            online_library.answer_rule(handler, rule)
            return True
    body = kpg_reply(catalogue, q) if path == KPG_PATH else doc_reply(catalogue, q)
    handler.reply(200, body.encode("utf-8"), [("Content-Type", "text/xml; charset=UTF-8")])
    return True
