#!/usr/bin/env python3
"""A look through the web build in headless chromium, for a person to check by eye (not a test):
screenshots of the page in every output mode and of every screen, the redraw while the full-width
search thinks at depth 10, and a game played with real pointer events through to its end.

usage: tests/web/lookthrough.py OUT_DIR [--web build-web/web] [--engine build/checkers-engine]
White plays the first legal move in scan order (the harness's --white first), as the native
checkers-engine --white-moves lists them; the position is read back after each reply through
the menu's save.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import TOP, Browser, Server  # noqa: E402

NEW_GAME, LOAD, SAVE, PIECE_SET, ABOUT = (520, 140), (520, 205), (520, 270), (520, 335), (520, 400)
DONE = (320, 432)
PARK = (639, 479)


def white_moves(engine, pos):
    """White's legal moves in the 64-byte position, in scan order, as the game's rules list them."""
    with tempfile.NamedTemporaryFile(suffix=".csg") as f:
        f.write(pos)
        f.flush()
        out = subprocess.run([engine, "--white-moves", f.name], check=True, capture_output=True, text=True).stdout
    return [tuple(int(v) for v in m) for m in re.findall(r"move \((\d),(\d)\)->\((\d),(\d)\)", out)]


class Look:
    def __init__(self, out, web, engine):
        self.out = out
        self.engine = engine
        os.makedirs(out, exist_ok=True)
        self.server = Server(web)
        self.b = Browser(width=1000, height=820)
        self.n = 0

    def shot(self, name):
        self.n += 1
        path = os.path.join(self.out, f"{self.n:02d}-{name}.png")
        self.b.screenshot(path)
        print(path, flush=True)

    def running(self):
        self.b.wait("return window.vpcPage && window.vpcPage.state === 'running'")

    def saved(self):
        """Saves through the menu (again while the computer still thinks) and returns it."""
        b = self.b
        b.js("const tx = window.vpcPage.storage.db.transaction('files', 'readwrite');"
             "tx.objectStore('files').delete('Save.csg');"
             "return new Promise((ok) => { tx.oncomplete = () => ok(0); });")
        for _ in range(120):
            b.click(*SAVE)
            time.sleep(0.3)
            v = b.js("const s = window.vpcPage.storage; return new Promise((ok) => {"
                     "const r = s.db.transaction('files').objectStore('files').get('Save.csg');"
                     "r.onsuccess = () => ok(r.result ? Array.from(r.result) : null); });")
            if v:
                return bytes(v)
        raise RuntimeError("the save never happened")

    def thinking(self):
        """The full-width search at depth 10: the page must go on presenting the redraw's frames
        (every second timer tick) for as long as the computer thinks."""
        b = self.b
        b.click(*NEW_GAME)
        time.sleep(1.5)
        b.click(320, 398)  # depth 10 on the bar (rows of 28 pixels from y 144)
        time.sleep(0.5)
        self.shot("new-game-depth10")
        b.click(*DONE)
        time.sleep(6)
        self.shot("after-placement")
        # Every frame the page puts on its canvas, with its time and the look of the drop square.
        b.js("window.__presents = [];"
             "const put = CanvasRenderingContext2D.prototype.putImageData;"
             "CanvasRenderingContext2D.prototype.putImageData = function (img, x, y) {"
             "  let h = 0; for (let i = 0; i < img.data.length; i += 4093) h = (h * 31 + img.data[i]) | 0;"
             "  window.__presents.push([performance.now(), h]); return put.call(this, img, x, y); };")
        t0 = b.js("return performance.now()")
        b.drag(5 * 60 + 30, 1 * 60 + 30, 4 * 60 + 30, 2 * 60 + 30)
        b.move(560, 100)
        time.sleep(1.0)
        self.shot("thinking")
        time.sleep(14)
        stamps = [t for t, _ in b.js("return window.__presents") if t > t0]
        gaps = [b2 - a2 for a2, b2 in zip(stamps, stamps[1:])]
        slow = [g for g in gaps if g > 80]  # the redraw presents every second tick, ~110 ms
        print(f"after the drop: {len(stamps)} presents in {(stamps[-1] - stamps[0]) / 1000:.1f} s, "
              f"longest gap {max(gaps):.0f} ms, {len(slow)} gaps of the thinking redraw's pace "
              f"(about {sum(slow) / 1000:.1f} s of search)", flush=True)
        rtt = []
        for _ in range(5):
            s0 = time.monotonic()
            b.js("return 1")
            rtt.append(time.monotonic() - s0)
        print(f"the page answered within {max(rtt) * 1000:.0f} ms", flush=True)
        self.shot("reply-depth10")

    def run(self):
        b = self.b
        b.go(self.server.url)
        time.sleep(1.5)
        self.shot("intro")
        self.running()
        for mode in range(1, 7):
            b.js("return window.vpcPage.storage.put('checkers.cfg', new Uint8Array([arguments[0], 1, 0]))", mode)
            b.reload()
            self.running()
            time.sleep(9)
            b.move(*PARK)
            b.move(300, 200)
            time.sleep(1)
            self.shot(f"mode{mode}-game")
        # Mode 1 again for the screens.
        b.js("return window.vpcPage.storage.put('checkers.cfg', new Uint8Array([1, 1, 0]))")
        b.go(self.server.url + "?full-width")
        self.running()
        time.sleep(9)
        b.click(*PIECE_SET)
        time.sleep(1.5)
        self.shot("piece-set")
        b.click(*DONE)
        time.sleep(1)
        b.click(*ABOUT)
        time.sleep(3)
        self.shot("about")
        b.click(320, 240)
        time.sleep(1)
        b.js("document.getElementById('settings-open').click()")
        self.shot("settings-panel")
        b.js("document.getElementById('settings').close()")
        self.thinking()

        # A whole game at the game's own depth: reload (the default depth 2) and play white.
        b.go(self.server.url)
        self.running()
        time.sleep(9)
        half = 0
        while True:
            pos = self.saved()
            moves = white_moves(self.engine, pos)
            whites = sum(1 for v in pos if v in (2, 12))
            blacks = sum(1 for v in pos if v in (1, 11))
            if not moves or whites == 0 or blacks == 0 or half >= 200:
                print(f"game over after {half} half-moves: white {whites}, black {blacks}, "
                      f"white moves {len(moves)}", flush=True)
                break
            x0, y0, x1, y1 = moves[0]
            b.drag(x0 * 60 + 30, y0 * 60 + 30, x1 * 60 + 30, y1 * 60 + 30)
            half += 2
            if half % 20 == 0:
                self.shot(f"game-{half}")
        time.sleep(4)
        b.move(*PARK)
        self.shot("game-end")
        b.key("esc")
        time.sleep(1.5)
        self.shot("closing")
        time.sleep(4)
        b.click(200, 350)
        b.wait("return window.vpcPage.state === 'ended'", 30)
        self.shot("ended")

    def close(self):
        self.b.close()
        self.server.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--web", default=os.path.join(TOP, "build-web", "web"))
    ap.add_argument("--engine", default=os.path.join(TOP, "build", "checkers-engine"),
                    help="a native checkers-engine (the plain build's, or the web build's host/)")
    ap.add_argument("--thinking-only", action="store_true", help="only the search at depth 10")
    a = ap.parse_args()
    if not os.access(a.engine, os.X_OK):
        print(f"lookthrough: {a.engine} is not built (--engine names another)", file=sys.stderr)
        return 2
    look = Look(a.out, a.web, a.engine)
    try:
        if a.thinking_only:
            look.b.go(look.server.url + "?full-width")
            look.running()
            time.sleep(9)
            look.thinking()
        else:
            look.run()
    finally:
        look.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
