#!/usr/bin/env python3
"""Measures the web build in headless chromium against the native build on the same machine:

1. the computer's reply at depth 10 on the search benchmark's positions (reply_bench natively and
   as build-web/bench-web in the browser): median and worst, and their ratio;
2. the page's time per presented frame (its presenter's, which draws the canvas) in output modes 1
   and 4;
3. the browser's CPU use while the game screen sits idle, visible and then hidden (a minimised
   window), side by side in one run;
4. the first visit's transfer: the bytes the server sent until the game runs and the service
   worker has kept every file, with the build's compressed copies and without them.

With --idle only the page's idle cost is measured, as a table for every output mode on the game
and the about screen: all the browser's processes, beside the native window of the same run
(scripts/window-idle-cpu.sh on --window-build, scale 1) and that build's floor, and the
browser's own floor: a page that only puts the animated rows on a canvas of the game page's
size 18.2 times a second (canvas_floor.html), from its main thread and from a worker, measured
once per run. --reference measures an older web build's page in the same run, before this one;
--threads splits each page's share by
the browser's processes and threads (the workers: the game's threads and the presenter, the
page's main thread, the compositor, the display compositor and the rest).

With --floor-variants only the browser's floor is measured, for each way of putting the
animated rows on the screen named (canvas_floor.html's ?variant=: putImageData on the page,
opaque or low-latency canvases, a canvas scaled by CSS, bitmaprenderer, an OffscreenCanvas on a
worker, WebGL, ...), split by process and thread, one after the other in one run.

The browser runs headless with software compositing (--disable-gpu), as the tests run it; the
same page headed under Xvfb costs about as much (no GPU there either). A stock browser on a
machine with a GPU rasterises and composites the canvas there instead.

usage: bench/web/measure.py [--native build/bench/ai/reply_bench] [--web build-web] [--repeat N]
                            [--parts reply,present,transfer] [--cpus 13-14]
       bench/web/measure.py --idle [--web build-web] [--reference OLD_BUILD_WEB]
                            [--window-build build] [--modes 1,4] [--screens game,about]
                            [--seconds N] [--threads]
       bench/web/measure.py --floor-variants put,offscreen,... [--cpus 0-3] [--seconds N]
Pin the idle table with taskset (the browser and the window inherit it). A measurement, not a
test: it prints figures and checks only that both builds chose the same moves.
"""
import argparse
import functools
import http.server
import importlib.util
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "web"))
from browser import Browser, Server  # noqa: E402

CLK_TCK = os.sysconf("SC_CLK_TCK")


def parse(lines):
    replies, check = {}, None
    for line in lines:
        f = line.split()
        if f and f[0] == "reply":
            replies[(f[1], int(f[2]))] = float(f[3])
        elif f and f[0] == "check":
            check = f[1]
    return replies, check


def summary(ms):
    v = sorted(ms.values())
    return statistics.median(v), v[-1]


def browser_processes(profile):
    """(process id, command line) of every process of the browser that uses `profile`."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read()
        except OSError:
            continue
        if profile.encode() in cmd:
            yield pid, cmd


def browser_cpu_seconds(profile):
    """CPU time (user + system) of every process of the browser that uses `profile`, by process
    id (a sum over the processes alive at both ends of a span goes back when one of them ends)."""
    total = {}
    for pid, _ in browser_processes(profile):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total[pid] = (int(fields[11]) + int(fields[12])) / CLK_TCK
        except OSError:
            continue
    return total


def spent(before, after):
    """CPU seconds the processes spent between two browser_cpu_seconds: those alive at the end,
    from their start when they started in between."""
    return sum(t - before.get(pid, 0) for pid, t in after.items())


def browser_threads(profile):
    """CPU ticks of every thread of the browser that uses `profile`: {(process, thread id): (part,
    ticks)}, the part named by the process's type and the thread's name."""
    out = {}
    for pid, cmd in browser_processes(profile):
        try:
            kind = re.search(rb"--type=([a-z-]+)", cmd)
            kind = kind.group(1).decode() if kind else "browser"
            if kind == "utility" and b"NetworkService" in cmd:
                kind = "network"
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    text = f.read()
                name = text[text.index("(") + 1:text.rindex(")")]
                fields = text.rsplit(")", 1)[1].split()
                out[(pid, tid)] = (kind, name, int(fields[11]) + int(fields[12]))
        except (OSError, ValueError):
            continue
    return out


def split_of(before, after, seconds):
    """Shares of one core by part: the renderer's main thread, the game's worker threads (each
    by itself, the busiest first), the renderer's compositor, the GPU process (the display
    compositor) and everything else: (the workers' shares, {part: share})."""
    worker = []
    parts = {"page main thread": 0, "renderer compositor": 0, "GPU process": 0, "other": 0}
    for key, (kind, name, ticks) in after.items():
        d = ticks - before.get(key, (kind, name, 0))[2]
        if d <= 0:
            continue
        if kind == "renderer" and name.startswith("DedicatedWorker"):
            worker.append(d)
        elif kind == "renderer" and key[0] == key[1]:
            parts["page main thread"] += d
        elif kind == "renderer" and name.startswith("Compositor"):
            parts["renderer compositor"] += d
        elif kind == "gpu-process":
            parts["GPU process"] += d
        else:
            parts["other"] += d
    share = lambda t: 100 * t / CLK_TCK / seconds
    return sorted((share(t) for t in worker), reverse=True), {k: share(v) for k, v in parts.items()}


def parts_of(before, after, seconds):
    """split_of as one line of text."""
    worker, parts = split_of(before, after, seconds)
    text = "workers " + " + ".join(f"{t:.1f}" for t in worker[:3])
    return text + "".join(f", {k} {v:.1f}" for k, v in parts.items())


def counting_server(web_dir):
    """scripts/serve-web.py's handler in this process, counting every byte it sends."""
    found = importlib.util.spec_from_file_location("serve_web", os.path.join(TOP, "scripts", "serve-web.py"))
    serve = importlib.util.module_from_spec(found)
    found.loader.exec_module(serve)
    sent = [0]
    lock = threading.Lock()

    class Counted(serve.Handler):
        def setup(self):
            super().setup()
            raw = self.wfile

            class Counter:
                def write(self, data):
                    with lock:
                        sent[0] += len(data)
                    return raw.write(data)

                def __getattr__(self, name):
                    return getattr(raw, name)
            self.wfile = Counter()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Counted, directory=web_dir))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/", sent


