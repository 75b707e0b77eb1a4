#!/usr/bin/python3
# A loopback HTTPS server for installer downloads: python3 https_server.py CERT KEY PORTFILE.
import http.server, ssl, sys

cert, key, portfile = sys.argv[1:4]
SCRIPTS = {"/good.sh": b'echo ran >> "$HOME/ran"\n', "/fail.sh": b"exit 1\n", "/empty.sh": b""}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/redirect.sh":
            self.send_response(302)
            self.send_header("Location", "https://localhost:%d/good.sh" % self.server.server_port)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = SCRIPTS.get(self.path)
        self.send_response(404 if body is None else 200)
        body = b"not found\n" if body is None else body
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.server_port))
import os
os.rename(portfile + ".tmp", portfile)
server.serve_forever()
