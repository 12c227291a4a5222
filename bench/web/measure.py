#!/usr/bin/env python3
"""Measures the web build in headless chromium against the native build on the same machine:

1. the computer's reply at depth 10 on the search benchmark's positions (reply_bench natively and
   as build-web/bench-web in the browser): median and worst, and their ratio;
2. the page's main-thread time per presented frame in output modes 1 and 4;
3. the browser's CPU use while the game screen sits idle.

With --idle only the page's idle cost is measured, as a table for every output mode on the game
and the about screen: all the browser's processes, beside the native window of the same run
(scripts/window-idle-cpu.sh on --window-build, scale 1) and that build's floor.

usage: bench/web/measure.py [--native build/bench/ai/reply_bench] [--web build-web] [--repeat N]
       bench/web/measure.py --idle [--web build-web] [--window-build build] [--modes 1,4]
                            [--seconds N]
Pin it with taskset (the browser and the window inherit it). A measurement, not a test: it
prints figures and checks only that both builds chose the same moves.
"""
import argparse
import os
import statistics
import subprocess
import sys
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


def browser_cpu_seconds(profile):
    """CPU time (user + system) of every process of the browser that uses `profile`."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if profile.encode() not in f.read():
                    continue
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            continue
    return total / CLK_TCK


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


def page_idle(b, url, mode, screen, settle, seconds):
    """Share of one core all the browser's processes use while the page sits on `screen`."""
    start_mode(b, url, mode)
    b.move(100, 100)
    time.sleep(settle)
    if screen == "about":
        open_about(b)
    t0 = time.monotonic()
    cpu0 = browser_cpu_seconds(b.profile)
    time.sleep(seconds)
    return 100 * (browser_cpu_seconds(b.profile) - cpu0) / (time.monotonic() - t0)


def window_idle(build, mode, screen, seconds):
    """The native window's share and its build's floor, from scripts/window-idle-cpu.sh."""
    out = subprocess.run([os.path.join(TOP, "scripts", "window-idle-cpu.sh"), "--seconds", str(seconds),
                          "--only", f"{screen},{mode},1", build], check=True, capture_output=True,
                         text=True).stdout.splitlines()
    f = out[-1].split("|")[1].split()
    return float(f[0].rstrip("%")), f[-1]


def idle_table(a):
    server = Server(os.path.join(a.web, "web"))
    b = Browser(width=800, height=780)
    print("screen, mode   page (all browser processes)   native window x1   ratio   native floor")
    try:
        for screen in ("game", "about"):
            for mode in [int(m) for m in a.modes.split(",")]:
                page = page_idle(b, server.url, mode, screen, a.settle, a.seconds)
                native, floor = window_idle(a.window_build, mode, screen, a.seconds)
                ratio = page / native if native > 0 else float("inf")
                print(f"{screen:>6}, {mode}     {page:8.1f} %                     {native:6.1f} %"
                      f"         {ratio:5.2f}   {floor}", flush=True)
    finally:
        b.close()
        server.close()
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--idle", action="store_true", help="only the idle table against the native window")
    ap.add_argument("--window-build", default=os.path.join(TOP, "build"))
    ap.add_argument("--modes", default="1,2,3,4,5,6")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--native", default=os.path.join(TOP, "build", "bench", "ai", "reply_bench"))
    ap.add_argument("--web", default=os.path.join(TOP, "build-web"))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--settle", type=float, default=12, help="seconds on the game screen before measuring")
    a = ap.parse_args()
    if a.idle:
        return idle_table(a)
    positions = os.path.join(TOP, "bench", "ai", "positions")

    # 1. Replies at depth 10.
    out = subprocess.run([a.native, "--repeat", str(a.repeat), positions], check=True,
                         capture_output=True, text=True).stdout.splitlines()
    native, native_check = parse(out)
    server = Server(os.path.join(a.web, "bench-web"))
    b = Browser(width=800, height=780)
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

    # 2. and 3. The page on the game screen.
    server = Server(os.path.join(a.web, "web"))
    b = Browser(width=800, height=780)
    try:
        for mode in (1, 4):
            start_mode(b, server.url, mode)
            time.sleep(a.settle)
            n0 = b.js("return window.vpcPage.presented()")
            t0 = time.monotonic()
            cpu0 = browser_cpu_seconds(b.profile)
            time.sleep(20)
            cpu = browser_cpu_seconds(b.profile) - cpu0
            span = time.monotonic() - t0
            n = b.js("return window.vpcPage.presented()") - n0
            times = b.js("return window.vpcPage.stats()")[-n:]
            times.sort()
            print(f"mode {mode}: main-thread time per present: median {statistics.median(times):.2f} ms, "
                  f"95th percentile {times[int(len(times) * 0.95)]:.2f} ms, worst {times[-1]:.2f} ms "
                  f"({len(times)} presents, {len(times) / span:.1f} a second); "
                  f"browser CPU while idle on the game screen: {100 * cpu / span:.0f} % of one core")
    finally:
        b.close()
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
