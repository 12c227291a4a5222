"""End-to-end tests of the game in a web page, in headless chromium.

The page is served by scripts/serve-web.py; what it shows is compared with the native headless
harness (checkers-headless) on the same screens, and its moves with checkers-engine.
Environment: CHECKERS_WEB_DIR (build-web/web), CHECKERS_HOST_DIR (the native tools) and
CHECKERS_ASSETS_DIR (the assets the build drew, if any).
"""
import base64
import hashlib
import itertools
import json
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
    """The generated assets: the build's (CHECKERS_ASSETS_DIR, whole once its stamp is there),
    or drawn once per run."""
    global _assets
    built = os.environ.get("CHECKERS_ASSETS_DIR")
    if built and os.path.exists(built + ".stamp"):
        return built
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
return window.vpcPage.frame().then((got) => {
  let bad = 0;
  for (let y = 0; y < 480; y++)
    for (let x = 0; x < 640; x++) {
      if (region === 'board' && x >= 480) continue;
      if (region === 'upper-left' && x + y >= 480) continue;
      const i = (y * 640 + x) * 4;
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) bad++;
    }
  return bad;
});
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

    def move_and_save(self, drag=None, press=None):
        """White's man from (5,1) to (4,2) (by `drag` and `press`, the mouse's by default), then
        save until it is done: the saved position must be the engine's answer to the move."""
        b = self.browser
        files, _ = harness([1, 1, 0], f"move {PARK[0]} {PARK[1]}\nframes 3\n" + click(SAVE))
        start = files["Save.csg"]
        self.assertEqual(start[5 * 8 + 1], 2)
        self.assertEqual(start[4 * 8 + 2], 0)
        (drag or b.drag)(5 * 60 + 30, 1 * 60 + 30, 4 * 60 + 30, 2 * 60 + 30)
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
        # The menu does nothing while the computer thinks.
        end = time.monotonic() + 60
        while "Save.csg" not in b.js("return window.vpcPage.files()") and time.monotonic() < end:
            (press or b.click)(*SAVE)
        self.assertEqual(self.wait_file("Save.csg"), answer)
        return answer

    def closing_screen(self):
        _, caps = harness([1, 1, 0], f"move {PARK[0]} {PARK[1]}\nframes 3\nkey esc\nframes 10\n"
                          f"move {PARK[0]} {PARK[1]}\nframes 3\ncapture closing\nquit\n")
        return caps["closing"]

    def apply_settings(self, cfg):
        """The settings panel writes checkers.cfg and starts the game again."""
        b = self.browser
        b.js("window.__before = true;"
             "document.getElementById('settings-open').click();"
             "document.getElementById('outmode').value = String(arguments[0]);"
             "document.getElementById('modetype').value = String(arguments[1]);"
             "document.getElementById('keypause').value = String(arguments[2]);"
             "document.getElementById('settings-apply').click();", *cfg)
        b.wait("return !window.__before && window.vpcPage && window.vpcPage.state === 'running'",
               what=f"the game to start with {cfg}")
        self.assertEqual(self.stored("checkers.cfg"), bytes(cfg))
        b.move(*PARK)

    def start_board(self):
        _, caps = harness([1, 1, 0], f"move {PARK[0]} {PARK[1]}\nframes 3\ncapture start\n")
        return caps["start"]


def web_copy(test):
    """A copy of the web build that a test may change (removed after the test)."""
    copy = tempfile.mkdtemp(prefix="checkers-web-copy-")
    test.addCleanup(shutil.rmtree, copy, True)
    shutil.copytree(WEB_DIR, copy, dirs_exist_ok=True)
    return copy


def repack(web_dir):
    """Writes the service worker and the compressed copies again, as the build does."""
    with open(os.path.join(web_dir, "sw.js")) as f:
        files = json.loads("[" + re.search(r"const FILES = \[(.*)\];", f.read()).group(1) + "]")
    subprocess.run([sys.executable, os.path.join(TOP, "src", "platform", "web", "pack.py"), web_dir,
                    os.path.join(TOP, "src", "platform", "web", "page")] + files[1:], check=True)


