"""End-to-end tests of the game in a web page, in headless chromium.

The page is served by scripts/serve-web.py; what it shows is compared with the native headless
harness (checkers-headless) on the same screens, and its moves with checkers-engine.
Environment: CHECKERS_WEB_DIR (build-web/web) and CHECKERS_HOST_DIR (the native tools).
"""
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import TOP, Browser, Server  # noqa: E402

WEB_DIR = os.environ.get("CHECKERS_WEB_DIR", os.path.join(TOP, "build-web", "web"))
HOST_DIR = os.environ.get("CHECKERS_HOST_DIR", os.path.join(TOP, "build-web", "host"))
SAVE = (520, 270)  # the menu's buttons
LOAD = (520, 205)
PARK = (639, 479)  # where the pointer waits, off the board
CLOSING_AREA = (200, 350)  # inside the closing screen's click area

_assets = None


def assets():
    """The generated assets, once per run."""
    global _assets
    if _assets is None:
        _assets = tempfile.mkdtemp(prefix="checkers-web-assets-")
        subprocess.run([os.path.join(HOST_DIR, "checkers-assets"), "generate", _assets],
                       check=True, stdout=subprocess.DEVNULL)
    return _assets


def tearDownModule():
    if _assets:
        shutil.rmtree(_assets, ignore_errors=True)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, w, h, maxval, pixels = data.split(maxsplit=4)
    assert magic == b"P6" and maxval == b"255"
    return int(w), int(h), pixels


def harness(cfg, script, files=None):
    """Runs the native headless game on `script` with checkers.cfg `cfg`; returns the run
    directory's files after it and the captures as (width, height, RGB)."""
    run = tempfile.mkdtemp(prefix="checkers-web-run-")
    try:
        shutil.copytree(assets(), run, dirs_exist_ok=True)
        with open(os.path.join(run, "checkers.cfg"), "wb") as f:
            f.write(bytes(cfg))
        for name, data in (files or {}).items():
            with open(os.path.join(run, name), "wb") as f:
                f.write(data)
        r = subprocess.run([os.path.join(HOST_DIR, "checkers-headless"), "--run-dir", run,
                            "--script", "-", "--captures", run], input=script.encode(),
                           capture_output=True, timeout=300)
        assert r.returncode == 0, r.stderr.decode()
        caps = {}
        for n in os.listdir(run):
            if n.endswith(".ppm"):
                caps[n[:-4]] = read_ppm(os.path.join(run, n))
        out = {}
        for n in os.listdir(run):
            if os.path.isfile(os.path.join(run, n)):
                with open(os.path.join(run, n), "rb") as f:
                    out[n] = f.read()
        return out, caps
    finally:
        shutil.rmtree(run, ignore_errors=True)


def click(at):
    return f"click {at[0]} {at[1]}\nframes 3\n"


# The page's side of a comparison: the harness's scan-out `b64` (w x h RGB) is turned into what
# the page shows for it (mode 13h's 320 x 200 through the page's own fit to 640 x 480) and kept
# in the page; each call counts the pixels of the last presented frame that differ in `region`.
MISMATCH_JS = """
const [which, b64, w, h, region] = arguments;
window.__expect = window.__expect || {};
if (!window.vpcPage || !window.vpcPage.frame || window.vpcPage.state !== 'running') return -1;
if (b64) {
  const rgb = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  let want;
  if (w === 640 && h === 480) {
    want = new Uint8Array(640 * 480 * 4);
    for (let i = 0; i < 640 * 480; i++) want.set(rgb.subarray(i * 3, i * 3 + 3), i * 4);
  } else {
    want = window.vpcPage.display(rgb, w, h);
  }
  window.__expect[which] = want;
}
const want = window.__expect[which];
if (!want) return -2;  // a new page: send the picture again
const got = window.vpcPage.frame();
let bad = 0;
for (let y = 0; y < 480; y++)
  for (let x = 0; x < 640; x++) {
    if (region === 'board' && x >= 480) continue;
    if (region === 'upper-left' && x + y >= 480) continue;
    const i = (y * 640 + x) * 4;
    if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) bad++;
  }
return bad;
"""


class PageTest(unittest.TestCase):
    def setUp(self):
        self.server = Server(WEB_DIR)
        self.browser = Browser(width=800, height=780)
        self.addCleanup(self.server.close)
        self.addCleanup(self.browser.close)

    def start(self, query=""):
        b = self.browser
        b.go(self.server.url + query)
        b.wait("return window.vpcPage && window.vpcPage.state === 'running'", what="the game to start")
        b.move(*PARK)

    def wait_screen(self, which, want, region="all", timeout=120):
        """Waits until the page presents the scan-out `want` (width, height, RGB) inside
        `region` with the pointer parked; fails with the last count of differing pixels."""
        b = self.browser
        w, h, rgb = want
        encoded = base64.b64encode(rgb).decode()

        def mismatch(send):
            return b.js(MISMATCH_JS, which, encoded if send else None, w, h, region)

        bad = mismatch(True)
        end = time.monotonic() + timeout
        while bad != 0 and time.monotonic() < end:
            # The game's mouse reset at start-up centres the pointer: park it again.
            b.move(PARK[0] - 1, PARK[1] - 1)
            b.move(*PARK)
            time.sleep(0.25)
            bad = mismatch(bad in (-1, -2))
        self.assertEqual(bad, 0, f"{which}: pixels differ from the headless harness's ({region})")

    def stored(self, name):
        v = self.browser.js(
            "const n = arguments[0]; const s = window.vpcPage.storage;"
            "return new Promise((ok) => { const tx = s.db.transaction('files');"
            "  const r = tx.objectStore('files').get(n);"
            "  r.onsuccess = () => ok(r.result ? Array.from(r.result) : null); });", name)
        return None if v is None else bytes(v)

    def wait_file(self, name, timeout=60):
        self.browser.wait(f"return window.vpcPage.files().includes({name!r})", timeout, f"{name} stored")
        return self.stored(name)


