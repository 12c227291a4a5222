"""How the page fares on its hosts, in headless chromium: reloads of every kind at every stage of
the service worker's life, a network that accepts and never answers, two copies of the game on
one origin, and deploys that are not whole.

Environment: as e2e_test.py (CHECKERS_WEB_DIR, CHECKERS_HOST_DIR).
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Site, WebDriverError  # noqa: E402
from e2e_test import WEB_DIR, repack, tearDownModule, web_copy  # noqa: E402,F401

UNDER = "games/checkers/"
# The game runs in a new page, isolated (its threads have shared memory).
STARTED = ("return !window.__before && window.vpcPage && window.vpcPage.state === 'running' &&"
           " window.crossOriginIsolated")
WORKER = ("return navigator.serviceWorker.getRegistration().then((r) => r ? "
          "{installing: !!r.installing, waiting: !!r.waiting, active: r.active ? r.active.state : ''} : null)")


class HostTest(unittest.TestCase):
    def browser(self, **kw):
        b = Browser(width=800, height=780, **kw)
        self.addCleanup(b.close)
        return b

    def site(self, dirs=None, **kw):
        s = Site(dirs or {UNDER: WEB_DIR}, **kw)
        self.addCleanup(s.close)
        return s

    def settle(self, b, script, timeout=90, what="a condition"):
        """browser.wait through navigations, when there is no page to ask for a moment."""
        end = time.monotonic() + timeout
        while True:
            try:
                v = b.js(script)
                if v:
                    return v
            except WebDriverError:
                pass
            if time.monotonic() > end:
                state = None
                try:
                    state = b.js("return [window.vpcPage && window.vpcPage.state, window.crossOriginIsolated,"
                                 " document.getElementById('status').textContent]")
                except WebDriverError:
                    pass
                raise AssertionError(f"timed out waiting for {what} (page: {state})")
            time.sleep(0.25)

    def started(self, b, what):
        self.settle(b, STARTED, 90, what)

    def reload(self, b, how):
        """Reloads the page as a player or the browser would and waits for the game."""
        b.js("window.__before = true")
        if how == "devtools":
            b.cdp("Page.reload", {})
        elif how == "forced":  # shift-reload: the browser passes the worker by
            b.cdp("Page.reload", {"ignoreCache": True})
        elif how == "script":
            b.js("setTimeout(() => location.reload(), 0)")
        elif how == "address":  # the address entered again
            b.go(b.js("return location.href"))
        else:
            raise ValueError(how)
        self.started(b, f"the game after a {how} reload")


class Reloads(HostTest):
    def test_every_kind_of_reload_after_a_visit_starts_the_game(self):
        # A plain host (the worker isolates the page) and one that sends the headers itself.
        for isolated in (False, True):
            with self.subTest(isolated=isolated):
                b = self.browser()
                site = self.site(isolated=isolated)
                b.go(site.url + UNDER)
                self.started(b, "the first visit")
                self.settle(b, "return navigator.serviceWorker.ready.then(() => true)", 60, "the worker")
                # Seconds after the start, as a player who looks first and then reloads.
                time.sleep(2)
                for how in ("devtools", "devtools", "forced", "devtools", "script", "address", "devtools"):
                    self.reload(b, how)
                    if not isolated:
                        self.assertTrue(b.js("return !!navigator.serviceWorker.controller"), how)

    def test_a_reload_while_the_worker_installs_or_activates_starts_the_game(self):
        # The worker's install fetches every file; the data held back keeps it installing.
        for stage in ("installing", "activating"):
            with self.subTest(stage=stage):
                b = self.browser()
                site = self.site(hold={"checkers.data": 3})
                b.go(site.url + UNDER)
                if stage == "installing":
                    self.settle(b, WORKER.replace("r ? {", "r && r.installing ? {"), 30, "the worker to install")
                else:
                    # The moment the new worker begins to activate, from the page's own view.
                    self.settle(b, WORKER, 30, "the worker to be registered")
                    b.js("return navigator.serviceWorker.getRegistration().then((r) => new Promise((ok) => {"
                         "  const w = r.installing || r.waiting || r.active;"
                         "  if (w.state === 'activating' || w.state === 'activated') ok(w.state);"
                         "  w.addEventListener('statechange', () => { if (w.state !== 'installed') ok(w.state); });"
                         "}))")
                b.cdp("Page.reload", {})
                self.started(b, f"the game after a reload while the worker was {stage}")
                self.reload(b, "devtools")

    def test_a_reload_while_a_new_build_replaces_the_kept_one_starts_the_game(self):
        b = self.browser()
        web = web_copy(self)
        site = self.site({UNDER: web}, hold={"checkers.data": 2})
        b.go(site.url + UNDER)
        self.started(b, "the first build")
        self.settle(b, "return navigator.serviceWorker.ready.then(() => true)", 60, "the worker")
        with open(os.path.join(web, "page.js"), "a") as f:
            f.write("\nwindow.rebuilt = 'yes';\n")
        with open(os.path.join(web, "checkers.data"), "ab") as f:
            f.write(b"\0" * 64)
        repack(web)
        # Reloads one after the other while the new worker installs and takes over.
        for _ in range(3):
            self.reload(b, "devtools")
        self.settle(b, WORKER.replace("r ? {", "r && !r.installing && !r.waiting ? {"), 60, "the new worker in place")
        self.reload(b, "devtools")
        self.assertEqual(b.js("return window.rebuilt"), "yes")


class SilentNetwork(HostTest):
    def test_a_network_that_never_answers_gets_the_kept_build_and_the_server_comes_back(self):
        b = self.browser()
        site = self.site()
        b.go(site.url + UNDER)
        self.started(b, "the first visit")
        self.settle(b, "return navigator.serviceWorker.ready.then(() => true)", 60, "the worker")
        # In the server's place, a listener that accepts every connection and never answers.
        site.silence()
        for how in ("script", "devtools", "address"):
            at = time.monotonic()
            self.reload(b, how)
            print(f"{how} reload on a silent network: the game after {time.monotonic() - at:.1f} s",
                  file=sys.stderr)
        # The server back: the page is its again (a page it changed shows).
        site.serve()
        site.requests.clear()
        self.reload(b, "script")
        self.assertIn("/" + UNDER, site.requests)


# A storage as builds before the per-copy names left it, planted through a page of the origin.
PLANT_EARLIER_JS = """
const files = arguments[0];
return new Promise((ok, bad) => {
  const r = indexedDB.open('checkers', 1);
  r.onupgradeneeded = () => r.result.createObjectStore('files');
  r.onerror = () => bad(r.error);
  r.onsuccess = () => {
    const db = r.result;
    const tx = db.transaction('files', 'readwrite');
    for (const [name, bytes] of files) tx.objectStore('files').put(new Uint8Array(bytes), name);
    tx.oncomplete = () => { db.close(); ok(true); };
  };
});
"""
STORED_JS = """
const s = window.vpcPage.storage;
return new Promise((ok) => { const tx = s.db.transaction('files'); const st = tx.objectStore('files');
  const out = {}; const keys = st.getAllKeys();
  keys.onsuccess = () => { for (const k of keys.result) st.get(k).onsuccess = (e) => { out[k] = Array.from(e.target.result); }; };
  tx.oncomplete = () => ok(out); });
