#!/usr/bin/env python3
# Web server for the download tests, on 127.0.0.1 only: one HTTP and one
# HTTPS port, both chosen by the system and printed as "<http> <https>" on the
# first line of standard output. Arguments: certificate file, key file,
# lifetime in seconds (the process ends by itself after it).
import gzip
import http.server
import signal
import ssl
import sys
import threading

PAGE = b'<html><body><a href="/linked.txt">a</a> <img src="/picture.png"></body></html>\n'
cert_file, key_file, lifetime = sys.argv[1], sys.argv[2], int(sys.argv[3])
signal.alarm(lifetime)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path.startswith("/missing"):
            self.reply(404, b"not found\n")
        elif path.startswith("/empty"):
            self.reply(200, b"")
        elif path.startswith("/encoded"):  # compressed for the transfer only
            self.reply(200, gzip.compress(b"encoded body\n"), [("Content-Encoding", "gzip")])
        elif path.startswith("/data.gz"):  # a gzip file as such
            self.reply(200, gzip.compress(b"gzip file body\n"))
        elif path.startswith("/big"):
            self.reply(200, b"x" * 100000)
        elif path.startswith("/referer"):
            self.reply(200, (self.headers.get("Referer") or "none").encode())
        elif path.startswith("/to-http"):
            self.reply(302, b"", [("Location", "http://127.0.0.1:%d/target" % ports[0])])
        elif path.startswith("/to-https"):
            self.reply(302, b"", [("Location", "https://127.0.0.1:%d/target" % ports[1])])
        elif path.startswith("/page"):  # a document with links to follow
            self.reply(200, PAGE, [("Content-Type", "text/html")])
        elif path.startswith("/loop"):
            self.reply(302, b"", [("Location", "/loop")])
        else:  # the request target as the server received it
            self.reply(200, path.encode("latin-1"))


plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert_file, key_file)
secure.socket = context.wrap_socket(secure.socket, server_side=True)
ports = (plain.server_address[1], secure.server_address[1])
for server in (plain, secure):
    threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdout.write("%d %d\n" % ports)
sys.stdout.flush()
threading.Event().wait()