class WithoutIsolation(PageTest):
    def setUp(self):
        self.server = Server(WEB_DIR, isolated=False)
        self.browser = Browser(width=800, height=780)
        self.addCleanup(self.server.close)
        self.addCleanup(self.browser.close)

    def test_the_page_says_which_headers_are_missing(self):
        b = self.browser
        b.go(self.server.url)
        b.wait("return window.vpcPage && window.vpcPage.state === 'not-isolated'", 30, "the page's verdict")
        text = b.js("return document.getElementById('notice').innerText")
        self.assertIn("Cross-Origin-Opener-Policy: same-origin", text)
        self.assertIn("Cross-Origin-Embedder-Policy: require-corp", text)
        self.assertTrue(b.js("return document.getElementById('notice').offsetParent !== null"))
        self.assertTrue(b.js("return typeof window.Module === 'undefined'"), "the game was started")


class Playing(PageTest):
    def test_a_drag_is_answered_as_the_engine_answers_and_saves_survive_reload_and_restart(self):
        b = self.browser
        files, caps = harness([1, 1, 0], f"move {PARK[0]} {PARK[1]}\nframes 3\ncapture start\n" + click(SAVE))
        start, start_board = files["Save.csg"], caps["start"]
        self.start()
        self.assertEqual(self.stored("checkers.cfg"), bytes([1, 1, 0]), "the defaults were not written")
        self.wait_screen("start", start_board, "board")

        # White's man from (5,1) to (4,2) with real pointer events.
        self.assertEqual(start[5 * 8 + 1], 2)
        self.assertEqual(start[4 * 8 + 2], 0)
        b.drag(5 * 60 + 30, 1 * 60 + 30, 4 * 60 + 30, 2 * 60 + 30)
        moved = bytearray(start)
        moved[4 * 8 + 2], moved[5 * 8 + 1] = 2, 0
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "pos"), "wb") as f:
                f.write(moved)
            subprocess.run([os.path.join(HOST_DIR, "checkers-engine"), "--write", os.path.join(d, "out"),
                            os.path.join(d, "pos")], check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(d, "out"), "rb") as f:
                answer = f.read()
        self.assertNotEqual(answer, bytes(moved))

        # Save until it is done: the menu does nothing while the computer thinks.
        end = time.monotonic() + 60
        while "Save.csg" not in b.js("return window.vpcPage.files()") and time.monotonic() < end:
            b.click(*SAVE)
        self.assertEqual(self.wait_file("Save.csg"), answer)

        # A reload starts a new game; load brings the saved position back.
        _, caps = harness([1, 1, 0], f"move {PARK[0]} {PARK[1]}\nframes 3\n" + click(LOAD) +
                          f"move {PARK[0]} {PARK[1]}\nframes 3\ncapture loaded\n", {"Save.csg": answer})
        b.reload()
        b.wait("return window.vpcPage && window.vpcPage.state === 'running'", what="the game to start again")
        b.move(*PARK)
        self.wait_screen("start", start_board, "board")
        b.click(*LOAD)
        b.move(*PARK)
        self.wait_screen("loaded", caps["loaded"], "board")

        # The files outlive the browser itself.
        b.restart()
        b.go(self.server.url)
        b.wait("return window.vpcPage && window.vpcPage.state === 'running'", what="the game after a restart")
        self.assertEqual(self.stored("Save.csg"), answer)
        self.assertEqual(self.stored("checkers.cfg"), bytes([1, 1, 0]))

    def _start_board(self):
        _, caps = harness([1, 1, 0], f"move {PARK[0]} {PARK[1]}\nframes 3\ncapture start\n")
        return caps["start"]

    def test_f10_stores_a_screenshot_listed_on_the_page_and_keys_stay_with_the_game(self):
        b = self.browser
        self.start()
        self.wait_screen("start", self._start_board(), "board")
        b.key("f10")
        shot = self.wait_file("check0.bmp")
        self.assertEqual(shot[:2], b"BM")
        self.assertEqual(len(shot), 54 + 640 * 480 * 3)
        self.assertEqual(int.from_bytes(shot[18:22], "little"), 640)
        self.assertEqual(int.from_bytes(shot[22:26], "little"), 480)
        self.assertEqual(int.from_bytes(shot[28:30], "little"), 24)
        # At a whole scale the canvas shows each pixel as a sharp square.
        sharp = b.js("""
            const stage = document.getElementById('stage'), screen = document.getElementById('screen');
            stage.style.flex = 'none'; stage.style.width = '1290px'; stage.style.height = '965px';
            window.dispatchEvent(new Event('resize'));
            return new Promise((ok) => setTimeout(() => {
              const f = window.vpcPage.frame();
              const v = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
              let bad = 0;
              for (let y = 0; y < 960; y += 7)
                for (let x = 0; x < 1280; x += 5)
                  for (let c = 0; c < 3; c++)
                    if (v[(y * 1280 + x) * 4 + c] !== f[((y >> 1) * 640 + (x >> 1)) * 4 + c]) bad++;
              ok([screen.width, screen.height, bad]);
            }, 300));""")
        self.assertEqual(sharp[:2], [1280, 960])
        self.assertEqual(sharp[2], 0)
        links = b.js("return [...document.querySelectorAll('#file-list a')].map((a) => a.download)")
        self.assertIn("check0.bmp", links)
        # The page keeps F10 and Esc from the browser's own use of them.
        prevented = b.js("const e = new KeyboardEvent('keydown', {key: 'F10', cancelable: true, bubbles: true});"
                         "document.getElementById('screen').dispatchEvent(e); return e.defaultPrevented;")
        self.assertTrue(prevented)
        self.wait_file("check1.bmp")

    def test_every_output_mode_shows_what_the_harness_scans_out_and_esc_ends_the_game(self):
        b = self.browser
        self.start()
        for mode in range(1, 7):
            with self.subTest(mode=mode):
                # Start-up pauses by key, typed through on both sides: the pauses are not what
                # this compares.
                _, caps = harness([mode, 1, 1], "key a\nkey a\n"
                                  f"move {PARK[0]} {PARK[1]}\nframes 3\ncapture board\n"
                                  "key esc\nframes 10\n"
                                  f"move {PARK[0]} {PARK[1]}\nframes 3\ncapture closing\nquit\n")
                # The settings panel writes checkers.cfg and restarts the game.
                b.js("window.__before = true;"
                     "document.getElementById('settings-open').click();"
                     "document.getElementById('outmode').value = String(arguments[0]);"
                     "document.getElementById('modetype').value = '1';"
                     "document.getElementById('keypause').value = '1';"
                     "document.getElementById('settings-apply').click();", mode)
                b.wait("return !window.__before && window.vpcPage && window.vpcPage.state === 'running'",
                       what=f"mode {mode} to start")
                self.assertEqual(self.stored("checkers.cfg"), bytes([mode, 1, 1]))
                b.key("a")
                b.key("a")
                b.move(*PARK)
                # Error diffusion carries the animated menu's error into the board's lower right.
                self.wait_screen(f"board{mode}", caps["board"], "upper-left" if mode == 4 else "board")
                b.key("esc")
                self.wait_screen(f"closing{mode}", caps["closing"], "all")
        # The closing screen's click area ends the game once its 4 seconds are over (a click
        # before then does nothing): clicked until it does; the page says so and starts it again.
        end = time.monotonic() + 120
        while b.js("return window.vpcPage.state") != "ended" and time.monotonic() < end:
            b.click(*CLOSING_AREA)
            time.sleep(0.25)
        b.wait("return window.vpcPage.state === 'ended'", 30, "the end of the game")
        self.assertEqual(b.js("return window.vpcPage.result"), 0)
        self.assertIn("The game has ended.", b.js("return document.getElementById('notice').innerText"))
        b.js("document.getElementById('restart').click()")
        b.wait("return window.vpcPage && window.vpcPage.state === 'running'", what="the game to start again")


