"""The player's files in the browser's storage, in headless chromium: two tabs of one browser,
damaged records, many stored screenshots, and files brought in from the device and removed in
the Files dialog.

Environment: as e2e_test.py (CHECKERS_WEB_DIR, CHECKERS_HOST_DIR).
"""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import HeldServer, WebDriverError  # noqa: E402
from e2e_test import LOAD, PARK, SAVE, WEB_DIR, PageTest, assets, harness, tearDownModule  # noqa: E402,F401

RUNNING = "return window.vpcPage && window.vpcPage.state === 'running'"

# Raw records put into the page's store, bypassing the page: arguments[0] is a list of
# [key, kind, value] with kind 'bytes' (value: a list of bytes, or a length of zero bytes) or 'json'.
PLANT_JS = """
const db = window.vpcPage.storage.db;
return new Promise((ok, bad) => {
  const tx = db.transaction('files', 'readwrite');
  const st = tx.objectStore('files');
  for (const [key, kind, value] of arguments[0])
    st.put(kind === 'json' ? value : new Uint8Array(value), key);
  tx.oncomplete = () => ok(true);
  tx.onerror = () => bad(tx.error);
});
"""

KEYS_JS = """
const db = window.vpcPage.storage.db;
return new Promise((ok) => { const r = db.transaction('files').objectStore('files').getAllKeys();
  r.onsuccess = () => ok(r.result); });
"""

FS_JS = """
const [path] = arguments;
const FS = window.Module.FS;
if (!FS.analyzePath(path).exists) return null;
return Array.from(FS.readFile(path));
"""


class StorageTest(PageTest):
    def settle(self, script, timeout, what):
        """browser.wait through a reload of the page, when there is no page to ask for a moment."""
        end = time.monotonic() + timeout
        while True:
            try:
                if self.browser.js(script):
                    return
            except WebDriverError:
                pass
            if time.monotonic() > end:
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(0.25)

    def start_board(self):
        if not hasattr(self, "_start"):
            _, caps = harness([1, 1, 0], f"move {PARK[0]} {PARK[1]}\nframes 3\ncapture start\n")
            self._start = caps["start"]
        return self._start

    def on_game_screen(self):
        self.browser.move(*PARK)
        self.wait_screen("start", self.start_board(), "board")

    def run_file(self, name):
        v = self.browser.js(FS_JS, "/run/" + name)
        return None if v is None else bytes(v)

    def keys(self):
        return self.browser.js(KEYS_JS)

    def shot(self):
        """F10 until a new screenshot is stored; returns its name."""
        b = self.browser
        before = set(b.js("return window.vpcPage.files()"))
        end = time.monotonic() + 60
        while time.monotonic() < end:
            b.key("f10")
            try:
                b.wait("return window.vpcPage.files().some((n) => !arguments[0].includes(n))"
                       .replace("arguments[0]", repr(sorted(before))), 5, "a screenshot")
                break
            except AssertionError:
                continue
        new = set(b.js("return window.vpcPage.files()")) - before
        self.assertEqual(len(new), 1, f"F10 stored {sorted(new)}")
        return new.pop()


