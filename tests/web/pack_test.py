"""The web build's last step (src/platform/web/pack.py): the build's hash in the page, its
manifest and its service worker, the gzip copies, and the icons' image data deflated."""
import base64
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACK = os.path.join(TOP, "src", "platform", "web", "pack.py")
PAGE = os.path.join(TOP, "src", "platform", "web", "page")
FILES = ["index.html", "manifest.webmanifest", "host.js", "store.js", "page.js", "page.css", "checkers.data", "icon.png"]


def png(w, h, rows):
    """A PNG with its image data in stored (uncompressed) deflate blocks, as the generator writes."""
    def chunk(kind, body):
        return len(body).to_bytes(4, "big") + kind + body + zlib.crc32(kind + body).to_bytes(4, "big")
    ihdr = w.to_bytes(4, "big") + h.to_bytes(4, "big") + bytes([8, 6, 0, 0, 0])
    raw = zlib.compress(b"".join(b"\0" + r for r in rows), 0)
    half = len(raw) // 2  # the image data over two IDAT chunks
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", raw[:half]) +
            chunk(b"IDAT", raw[half:]) + chunk(b"IEND", b""))


def image_data(data):
    at, idat = 8, b""
    while at < len(data):
        n = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == b"IDAT":
            idat += data[at + 8:at + 8 + n]
        assert zlib.crc32(data[at + 4:at + 8 + n]) == int.from_bytes(data[at + 8 + n:at + 12 + n], "big")
        at += 12 + n
    return zlib.decompress(idat)


class Pack(unittest.TestCase):
    def setUp(self):
        self.web = tempfile.mkdtemp(prefix="checkers-pack-")
        self.addCleanup(shutil.rmtree, self.web, True)
        self.rows = [bytes(range(64)) * 4 for _ in range(64)]
        self.write("page.js", b"'use strict';\n" * 2000)
        for name in ("host.js", "store.js", "page.css"):
            self.write(name, name.encode())
        self.write("checkers.data", os.urandom(1000) + bytes(100000))
        self.write("icon.png", png(64, 64, self.rows))

    def write(self, name, data):
        with open(os.path.join(self.web, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.web, name), "rb") as f:
            return f.read()

    def pack(self):
        subprocess.run([sys.executable, PACK, self.web, PAGE] + FILES, check=True)
        sw = self.read("sw.js").decode()
        return re.search(r"const BUILD = '([0-9a-f]{16})';", sw).group(1), sw

    def test_the_build_is_named_by_every_file_and_the_copies_follow_it(self):
        build, sw = self.pack()
        self.assertIn('const FILES = ["./", "index.html", "manifest.webmanifest", "host.js", "store.js", "page.js", "page.css", '
                      '"checkers.data", "icon.png"];', sw)
        self.assertIn(f'page.js?{build}"', self.read("index.html").decode())
        self.assertIn(f'icon-192.png?{build}"', self.read("manifest.webmanifest").decode())
        self.assertNotIn("@BUILD@", self.read("index.html").decode() + self.read("manifest.webmanifest").decode())
        # The build's table: every file's SHA-256 as written, in the page (all but itself) and in
        # the worker; the page's scripts and style carry theirs for the browser to check.
        html = self.read("index.html").decode()
        table = json.loads(re.search(r'<script id="checkers-build" type="application/json">([^<]*)</script>', html).group(1))
        self.assertEqual(table["build"], build)
        sums = json.loads(re.search(r"const SUMS = (\{.*\});", sw).group(1))
        self.assertEqual(sorted(sums), sorted(FILES))
        self.assertEqual(sorted(table["files"]), sorted(set(FILES) - {"index.html"}))
        for name in FILES:
            digest = hashlib.sha256(self.read(name)).digest()
            self.assertEqual(sums[name], digest.hex(), name)
            if name != "index.html":
                self.assertEqual(table["files"][name], digest.hex(), name)
            if name in ("host.js", "store.js", "page.js", "page.css"):
                self.assertIn(f'"{name}?{build}" integrity="sha256-{base64.b64encode(digest).decode()}"', html)
        for name in ("page.js", "checkers.data"):
            self.assertEqual(gzip.decompress(self.read(name + ".gz")), self.read(name))
        # The icon's data is deflated, its pixels the same; a copy that saves little is not made.
        self.assertLess(len(self.read("icon.png")), 64 * 257 // 2)
        self.assertEqual(image_data(self.read("icon.png")), b"".join(b"\0" + r for r in self.rows))
        self.assertFalse(os.path.exists(os.path.join(self.web, "icon.png.gz")))
        self.assertFalse(os.path.exists(os.path.join(self.web, "index.html.gz")))

        # The same files: the same build, byte for byte. Any file changed: another build, and
        # its copy follows; a file grown small loses its copy.
        copies = self.read("checkers.data.gz")
        self.assertEqual(self.pack()[0], build)
        self.assertEqual(self.read("checkers.data.gz"), copies)
        self.write("checkers.data", bytes(100))
        rebuilt, _ = self.pack()
        self.assertNotEqual(rebuilt, build)
        self.assertFalse(os.path.exists(os.path.join(self.web, "checkers.data.gz")))
        self.write("page.js", b"'use strict';\n" * 3000)
        again, _ = self.pack()
        self.assertNotEqual(again, rebuilt)
        self.assertEqual(gzip.decompress(self.read("page.js.gz")), self.read("page.js"))


if __name__ == "__main__":
    unittest.main()
