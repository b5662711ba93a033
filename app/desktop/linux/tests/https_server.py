#!/usr/bin/env python3
"""The one local HTTPS server of the HTTP client's and the update check's tests.

Usage: https_server.py DIR
Makes a certificate authority for this run and a server certificate it signs for
"localhost" and 127.0.0.1 (DIR/ca.pem is the root a test trusts), listens on 127.0.0.1
at a free port, prints the port on a line of its own, and serves until its standard
input closes.

Paths:
  /ua        200 with the request's User-Agent as the body
  /missing   404
  /redirect  302 to /ua on the same server;  /to-http  302 to /ua over plain HTTP
  /big       200 with 4,096 bytes;           /wait     200 after three seconds
  /<case>/downloads/clipboard.json, the version file, where <case> is one of
    ok (needs the program's agent), notfound, servererror, badmanifest, twice,
    redirect (to the IP address), plainredirect, loop, slow (a body that never comes)
"""
import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time

MANIFEST = "/downloads/clipboard.json"
AGENT = "VantorelClipboard/0.2.0"


def make_certificates(folder):
    """A root made for this run and a server certificate it signed."""
    ext = os.path.join(folder, "ext.cnf")
    with open(ext, "w", encoding="ascii") as out:
        out.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    at = lambda name: os.path.join(folder, name)
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", *curve, "-days", "2", "-subj", "/CN=Larkspan test CA",
                    "-keyout", at("ca.key"), "-out", at("ca.pem"),
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign"], **quiet)
    subprocess.run(["openssl", "req", *curve, "-subj", "/CN=localhost",
                    "-keyout", at("server.key"), "-out", at("server.csr")], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-days", "2", "-in", at("server.csr"),
                    "-CA", at("ca.pem"), "-CAkey", at("ca.key"), "-CAcreateserial",
                    "-extfile", ext, "-out", at("server.pem")], **quiet)
    return at("server.pem"), at("server.key")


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
        port = self.server.server_address[1]
        plain = {
            "/ua": lambda: self.send(200, self.headers.get("User-Agent", "").encode()),
            "/missing": lambda: self.send(404, b"no"),
            "/redirect": lambda: self.send(302, headers=[("Location", f"https://localhost:{port}/ua")]),
            "/to-http": lambda: self.send(302, headers=[("Location", f"http://localhost:{port}/ua")]),
            "/big": lambda: self.send(200, b"x" * 4096),
        }
        if self.path in plain:
            return plain[self.path]()
        if self.path == "/wait":
            time.sleep(3)
            return self.send(200, b"late")
        case, _, rest = self.path.lstrip("/").partition("/")
        if "/" + rest != MANIFEST:
            return self.send(404)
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
    cert, key = make_certificates(sys.argv[1])
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
