#!/usr/bin/env python3
"""Measures the page's JavaScript heap (array buffers included, after a full collection) once the
game has started with N screenshots in the browser's storage, in headless chromium.

usage: bench/web/storage_heap.py [--web build-web/web] [--reference DIR] [--count 1200]
--reference serves another build of the page (for example the page of an earlier commit beside
the same checkers.js) in the same run, for a figure side by side. A measurement, not a test.
"""
import argparse
import os
import sys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "web"))
from browser import Browser, Server  # noqa: E402

RUNNING = "return window.vpcPage && window.vpcPage.state === 'running'"

# n screenshot-sized records (a BMP header and zeros), put as the page puts a screenshot.
PLANT_JS = """
const n = arguments[0]; const db = window.vpcPage.storage.db;
const shot = new Uint8Array(54 + 640 * 480 * 3); shot[0] = 66; shot[1] = 77;
return new Promise((ok, bad) => { const tx = db.transaction('files', 'readwrite');
  const st = tx.objectStore('files');
  for (let i = 0; i < n; i++) st.put(shot, `check${i}.bmp`);
  tx.oncomplete = () => ok(true); tx.onerror = () => bad(tx.error); });
"""


def measure(web, count):
    server, browser = Server(web), Browser(800, 780)
    try:
        browser.go(server.url)
        browser.wait(RUNNING, 120, "the game to start")
        before = browser.heap_after_gc()
        browser.js(PLANT_JS, count)
        browser.reload()
        browser.wait(RUNNING, 600, "the game to start beside the screenshots")
        return before, browser.heap_after_gc()
    finally:
        browser.close()
        server.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--web", default=os.path.join(TOP, "build-web", "web"))
    ap.add_argument("--reference")
    ap.add_argument("--count", type=int, default=1200)
    a = ap.parse_args()
    stored = a.count * (54 + 640 * 480 * 3)
    print(f"{a.count} stored screenshots, {stored / 1e6:.0f} MB; the page's heap after start (MB):")
    print(f"{'page':<40} {'no files':>10} {'with them':>10}")
    for name, web in (("reference " + (a.reference or ""), a.reference), ("this build", a.web)):
        if web:
            empty, full = measure(web, a.count)
            print(f"{name:<40} {empty / 1e6:>10.1f} {full / 1e6:>10.1f}")


if __name__ == "__main__":
    main()
