#!/usr/bin/env python3
"""A stand-in for KeldoHS where a test needs the raw bytes a client sends:
a TCP listener on 127.0.0.1 that records every connection's bytes.

    raw_request_double.py --log FILE

Prints "ready PORT" once it listens. For each connection it reads up to the
end of the request head (a blank line) or the client's end, answers
"HTTP/1.0 200 OK" without a body, reads on until the client closes (at most
a few seconds and 64 KiB), then appends the bytes it got as one line of
lower-case hexadecimal (ended by CR LF) to FILE. SIGTERM ends it.
"""
import argparse
import signal
import socket
import sys
import threading
import time

MAX_BYTES = 64 * 1024
WAIT_SECONDS = 5.0


def serve(conn, log_path, lock):
    got = b""
    try:
        conn.settimeout(WAIT_SECONDS)
        deadline = time.monotonic() + WAIT_SECONDS
        answered = False
        while len(got) < MAX_BYTES and time.monotonic() < deadline:
            if not answered and b"\r\n\r\n" in got:
                conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")
                answered = True
            try:
                piece = conn.recv(4096)
            except (socket.timeout, OSError):
                break
            if not piece:
                break
            got += piece
    finally:
        conn.close()
    with lock:
        with open(log_path, "a") as log:
            log.write(got.hex() + "\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("ready %d" % listener.getsockname()[1], flush=True)
    lock = threading.Lock()
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, args.log, lock), daemon=True).start()


if __name__ == "__main__":
    main()