class Tabs(StorageTest):
    def test_a_second_tab_waits_plays_here_on_request_and_sees_every_stored_file(self):
        b = self.browser
        self.start()
        first = b.tab()
        self.on_game_screen()
        self.assertEqual(self.shot(), "check0.bmp")
        shot0 = self.stored("check0.bmp")
        end = time.monotonic() + 60
        while "Save.csg" not in b.js("return window.vpcPage.files()") and time.monotonic() < end:
            b.click(*SAVE)
        save = self.wait_file("Save.csg")
        self.assertEqual(len(save), 64)

        # The second tab does not start the game while the first plays.
        second = b.new_tab()
        b.go(self.server.url)
        b.wait("return window.vpcPage && window.vpcPage.state === 'elsewhere'", 60, "the second tab's notice")
        self.assertIn("open in another tab", b.js("return document.getElementById('notice-text').textContent"))
        self.assertTrue(b.js("return !window.Module || !window.Module.FS"), "the second tab started the game")
        b.switch_to(first)
        self.assertEqual(b.js("return window.vpcPage.state"), "running")

        # Playing here instead: the first tab hands over and waits; this one has its files.
        b.switch_to(second)
        b.js("document.getElementById('play-here').click()")
        self.settle(RUNNING, 90, "the game in the second tab")
        self.assertEqual(self.run_file("Save.csg"), save, "the second tab does not see the first tab's save")
        self.assertIn("check0.bmp", b.js("return window.vpcPage.files()"))
        b.switch_to(first)
        self.settle("return window.vpcPage && window.vpcPage.state === 'elsewhere'", 60, "the first tab to hand over")
        self.assertTrue(b.js("return !document.getElementById('play-here').hidden"))

        # F10 here numbers after the first tab's screenshot and keeps it.
        b.switch_to(second)
        self.on_game_screen()
        self.assertEqual(self.shot(), "check1.bmp")
        self.assertEqual(self.stored("check0.bmp"), shot0)
        self.assertEqual(sorted(n for n in self.keys() if n.startswith("check") and n.endswith(".bmp")),
                         ["check0.bmp", "check1.bmp"])

        # And back: the first tab takes the game again and sees the second's screenshot.
        b.switch_to(first)
        b.js("document.getElementById('play-here').click()")
        self.settle(RUNNING, 90, "the game back in the first tab")
        self.assertIn("check1.bmp", b.js("return window.vpcPage.files()"))
        b.switch_to(second)
        self.settle("return window.vpcPage && window.vpcPage.state === 'elsewhere'", 60, "the second tab to hand over")


    def test_a_write_in_progress_is_stored_before_the_game_moves(self):
        b = self.browser
        self.start()
        first = b.tab()
        self.on_game_screen()
        # The first tab's store of its next file waits until the test lets it go on.
        b.js("""const s = window.vpcPage.storage; const put = s.put.bind(s);
                s.put = (n, bytes) => { window.__held = n;
                  return new Promise((ok) => { const t = setInterval(() => {
                    if (window.__release) { clearInterval(t); ok(); } }, 50); }).then(() => put(n, bytes)); };""")
        end = time.monotonic() + 60
        while not b.js("return window.__held") and time.monotonic() < end:
            b.key("f10")
            time.sleep(0.5)
        self.assertEqual(b.js("return window.__held"), "check0.bmp")
        second = b.new_tab()
        b.go(self.server.url)
        b.wait("return window.vpcPage && window.vpcPage.state === 'elsewhere'", 60, "the second tab's notice")
        b.js("document.getElementById('play-here').click()")
        # The first tab stops its game at once, and hands over only once the file is stored.
        b.switch_to(first)
        b.wait("return window.vpcPage.state === 'moved'", 30, "the first tab to stop its game")
        time.sleep(1)
        b.switch_to(second)
        self.assertEqual(b.js("return window.vpcPage.state"), "elsewhere")
        b.switch_to(first)
        b.js("window.__release = true")
        b.switch_to(second)
        self.settle(RUNNING, 90, "the game in the second tab")
        self.assertIn("check0.bmp", b.js("return window.vpcPage.files()"))
        self.assertEqual(self.stored("check0.bmp")[:2], b"BM")