class Hosting(PageTest):
    """A plain static server: no special headers, a sub-path, and then no server at all."""

    def setUp(self):
        self.browser = Browser(width=800, height=780)
        self.addCleanup(self.browser.close)

    def serve(self, web_dir, port=None):
        server = Server(web_dir, isolated=False, under="games/checkers/", port=port)
        self.addCleanup(server.close)
        return server

    def test_a_plain_static_server_from_a_sub_path_plays_and_so_does_a_reload_once_it_is_gone(self):
        b = self.browser
        self.server = self.serve(WEB_DIR)
        self.start()
        self.assertTrue(b.js("return window.crossOriginIsolated"))
        self.assertTrue(b.js("return !!navigator.serviceWorker.controller"))
        self.wait_screen("start", self.start_board(), "board")
        self.move_and_save()
        # Every file the page needs is kept: with the server gone, the player's reload plays
        # (the save dropped first, so that the game offline must write it again).
        b.wait("return navigator.serviceWorker.ready.then(() => true)", what="the worker to be ready")
        b.js("return new Promise((ok, no) => { const tx = window.vpcPage.storage.db.transaction('files', 'readwrite');"
             "tx.objectStore('files').delete('Save.csg'); tx.oncomplete = () => ok(true); tx.onerror = no; })")
        self.server.close()
        b.js("window.__before = true; location.reload()")
        b.wait("return !window.__before && window.vpcPage && window.vpcPage.state === 'running'",
               what="the game to start without its server")
        self.assertTrue(b.js("return window.crossOriginIsolated"))
        self.assertIsNone(self.stored("Save.csg"))
        b.move(*PARK)
        self.wait_screen("start", self.start_board(), "board")
        self.move_and_save()

    def test_a_rebuilt_game_replaces_the_kept_one_whole_on_the_next_visit(self):
        b = self.browser
        web = web_copy(self)
        self.server = self.serve(web)
        self.start()
        kept = "return caches.keys()"
        old_caches = b.js(kept)
        self.assertEqual(len(old_caches), 1)
        # A new build: another page script and picture data, and the worker written again.
        with open(os.path.join(web, "page.js"), "a") as f:
            f.write("\nwindow.rebuilt = 'yes';\n")
        with open(os.path.join(web, "checkers.data"), "ab") as f:
            f.write(b"\0" * 64)
        repack(web)
        b.go(self.server.url)
        b.wait("return window.vpcPage && window.vpcPage.state === 'running'", what="the rebuilt game")
        self.assertEqual(b.js("return window.rebuilt"), "yes")
        b.wait("return caches.keys().then((k) => k.length === 1 && k[0] !== arguments[0])".replace(
            "arguments[0]", repr(old_caches[0])), what="the new build kept in place of the old")
        # What is kept is the new build, every file of it.
        with open(os.path.join(web, "sw.js")) as f:
            files = json.loads("[" + re.search(r"const FILES = \[(.*)\];", f.read()).group(1) + "]")
        for name in files[1:]:
            with open(os.path.join(web, name), "rb") as f:
                want = hashlib.sha256(f.read()).hexdigest()
            got = b.js("""return (async () => {
                const c = await caches.open((await caches.keys())[0]);
                const r = await c.match(new URL(arguments[0], location.href).href, {ignoreSearch: true});
                const d = new Uint8Array(await crypto.subtle.digest('SHA-256', await r.arrayBuffer()));
                return Array.from(d, (x) => x.toString(16).padStart(2, '0')).join('');
            })()""", name)
            self.assertEqual(got, want, f"{name} kept as it was built")
        self.server.close()
        b.go(self.server.url)
        b.wait("return window.vpcPage && window.vpcPage.state === 'running'", what="the rebuilt game offline")
        self.assertEqual(b.js("return window.rebuilt"), "yes")

    def test_the_manifest_makes_the_page_installable(self):
        b = self.browser
        self.server = self.serve(WEB_DIR)
        self.start()
        m = b.cdp("Page.getAppManifest")
        self.assertEqual(m.get("errors"), [], m)
        manifest = json.loads(m["data"])
        self.assertEqual(manifest["name"], "Checkers")
        self.assertEqual(manifest["display"], "standalone")
        self.assertEqual(manifest["start_url"], "./")
        self.assertTrue(m["url"].split("?")[0].endswith("/games/checkers/manifest.webmanifest"), m["url"])
        # One app for each copy of the game: its id is the page's own directory.
        self.assertEqual(manifest["id"], "/games/checkers/")
        self.assertEqual(b.cdp("Page.getAppId").get("appId"), self.server.url)
        sizes = {i["sizes"]: i["src"].split("?")[0] for i in manifest["icons"] if i["purpose"] == "any"}
        masked = [i["src"].split("?")[0] for i in manifest["icons"] if i["purpose"] == "maskable"]
        self.assertEqual(len(masked), 1)
        sys.path.insert(0, os.path.join(TOP, "src", "platform", "web"))
        from maskable import read_png
        w, h, rows = read_png(os.path.join(WEB_DIR, masked[0]))
        self.assertEqual((w, h), (512, 512))
        # Opaque to its edges, and the icon only inside the safe zone (the middle circle of 80 %).
        self.assertTrue(all(r[x * 4 + 3] == 255 for r in rows for x in range(w)))
        edge = rows[0][:4]
        for y in range(h):
            for x in range(0, w, 4):
                if (x - 255.5) ** 2 + (y - 255.5) ** 2 > (0.4 * 512) ** 2:
                    self.assertEqual(rows[y][x * 4:x * 4 + 4], edge, f"icon outside the safe zone at {x}, {y}")
        for n in (192, 512):
            with open(os.path.join(WEB_DIR, sizes[f"{n}x{n}"]), "rb") as f:
                png = f.read()
            self.assertEqual(png[1:4], b"PNG")
            self.assertEqual((int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")), (n, n))
        b.wait("return navigator.serviceWorker.ready.then(() => true)", what="the worker to be ready")
        errors = b.cdp("Page.getInstallabilityErrors")["installabilityErrors"]
        self.assertEqual(errors, [])

    def test_without_a_service_worker_the_page_says_so_in_one_sentence(self):
        # A name that is not this computer's: no secure context, so neither shared memory nor
        # a service worker.
        self.browser.close()
        self.browser = Browser(width=800, height=780, args=["--host-resolver-rules=MAP checkers.test 127.0.0.1"])
        self.addCleanup(self.browser.close)
        b = self.browser
        server = self.serve(WEB_DIR)
        b.go(server.url.replace("127.0.0.1", "checkers.test"))
        b.wait("return window.vpcPage && window.vpcPage.state === 'not-isolated'", 30, "the page's verdict")
        text = b.js("return document.getElementById('notice-text').innerText").strip()
        self.assertIn("Cross-Origin-Opener-Policy: same-origin", text)
        self.assertIn("Cross-Origin-Embedder-Policy: require-corp", text)
        self.assertIn("service worker", text)
        self.assertEqual(len(re.findall(r"[.!?](\s|$)", text)), 1, text)
        self.assertTrue(b.js("return document.getElementById('notice').offsetParent !== null"))
        self.assertTrue(b.js("return typeof window.Module === 'undefined'"), "the game was started")


class Compression(unittest.TestCase):
    """scripts/serve-web.py sends a file's gzip copy to a browser that takes it."""

    def test_the_copy_goes_with_its_encoding_to_whoever_accepts_it(self):
        import gzip
        import urllib.request
        server = Server(WEB_DIR)
        self.addCleanup(server.close)
        with open(os.path.join(WEB_DIR, "checkers.data"), "rb") as f:
            data = f.read()

        def get(accept, method="GET", name="checkers.data"):
            req = urllib.request.Request(server.url + name, method=method, headers={"Accept-Encoding": accept})
            with urllib.request.urlopen(req) as r:
                return r.headers, r.read()

        for accept, packed in (("gzip, deflate, br", True), ("br;q=1, gzip;q=0.5", True), ("identity", False),
                               ("gzip;q=0", False), ("", False)):
            with self.subTest(accept=accept):
                h, body = get(accept)
                self.assertEqual(h.get("Content-Encoding"), "gzip" if packed else None)
                self.assertEqual(h.get("Content-Type"), "application/octet-stream")
                self.assertIn("Accept-Encoding", h.get("Vary", ""))
                self.assertEqual(gzip.decompress(body) if packed else body, data)
                self.assertEqual(int(h["Content-Length"]), len(body))
        h, body = get("gzip", "HEAD")
        self.assertEqual((h.get("Content-Encoding"), body), ("gzip", b""))
        self.assertLess(int(h["Content-Length"]), len(data) // 2)
        # A small file has no copy; a copy asked for by name is a plain file.
        h, body = get("gzip", name="index.html")
        self.assertIsNone(h.get("Content-Encoding"))
        h, body = get("gzip", name="checkers.data.gz")
        self.assertIsNone(h.get("Content-Encoding"))
        self.assertEqual(gzip.decompress(body), data)


class Playing(PageTest):
    def test_a_drag_is_answered_as_the_engine_answers_and_saves_survive_reload_and_restart(self):
        b = self.browser
        start_board = self.start_board()
        self.start()
        self.assertEqual(self.stored("checkers.cfg"), bytes([1, 1, 0]), "the defaults were not written")
        self.wait_screen("start", start_board, "board")

        # White's man from (5,1) to (4,2) with real pointer events.
        answer = self.move_and_save()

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

    def test_f10_stores_a_screenshot_listed_on_the_page_and_keys_stay_with_the_game(self):
        b = self.browser
        self.start()
        self.wait_screen("start", self.start_board(), "board")
        b.key("f10")
        shot = self.wait_file("check0.bmp")
        self.assertEqual(shot[:2], b"BM")
        self.assertEqual(len(shot), 54 + 640 * 480 * 3)
        self.assertEqual(int.from_bytes(shot[18:22], "little"), 640)
        self.assertEqual(int.from_bytes(shot[22:26], "little"), 480)
        self.assertEqual(int.from_bytes(shot[28:30], "little"), 24)
        # At a whole scale the canvas shows each pixel as a sharp square.
        sharp = b.js("""
            const stage = document.getElementById('stage');
            stage.style.flex = 'none'; stage.style.width = '1290px'; stage.style.height = '965px';
            window.dispatchEvent(new Event('resize'));
            return new Promise((ok) => setTimeout(ok, 300))
              .then(() => Promise.all([window.vpcPage.frame(), window.vpcPage.screen()]))
              .then(([f, screen]) => {
                const v = screen.shown;
                let bad = 0;
                for (let y = 0; y < 960; y += 7)
                  for (let x = 0; x < 1280; x += 5)
                    for (let c = 0; c < 3; c++)
                      if (v[(y * 1280 + x) * 4 + c] !== f[((y >> 1) * 640 + (x >> 1)) * 4 + c]) bad++;
                return [screen.width, screen.height, bad];
              });""")
        self.assertEqual(sharp[:2], [1280, 960])
        self.assertEqual(sharp[2], 0)
        links = b.js("return [...document.querySelectorAll('#file-list a')].map((a) => a.download)")
        self.assertIn("check0.bmp", links)
        # The page keeps F10 and Esc from the browser's own use of them.
        prevented = b.js("const e = new KeyboardEvent('keydown', {key: 'F10', cancelable: true, bubbles: true});"
                         "document.getElementById('screen').dispatchEvent(e); return e.defaultPrevented;")
        self.assertTrue(prevented)
        self.wait_file("check1.bmp")


# Its own group: the longest of the page's tests, run beside the others.
class OutputModes(PageTest):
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
                self.apply_settings([mode, 1, 1])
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


class Presenting(PageTest):
    def test_the_canvas_drawn_in_parts_equals_a_whole_redraw_at_every_size(self):
        """The page redraws only the part of the visible canvas a changed frame can reach; after
        a second of the menu's animation the canvas must equal a whole redraw (taken in the same
        task, so that no frame comes between), at whole, smoothed and reduced sizes. Mode 1
        changes a block of rows; mode 4's diffusion carries the change in scattered pixels down
        the whole frame."""
        b = self.browser
        self.start()
        self.wait_screen("start", self.start_board(), "board")
        for mode, (w, h) in itertools.product((1, 4), ((800, 600), (1600, 1200), (1280, 960), (1000, 750), (400, 300))):
            if mode == 4 and (w, h) == (800, 600):
                self.apply_settings([4, 1, 0])
                time.sleep(8)  # the intro and the credits, then the game screen's menu
            with self.subTest(mode=mode, size=(w, h)):
                self.assert_drawn_whole_at(w, h)

    def test_a_browser_that_cannot_hand_the_canvas_to_a_worker_draws_the_same_on_the_page(self):
        """Without OffscreenCanvas the presenter runs on the page's own thread: the same frames
        as the harness, and a canvas drawn in parts that equals a whole redraw."""
        b = self.browser
        b.cdp("Page.addScriptToEvaluateOnNewDocument", {"source":
              "delete HTMLCanvasElement.prototype.transferControlToOffscreen; delete window.OffscreenCanvas;"})
        self.start()
        self.assertTrue(b.js("return typeof window.vpcPresenter === 'function'"), "the presenter on the page")
        self.wait_screen("start", self.start_board(), "board")
        for w, h in ((1280, 960), (1000, 750)):
            with self.subTest(size=(w, h)):
                self.assert_drawn_whole_at(w, h)

    def assert_drawn_whole_at(self, w, h):
        """Gives the canvas w x h; after a second of the menu's animation it must equal a whole
        redraw taken in the same task (so that no frame comes between)."""
        b = self.browser
        b.js("const stage = document.getElementById('stage');"
             "stage.style.flex = 'none'; stage.style.width = arguments[0] + 'px';"
             "stage.style.height = arguments[1] + 'px'; window.dispatchEvent(new Event('resize'));", w, h)
        n0 = b.js("return window.vpcPage.presented()")
        time.sleep(1)
        self.assertGreater(b.js("return window.vpcPage.presented()") - n0, 5, "the menu's animation presents")
        size, bad = b.js("""
            return window.vpcPage.screen(true).then((s) => {
              let bad = 0;
              for (let i = 0; i < s.whole.length; i++) if (s.shown[i] !== s.whole[i]) bad++;
              return [[s.width, s.height], bad];
            });""")
        self.assertEqual(size, [w, h])
        self.assertEqual(bad, 0, "bytes that differ from a whole redraw")


class Faults(PageTest):
    def test_key_pauses_show_the_intro_and_the_credits_with_their_palettes_in_every_mode(self):
        self.start()
        for mode in range(1, 7):
            with self.subTest(mode=mode):
                _, caps = harness([mode, 1, 1], "capture intro\nkey enter\ncapture credits\nkey enter\n"
                                  f"move {PARK[0]} {PARK[1]}\nframes 3\ncapture board\nquit\n")
                self.apply_settings([mode, 1, 1])
                self.wait_screen(f"intro{mode}", caps["intro"], "all")
                self.browser.key("enter")
                self.wait_screen(f"credits{mode}", caps["credits"], "all")
                self.browser.key("enter")
                self.wait_screen(f"board{mode}", caps["board"], "upper-left" if mode == 4 else "board")

    def test_keys_reach_the_game_after_any_button_of_the_page(self):
        b = self.browser
        self.start()
        self.wait_screen("start", self.start_board(), "board")
        uses = (
            ("files: closed with Esc", "#files-open", lambda: b.key("esc")),
            ("files: closed with its button", "#files-open", lambda: b.press("#files button[value=close]")),
            ("settings: cancelled", "#settings-open", lambda: b.press("#settings button[value=cancel]")),
            ("fullscreen", "#fullscreen", lambda: None),
        )
        for n, (what, opener, close) in enumerate(uses):
            with self.subTest(what):
                b.press(opener)
                close()
                b.wait("return !document.querySelector('dialog[open]')", 10, "the dialog to close")
                b.key("f10")
                self.assertEqual(self.wait_file(f"check{n}.bmp", 30)[:2], b"BM")


def thread_counts(pids):
    """Per thread of the browser's workers: (voluntary context switches, CPU clock ticks)."""
    out = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/comm") as f:
                    if not f.read().startswith("DedicatedWorker"):
                        continue
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    stat = f.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    switches = int(re.search(r"^voluntary_ctxt_switches:\s*(\d+)", f.read(), re.M).group(1))
            except (OSError, AttributeError):
                continue
            out[(pid, tid)] = (switches, int(stat[11]) + int(stat[12]))
    return out


class Lifecycle(PageTest):
    def test_a_hidden_page_stands_still_and_goes_on_as_if_no_time_had_passed(self):
        b = self.browser
        self.start()
        self.wait_screen("start", self.start_board(), "board")
        # The machine's three threads (the game's, the timer's and the display refresh's) are the
        # workers that wake most.
        pids = b.processes()
        first = thread_counts(pids)
        time.sleep(1.5)
        woke = {k: v[0] - first[k][0] for k, v in thread_counts(pids).items() if k in first}
        game = sorted(woke, key=woke.get)[-3:]
        self.assertEqual(len(game), 3)
        self.assertTrue(all(woke[k] > 0 for k in game), woke)

        def still():
            counts = thread_counts(pids)
            m = b.js("return window.vpcPage.machine()")
            return ({k: counts.get(k) for k in game}, m["ticks"], m["biosTicks"], m["clock"],
                    b.js("return window.vpcPage.presented()"))

        b.minimize()
        b.wait("const m = window.vpcPage.machine(); return document.hidden && m.suspended && m.held",
               30, "the machine to stand still")
        before = still()
        time.sleep(3)
        self.assertEqual(still(), before, "threads' (context switches, CPU ticks), timer ticks, BIOS ticks, "
                         "clock, frames presented")
        stood = before[3]
        b.unminimize()
        b.wait("return !document.hidden && !window.vpcPage.machine().suspended", 30, "the machine to go on")
        # The clock went on from where it stood: the 3 seconds hidden are not in it.
        resumed = b.js("return window.vpcPage.resumedAt")
        self.assertGreaterEqual(resumed, stood)
        self.assertLess(resumed - stood, 3 * 1193180)
        b.wait("return window.vpcPage.machine().ticks > arguments[0]".replace("arguments[0]", str(before[1])),
               30, "the timer to tick again")
        self.move_and_save()

    def test_leaving_a_running_game_asks_first_and_the_settings_say_it_ends(self):
        b = self.browser
        asks = ("const e = new Event('beforeunload', {cancelable: true});"
                "window.dispatchEvent(e); return e.defaultPrevented;")
        self.start()
        self.assertTrue(b.js(asks), "leaving a running game did not ask")
        b.press("#settings-open")
        self.assertTrue(b.js("return document.getElementById('settings-ends').offsetParent !== null"))
        self.assertIn("ends the game in progress", b.js("return document.getElementById('settings').innerText"))
        b.press("#settings button[value=cancel]")
        # The game ended (Esc, then the closing screen's area): leaving asks nothing.
        b.move(*PARK)
        self.wait_screen("start", self.start_board(), "board")
        b.key("esc")
        self.wait_screen("closing", self.closing_screen(), "all")
        time.sleep(4)
        end = time.monotonic() + 120
        while b.js("return window.vpcPage.state") != "ended" and time.monotonic() < end:
            b.click(*CLOSING_AREA)
            time.sleep(1)
        self.assertEqual(b.js("return window.vpcPage.state"), "ended")
        self.assertFalse(b.js(asks), "leaving an ended game asked")


class Phone(PageTest):
    """Chromium's touch emulation of a phone, either way up."""

    def setUp(self):
        self.server = Server(WEB_DIR)
        self.addCleanup(self.server.close)

    def phone(self, width, height):
        self.browser = Browser(width=width, height=height, phone=(width, height))
        self.addCleanup(self.browser.close)
        self.start()
        g = self.browser.js("""
            const box = (e) => { const r = e.getBoundingClientRect();
                                 return [r.left, r.top, r.right, r.bottom, e.offsetParent !== null]; };
            return {view: [innerWidth, innerHeight], screen: box(document.getElementById('screen')),
                    f10: box(document.getElementById('key-f10')), esc: box(document.getElementById('key-esc')),
                    menu: box(document.getElementById('menu-open')), header: box(document.querySelector('header'))};""")
        vw, vh = g["view"]
        self.assertEqual((vw, vh), (width, height))
        for name in ("screen", "f10", "esc", "menu"):
            left, top, right, bottom, shown = g[name]
            self.assertTrue(shown, f"{name} is not shown")
            self.assertTrue(left >= 0 and top >= 0 and right <= vw + 0.5 and bottom <= vh + 0.5, f"{name}: {g[name]}")
        for name in ("f10", "esc", "menu"):
            left, top, right, bottom, _ = g[name]
            self.assertGreaterEqual(min(right - left, bottom - top), 40, f"{name} is too small for a finger")
            s = g["screen"]
            self.assertTrue(right <= s[0] or left >= s[2] or bottom <= s[1] or top >= s[3], f"{name} covers the picture")
        return g

    def test_upright_the_picture_fills_the_width_and_a_finger_plays_with_the_pages_keys(self):
        g = self.phone(390, 844)
        left, top, right, bottom, _ = g["screen"]
        self.assertGreaterEqual(right - left, 0.95 * 390)
        self.assertAlmostEqual((bottom - top) * 4, (right - left) * 3, delta=4)
        b = self.browser
        # No mouse to park: the pointer stays where the game put it, in the board's lower right.
        self.wait_screen("start", self.start_board(), "upper-left")
        self.move_and_save(drag=b.finger_drag, press=b.tap)
        # The folded bar's menu holds the page's buttons, large enough for a finger too.
        b.press("#menu-open", "touch")
        size = b.js("const r = document.getElementById('settings-open').getBoundingClientRect();"
                    "return [r.width, r.height];")
        self.assertGreaterEqual(min(size), 40)
        b.press("#settings-open", "touch")
        b.wait("return document.getElementById('settings').open", 10, "the settings")
        b.press("#settings button[value=cancel]", "touch")
        b.press("#key-f10", "touch")
        shot = self.wait_file("check0.bmp")
        self.assertEqual((shot[:2], len(shot)), (b"BM", 54 + 640 * 480 * 3))
        b.press("#key-esc", "touch")
        self.wait_screen("closing", self.closing_screen(), "upper-left")

    def test_on_a_touch_tablet_every_button_of_the_bar_has_a_fingers_size(self):
        self.browser = Browser(width=820, height=1180, phone=(820, 1180))
        self.addCleanup(self.browser.close)
        self.start()
        sizes = self.browser.js("""
            return [...document.querySelectorAll('header button, #keys button')]
              .filter((e) => e.offsetParent !== null)
              .map((e) => { const r = e.getBoundingClientRect(); return [e.id, r.width, r.height]; });""")
        self.assertEqual(sorted(i for i, _, _ in sizes), ["files-open", "fullscreen", "key-esc", "key-f10", "settings-open"])
        for name, w, h in sizes:
            self.assertGreaterEqual(min(w, h), 44, f"{name} ({w} x {h}) is too small for a finger")

    def test_on_its_side_the_picture_takes_the_whole_height_and_a_finger_plays(self):
        g = self.phone(844, 390)
        left, top, right, bottom, _ = g["screen"]
        self.assertGreaterEqual(bottom - top, 0.95 * 390)
        self.assertAlmostEqual((bottom - top) * 4, (right - left) * 3, delta=4)
        b = self.browser
        # No mouse to park: the pointer stays where the game put it, in the board's lower right.
        self.wait_screen("start", self.start_board(), "upper-left")
        self.move_and_save(drag=b.finger_drag, press=b.tap)
        b.press("#key-f10", "touch")
        self.assertEqual(self.wait_file("check0.bmp")[:2], b"BM")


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
        repack(copy)  # its compressed copy too, as a build would write it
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
