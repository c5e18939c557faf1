#!/usr/bin/env python3
"""A stand-in for the online services, for tests: HTTP and HTTPS listeners
and a forward proxy on 127.0.0.1. Prints its ports as one JSON line, then
logs every request it sees as one JSON line in the --log file.

Listeners: "http"; "https" (the test CA's server certificate), "https_self"
(self-signed), "https_wrong" (certificate for another name); "proxy"
(absolute-form requests and CONNECT, to 127.0.0.1 only; Basic 407 when
--proxy-auth is given).

Routes of the HTTP and HTTPS listeners:
  /velgate/login.do   POST uid=&password=: 200 with two cookies when they
                      match --user/--password, else 401
  /velgate/logout.do  200 that clears the login's cookies; ?moved=1: 302 to
                      /echo with the same cookies
  /velgate/loginurl.xml
                      the portal URL document: its first element's url is
                      --portal-url; ?errstr=E: the head also says "ErrStr: E";
                      ?broken=parse|root|first|attr: a document that does
                      not parse, has no root, no first element, no url;
                      ?depth=N: N more elements nested after the first;
                      ?pad=N: N more bytes (a comment) inside the root;
                      ?nolength=1: no Content-Length (the end of the
                      connection ends the body)
  /setcookie?a=1&b=2  200 with one Set-Cookie per pair (path=/)
  /echo...            200, the request as JSON
  /files/NAME         the file under --files as an attachment named NAME
                      (inline with ?ctype),
                      with Range (?norange=1: the whole file always;
                      ?rangefrom=N: answered as if the range began at N;
                      ?rate=N: N bytes a second; ?cut=N: N bytes, then the
                      connection ends, or with ?stall=S stays silent S
                      seconds first)
  /status/CODE        that status (302 with a Location: ?to=ADDRESS, else
                      /echo; ?quoted=1 puts it in double quotes)
  /stall              no reply at all; /stall?after=head: the head, no body
  /large?size=N       N bytes (a repeating pattern), streamed
  /deflate            a deflate-coded text
  /disposition?name=F a small body with Content-Disposition's filename F
  /teamroom/...       the group-space services over the --teamroom model
                      (online_teamroom.py)
  /keldo/docUpgrade.do, /keldoweb/keldo/upgradeAction.do
                      the documentation upgrade service over the
                      --catalogue file (online_library.py)
  /keldo/search/kpgSearch.do, /keldo/search/docSearch.do
                      the package and document search of the download
                      assistant over the --search-catalogue file
                      (online_search.py)
  /library/release?name=NAME
                      lets the service's answers held under NAME go
  /cloud/getBatchKpgInfo
                      the cloud data service's batch query over the
                      --cloud-libs table (online_cloud.py)
  /cloud/backup/...   the shell's backups kept per account in the
                      --cloud-store folder (online_cloud.py)
  /plugins/...        the plug-in catalogue of the upgrade service over the
                      --plugins model, its files signed with --sign-key
                      (online_plugins.py)
  /shell/login.do, /shell/logout.do, /shell/verify.do
                      the shell's portal and verification service over the
                      --shell model (online_shell.py)

Every request is logged with its listener, method, target, head, body and
the time it came (seconds since 1970) and the client's port ("via", the last key).
"""
import argparse
import base64
import json
import os
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import online_cloud
import online_library
import online_plugins
import online_search
import online_shell
import online_teamroom

ARGS = None
# The portal session of a login.
SESSION = "sess-4711"
LOG_LOCK = threading.Lock()
PATTERN = bytes(range(256)) * 256  # 64 KiB


