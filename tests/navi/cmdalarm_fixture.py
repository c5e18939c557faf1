#!/usr/bin/env python3
"""Builds the command and alarm reference libraries of the tests with kpgbuild.

usage: cmdalarm_fixture.py KPGBUILD OUTDIR

Writes OUTDIR/<ID>.kpg for each library below (version "V1"): a few pages,
doc/cmds/add.html among them, a stand-in index, and resources/Info4tools.xml
with the command and alarm lists made here. NOCMD carries no such file.
"""

import os
import subprocess
import sys
from xml.sax.saxutils import quoteattr

# The name of a record that must show as text.
MARKUP_NAME = 'RMV <b onmouseover="window.__x=3">USR</b>'

COMMAND_FIELDS = ("name", "function", "format", "view", "level", "funcmodule", "dtdtype", "location")
ALARM_FIELDS = ("name", "id", "description", "severity", "funcmodule", "location")


def command(name, function="", fmt="", level="", module="", dtdtype="", location=""):
    return {"name": name, "function": function, "format": fmt, "view": "", "level": level, "funcmodule": module,
            "dtdtype": dtdtype, "location": location}


def alarm(name, alarm_id="", description="", severity="", module="", location=""):
    return {"name": name, "id": alarm_id, "description": description, "severity": severity, "funcmodule": module,
            "location": location}


def numbered(count, first=()):
    """count commands: the given ones, then SHW ITEM 001, SHW ITEM 002, ... up to count."""
    records = list(first)
    n = 1
    while len(records) < count:
        records.append(command("SHW ITEM %03d" % n, "Function %03d" % n, "SHW ITEM %03d:;" % n, "1", "Items",
                               location="doc\\cmds\\none.html"))
        n += 1
    return records


LIBRARIES = {
    "CA": (
        [
            command("ADD USER", "Adds a user account", "ADD USER: NAME=<name>;", "3", "Security", "MMLRef",
                    "doc\\cmds\\add.html"),
            command("MOD USER", "Changes the user level", "MOD USER: NAME=;", "3", "Security", "",
                    "doc\\cmds\\none.html"),
            command("LST ALARM", "Lists the active alarms", "LST ALARM:;", "1", "Alarms", "", "doc\\cmds\\add.html"),
            command("SET PASSWD", "Sets the password", "SET PASSWD: AFTER=ADD USER;", "3", "Security"),
            command(MARKUP_NAME, "A name with markup", "RMV USR:;", "2", "Security"),
        ],
        [
            alarm("DSP USER", "1001", "A user was shown", "Minor", "Security", "doc\\cmds\\add.html"),
            alarm("USER INFO", "1002", "User information changed", "Warning", "Security"),
            alarm("LINK DOWN", "2001", "The link is down", "Major", "Transport"),
        ],
    ),
    "R25": (numbered(25, [command("ADD USER", "Adds a user account", "ADD USER:;", "3", "Security",
                                  location="doc\\cmds\\add.html"),
                          command(MARKUP_NAME, "A name with markup", "RMV USR:;", "2", "Security")]), []),
    "R120": (numbered(120), []),
    "R130": (numbered(130), []),
    "MML": ([command(n, "Function of " + n, n + ":;", dtdtype=" MMLRef ", location="doc\\cmds\\add.html")
             for n in ("ADD USER", "MOD USER", "LST ALARM")], []),
    "NOCMD": None,
}

PAGES = {
    "index.html": "<html><head><title>Reference</title></head><body>reference</body></html>",
    "doc/cmds/add.html": "<html><head><title>ADD USER</title></head><body>Adds a user.</body></html>",
}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def info4tools(commands, alarms):
    def element(tag, fields, record):
        return "<%s %s/>" % (tag, " ".join("%s=%s" % (f, quoteattr(record[f])) for f in fields))

    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<info4tools>", "<commands>"]
    lines += [element("command", COMMAND_FIELDS, c) for c in commands]
    lines += ["</commands>", "<alarms>"]
    lines += [element("alarm", ALARM_FIELDS, a) for a in alarms]
    lines += ["</alarms>", "</info4tools>"]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    kpgbuild, out = sys.argv[1], os.path.abspath(sys.argv[2])
    work = os.path.join(out, "work")
    for name, text in PAGES.items():
        write(os.path.join(work, "pages", name), text)
    # The package reader only checks that the index files are there.
    write(os.path.join(work, "index", "_0.cfs"), "i" * 4096)
    write(os.path.join(work, "index", "segments.gen"), "gen")
    write(os.path.join(work, "index", "segments_2"), "seg")
    for lib_id, lists in LIBRARIES.items():
        argv = [kpgbuild, "--src", os.path.join(work, "pages"), "--out", os.path.join(out, lib_id + ".kpg"),
                "--id", lib_id, "--version", "V1", "--name", "Library " + lib_id,
                "--index-dir", os.path.join(work, "index")]
        if lists is not None:
            info = os.path.join(work, lib_id + "-Info4tools.xml")
            write(info, info4tools(*lists))
            argv += ["--add", "resources/Info4tools.xml=" + info]
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            sys.exit("kpgbuild failed for %s: %s" % (lib_id, done.stdout))


if __name__ == "__main__":
    main()