class HandOver(StorageTest):
    WAITING = "return window.vpcPage && window.vpcPage.state === 'elsewhere'"

    def test_the_waiting_tab_takes_the_game_with_every_file_when_the_playing_tab_goes(self):
        b = self.browser
        self.start()
        playing = b.tab()
        for n, end in enumerate(("closes", "crashes")):
            with self.subTest(end=end):
                self.on_game_screen()
                shot = self.shot()
                self.assertEqual(shot, f"check{n}.bmp")
                picture = self.stored(shot)
                waiting = b.new_tab()
                b.go(self.server.url)
                self.settle(self.WAITING, 60, "the second tab to wait")
                b.switch_to(playing)
                if end == "closes":
                    b.close_tab()
                else:
                    try:
                        b.cdp("Page.crash")
                    except Exception:
                        pass  # the page is gone before it can answer
                    b.close_tab()
                b.switch_to(waiting)
                self.settle(RUNNING, 90, f"the waiting tab to take the game when the other {end}")
                self.assertIn("the other tab has closed", b.js("return document.getElementById('status').textContent"))
                self.assertTrue(b.js("return document.getElementById('notice').hidden"))
                self.assertEqual(self.run_file("checkers.cfg"), bytes([1, 1, 0]))
                self.assertEqual(self.stored(shot), picture)
                self.assertIn(shot, b.js("return window.vpcPage.files()"))
                playing = waiting

    def test_a_screenshot_just_before_a_hand_over_is_stored_before_the_other_tab_reads(self):
        b = self.browser
        self.start()
        tabs = [b.tab(), b.new_tab()]
        b.go(self.server.url)
        self.settle(self.WAITING, 60, "the second tab to wait")
        for n, frames in enumerate((0, 1, 2, 5)):
            with self.subTest(frames=frames):
                playing, waiting = tabs[n % 2], tabs[(n + 1) % 2]
                b.switch_to(playing)
                self.on_game_screen()
                before = set(b.js("return window.vpcPage.files()"))
                b.f10_then_hand_over(frames, b.js("return window.CheckersStore.names.channel"))
                b.switch_to(waiting)
                self.settle(RUNNING, 90, "the waiting tab to take the game")
                new = set(b.js("return window.vpcPage.files()")) - before
                self.assertEqual(len(new), 1, f"F10 {frames} frames before the hand-over left {sorted(new)}")
                shot = new.pop()
                self.assertRegex(shot, r"^check\d+\.bmp$")
                self.assertEqual(self.stored(shot)[:2], b"BM")
                b.switch_to(playing)
                self.settle(self.WAITING, 60, "the tab that played to wait")


class DamagedRecords(StorageTest):
    # Records the page cannot take as files, each with the name the Files dialog shows.
    ROUNDS = [
        [("Save.csg", "json", 1e10, "Save.csg"),
         ("checkers.cfg", "json", 3e9, "checkers.cfg"),
         ("a/b", "bytes", [1, 2, 3], "a/b"),
         ("", "bytes", [1], '""'),
         ("QORV", "bytes", [1, 2], "QORV"),
         ("QORV/Gmarb.ckr", "bytes", 100, "QORV/Gmarb.ckr"),
         ("../../tmp/x", "bytes", [7], "../../tmp/x")],
        [("Save.csg", "json", -1, "Save.csg"),
         ("check12.bmp", "bytes", 17 << 20, None)],  # a screenshot is looked at when asked for
    ]

    def test_each_damaged_record_is_listed_removable_and_costs_only_itself(self):
        b = self.browser
        self.start()
        packaged = self.run_file("QORV/Gmarb.ckr")
        for n, records in enumerate(self.ROUNDS):
            with self.subTest(round=n):
                b.js(PLANT_JS, [[k, kind, v] for k, kind, v, _ in records])
                b.reload()
                b.wait(RUNNING, 120, "the game to start beside damaged records")
                listed = b.js("return window.vpcPage.damaged()")
                for key, _, _, shown in records:
                    if shown:
                        self.assertIn(shown, listed, f"{key!r} is not listed as damaged")
                        self.assertNotIn(key, b.js("return window.vpcPage.files()"))
                # The packaged picture stays, nothing lands outside the run directory, and the
                # game reaches its screen with its own files.
                self.assertEqual(self.run_file("QORV/Gmarb.ckr"), packaged)
                self.assertTrue(b.js("return window.Module.FS.isDir(window.Module.FS.stat('/run/QORV').mode)"))
                self.assertIsNone(b.js(FS_JS, "/tmp/x"))
                self.on_game_screen()
                # A damaged screenshot shows when it is asked for.
                for key, _, _, shown in records:
                    if not shown:
                        got = b.js("return window.vpcPage.download(arguments[0]).then(() => 'ok', (e) => e.message)", key)
                        self.assertIn("damaged", got)
                # Remove in the Files dialog takes each record out of storage.
                b.js("document.getElementById('files-open').click()")
                for label in b.js("return window.vpcPage.damaged()"):
                    b.js("const li = [...document.querySelectorAll('#file-list li.damaged')]"
                         ".find((e) => e.dataset.key === arguments[0]); li.querySelector('button').click();", label)
                b.wait("return window.vpcPage.damaged().length === 0", 30, "every damaged record removed")
                b.js("document.getElementById('files').close()")
                keys = self.keys()
                for key, _, _, _ in records:
                    self.assertNotIn(key, keys)
        # With the damaged checkers.cfg gone the next start writes the defaults.
        b.reload()
        b.wait(RUNNING, 120, "the game after the removals")
        self.assertEqual(self.stored("checkers.cfg"), bytes([1, 1, 0]))
        self.assertEqual(b.js("return window.vpcPage.damaged()"), [])


