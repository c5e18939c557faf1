#!/usr/bin/env python3
"""A stand-in for the download assistant KeldoWisp, for tests and
benchmarks.

Its window is `keldomsg listen --class KeldoWisp`. When a task file is
announced (copy-data 1133, the file's path as UTF-16), it reads the file and
fetches each item's "url" with curl into a folder of its own
(FOLDER/downloads/<task id>/<name>), one item after another in the order the
announcements came, then reports each finished download to the server as
KeldoWisp does, in a request line of HTTP/1.0 without header lines:

  GET /upgradeLib.cgi?method=KELDOWISP_TASK_DL&taskid=&parenttaskid=
      &isfinishedload=&zipfile=&kpg_path_in_zip=&tasktype=&downloadurl=

zipfile, kpg_path_in_zip, tasktype and downloadurl percent-encoded twice
(the server decodes them once more than the rest). An item naming a package
inside the zip ("kpg_path_in_zip") is reported with tasktype "zip_kpg" and a
task id of its own beside the zip's (parenttaskid); any other package with
tasktype "kpg". An item whose frompage is "NON_KPG_QUERY_DOWNLOAD" goes as
KELDOWISP_TASK_DL_NONKPG with tasktype "NonKpgDoc"; items with neither
(addtohs not "true") are fetched and not reported.

Options:
  --server-port N   the server's port (required)
  --folder DIR      where the downloads and the record go (required)
  --keldomsg PATH   the keldomsg program
  --cacert FILE     the CA of https addresses
  --no-window       stay away: no window at all
  --cut BYTES       fetch the first BYTES bytes only, then resume the
                    transfer (curl -C -)
  --missing-file    report a file that is not there (the download is
                    removed before the report)

Prints "ready <window handle>" (0 without a window) once it can be reached.
Everything it saw is kept in FOLDER/record.json, rewritten whole (a temporary
file renamed over it) after each change:
  {"announced": [task file paths], "tasks": [the items read],
   "messages": [{"code": C, "dwdata": D, "text": T}: the copy-data it gets
                (the replies 1134, 1135, 1139, the server's address 1127)
                as keldomsg prints them, unescaped],
   "posts": [keldomsg's line of each posted message],
   "sends": [keldomsg's line of each sent message],
   "reports": [{"method", "taskid", "status", "zipfile", ...}],
   "failed": [items whose fetch failed]}
It ends on SIGTERM or when the program that started it ends.
"""
import argparse
import json
import os
import queue
import signal
import socket
import subprocess
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET

ARGS = None
LOCK = threading.Lock()
RECORD = {"announced": [], "tasks": [], "messages": [], "posts": [], "sends": [], "reports": [], "failed": []}
WORK = queue.Queue()
NEXT_ID = [100]


def save_record():
    path = os.path.join(ARGS.folder, "record.json")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(RECORD, f, ensure_ascii=False, sort_keys=True)
    os.replace(tmp, path)


def note(key, value):
    with LOCK:
        RECORD[key].append(value)
        save_record()