def log_request(entry):
    with LOG_LOCK:
        with open(ARGS.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, sort_keys=True, separators=(",", ":")) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    listener = "http"
    # The head goes out in several small writes: without this each answer
    # waited for the client's delayed acknowledgement (about 40 ms).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def record(self, body):
        log_request({
            "listener": self.listener,
            "tls": isinstance(self.connection, ssl.SSLSocket),
            "method": self.command,
            "target": self.path,
            "version": self.request_version,
            "headers": ["%s: %s" % (k, v) for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
            "time": time.time(),
            # The client's port: requests of one connection share it.
            "via": self.client_address[1],
        })

    def account(self):
        """The user whose portal session the request's cookies carry."""
        for part in (self.headers.get("Cookie") or "").split(";"):
            key, _, value = part.strip().partition("=")
            if key == "SESSION" and value == SESSION:
                return ARGS.user
        return None

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        body = self.read_body()
        self.record(body)
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        path = url.path
        if online_teamroom.handle(self, path, query, body):
            return
        if online_library.handle(self, path, url.query):
            return
        if online_search.handle(self, path, url.query):
            return
        if online_plugins.handle(self, path, query):
            return
        if online_cloud.handle(self, path, body, log_request, self.account()):
            return
        if online_shell.handle(self, path, body):
            return
        if path == "/velgate/login.do":
            form = urllib.parse.parse_qs(body.decode("latin-1"))
            ok = (form.get("uid", [""])[0] == ARGS.user and form.get("password", [""])[0] == ARGS.password)
            if ok:
                self.reply(200, b"welcome", [("Set-Cookie", "SESSION=%s; Path=/" % SESSION),
                                             ("Set-Cookie", "logFlag=1; Path=/")])
            else:
                self.reply(401, b"who are you")
        elif path == "/velgate/logout.do":
            cookies = [("Set-Cookie", "SESSION=logout-8812; Path=/; Max-Age=0"),
                       ("Set-Cookie", "logFlag=0; Path=/; Max-Age=0")]
            if query.get("moved") == ["1"]:
                self.reply(302, b"moved", [("Location", "/echo")] + cookies)
            else:
                self.reply(200, b"bye", cookies)
        elif path == "/velgate/loginurl.xml":
            self.send_portal_document(query)
        elif path == "/setcookie":
            self.reply(200, b"set", [("Set-Cookie", "%s=%s; Path=/" % (k, v[0])) for k, v in query.items()])
        elif path.startswith("/echo"):
            entry = {"method": self.command, "target": self.path,
                     "headers": ["%s: %s" % (k, v) for k, v in self.headers.items()],
                     "body": body.decode("latin-1")}
            self.reply(200, json.dumps(entry).encode(), [("Content-Type", "application/json")])
        elif path.startswith("/files/"):
            name = os.path.basename(path[len("/files/"):])
            # A page asked for with a content type is shown, not saved.
            self.send_file(self.files_path(name), query,
                           [] if "ctype" in query else [("Content-Disposition", 'attachment; filename="%s"' % name)])
        elif path.startswith("/status/"):
            code = int(path.split("/")[2])
            target = query.get("to", ["/echo"])[0]
            if query.get("quoted") == ["1"]:
                target = '"%s"' % target
            extra = [("Location", target)] if code in (301, 302) else []
            self.reply(code, b"status %d" % code, extra)
        elif path == "/stall":
            if query.get("after") == ["head"]:
                self.send_response(200)
                self.send_header("Content-Length", "100")
                self.end_headers()
                self.wfile.flush()
            time.sleep(float(query.get("seconds", ["30"])[0]))
            self.close_connection = True
        elif path == "/large":
            size = int(query.get("size", ["0"])[0])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            left = size
            while left > 0:
                piece = PATTERN[:min(left, len(PATTERN))]
                self.wfile.write(piece)
                left -= len(piece)
        elif path == "/deflate":
            self.reply(200, zlib.compress(b"deflated text " * 100),
                       [("Content-Encoding", "deflate"), ("Content-Type", "text/plain")])
        elif path == "/disposition":
            name = query.get("name", ["f.bin"])[0]
            self.reply(200, b"attached", [("Content-Type", "application/octet-stream"),
                                          ("Content-Disposition", 'attachment; filename="%s"' % name)])
        else:
            self.reply(404, b"no such route")

    def send_portal_document(self, query):
        url = ARGS.portal_url.replace("&", "&amp;").replace('"', "&quot;")
        broken = query.get("broken", [""])[0]
        depth = int(query.get("depth", ["0"])[0])
        pad = int(query.get("pad", ["0"])[0])
        inner = '<login url="%s"/>' % url
        if broken == "first":
            inner = "some text"
        elif broken == "attr":
            inner = '<login href="%s"/>' % url
        inner += "<n>" * depth + "</n>" * depth
        if pad:
            inner += "<!--" + "p" * pad + "-->"
        doc = '<?xml version="1.0" encoding="UTF-8"?>\n<velgate>%s</velgate>\n' % inner
        if broken == "parse":
            doc = '<velgate><login url="%s"></velgate>' % url
        elif broken == "root":
            doc = '<?xml version="1.0"?>\n<!-- no element -->\n'
        body = doc.encode("utf-8")
        headers = [("Content-Type", "application/xml")]
        if "errstr" in query:
            headers.append(("ErrStr", query["errstr"][0]))
        if query.get("nolength") != ["1"]:
            self.reply(200, body, headers)
            return
        self.send_response(200)
        for k, v in headers + [("Connection", "close")]:
            self.send_header(k, v)
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass
        self.close_connection = True

    def files_path(self, name):
        return os.path.join(ARGS.files or ".", os.path.basename(name))

    def send_file(self, file, query, extra=()):
        try:
            with open(file, "rb") as f:
                data = f.read()
        except OSError:
            self.reply(404, b"no such file")
            return
        self.send_bytes(data, query, query.get("ctype", ["application/octet-stream"])[0], extra=extra)

    def send_bytes(self, data, query, content_type="application/octet-stream", extra=()):
        """The bytes as a file: Range (?norange=1: the whole file always;
        ?rangefrom=N: as if the range began at N), ?rate=N (N bytes a
        second, in tenths), ?cut=N (N bytes, then the connection ends short
        of the announced length; with ?stall=S it stays silent S seconds
        first)."""
        rng = self.headers.get("Range")
        if rng and rng.startswith("bytes=") and "norange" not in query:
            first, _, last = rng[6:].partition("-")
            start = int(query.get("rangefrom", [first or "0"])[0])
            end = int(last) if last else len(data) - 1
            part = data[start:end + 1]
            status, headers = 206, [("Content-Range", "bytes %d-%d/%d" % (start, start + len(part) - 1, len(data)))]
        else:
            part, status, headers = data, 200, [("Content-Type", content_type)]
        headers = headers + list(extra)
        rate = int(query.get("rate", ["0"])[0])
        cut = int(query.get("cut", ["-1"])[0])
        if not rate and cut < 0:
            self.reply(status, part, headers)
            return
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(part)))
        self.end_headers()
        if cut >= 0:
            part = part[:cut]
        step = max(1, rate // 10) if rate else len(part)
        try:
            for at in range(0, len(part), step):
                self.wfile.write(part[at:at + step])
                self.wfile.flush()
                if rate:
                    time.sleep(0.1)
            if "stall" in query:
                time.sleep(float(query["stall"][0]))
        except OSError:
            pass
        self.close_connection = True

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = handle_any


class ProxyHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def authorised(self):
        got = self.headers.get("Proxy-Authorization")
        log_request({"listener": "proxy", "method": self.command, "target": self.path,
                     "headers": ["%s: %s" % (k, v) for k, v in self.headers.items()]})
        if not ARGS.proxy_auth:
            return True
        if got == "Basic " + base64.b64encode(ARGS.proxy_auth.encode()).decode():
            return True
        self.send_response(407)
        self.send_header("Proxy-Authenticate", 'Basic realm="double"')
        self.send_header("Content-Length", "0")
        self.end_headers()
        return False

    def target_allowed(self, host):
        return host in ("127.0.0.1", "localhost")

    def do_CONNECT(self):
        if not self.authorised():
            return
        host, _, port = self.path.rpartition(":")
        if not self.target_allowed(host):
            self.send_error(403)
            return
        try:
            upstream = socket.create_connection((host, int(port)))
        except OSError:
            self.send_error(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        conns = [self.connection, upstream]
        try:
            while True:
                ready, _, _ = select.select(conns, [], [], 30)
                if not ready:
                    break
                for s in ready:
                    try:
                        data = s.recv(65536)
                    except OSError:
                        return
                    if not data:
                        return
                    (upstream if s is self.connection else self.connection).sendall(data)
        finally:
            upstream.close()
            self.close_connection = True

    def forward(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if not self.authorised():
            return
        url = urllib.parse.urlsplit(self.path)
        if url.scheme != "http" or not self.target_allowed(url.hostname):
            self.send_error(403)
            return
        try:
            upstream = socket.create_connection((url.hostname, url.port or 80))
        except OSError:
            self.send_error(502)
            return
        target = url.path + ("?" + url.query if url.query else "")
        lines = ["%s %s HTTP/1.1" % (self.command, target or "/")]
        for k, v in self.headers.items():
            if not k.lower().startswith("proxy-") and k.lower() != "connection":
                lines.append("%s: %s" % (k, v))
        lines.append("Connection: close")
        upstream.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)
        try:
            while True:
                data = upstream.recv(65536)
                if not data:
                    break
                self.connection.sendall(data)
        finally:
            upstream.close()
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = forward


class Server(ThreadingHTTPServer):
    daemon_threads = True
    context = None

    def handle_error(self, request, client_address):
        # A client that leaves before the reply is whole (a cut or stopped
        # download) is no fault of the double's.
        if isinstance(sys.exc_info()[1], OSError):
            return
        super().handle_error(request, client_address)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client
        # that gives up on a certificate stalls nobody else.
        if self.context:
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)


def serve(handler, listener, cert=None):
    h = type("H_" + listener, (handler,), {"listener": listener})
    server = Server(("127.0.0.1", 0), h)
    if cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert)
        server.context = ctx
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--log", required=True)
    p.add_argument("--certs", help="folder of make-test-ca.sh")
    p.add_argument("--files")
    p.add_argument("--user", default="alice")
    p.add_argument("--password", default="s3cret")
    p.add_argument("--proxy-auth", help="user:password the proxy asks for")
    p.add_argument("--portal-url", default="https://velgate.example/velgate/login.do?actionFlag=loginAuthenticate",
                   help="the login address the portal URL document names")
    p.add_argument("--teamroom", help="JSON model of the group-space services")
    p.add_argument("--catalogue", help="JSON catalogue of the documentation upgrade service")
    p.add_argument("--search-catalogue", help="JSON catalogue of the assistant's document search")
    p.add_argument("--cloud-libs", help="JSON table of the libraries the cloud data service knows")
    p.add_argument("--cloud-store", help="folder of the users' cloud backups")
    p.add_argument("--plugins", help="JSON model of the plug-in catalogue of the upgrade service")
    p.add_argument("--sign-key", help="private key (PEM) that signs the catalogue's files")
    p.add_argument("--shell", help="JSON model of the shell's portal and verification service")
    ARGS = p.parse_args()
    online_library.configure(ARGS.catalogue)
    online_search.configure(ARGS.search_catalogue)
    online_cloud.configure(ARGS.cloud_libs, ARGS.cloud_store)
    online_shell.configure(ARGS.shell)
    if ARGS.teamroom:
        online_teamroom.load(ARGS.teamroom)
    # Filled below, before the first request can come: the catalogue names
    # addresses of every listener.
    ports = {}
    online_plugins.configure(ARGS.plugins, ARGS.files, ARGS.sign_key, ports)
    ports.update({"http": serve(Handler, "http"), "proxy": serve(ProxyHandler, "proxy")})
    if ARGS.certs:
        for name, file in (("https", "server.pem"), ("https_self", "selfsigned.pem"),
                           ("https_wrong", "wrongname.pem")):
            ports[name] = serve(Handler, name, os.path.join(ARGS.certs, file))
    print(json.dumps(ports), flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
