#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""An HTTP server on 127.0.0.1 for the tests of -cloudurl, good and hostile.

Usage: cloudserver.py DIR PORT [--tls CERT KEY]

Listens on PORT (0: a free one), prints the port and a newline on
standard output once it listens, and appends a line for each request to
DIR/requests.log: the path, then the If-None-Match, If-Modified-Since and
User-Agent headers as "name=value" ("-" for none), tab-separated.

While the file DIR/down exists every request gets 503 Service Unavailable.

Paths (NAME is a file in DIR, read anew for each request):
  /file/NAME        NAME with an ETag (a hash of its content) and a
                    Last-Modified; 304 when If-None-Match names the ETag.
                    Header lines in DIR/NAME.headers ("Name: value") are
                    added to either answer.
  /redirect/N/NAME  N redirects (302) to /file/NAME: to /redirect/N-1/NAME,
                    from /redirect/1/NAME to /file/NAME
  /goto?URL         302 to URL
  /status/CODE      that status with a short text body
  /silent           reads the request and never answers
  /trickle/NAME     the headers of NAME, then its bytes one every 0.1 s
  /cut/NAME         the Content-Length of NAME, half of its bytes, then closes
  /declared-huge    a Content-Length of 100 GB, then a few bytes a second
  /endless          no Content-Length, zeros as fast as they go
  /text             an HTML page
"""
import hashlib
import http.server
import os
import socket
import ssl
import sys
import time

DIR = sys.argv[1]
CHUNK = b"\0" * (1 << 20)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log_request_line(self):
        fields = [self.path] + [
            "%s=%s" % (h, self.headers.get(h, "-"))
            for h in ("If-None-Match", "If-Modified-Since", "User-Agent")
        ]
        with open(os.path.join(DIR, "requests.log"), "a") as log:
            log.write("\t".join(fields) + "\n")

    def read_file(self, name):
        with open(os.path.join(DIR, os.path.basename(name)), "rb") as f:
            return f.read()

    def extra_headers(self, name):
        path = os.path.join(DIR, os.path.basename(name) + ".headers")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [line.rstrip("\n").split(": ", 1) for line in f if ": " in line]

    def send(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.log_request_line()
        parts = self.path.strip("/").split("?")[0].split("/")
        kind = parts[0]
        try:
            if os.path.exists(os.path.join(DIR, "down")):
                self.send(503, b"down for maintenance\n", [("Content-Type", "text/plain")])
                return
            getattr(self, "serve_" + kind.replace("-", "_"))(parts[1:])
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def serve_file(self, args):
        body = self.read_file(args[0])
        etag = '"%s"' % hashlib.sha1(body).hexdigest()[:16]
        headers = [("ETag", etag), ("Last-Modified", "Mon, 22 Dec 2025 02:00:00 GMT")]
        headers += self.extra_headers(args[0])
        if self.headers.get("If-None-Match") == etag:
            self.send_response(304)
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            return
        self.send(200, body, headers + [("Content-Type", "image/bmp")])

    def serve_redirect(self, args):
        n = int(args[0])
        target = "/file/%s" % args[1] if n <= 1 else "/redirect/%d/%s" % (n - 1, args[1])
        self.send(302, b"moved", [("Location", target)])

    def serve_goto(self, args):
        self.send(302, b"moved", [("Location", self.path.split("?", 1)[1])])

    def serve_status(self, args):
        self.send(int(args[0]), b"no map here\n", [("Content-Type", "text/plain")])

    def serve_silent(self, args):
        while self.rfile.read(1):
            pass

    def serve_trickle(self, args):
        body = self.read_file(args[0])
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for i in range(len(body)):
            self.wfile.write(body[i:i + 1])
            self.wfile.flush()
            time.sleep(0.1)

    def serve_cut(self, args):
        body = self.read_file(args[0])
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def serve_declared_huge(self, args):
        self.send_response(200)
        self.send_header("Content-Length", str(100 * 10**9))
        self.end_headers()
        while True:
            self.wfile.write(b"BM")
            self.wfile.flush()
            time.sleep(0.5)

    def serve_endless(self, args):
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        while True:
            self.wfile.write(CHUNK)

    def serve_text(self, args):
        self.send(200, b"<html><body>Not an image</body></html>\n", [("Content-Type", "text/html")])


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", int(sys.argv[2])), Handler)
    if len(sys.argv) == 6 and sys.argv[3] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