def unescape_line(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            out.append("\n" if n == "n" else "\r" if n == "r" else n)
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def new_id():
    with LOCK:
        NEXT_ID[0] += 1
        return str(NEXT_ID[0])


def twice(text):
    return urllib.parse.quote(urllib.parse.quote(text, safe=""), safe="")


def fetch(url, target):
    base = ["curl", "-sS", "-f", "--noproxy", "*", "-o", target]
    if ARGS.cacert:
        base += ["--cacert", ARGS.cacert]
    if ARGS.cut:
        first = subprocess.run(base + ["-r", "0-%d" % (ARGS.cut - 1), url], capture_output=True)
        if first.returncode != 0:
            return False
        return subprocess.run(base + ["-C", "-", url], capture_output=True).returncode == 0
    return subprocess.run(base + [url], capture_output=True).returncode == 0


def report(method, fields):
    query = "method=" + method
    for key in ("taskid", "parenttaskid", "isfinishedload"):
        query += "&%s=%s" % (key, urllib.parse.quote(fields[key], safe=""))
    for key in ("zipfile", "kpg_path_in_zip", "tasktype", "downloadurl"):
        query += "&%s=%s" % (key, twice(fields[key]))
    # As KeldoWisp sends it: the request line alone, no Host (the server
    # tells the system's programs from browsers by it).
    status = 0
    try:
        with socket.create_connection(("127.0.0.1", ARGS.server_port), timeout=60) as s:
            s.sendall(("GET /upgradeLib.cgi?%s HTTP/1.0\r\n\r\n" % query).encode("utf-8"))
            reply = b""
            while b"\r\n" not in reply:
                piece = s.recv(4096)
                if not piece:
                    break
                reply += piece
        status = int(reply.split(b" ")[1]) if reply.startswith(b"HTTP/") else 0
    except (OSError, ValueError, IndexError):
        status = 0
    entry = dict(fields)
    entry.update({"method": method, "status": status})
    note("reports", entry)


def handle_item(item):
    url = item.get("url", "")
    name = item.get("title") or os.path.basename(urllib.parse.urlparse(url).path) or "download"
    zip_id = new_id()
    target_dir = os.path.join(ARGS.folder, "downloads", zip_id)
    os.makedirs(target_dir, exist_ok=True)
    target = os.path.join(target_dir, os.path.basename(name))
    if not fetch(url, target):
        note("failed", item)
        return
    if ARGS.missing_file:
        os.remove(target)
    fields = {"taskid": zip_id, "parenttaskid": "", "isfinishedload": "1", "zipfile": target,
              "kpg_path_in_zip": item.get("kpg_path_in_zip", ""), "tasktype": "kpg", "downloadurl": url}
    if item.get("frompage") == "NON_KPG_QUERY_DOWNLOAD":
        fields["tasktype"] = "NonKpgDoc"
        report("KELDOWISP_TASK_DL_NONKPG", fields)
    elif item.get("addtohs") == "true":
        if fields["kpg_path_in_zip"]:
            fields.update({"taskid": new_id(), "parenttaskid": zip_id, "tasktype": "zip_kpg"})
        report("KELDOWISP_TASK_DL", fields)


def worker():
    while True:
        path = WORK.get()
        try:
            items = [dict(e.attrib) for e in ET.parse(path).getroot().iter("item")]
        except (OSError, ET.ParseError):
            items = []
        for item in items:
            note("tasks", item)
        for item in items:
            handle_item(item)


def listen():
    window = subprocess.Popen([ARGS.keldomsg, "listen", "--class", "KeldoWisp", "--title", "KeldoWisp"],
                              stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, encoding="utf-8")
    handle = window.stdout.readline().strip()
    print("ready " + handle, flush=True)
    for line in window.stdout:
        line = line.rstrip("\n")
        if line.startswith("copydata code="):
            if " hex=" in line:
                # Narrow bytes (the server's host): keldomsg writes them out.
                head, _, digits = line.partition(" hex=")
                text = bytes.fromhex(digits).decode("utf-8", "replace")
            else:
                head, _, text = line.partition(" text=")
                text = unescape_line(text)
            code = int(head.split()[1].split("=")[1])
            dwdata = int(head.split()[2].split("=")[1])
            if code == 1133:
                note("announced", text)
                WORK.put(text)
            else:
                note("messages", {"code": code, "dwdata": dwdata, "text": text})
        elif line.startswith("post "):
            note("posts", line)
        elif line.startswith("send "):
            note("sends", line)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--server-port", type=int, required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--keldomsg", default="keldomsg")
    parser.add_argument("--cacert")
    parser.add_argument("--no-window", action="store_true")
    parser.add_argument("--cut", type=int, default=0)
    parser.add_argument("--missing-file", action="store_true")
    ARGS = parser.parse_args()
    os.makedirs(ARGS.folder, exist_ok=True)
    with LOCK:
        save_record()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    threading.Thread(target=worker, daemon=True).start()
    if ARGS.no_window:
        print("ready 0", flush=True)
    else:
        threading.Thread(target=listen, daemon=True).start()
    # Ends with the program that started it (keldomsg ends with this one).
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


if __name__ == "__main__":
    main()
