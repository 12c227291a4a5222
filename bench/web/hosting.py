#!/usr/bin/env python3
"""Measures how the page fares on its hosts, for two web builds side by side in one run (an
earlier one, --reference, and this one, --web), in headless chromium on a plain static host
under a sub-path:

1. reloads after the first visit (DevTools Page.reload, as a player's reload; a forced reload):
   seconds until the game runs, or "never" within the limit;
2. a reload with a listener that accepts and never answers in the server's place: seconds until
   the game runs;
3. the waiting tab after the playing tab closes: seconds until it plays, and whether it kept
   every file; Play here instead: seconds until the game runs in that tab;
4. F10 0, 1, 2 and 5 animation frames before a hand-over: whether the screenshot was stored;
5. a second copy of the game in another directory of the origin: whether it plays beside the
   first.

usage: bench/web/hosting.py [--web build-web/web] [--reference OLD_WEB_DIR | --reference-commit C]
                           [--limit SEC]
--reference-commit measures the page of commit C (its page sources and pack.py) with this build's
program. A measurement, not a test.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from browser import TOP, Browser, Site, WebDriverError  # noqa: E402

UNDER = "games/checkers/"
RUNNING = ("return !window.__before && window.vpcPage && window.vpcPage.state === 'running' &&"
           " window.crossOriginIsolated")


def make_reference(commit, web_dir, out):
    """`out`: a copy of `web_dir` with the page of `commit` (its page sources and pack.py)."""
    page = tempfile.mkdtemp(prefix="checkers-ref-page-")
    names = subprocess.run(["git", "-C", TOP, "ls-tree", "--name-only", commit, "src/platform/web/page/"],
                           check=True, capture_output=True, text=True).stdout.split()
    for n in names:
        with open(os.path.join(page, os.path.basename(n)), "wb") as f:
            f.write(subprocess.run(["git", "-C", TOP, "show", f"{commit}:{n}"], check=True, capture_output=True).stdout)
    pack = os.path.join(page, "pack.py")
    with open(pack, "wb") as f:
        f.write(subprocess.run(["git", "-C", TOP, "show", f"{commit}:src/platform/web/pack.py"], check=True,
                               capture_output=True).stdout)
    shutil.copytree(web_dir, out, dirs_exist_ok=True)
    files = [n for n in ("index.html", "manifest.webmanifest", "host.js", "store.js", "page.js", "present.js",
                         "page.css", "icon-192.png", "icon-512.png", "checkers.js", "checkers.worker.js",
                         "checkers.wasm", "checkers.data")]
    for n in ("host.js", "store.js", "page.js", "present.js", "page.css"):
        shutil.copyfile(os.path.join(page, n), os.path.join(out, n))
    subprocess.run([sys.executable, pack, out, page] + files, check=True)
    shutil.rmtree(page, ignore_errors=True)


def until(b, script, limit, start=None):
    """Seconds until `script` is true in the page (since `start`, or now), or None past `limit`."""
    start = start or time.monotonic()
    while time.monotonic() - start < limit:
        try:
            if b.js(script):
                return time.monotonic() - start
        except WebDriverError:
            pass
        time.sleep(0.1)
    return None


def first_visit(web, limit):
    site = Site({UNDER: web})
    b = Browser(width=800, height=780)
    b.go(site.url + UNDER)
    if until(b, RUNNING, 60) is None:
        raise RuntimeError("the first visit did not start")
    until(b, "return navigator.serviceWorker.ready.then(() => true)", 30)
    time.sleep(2)
    return site, b



def reloads(web, limit):
    out = {}
    for how in ("devtools", "forced"):
        site, b = first_visit(web, limit)
        try:
            b.js("window.__before = true")
            at = time.monotonic()
            b.cdp("Page.reload", {"ignoreCache": how == "forced"})
            out[how] = until(b, RUNNING, limit, at)
        finally:
            b.close()
            site.close()
    return out


def silent(web, limit):
    site, b = first_visit(web, limit)
    try:
        site.silence()
        # The first request may fail at once on a connection the server left; the second waits.
        out = []
        for _ in range(2):
            b.js("window.__before = true")
            at = time.monotonic()
            b.cdp("Page.reload", {})
            out.append(until(b, RUNNING, limit, at))
            if out[-1] is None:
                break
        return out[-1]
    finally:
        b.close()
        site.close()


def shot(b):
    before = set(b.js("return window.vpcPage.files()"))
    for _ in range(40):
        b.js("document.getElementById('key-f10').click()")
        if until(b, "return window.vpcPage.files().length > arguments[0]".replace("arguments[0]", str(len(before))), 3):
            return (set(b.js("return window.vpcPage.files()")) - before).pop()
    raise RuntimeError("no screenshot")


def take_over(web, limit):
    site, b = first_visit(web, limit)
    try:
        time.sleep(3)  # the intro
        name = shot(b)
        playing = b.tab()
        waiting = b.new_tab()
        b.go(site.url + UNDER)
        until(b, "return window.vpcPage && window.vpcPage.state === 'elsewhere'", 30)
        b.switch_to(playing)
        at = time.monotonic()
        b.close_tab()
        b.switch_to(waiting)
        t = until(b, "return window.vpcPage && window.vpcPage.state === 'running'", limit, at)
        kept = t is not None and name in b.js("return window.vpcPage.files()")
        return t, kept
    finally:
        b.close()
        site.close()


def play_here(web, limit):
    """Seconds from Play here instead in a second tab until the game runs there."""
    site, b = first_visit(web, limit)
    try:
        time.sleep(8)
        b.new_tab()
        b.go(site.url + UNDER)
        until(b, "return window.vpcPage && window.vpcPage.state === 'elsewhere'", 30)
        at = time.monotonic()
        b.js("document.getElementById('play-here').click()")
        return until(b, "return window.vpcPage && window.vpcPage.state === 'running'", limit, at)
    finally:
        b.close()
        site.close()


def hand_over(web, limit):
    """For each number of frames: was the screenshot stored before the other tab read?"""
    out = {}
    site, b = first_visit(web, limit)
    try:
        time.sleep(3)
        tabs = [b.tab(), b.new_tab()]
        b.go(site.url + UNDER)
        until(b, "return window.vpcPage && window.vpcPage.state === 'elsewhere'", 30)
        for n, frames in enumerate((0, 1, 2, 5)):
            playing, waiting = tabs[n % 2], tabs[(n + 1) % 2]
            b.switch_to(playing)
            time.sleep(8)  # past the intro, on the game's screen
            before = set(b.js("return window.vpcPage.files()"))
            b.f10_then_hand_over(frames, b.js(
                "const s = window.CheckersStore; return s.names ? s.names.channel : 'checkers-game'"))
            b.switch_to(waiting)
            # A build whose waiting tab does not take the game by itself: Play here instead.
            if until(b, "return window.vpcPage && window.vpcPage.state === 'running'", 2) is None:
                b.js("const b = document.getElementById('play-here'); if (!b.hidden) b.click();")
            if until(b, "return window.vpcPage && window.vpcPage.state === 'running'", limit) is None:
                out[frames] = "no hand-over"
                break
            out[frames] = "stored" if set(b.js("return window.vpcPage.files()")) - before else "lost"
            b.switch_to(playing)
            until(b, "return window.vpcPage && window.vpcPage.state === 'elsewhere'", 30)
    finally:
        b.close()
        site.close()
    return out


def copies(web, limit):
    site = Site({UNDER: web, "games/checkers-beta/": web})
    b = Browser(width=800, height=780)
    try:
        b.go(site.url + UNDER)
        until(b, RUNNING, 60)
        b.new_tab()
        b.go(site.url + "games/checkers-beta/")
        return until(b, RUNNING, limit) is not None
    finally:
        b.close()
        site.close()


LIMIT = [20]


def seconds(v):
    return f"never ({LIMIT[0]:.0f} s)" if v is None else f"{v:.1f} s"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--web", default=os.path.join(TOP, "build-web", "web"))
    ap.add_argument("--reference", help="an earlier build's web directory")
    ap.add_argument("--reference-commit", help="or the commit whose page to measure with this build's program")
    ap.add_argument("--limit", type=float, default=20, help="seconds to wait for the game")
    a = ap.parse_args()
    LIMIT[0] = a.limit
    ref = a.reference
    made = None
    if not ref and a.reference_commit:
        made = ref = tempfile.mkdtemp(prefix="checkers-ref-web-")
        make_reference(a.reference_commit, a.web, ref)
    builds = [("earlier", ref), ("this", a.web)] if ref else [("this", a.web)]
    rows = {}
    for label, web in builds:
        r = reloads(web, a.limit)
        t, kept = take_over(web, a.limit)
        rows[label] = {
            "reload (DevTools Page.reload) after the first visit": seconds(r["devtools"]),
            "forced reload after the first visit": seconds(r["forced"]),
            "reload on a network that never answers": seconds(silent(web, a.limit)),
            "waiting tab after the playing tab closes": seconds(t) + (", every file" if kept else ""),
            "Play here instead until the game runs there": seconds(play_here(web, a.limit)),
            **{f"F10 {k} frames before a hand-over": v for k, v in hand_over(web, a.limit).items()},
            "a second copy beside the first": "plays" if copies(web, a.limit) else "waits",
        }
        print(f"{label}: done", file=sys.stderr, flush=True)
    names = list(rows[builds[-1][0]])
    width = max(len(n) for n in names)
    print(f"| {'':{width}} | " + " | ".join(label for label, _ in builds) + " |")
    print(f"|{'-' * (width + 2)}|" + "|".join("-" * (len(label) + 2) for label, _ in builds) + "|")
    for n in names:
        print(f"| {n:{width}} | " + " | ".join(rows[label].get(n, "") for label, _ in builds) + " |")
    if made:
        shutil.rmtree(made, ignore_errors=True)


if __name__ == "__main__":
    main()
