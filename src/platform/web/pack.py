#!/usr/bin/env python3
"""Finishes the web build's directory: writes the page (index.html), its manifest and the
service worker (sw.js) from their sources in PAGE_DIR with a hash of the whole build in them
(every file is asked for as NAME?HASH, so no cache anywhere can give a new page an old file),
the build's table of files (every file's SHA-256, in the page and in the worker, so that a page
never starts from files of two builds), and a gzip copy (NAME.gz) beside every large file, for a
server that sends it with Content-Encoding: gzip.

usage: pack.py WEB_DIR PAGE_DIR FILE...
FILE are the page's files relative to WEB_DIR; index.html and manifest.webmanifest among them are
read from PAGE_DIR.
"""
import base64
import gzip
import hashlib
import json
import os
import sys
import zlib

COMPRESS_FROM = 16384  # bytes; smaller files gain too little to be worth a second copy
WRITTEN = ("index.html", "manifest.webmanifest")  # written here, with the hash in them


def write_if_changed(path, data):
    """Writes `data` to `path` unless it holds those bytes already (a rebuild keeps its time),
    through a temporary name so that a server never sends half a file."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def deflated_png(data):
    """The same PNG with its image data deflated at the highest level (the icon generator stores
    it uncompressed); the pixels stay exactly as they are."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return data
    chunks, at, idat = [], 8, b""
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IDAT":
            if not idat:
                chunks.append((b"IDAT", None))
            idat += body
        else:
            chunks.append((kind, body))
    packed = zlib.compress(zlib.decompress(idat), 9)
    out = [data[:8]]
    for kind, body in chunks:
        body = packed if body is None else body
        out.append(len(body).to_bytes(4, "big") + kind + body + zlib.crc32(kind + body).to_bytes(4, "big"))
    return b"".join(out)


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    web, page, names = argv[1], argv[2], argv[3:]
    build = hashlib.sha256()
    for name in names:
        with open(os.path.join(page if name in WRITTEN else web, name), "rb") as f:
            data = f.read()
        if name.endswith(".png"):
            data = deflated_png(data)
            write_if_changed(os.path.join(web, name), data)
        build.update(name.encode() + b"\0" + hashlib.sha256(data).digest())
        gz = os.path.join(web, name + ".gz")
        # mtime 0 and no name: the same input gives the same bytes.
        packed = gzip.compress(data, compresslevel=9, mtime=0) if len(data) >= COMPRESS_FROM else None
        if packed and len(packed) < 0.9 * len(data):
            write_if_changed(gz, packed)
        elif os.path.exists(gz):
            os.remove(gz)
    version = build.hexdigest()[:16]
    # Every file's bytes as served (index.html last: it holds the others' sums).
    sums = {}
    for name in names:
        if name == "index.html":
            continue
        if name in WRITTEN:
            with open(os.path.join(page, name), encoding="utf-8") as f:
                data = f.read().replace("@BUILD@", version).encode("utf-8")
            write_if_changed(os.path.join(web, name), data)
        else:
            with open(os.path.join(web, name), "rb") as f:
                data = f.read()
        sums[name] = hashlib.sha256(data).digest()
    table = {"build": version, "files": {n: d.hex() for n, d in sums.items()}}
    with open(os.path.join(page, "index.html"), encoding="utf-8") as f:
        html = f.read().replace("@BUILD@", version).replace("@TABLE@", json.dumps(table, separators=(",", ":")))
    # The page's own scripts and style are checked by the browser itself (subresource integrity).
    for name, digest in sums.items():
        html = html.replace(f'"{name}?{version}" integrity="@SRI@"',
                            f'"{name}?{version}" integrity="sha256-{base64.b64encode(digest).decode()}"')
    if "@SRI@" in html:
        raise SystemExit("pack.py: index.html names a file that is not in the build")
    index = html.encode("utf-8")
    write_if_changed(os.path.join(web, "index.html"), index)
    if "index.html" in names:
        sums["index.html"] = hashlib.sha256(index).digest()
    with open(os.path.join(page, "sw.js"), encoding="utf-8") as f:
        sw = f.read()
    # The page's directory itself stands for index.html in a navigation.
    files = ["./"] + names
    sw = (sw.replace("@BUILD@", version).replace("@FILES@", ", ".join(json.dumps(n) for n in files))
          .replace("@SUMS@", json.dumps({n: d.hex() for n, d in sums.items()}, separators=(", ", ": "))))
    write_if_changed(os.path.join(web, "sw.js"), sw.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