class DamagedAsset(PageTest):
    def test_a_damaged_asset_shows_the_games_message(self):
        # A copy of the build whose packaged font is zeroed in place.
        copy = tempfile.mkdtemp(prefix="checkers-web-damaged-")
        self.addCleanup(shutil.rmtree, copy, True)
        shutil.copytree(WEB_DIR, copy, dirs_exist_ok=True)
        with open(os.path.join(copy, "checkers.js")) as f:
            js = f.read()
        m = re.search(r'"filename":"/run/QORV/chkr\.rff","start":(\d+),"end":(\d+)', js)
        self.assertIsNotNone(m, "the font is not in the package")
        start, end = int(m.group(1)), int(m.group(2))
        with open(os.path.join(copy, "checkers.data"), "r+b") as f:
            f.seek(start)
            f.write(bytes(end - start))
        self.server.close()
        self.server = Server(copy)
        self.addCleanup(self.server.close)
        b = self.browser
        b.go(self.server.url)
        b.wait("return window.vpcPage && window.vpcPage.state === 'ended'", 120, "the game to give up")
        self.assertEqual(b.js("return window.vpcPage.result"), 1)
        self.assertIn("Missing or damaged file: ", b.js("return document.getElementById('notice').innerText"))
        self.assertIn("chkr.rff", b.js("return document.getElementById('notice-detail').textContent"))


if __name__ == "__main__":
    unittest.main()
