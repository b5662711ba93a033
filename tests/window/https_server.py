#!/usr/bin/env python3
"""A local HTTPS server for the update check's tests.

Usage: https_server.py CERT KEY
Listens on 127.0.0.1 at a free port, prints the port on a line of its own, and serves
until its standard input closes. The first path segment picks the behaviour; the rest
of the path must be the version file's path.
"""
import http.server
import json
import socketserver
import ssl
import sys
import threading
import time

MANIFEST = "/downloads/clipboard.json"
AGENT = "VantorelClipboard/0.2.0"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        case, _, rest = self.path.lstrip("/").partition("/")
        rest = "/" + rest
        if rest != MANIFEST:
            return self.send(404)
        port = self.server.server_address[1]
        if case == "ok":
            if self.headers.get("User-Agent") != AGENT:
                return self.send(403)
            return self.send(200, json.dumps({"version": " v0.3 ", "page": None}).encode())
        if case == "notfound":
            return self.send(404, b"not here")
        if case == "servererror":
            return self.send(503, json.dumps({"version": "9.9.9"}).encode())
        if case == "badmanifest":
            return self.send(200, b'{"version": 3}')
        if case == "twice":
            return self.send(200, b'{"version": "1.0", "version": "2.0"}')
        if case == "redirect":
            # Another address (the IP instead of the name) on the same HTTPS server.
            return self.send(302, headers=[("Location", f"https://127.0.0.1:{port}/ok{MANIFEST}")])
        if case == "plainredirect":
            return self.send(302, headers=[("Location", f"http://127.0.0.1:{port}/ok{MANIFEST}")])
        if case == "loop":
            return self.send(302, headers=[("Location", f"https://localhost:{port}/loop{MANIFEST}")])
        if case == "slow":
            # Headers promise a body that never comes: only the overall time limit ends it.
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(60)
            return None
        return self.send(404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    cert, key = sys.argv[1], sys.argv[2]
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
