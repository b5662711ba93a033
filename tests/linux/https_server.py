#!/usr/bin/env python3
"""A local HTTPS server for the HTTP client's tests: https_server.py CERT KEY.
Prints "<pid> <port>" once it listens on 127.0.0.1, then serves until killed."""
import http.server
import os
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        port = self.server.server_address[1]
        routes = {
            "/ua": (200, {}, self.headers.get("User-Agent", "").encode()),
            "/missing": (404, {}, b"no"),
            "/redirect": (302, {"Location": f"https://localhost:{port}/ua"}, b""),
            "/to-http": (302, {"Location": f"http://localhost:{port}/ua"}, b""),
            "/big": (200, {}, b"x" * 4096),
        }
        if self.path == "/slow":
            time.sleep(3)
        status, headers, body = routes.get(self.path, (200, {}, b"slow"))
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(os.getpid(), server.server_address[1], flush=True)
server.serve_forever()