"""


class Copies(HostTest):
    def test_two_copies_on_one_origin_play_side_by_side_and_the_first_gets_the_earlier_files(self):
        import tempfile
        root = tempfile.mkdtemp(prefix="checkers-origin-")
        self.addCleanup(__import__("shutil").rmtree, root, True)
        with open(os.path.join(root, "blank.html"), "w") as f:
            f.write("<!DOCTYPE html><title>blank</title>")
        site = self.site({UNDER: WEB_DIR, "games/checkers-beta/": WEB_DIR, "": root})
        b = self.browser()
        earlier = {"checkers.cfg": [1, 1, 0], "Save.csg": list(range(64)), "check0.bmp": [0x42, 0x4D] + [7] * 100}
        b.go(site.url + "blank.html")
        b.js(PLANT_EARLIER_JS, list(earlier.items()))

        b.go(site.url + UNDER)
        self.started(b, "the first copy")
        first = b.tab()
        self.assertEqual(b.js(STORED_JS), earlier, "the earlier files carried over whole")
        self.assertNotIn("checkers", b.js("return indexedDB.databases().then((d) => d.map((x) => x.name))"))
        # The second copy plays beside it, with files of its own.
        second = b.new_tab()
        b.go(site.url + "games/checkers-beta/")
        self.started(b, "the second copy beside the first")
        self.assertEqual(b.js(STORED_JS), {"checkers.cfg": [1, 1, 0]})
        b.js("document.getElementById('key-f10').click()")
        self.settle(b, "return window.vpcPage.files().includes('check0.bmp')", 60, "the second copy's screenshot")
        b.switch_to(first)
        self.assertEqual(b.js("return window.vpcPage.state"), "running")
        self.assertEqual(b.js(STORED_JS), earlier, "the second copy's screenshot went to the first's files")
        # Within one copy, still one tab at a time.
        b.new_tab()
        b.go(site.url + UNDER)
        self.settle(b, "return window.vpcPage && window.vpcPage.state === 'elsewhere'", 60, "a second tab of the first copy")
        b.switch_to(second)
        self.assertEqual(b.js("return window.vpcPage.state"), "running")


BUILD_JS = "return JSON.parse(document.getElementById('checkers-build').textContent).build"


class Deploys(HostTest):
    """A deploy uploaded file by file: the page never starts from files of two builds."""

    def two_builds(self):
        """The served directory (the build as it is) and a rebuilt copy beside it."""
        import shutil
        web, new = web_copy(self), web_copy(self)
        with open(os.path.join(new, "page.js"), "a") as f:
            f.write("\nwindow.rebuilt = 'yes';\n")
        with open(os.path.join(new, "checkers.data"), "ab") as f:
            f.write(b"\0" * 64)
        repack(new)

        def upload(*names):
            for n in names:
                shutil.copyfile(os.path.join(new, n), os.path.join(web, n))
        return web, upload

    def test_a_half_uploaded_deploy_leaves_the_kept_build_playing_and_a_whole_one_replaces_it(self):
        web, upload = self.two_builds()
        site = self.site({UNDER: web})
        b = self.browser()
        b.go(site.url + UNDER)
        self.started(b, "the first build")
        self.settle(b, "return navigator.serviceWorker.ready.then(() => true)", 60, "the worker")
        old = b.js(BUILD_JS)
        # The page and the worker of the new build are up, its page script and data not yet.
        upload("index.html", "sw.js", "manifest.webmanifest")
        for how in ("devtools", "address", "devtools"):
            self.reload(b, how)
            self.assertEqual(b.js(BUILD_JS), old, f"{how}: not the kept build")
            self.assertIsNone(b.js("return window.rebuilt"))
        # The new worker found the files of two builds and was not kept.
        self.settle(b, WORKER.replace("r ? {", "r && !r.installing && !r.waiting ? {"), 60, "the new worker to give up")
        self.assertEqual(b.js("return caches.keys().then((k) => k.filter((n) => n.endsWith(arguments[0])).length)"
                              .replace("arguments[0]", repr(old))), 1)
        # The rest of the deploy: the new build, whole.
        upload("page.js", "page.js.gz", "checkers.data", "checkers.data.gz")
        self.reload(b, "devtools")
        self.assertEqual(b.js("return window.rebuilt"), "yes")
        self.assertNotEqual(b.js(BUILD_JS), old)
        self.settle(b, "return caches.keys().then((k) => k.length === 1 && !k[0].endsWith(arguments[0]))"
                    .replace("arguments[0]", repr(old)), 60, "the new build kept in place of the old")
        # And offline, the new build.
        site.stop()
        self.reload(b, "devtools")
        self.assertEqual(b.js("return window.rebuilt"), "yes")

    def test_a_first_visit_to_a_half_uploaded_deploy_says_so_and_starts_once_it_is_whole(self):
        web, upload = self.two_builds()
        upload("index.html", "sw.js", "manifest.webmanifest")
        site = self.site({UNDER: web})
        b = self.browser()
        b.go(site.url + UNDER)
        self.settle(b, "return window.vpcPage && window.vpcPage.state === 'incomplete'", 60, "the page's verdict")
        self.assertIn("not all of one version", b.js("return document.getElementById('notice-text').textContent"))
        upload("page.js", "page.js.gz", "checkers.data", "checkers.data.gz")
        # The page tries again by itself.
        self.started(b, "the game once the deploy is whole")
        self.assertEqual(b.js("return window.rebuilt"), "yes")


if __name__ == "__main__":
    unittest.main()
