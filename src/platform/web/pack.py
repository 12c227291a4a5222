#!/usr/bin/env python3
"""Finishes the web build's directory: writes the page (index.html) and the service worker
(sw.js) from their sources in PAGE_DIR with a hash of the whole build in them (the page names
its scripts with it, so no cache anywhere can give a new page an old script), and a gzip copy
(NAME.gz) beside every large file, for a server that sends it with Content-Encoding: gzip.

usage: pack.py WEB_DIR PAGE_DIR FILE...
FILE are the page's files relative to WEB_DIR, index.html among them (read from PAGE_DIR).
"""
import gzip
import hashlib
import json
import os
import sys

COMPRESS_FROM = 16384  # bytes; smaller files gain too little to be worth a second copy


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


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    web, page, names = argv[1], argv[2], argv[3:]
    build = hashlib.sha256()
    for name in names:
        with open(os.path.join(page if name == "index.html" else web, name), "rb") as f:
            data = f.read()
        build.update(name.encode() + b"\0" + hashlib.sha256(data).digest())
        gz = os.path.join(web, name + ".gz")
        if len(data) >= COMPRESS_FROM:
            # mtime 0 and no name: the same input gives the same bytes.
            write_if_changed(gz, gzip.compress(data, compresslevel=9, mtime=0))
        elif os.path.exists(gz):
            os.remove(gz)
    version = build.hexdigest()[:16]
    with open(os.path.join(page, "index.html"), encoding="utf-8") as f:
        write_if_changed(os.path.join(web, "index.html"), f.read().replace("@BUILD@", version).encode("utf-8"))
    with open(os.path.join(page, "sw.js"), encoding="utf-8") as f:
        sw = f.read()
    # The page's directory itself stands for index.html in a navigation.
    files = ["./"] + names
    sw = sw.replace("@BUILD@", version).replace("@FILES@", ", ".join(json.dumps(n) for n in files))
    write_if_changed(os.path.join(web, "sw.js"), sw.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
