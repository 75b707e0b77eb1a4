# A TLS search service for the retry test: answers 503 to direct requests
# and a feed (path /search) or a results page (/html/) to requests that come
# from the proxy's outgoing address.
import http.server
import os
import ssl
import sys

address, certificate, key, port_file, proxy_source = sys.argv[1:6]

FEED = (b"<rss><channel><item><title>Through the proxy</title>"
        b"<link>https://example.com/proxied</link></item></channel></rss>")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(port_file + ".log", "a") as log:
            log.write("%s %s\n" % (self.client_address[0], self.path))
        if self.client_address[0] != proxy_source:
            status, body = 503, b"busy"
        elif self.path.startswith("/search"):
            status, body = 200, FEED
        else:
            status, body = 404, b"none"
        self.send_response(status)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def log_message(self, *args):
        pass


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server = http.server.HTTPServer((address, 0), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
