#!/usr/bin/env python3
"""Serves the web build (build-web/web) on the loopback address with the two headers that make the
page cross-origin isolated, which the game's threads need (from any other static server the
page's service worker adds them), and the build's gzip copies of its large files (NAME.gz) to a
browser that accepts them, with Content-Encoding: gzip.

usage: serve-web.py [--port N] [--dir DIR] [--bind ADDRESS]
--port 0 picks a free port. The first line on standard output is the address to open.
"""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".data": "application/octet-stream"}

    gzipped = False
    code = 0

    def accepts_gzip(self):
        for item in self.headers.get("Accept-Encoding", "").split(","):
            name, _, params = item.strip().partition(";")
            q = params.strip()
            if name.strip().lower() in ("gzip", "*") and q.replace(" ", "") not in ("q=0", "q=0.0", "q=0.00", "q=0.000"):
                return True
        return False

    def send_head(self):
        # A file with a compressed copy beside it is sent as that copy, to a browser that takes it.
        path = super().translate_path(self.path)
        self.gzipped = (not os.path.isdir(path) and os.path.isfile(path) and os.path.isfile(path + ".gz")
                        and self.accepts_gzip())
        return super().send_head()

    def translate_path(self, path):
        p = super().translate_path(path)
        return p + ".gz" if self.gzipped else p

    def guess_type(self, path):
        return super().guess_type(path[:-3] if self.gzipped and path.endswith(".gz") else path)

    def send_response(self, code, message=None):
        self.code = code
        super().send_response(code, message)

    def end_headers(self):
        if self.gzipped and self.code == 200:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        # A rebuilt game is picked up on the next load.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if os.environ.get("SERVE_WEB_LOG"):
            super().log_message(format, *args)


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--port", type=int, default=8014)
    ap.add_argument("--dir", default=os.path.join(top, "build-web", "web"))
    ap.add_argument("--bind", default="127.0.0.1")
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.dir, "index.html")):
        print(f"serve-web: no index.html in {a.dir} (build the web version first)", file=sys.stderr)
        return 2
    handler = functools.partial(Handler, directory=a.dir)
    try:
        server = http.server.ThreadingHTTPServer((a.bind, a.port), handler)
    except OSError as e:
        print(f"serve-web: cannot listen on {a.bind}:{a.port}: {e.strerror}", file=sys.stderr)
        return 2
    host, port = server.server_address[:2]
    print(f"http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
