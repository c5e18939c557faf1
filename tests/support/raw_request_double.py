#!/usr/bin/env python3
"""A stand-in for KeldoHS where a test needs the raw bytes a client sends:
a TCP listener on 127.0.0.1 that records every connection's bytes.

    raw_request_double.py --log FILE [--forward PORT]

Prints "ready PORT" once it listens. For each connection it reads up to the
end of the request head (a blank line), appends those bytes as one line of
lower-case hexadecimal (ended by CR LF) to FILE and answers "HTTP/1.0 200
OK" without a body; with --forward it hands the head to the server at that
port of 127.0.0.1 instead (the real KeldoHS behind it), records the status
line of that server's reply as a line of "=" and its hexadecimal, and
answers with the reply; it reads on until the client closes (at most a few
seconds and 64 KiB) and records what came after the head as a line of "+"
and its hexadecimal. A connection that ends without a blank line is
recorded whole when it ends. SIGTERM ends it.
"""
import argparse
import signal
import socket
import sys
import threading
import time

MAX_BYTES = 64 * 1024
WAIT_SECONDS = 5.0


def record(log_path, lock, line):
    with lock:
        with open(log_path, "a") as log:
            log.write(line + "\r\n")


def forward(head, port, log_path, lock):
    """The reply of the server at port to the head, recorded by its status line."""
    reply = b""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS) as server:
            server.sendall(head)
            while len(reply) < MAX_BYTES:
                piece = server.recv(4096)
                if not piece:
                    break
                reply += piece
    except OSError:
        pass
    record(log_path, lock, "=" + reply.split(b"\r\n", 1)[0].hex())
    return reply


def serve(conn, log_path, lock, forward_port):
    got = b""
    logged = None
    try:
        conn.settimeout(WAIT_SECONDS)
        deadline = time.monotonic() + WAIT_SECONDS
        while len(got) < MAX_BYTES and time.monotonic() < deadline:
            if logged is None and b"\r\n\r\n" in got:
                # Recorded before the answer: a client that waits for it
                # finds its request in the record.
                record(log_path, lock, got.hex())
                logged = len(got)
                answer = b"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"
                if forward_port:
                    answer = forward(got, forward_port, log_path, lock)
                try:
                    conn.sendall(answer)
                except OSError:
                    pass  # a client that does not wait for an answer
            try:
                piece = conn.recv(4096)
            except (socket.timeout, OSError):
                break
            if not piece:
                break
            got += piece
    finally:
        conn.close()
    if logged is None:
        record(log_path, lock, got.hex())
    elif len(got) > logged:
        record(log_path, lock, "+" + got[logged:].hex())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--forward", type=int, default=0)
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
        threading.Thread(target=serve, args=(conn, args.log, lock, args.forward), daemon=True).start()


if __name__ == "__main__":
    main()
