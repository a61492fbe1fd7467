#!/usr/bin/env python3
"""A test web data service on 127.0.0.1.

Answers "/link.asp?", "/receive.asp?" and "/remotex.asp?" from a fixture module, checks
the Basic authorization header against --user and --password (a wrong or missing one
gets the refusal page), and logs every request line to DIR/requests.log with the verdict
on its credentials and to DIR/headers.log with its Accept header. With --tls it makes a CA
and a server certificate with openssl in DIR (DIR/ca.pem is the CA a client trusts) and
speaks HTTPS. Prints "PORT n" once listening.

Modes: ok; status=NNN (answer that status); stall (read the request, never answer);
truncated (a page cut right after "<"); bodyless (a page without status elements);
huge=N (a page of N MiB); trickle (a short page sent one byte every half second); proxy (a proxy double: 407 until the Proxy-Authorization header
holds --proxy-user and --proxy-password (when either is given), then answers as the service itself).
"""

import argparse
import base64
import importlib.util
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def make_certificates(folder):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Quorin test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


def load_fixture(path):
    spec = importlib.util.spec_from_file_location("fixture", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that refused the certificate, or gave up waiting


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuorinTestService/1"

    def log_message(self, *args):
        pass

    def basic(self, header, user, password):
        value = self.headers.get(header)
        if value is None:
            return "none"
        expected = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
        return "ok" if value == expected else "bad"

    def record(self, auth, proxy):
        opts = self.server.options
        with self.server.log_lock, open(os.path.join(opts.dir, "requests.log"), "a") as log:
            log.write("%s\tauth=%s\tproxy=%s\n" % (self.requestline, auth, proxy))
        # The media types a client asks for, kept apart so readers of requests.log are unchanged.
        with self.server.log_lock, open(os.path.join(opts.dir, "headers.log"), "a") as log:
            log.write("%s\taccept=%s\n" % (self.requestline, self.headers.get("Accept", "-")))

    def send(self, status, body=b"", extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_CONNECT(self):
        opts = self.server.options
        proxy = self.basic("Proxy-Authorization", opts.proxy_user, opts.proxy_password)
        self.record("-", proxy)
        self.send(407 if proxy != "ok" else 501, b"",
                  [("Proxy-Authenticate", 'Basic realm="test proxy"')])

    def do_GET(self):
        opts = self.server.options
        auth = self.basic("Authorization", opts.user, opts.password)
        proxy = "-"
        if opts.mode == "proxy":
            proxy = "open"
            if opts.proxy_user or opts.proxy_password:
                proxy = self.basic("Proxy-Authorization", opts.proxy_user, opts.proxy_password)
        self.record(auth, proxy)
        if proxy not in ("-", "ok", "open"):
            self.send(407, b"proxy credentials needed",
                      [("Proxy-Authenticate", 'Basic realm="test proxy"')])
            return
        mode = opts.mode
        if mode.startswith("status="):
            self.send(int(mode[7:]), b"<HTML>status page</HTML>",
                      [("Location", "http://127.0.0.1:1/elsewhere")])
            return
        if mode == "stall":
            time.sleep(60)
            return
        if mode == "trickle":
            body = b"<HTML><BODY>slow</BODY></HTML>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.flush()
            for i in range(len(body)):
                time.sleep(0.5)
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
            return
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if mode == "truncated":
            body = "<HTML><BODY><ZLQAUTHCODE>0</ZLQAUTHCODE><"
        elif mode == "bodyless":
            body = "<HTML><BODY>nothing here</BODY></HTML>"
        elif mode.startswith("huge="):
            body = "<HTML>" + "x" * (int(mode[5:]) << 20)
        elif auth != "ok":
            body = self.server.fixture.refused()
        else:
            body = self.server.fixture.answer(url.path, query)
            if body is None:
                self.send(404, b"<HTML>not found</HTML>")
                return
        self.send(200, body.encode("latin-1"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--mode", default="ok")
    parser.add_argument("--user", default="Guest")
    parser.add_argument("--password", default="Lanterns")
    parser.add_argument("--proxy-user", default="")
    parser.add_argument("--proxy-password", default="")
    parser.add_argument("--fixture", default=os.path.join(here, "fixture.py"))
    options = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.options = options
    server.log_lock = threading.Lock()
    server.fixture = load_fixture(options.fixture)
    if options.tls:
        make_certificates(options.dir)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(options.dir, "server.pem"),
                                os.path.join(options.dir, "server.key"))
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
