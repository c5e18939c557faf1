#!/usr/bin/python3
"""A stand-in for the download assistant KeldoWisp's program, as the browser
hand-over starts it: PROGRAM REQUEST-FILE [TAIL...] (keldowisp_double.py is
the running assistant that the server talks to; this one is the program
file).

A test copies it to the path it writes as downloadexe_path (under any name,
executable) and writes its script beside it, in "handover_double.json":
  {"record": FOLDER,        where it records (required)
   "keldomsg": PATH,        the keldomsg program (required)
   "exit": N,               a second instance that refuses: it ends with N
                            at once (254: another instance has no window
                            yet; 253: its start-up check refused)
   "windows": true,         false: a first instance opens no window
   "frame": "shown"}        the first instance's browser frame
                            ("KeldoDownloadFrameForBrowser"): "shown",
                            "hidden" or "none"

Every start appends a line to FOLDER/starts.jsonl:
  {"pid", "argv" (the arguments after the program), "cwd",
   "request" (the request file's bytes in hex, null when there is none),
   "role": "refused", "second" or "first"}
Without "exit", when a window of class "KeldoWisp" is there the start is a
second instance: it hands the request file's path to that window as the
assistant does (copy-data, code 1132 for a batch and 1 for one request,
dwData 1, the path as UTF-16) and ends with 255 (the assistant's -1).
Otherwise it is the first instance: it opens the frame (when there is one)
and then its window "KeldoWisp", and stays until SIGTERM (or ten minutes).
Each line its windows print (keldomsg listen: "open HANDLE" first, then
"post msg=2327 w=0 l=0", raises as "post msg=1021 ...", copy-data) goes to
FOLDER/messages.jsonl as {"pid", "window": "KeldoWisp" or "frame", "line"}.
"""
import json
import os
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LIFETIME = 600


def append(path, entry):
    # One write of one whole line: readers never see half of one.
    fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
    try:
        os.write(fd, (json.dumps(entry, ensure_ascii=False) + "\n").encode("utf-8"))
    finally:
        os.close(fd)


def main():
    with open(os.path.join(HERE, "handover_double.json"), encoding="utf-8") as f:
        script = json.load(f)
    record = script["record"]
    keldomsg = script["keldomsg"]
    args = sys.argv[1:]
    request = None
    if args:
        try:
            with open(args[0], "rb") as f:
                request = f.read().hex()
        except OSError:
            request = None

    def started(role):
        append(os.path.join(record, "starts.jsonl"),
               {"pid": os.getpid(), "argv": args, "cwd": os.getcwd(), "request": request, "role": role})

    if "exit" in script:
        started("refused")
        sys.exit(int(script["exit"]))
    found = subprocess.run([keldomsg, "find", "--class", "KeldoWisp"], capture_output=True, text=True)
    if found.returncode == 0 and found.stdout.strip():
        started("second")
        batch = args[1:3] == ["batch", "true"]
        subprocess.run([keldomsg, "copydata", found.stdout.strip(), "1132" if batch else "1",
                        args[0] if args else "", "--dwdata", "1"], capture_output=True)
        sys.exit(255)

    started("first")
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    windows = []
    if script.get("windows", True):
        frame = script.get("frame", "shown")
        if frame != "none":
            windows.append(("frame", ["--title", "KeldoDownloadFrameForBrowser", "--class", "KeldoWispFrame",
                                      "--" + frame]))
        windows.append(("KeldoWisp", ["--class", "KeldoWisp", "--title", "KeldoWisp", "--shown"]))
    for name, options in windows:
        window = subprocess.Popen([keldomsg, "listen"] + options, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  text=True, encoding="utf-8")
        handle = window.stdout.readline().strip()
        append(os.path.join(record, "messages.jsonl"), {"pid": os.getpid(), "window": name, "line": "open " + handle})

        def relay(window=window, name=name):
            for line in window.stdout:
                append(os.path.join(record, "messages.jsonl"),
                       {"pid": os.getpid(), "window": name, "line": line.rstrip("\n")})

        threading.Thread(target=relay, daemon=True).start()
    # The windows (keldomsg) end with this process.
    time.sleep(LIFETIME)
    os._exit(0)


if __name__ == "__main__":
    main()
