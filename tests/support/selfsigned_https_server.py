#!/usr/bin/env python3
"""HTTPS on 127.0.0.1 with a freshly made self-signed certificate, answering 202 to
every request. Prints the port on the first line, then "connected" for each TCP
connection and "request" for each request that got through the handshake."""
import http.server
import os
import ssl
import subprocess
import sys
import tempfile

directory = tempfile.mkdtemp()
cert = os.path.join(directory, "cert.pem")
key = os.path.join(directory, "key.pem")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
               check=True, capture_output=True)

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("request", flush=True)
        self.send_response(202)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


class Server(http.server.HTTPServer):
    def get_request(self):
        connection, address = self.socket.accept()
        print("connected", flush=True)
        # A client that rejects the certificate makes this raise; the server moves on.
        return context.wrap_socket(connection, server_side=True), address

    def handle_error(self, request, client_address):
        pass


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    sys.exit(0)
