#!/usr/bin/env python3
"""HTTPS file server for the tests: serves --root on 127.0.0.1 (port 0: the system picks a
free one, written to --port-file once the server listens), TLS with --cert/--key, and logs
every request line to --log.

A file F with a file "F.langsam" beside it is served slowly: the headers at once, then one
byte at a time at the rate (bytes per second) that file holds; 0 sends nothing after the
headers (a stalled server) for two minutes."""
import argparse
import functools
import http.server
import os
import ssl
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--log", required=True)
    a = p.parse_args()

    log = open(a.log, "a", buffering=1)

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, fmt, *args):
            log.write((fmt % args) + "\n")

        def do_GET(self):
            path = self.translate_path(self.path)
            langsam = path + ".langsam"
            if not (os.path.isfile(path) and os.path.isfile(langsam)):
                return super().do_GET()
            with open(langsam) as f:
                rate = float(f.read().strip() or "0")
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                self.wfile.flush()
                if rate <= 0:
                    time.sleep(120)
                    return
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(1.0 / rate)
            except OSError:
                pass  # the client went away

    handler = functools.partial(Handler, directory=a.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, a.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