def first_visit(web_dir, compressed, cpus):
    """Bytes sent for a first visit (the game running, every file kept by the worker), and what
    the page's own resource timing counts (the worker's own fetches are not in it)."""
    copy = tempfile.mkdtemp(prefix="checkers-web-visit-")
    try:
        shutil.copytree(web_dir, copy, dirs_exist_ok=True)
        if not compressed:
            for n in os.listdir(copy):
                if n.endswith(".gz"):
                    os.remove(os.path.join(copy, n))
        server, url, sent = counting_server(copy)
        b = Browser(width=800, height=780, cpus=cpus)
        try:
            b.go(url)
            b.wait("return window.vpcPage && window.vpcPage.state === 'running'")
            if os.path.exists(os.path.join(copy, "sw.js")):
                b.wait("return navigator.serviceWorker.ready.then(() => caches.keys()).then((k) => k.length === 1)")
            # Nothing more is asked for once the game runs and the build is kept.
            last = -1
            while last != sent[0]:
                last = sent[0]
                time.sleep(1)
            page = b.js("return performance.getEntriesByType('navigation').concat("
                        "performance.getEntriesByType('resource')).reduce((n, e) => n + e.transferSize, 0)")
        finally:
            b.close()
            server.shutdown()
        return sent[0], page
    finally:
        shutil.rmtree(copy, ignore_errors=True)


def start_mode(b, url, mode):
    b.go(url)
    b.wait("return window.vpcPage && window.vpcPage.state === 'running'")
    b.js("return window.vpcPage.storage.put('checkers.cfg', new Uint8Array([arguments[0], 1, 0]))", mode)
    b.reload()
    b.wait("return window.vpcPage && window.vpcPage.state === 'running'")
    b.move(639, 479)


def open_about(b):
    """From the game screen to the about screen through its menu button."""
    b.click(520, 400)
    time.sleep(2)
    b.move(100, 100)


def page_idle(b, url, mode, screen, settle, seconds, threads=False):
    """Share of one core all the browser's processes use while the page sits on `screen` (and
    with `threads` the split by part)."""
    start_mode(b, url, mode)
    b.move(100, 100)
    time.sleep(settle)
    if screen == "about":
        open_about(b)
    return cpu_share(b, seconds, threads)


def game_canvas_size(a, b):
    """The game page's canvas in this window, measured on the page itself."""
    game = Server(os.path.join(a.web, "web"))
    try:
        b.go(game.url)
        b.wait("return window.vpcPage && window.vpcPage.state === 'running'")
        # The canvas is drawn from a worker, which knows its size.
        return b.js("return window.vpcPage.screen ? window.vpcPage.screen().then((s) => [s.width, s.height])"
                    " : [document.getElementById('screen').width, document.getElementById('screen').height];")
    finally:
        game.close()


