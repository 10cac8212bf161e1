#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""An HTTP proxy on 127.0.0.1 for the tests of -cloudurl behind a proxy.

Usage: cloudproxy.py LOG [--auth USER:PASSWORD]

Listens on a free port, prints the port and a newline on standard output
once it listens, and appends a line for each request to LOG: the method,
the target as the client sent it, and "auth=ok", "auth=wrong" or "auth=-"
(no Proxy-Authorization), blank-separated.

A request with an absolute URI (GET http://HOST:PORT/PATH) is sent on to
the server with the path alone and "Connection: close", and its answer is
passed back whole; CONNECT HOST:PORT opens a tunnel that carries the bytes
both ways until one side closes (TLS goes through it untouched). Only
servers on 127.0.0.1 are reached. With --auth a request without those
credentials (Basic) gets 407 and a Proxy-Authenticate challenge.
"""
import base64
import socket
import socketserver
import sys
import threading

LOG = sys.argv[1]
AUTH = sys.argv[3] if len(sys.argv) == 4 and sys.argv[2] == "--auth" else None
LOG_LOCK = threading.Lock()
BUFFER = 65536


def log(line):
    with LOG_LOCK, open(LOG, "a") as f:
        f.write(line + "\n")


def read_head(sock, pending):
    """The request head (up to the blank line) and what came after it."""
    while b"\r\n\r\n" not in pending:
        data = sock.recv(BUFFER)
        if not data:
            return None, b""
        pending += data
    head, rest = pending.split(b"\r\n\r\n", 1)
    return head.decode("latin-1"), rest


def relay(source, target):
    try:
        while True:
            data = source.recv(BUFFER)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    for s in (target, source):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def split_host_port(text, default_port):
    host, _, port = text.rpartition(":")
    if not host:
        return text, default_port
    return host, int(port)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        pending = b""
        while True:
            head, pending = read_head(self.request, pending)
            if head is None:
                return
            lines = head.split("\r\n")
            method, target, version = lines[0].split(" ", 2)
            headers = [l.split(":", 1) for l in lines[1:] if ":" in l]
            auth = self.auth_of(headers)
            log("%s %s auth=%s" % (method, target, auth))
            if AUTH is not None and auth != "ok":
                self.request.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                     b"Proxy-Authenticate: Basic realm=\"vandri-test\"\r\n"
                                     b"Content-Length: 0\r\n\r\n")
                continue
            if method == "CONNECT":
                self.tunnel(target, pending)
            else:
                self.forward(method, target, version, headers)
            return

    @staticmethod
    def auth_of(headers):
        for name, value in headers:
            if name.strip().lower() == "proxy-authorization":
                scheme, _, credentials = value.strip().partition(" ")
                given = base64.b64decode(credentials).decode("latin-1") if scheme == "Basic" else ""
                return "ok" if given == AUTH else "wrong"
        return "-"

    def tunnel(self, target, pending):
        host, port = split_host_port(target, 443)
        if host != "127.0.0.1":
            self.request.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        upstream = socket.create_connection((host, port))
        self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        if pending:
            upstream.sendall(pending)
        back = threading.Thread(target=relay, args=(upstream, self.request), daemon=True)
        back.start()
        relay(self.request, upstream)
        back.join()
        upstream.close()

    def forward(self, method, target, version, headers):
        if not target.startswith("http://"):
            self.request.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            return
        authority, _, path = target[len("http://"):].partition("/")
        host, port = split_host_port(authority, 80)
        if host != "127.0.0.1":
            self.request.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        kept = [(n, v) for n, v in headers
                if n.strip().lower() not in ("proxy-authorization", "proxy-connection", "connection")]
        request = "%s /%s %s\r\n" % (method, path, version)
        request += "".join("%s:%s\r\n" % (n, v) for n, v in kept) + "Connection: close\r\n\r\n"
        upstream = socket.create_connection((host, port))
        upstream.sendall(request.encode("latin-1"))
        relay(upstream, self.request)
        upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