class ManyScreenshots(StorageTest):
    COUNT = 1200

    def test_stored_screenshots_stay_in_storage_and_the_game_still_sees_them(self):
        b = self.browser
        self.start()
        self.on_game_screen()
        self.assertEqual(self.shot(), "check0.bmp")
        shot = list(self.stored("check0.bmp"))
        b.js("""const [shot, n] = arguments; const db = window.vpcPage.storage.db;
            const bytes = new Uint8Array(shot);
            return new Promise((ok, bad) => { const tx = db.transaction('files', 'readwrite');
              const st = tx.objectStore('files');
              for (let i = 1; i < n; i++) st.put(bytes, `check${i}.bmp`);
              tx.oncomplete = () => ok(true); tx.onerror = () => bad(tx.error); });""", shot, self.COUNT)
        b.reload()
        b.wait(RUNNING, 300, "the game to start beside the screenshots")
        heap = b.heap_after_gc()
        stored = self.COUNT * len(shot)
        print(f"\n{self.COUNT} stored screenshots ({stored / 1e6:.0f} MB): the page's heap after start "
              f"is {heap / 1e6:.1f} MB", file=sys.stderr)
        self.assertLess(heap, 100e6)
        # The game's listing sees every name, F10 numbers after them, the list shows them, and a
        # download reads the bytes from storage.
        names = b.js("return window.Module.FS.readdir('/run')")
        self.assertEqual(sum(1 for n in names if n.startswith("check") and n.endswith(".bmp")), self.COUNT)
        self.on_game_screen()
        self.assertEqual(self.shot(), f"check{self.COUNT}.bmp")
        self.assertEqual(b.js("return document.querySelectorAll('#file-list a').length"), self.COUNT + 2)
        self.assertEqual(bytes(b.js("return window.vpcPage.download('check17.bmp')")), bytes(shot))