def browser_floor(a, variants=("put",), split=False):
    """The browser's own share for a canvas of the game page's size whose animated rows change
    18.2 times a second, with nothing else on the page, for each way of putting them on the
    screen in `variants` (canvas_floor.html): ((w, h), [cpu_share of each])."""
    server = Server(os.path.dirname(os.path.abspath(__file__)), isolated=False)
    b = Browser(width=800, height=780, cpus=a.cpus)
    try:
        w, h = game_canvas_size(a, b)
        out = []
        for v in variants:
            b.go(f"{server.url}canvas_floor.html?w={w}&h={h}&rows=96&hz=18.2&variant={v}")
            b.wait("return window.floorReady")
            time.sleep(3)
            out.append(cpu_share(b, a.seconds, a.threads or split, split))
        return (w, h), out
    finally:
        b.close()
        server.close()


def floor_variants(a):
    """The browser's floor for each way of putting the animated rows on the screen, split by
    process and thread, measured in one run."""
    variants = a.floor_variants.split(",")
    (w, h), shares = browser_floor(a, variants, split=True)
    print(f"a {w} x {h} canvas, 96 rows changed 18.2 times a second (% of one core)")
    print(f"{'variant':>14} {'all':>6} {'main':>6} {'worker':>6} {'compos.':>7} {'GPU':>6} {'other':>6}")
    for v, (total, (worker, parts)) in zip(variants, shares):
        print(f"{v:>14} {total:6.1f} {parts['page main thread']:6.1f} {sum(worker):6.1f} "
              f"{parts['renderer compositor']:7.1f} {parts['GPU process']:6.1f} {parts['other']:6.1f}", flush=True)
    return 0


def window_idle(build, mode, screen, seconds):
    """The native window's share and its build's floor, from scripts/window-idle-cpu.sh."""
    out = subprocess.run([os.path.join(TOP, "scripts", "window-idle-cpu.sh"), "--seconds", str(seconds),
                          "--only", f"{screen},{mode},1", os.path.abspath(build)], check=True, capture_output=True,
                         text=True).stdout.splitlines()
    f = out[-1].split("|")[1].split()
    return float(f[0].rstrip("%")), f[-1]


def idle_table(a):
    pages = ([("reference", a.reference)] if a.reference else []) + [("this build", a.web)]
    servers = {name: Server(os.path.join(web, "web")) for name, web in pages}
    b = Browser(width=800, height=780, cpus=a.cpus)
    split = []
    head = "".join(f"   {name + ' page':>16}" for name, _ in pages)
    print(f"screen, mode{head}   native window x1   ratio   native floor   (% of one core; ratio: "
          f"{pages[-1][0]} page / native window)")
    try:
        for screen in a.screens.split(","):
            for mode in [int(m) for m in a.modes.split(",")]:
                shares = []
                for name, _ in pages:
                    share = page_idle(b, servers[name].url, mode, screen, a.settle, a.seconds, a.threads)
                    if a.threads:
                        share, parts = share
                        split.append(f"{screen}, {mode}, {name}: {parts}")
                    shares.append(share)
                native, floor = window_idle(a.window_build, mode, screen, a.seconds)
                ratio = shares[-1] / native if native > 0 else float("inf")
                cells = "".join(f"   {v:14.1f} %" for v in shares)
                print(f"{screen:>6}, {mode} {cells}   {native:14.1f} %   {ratio:5.2f}   {floor}", flush=True)
    finally:
        b.close()
        for s in servers.values():
            s.close()
    # On the page's main thread, as a page draws a canvas by itself, and from a worker, as the
    # game's page does.
    ways = {"put": "from the page's main thread", "offscreen": "from a worker (OffscreenCanvas)"}
    (w, h), floors = browser_floor(a, list(ways))
    for (way, said), floor in zip(ways.items(), floors):
        if a.threads:
            floor, parts = floor
            split.append(f"canvas floor {said}: {parts}")
        print(f"browser floor: a {w} x {h} canvas, 96 rows put 18.2 times a second {said} and nothing else: "
              f"{floor:.1f} % of one core")
    for line in split:
        print(line)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--idle", action="store_true", help="only the idle table against the native window")
    ap.add_argument("--window-build", default=os.path.join(TOP, "build"))
    ap.add_argument("--modes", default="1,2,3,4,5,6")
    ap.add_argument("--screens", default="game,about")
    ap.add_argument("--threads", action="store_true", help="with --idle: the split by process and thread")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--native", default=os.path.join(TOP, "build", "bench", "ai", "reply_bench"))
    ap.add_argument("--web", default=os.path.join(TOP, "build-web"))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--settle", type=float, default=12, help="seconds on the game screen before measuring")
    ap.add_argument("--span", type=float, default=20, help="seconds of each CPU measurement")
    ap.add_argument("--parts", default="reply,present,transfer", help="which measurements, comma-separated")
    ap.add_argument("--cpus", help="cores for the browser (taskset list); the builds' own cores stay free")
    ap.add_argument("--reference", help="another web build directory (an older build-web) measured in the "
                    "same run, before this one, for the page's parts and the idle table")
    ap.add_argument("--floor-variants", help="only the browser's floor, for each of these ways of putting the "
                    "rows on the screen (canvas_floor.html's variants, comma-separated), split by process")
    a = ap.parse_args()
    if a.floor_variants:
        return floor_variants(a)
    if a.idle:
        return idle_table(a)
    parts = set(a.parts.split(","))
    positions = os.path.join(TOP, "bench", "ai", "positions")
    if "reply" in parts and measure_replies(a, positions):
        return 1
    builds = ([("reference", a.reference)] if a.reference else []) + [("this build", a.web)]
    for name, web in builds:
        label = f"{name}: " if a.reference else ""
        if "present" in parts:
            measure_page(web, label, a)
        if "transfer" in parts:
            for compressed in (False, True):
                sent, page = first_visit(os.path.join(web, "web"), compressed, a.cpus)
                print(f"{label}first visit {'with' if compressed else 'without'} the compressed copies: "
                      f"{sent / 1e6:.2f} MB sent by the server ({page / 1e6:.2f} MB in the page's resource timing)")
    return 0