class FilesDialog(StorageTest):
    def test_a_package_that_comes_after_the_storage_leaves_the_players_picture_and_its_name(self):
        # A player's own picture is stored; on the next visit the game's package arrives well
        # after the storage has opened, as on a slow network.
        b = self.browser
        self.start()
        with open(os.path.join(assets(), "QORV", "Gmarb.ckr"), "rb") as f:
            marble = f.read()
        off = int.from_bytes(marble[10:14], "little")
        mine = marble[:off] + bytes(255 - c for c in marble[off:])
        b.js(PLANT_JS, [["QORV/Gmarb.ckr", "bytes", list(mine)]])
        # No kept copy: the next visit takes the package from the server.
        b.js("return navigator.serviceWorker.getRegistrations()"
             ".then((rs) => Promise.all(rs.map((r) => r.unregister())))"
             ".then(() => caches.keys()).then((ks) => Promise.all(ks.map((k) => caches.delete(k))))")
        port = self.server.port
        self.server.close()
        self.server = HeldServer(WEB_DIR, port, {"checkers.data": 4})
        self.addCleanup(self.server.close)
        b.go(self.server.url)
        b.wait(RUNNING, 120, "the game to start")
        self.assertEqual(b.js("return window.vpcPage.damaged()"), [])
        self.assertIn("QORV/Gmarb.ckr", b.js("return window.vpcPage.files()"))
        self.assertEqual(self.run_file("QORV/Gmarb.ckr"), mine)
        # The device's name still finds the game's picture.
        d = tempfile.mkdtemp(prefix="checkers-web-import-")
        with open(os.path.join(d, "gmarb.ckr"), "wb") as f:
            f.write(marble)
        b.js("document.getElementById('files-open').click()")
        b.upload("#import", [os.path.join(d, "gmarb.ckr")])
        b.wait("return /QORV\\/Gmarb.ckr is stored/.test(document.getElementById('files-message').textContent)",
               60, "the import")
        self.assertEqual(self.run_file("QORV/Gmarb.ckr"), marble)

    def test_files_come_in_from_the_device_under_the_games_names_and_go_with_remove(self):
        b = self.browser
        self.start()
        self.on_game_screen()
        moved = bytearray(harness([1, 1, 0], "frames 3\n" + f"click {SAVE[0]} {SAVE[1]}\nframes 3\n")[0]["Save.csg"])
        moved[4 * 8 + 2], moved[5 * 8 + 1] = 2, 0
        with open(os.path.join(assets(), "QORV", "Gmarb.ckr"), "rb") as f:
            marble = bytearray(f.read())
        off = int.from_bytes(marble[10:14], "little")
        mine = bytes(marble[:off]) + bytes(255 - c for c in marble[off:])  # the same picture, inverted
        d = tempfile.mkdtemp(prefix="checkers-web-import-")
        device = {"SAVE.CSG": bytes(moved), "notes.txt": b"hello", "gmarb.ckr": mine,
                  "Rmarb.ckr": b"BM" + bytes(98), "checkers.cfg": bytes(5000)}
        for name, data in device.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        b.js("document.getElementById('files-open').click()")
        b.upload("#import", [os.path.join(d, n) for n in device])
        b.wait("return /Save.csg is stored/.test(document.getElementById('files-message').textContent)"
               " && /QORV\\/Gmarb.ckr is stored/.test(document.getElementById('files-message').textContent)",
               30, "the import")
        said = b.js("return document.getElementById('files-message').textContent")
        for refused in ("notes.txt: the game uses no file of that name", "Rmarb.ckr: ", "checkers.cfg: 5000 bytes"):
            self.assertIn(refused, said)
        keys = self.keys()
        self.assertNotIn("notes.txt", keys)
        self.assertNotIn("QORV/Rmarb.ckr", keys)
        self.assertEqual(self.stored("checkers.cfg"), bytes([1, 1, 0]))
        self.assertEqual(self.stored("Save.csg"), bytes(moved))
        self.assertEqual(self.stored("QORV/Gmarb.ckr"), mine)
        self.assertEqual(self.run_file("QORV/Gmarb.ckr"), mine)
        b.js("document.getElementById('files').close()")

        # The game loads the file that came in, as it loads its own save.
        _, caps = harness([1, 1, 0], f"move {PARK[0]} {PARK[1]}\nframes 3\nclick {LOAD[0]} {LOAD[1]}\nframes 3\n"
                          f"move {PARK[0]} {PARK[1]}\nframes 3\ncapture loaded\n", {"Save.csg": bytes(moved)})
        b.click(*LOAD)
        b.move(*PARK)
        self.wait_screen("loaded", caps["loaded"], "board")

        # Remove: gone from storage and from the game's files; the packaged picture is back.
        b.js("document.getElementById('files-open').click()")
        for name in ("Save.csg", "QORV/Gmarb.ckr"):
            b.js("const a = [...document.querySelectorAll('#file-list a')].find((e) => e.download === arguments[0]);"
                 "a.parentElement.querySelector('button').click();", name)
            b.wait("return !window.vpcPage.files().includes(arguments[0])".replace("arguments[0]", repr(name)), 30,
                   f"{name} removed")
        self.assertIsNone(self.stored("Save.csg"))
        self.assertIsNone(self.run_file("Save.csg"))
        self.assertEqual(self.run_file("QORV/Gmarb.ckr"), bytes(marble))
        b.reload()
        b.wait(RUNNING, 120, "the game after the removal")
        self.assertNotIn("Save.csg", b.js("return window.vpcPage.files()"))
        self.assertIsNone(self.run_file("Save.csg"))


if __name__ == "__main__":
    unittest.main()