def cpu_share(b, span, threads=False, split=False):
    """The browser's CPU over `span` seconds, in % of one core; with `threads` also its split by
    part (parts_of, or split_of's figures with `split`)."""
    t0 = time.monotonic()
    cpu0 = browser_cpu_seconds(b.profile)
    th0 = browser_threads(b.profile) if threads else None
    time.sleep(span)
    cpu1 = browser_cpu_seconds(b.profile)
    th1 = browser_threads(b.profile) if threads else None
    seconds = time.monotonic() - t0
    share = 100 * spent(cpu0, cpu1) / seconds
    if not threads:
        return share
    return share, (split_of if split else parts_of)(th0, th1, seconds)


def measure_replies(a, positions):
    # 1. Replies at depth 10.
    out = subprocess.run([a.native, "--repeat", str(a.repeat), positions], check=True,
                         capture_output=True, text=True).stdout.splitlines()
    native, native_check = parse(out)
    server = Server(os.path.join(a.web, "bench-web"))
    b = Browser(width=800, height=780, cpus=a.cpus)
    try:
        b.go(f"{server.url}?args=--repeat%20{a.repeat}%20/positions")
        b.wait("return window.benchLines && window.benchLines.includes('done')", timeout=3600,
               what="the benchmark in the browser", every=2)
        web, web_check = parse(b.js("return window.benchLines"))
    finally:
        b.close()
        server.close()
    if web_check != native_check or set(web) != set(native):
        print(f"the builds chose different moves: native {native_check}, web {web_check}")
        return 1
    print("reply at depth 10 (ms, median of %d)      native        web   ratio" % a.repeat)
    for k in sorted(native):
        print(f"  {k[0]:>16} evaluation {k[1]}  {native[k]:10.1f} {web[k]:10.1f}   {web[k] / native[k]:.2f}")
    nm, nw = summary(native)
    wm, ww = summary(web)
    print(f"  median over the replies        {nm:10.1f} {wm:10.1f}   {wm / nm:.2f}")
    print(f"  worst reply                    {nw:10.1f} {ww:10.1f}   {ww / nw:.2f}")
    return 0


def measure_page(web, label, a):
    # 2. and 3. The page on the game screen, shown and then hidden.
    server = Server(os.path.join(web, "web"))
    b = Browser(width=800, height=780, cpus=a.cpus)
    try:
        for mode in (1, 4):
            start_mode(b, server.url, mode)
            time.sleep(a.settle)
            n0 = b.js("return window.vpcPage.presented()")
            t0 = time.monotonic()
            visible = cpu_share(b, a.span)
            span = time.monotonic() - t0
            n = b.js("return window.vpcPage.presented()") - n0
            times = b.js("return window.vpcPage.stats()")[-n:]
            times.sort()
            b.minimize()
            b.wait("return document.hidden")
            time.sleep(2)
            hidden = cpu_share(b, a.span)
            b.unminimize()
            b.wait("return !document.hidden")
            print(f"{label}mode {mode}: time per present: median {statistics.median(times):.2f} ms, "
                  f"95th percentile {times[int(len(times) * 0.95)]:.2f} ms, worst {times[-1]:.2f} ms "
                  f"({len(times)} presents, {len(times) / span:.1f} a second); "
                  f"browser CPU idle on the game screen: visible {visible:.1f} %, hidden {hidden:.1f} % of one core")
    finally:
        b.close()
        server.close()


if __name__ == "__main__":
    sys.exit(main())
