"""Drives Debian's chromium through chromedriver (the W3C WebDriver protocol over plain HTTP), and
serves the web build with the isolation headers, for the end-to-end tests and the measurements.

Pointer and key actions go through WebDriver's input actions, which chromium turns into real
(trusted) input events on the page.
"""
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, proc, what, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise RuntimeError(f"{what} ended at start with status {proc.returncode}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError(f"{what} did not listen on port {port}")


class Server:
    """scripts/serve-web.py on a free loopback port; `isolated=False` serves the directory from
    a plain static server instead (no special headers, no compressed copies), at the sub-path
    `under` when given ("games/checkers/")."""

    def __init__(self, web_dir, isolated=True, under="", port=None):
        self.port = port or free_port()
        self.root = None
        if under:
            self.root = tempfile.mkdtemp(prefix="checkers-web-root-")
            os.makedirs(os.path.join(self.root, os.path.dirname(under.rstrip("/"))), exist_ok=True)
            os.symlink(os.path.abspath(web_dir), os.path.join(self.root, under.rstrip("/")))
        served = self.root or web_dir
        if isolated:
            cmd = [sys.executable, os.path.join(TOP, "scripts", "serve-web.py"),
                   "--port", str(self.port), "--dir", served]
        else:
            cmd = [sys.executable, "-m", "http.server", str(self.port), "--bind", "127.0.0.1",
                   "--directory", served]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(self.port, self.proc, "the web server")
        self.url = f"http://127.0.0.1:{self.port}/{under}"

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None


class HeldServer:
    """serve-web.py's handler in this process, on `port`, holding each file named in `hold` back
    for that many seconds before sending it (a slow network for that file only)."""

    def __init__(self, web_dir, port, hold):
        import functools
        import http.server
        import importlib.util
        import threading
        found = importlib.util.spec_from_file_location("serve_web", os.path.join(TOP, "scripts", "serve-web.py"))
        serve_web = importlib.util.module_from_spec(found)
        found.loader.exec_module(serve_web)

        class Held(serve_web.Handler):
            def send_head(self):
                delay = hold.get(os.path.basename(self.path.split("?")[0]))
                if delay:
                    time.sleep(delay)
                return super().send_head()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Held, directory=web_dir))
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.port = port
        self.url = f"http://127.0.0.1:{port}/"

    def close(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None


class Site:
    """A static web host in this process for the hosting tests: `dirs` maps sub-paths of one
    origin ("games/checkers/") to build directories. `isolated` sends the two isolation headers
    (otherwise none at all, as a plain host); `hold` holds each file of that name back for so many
    seconds. silence() puts a listener that accepts every connection and never answers in the
    server's place (a captive portal, a dead link); stop() leaves the port closed."""

    def __init__(self, dirs, isolated=False, hold=None, port=None):
        import http.server
        import importlib.util
        import threading
        found = importlib.util.spec_from_file_location("serve_web", os.path.join(TOP, "scripts", "serve-web.py"))
        serve_web = importlib.util.module_from_spec(found)
        found.loader.exec_module(serve_web)
        self.dirs = {k.strip("/"): os.path.abspath(v) for k, v in dirs.items()}
        self.hold = dict(hold or {})
        self.requests = []
        site = self
        base = serve_web.Handler if isolated else http.server.SimpleHTTPRequestHandler

        class Handler(base):
            extensions_map = serve_web.Handler.extensions_map

            def translate_path(self, path):
                clean = path.split("?", 1)[0].split("#", 1)[0].lstrip("/")
                for under, d in sorted(site.dirs.items(), key=lambda i: -len(i[0])):
                    if clean == under or clean.startswith(under + "/") or not under:
                        rest = clean[len(under):].lstrip("/")
                        parts = [p for p in rest.split("/") if p not in ("", ".", "..")]
                        return os.path.join(d, *parts) + ("/" if rest.endswith("/") or not parts else "")
                return "/nonexistent/" + clean

            def send_head(self):
                site.requests.append(self.path)
                delay = site.hold.get(os.path.basename(self.path.split("?")[0]))
                if delay:
                    time.sleep(delay)
                return super().send_head()

            def log_message(self, *args):
                pass

        self.handler = Handler
        self.port = port or free_port()
        self.url = f"http://127.0.0.1:{self.port}/"
        self.server = None
        self.silent = None
        self._threading = threading
        self._http = http.server
        self.serve()

    def serve(self):
        """(Again) answers on the port."""
        self.stop()
        self.server = self._http.ThreadingHTTPServer(("127.0.0.1", self.port), self.handler)
        self.server.daemon_threads = True
        self._threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def silence(self):
        self.stop()
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", self.port))
        s.listen(64)
        self.silent, self.held = s, []

        def accept():
            while True:
                try:
                    c, _ = s.accept()
                except OSError:
                    return
                self.held.append(c)  # kept open, never read, never answered
        self._threading.Thread(target=accept, daemon=True).start()

    def stop(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None
        if self.silent:
            try:
                self.silent.shutdown(socket.SHUT_RDWR)  # wakes the accepting thread
            except OSError:
                pass
            self.silent.close()
            for c in self.held:
                c.close()
            self.silent = None

    close = stop


class WebDriverError(RuntimeError):
    pass


class Browser:
    """One headless chromium with a fresh profile (kept across restart() to test persistence).
    `phone` emulates a touch screen of that many CSS pixels (width, height); `args` are more
    switches for chromium; `cpus` pins it to those cores."""

    def __init__(self, width=900, height=640, profile=None, phone=None, args=(), cpus=None):
        self.profile = profile or tempfile.mkdtemp(prefix="checkers-chromium-")
        self.own_profile = profile is None
        self.width, self.height = width, height
        self.phone = phone
        self.extra_args = list(args)
        self.port = free_port()
        # `cpus` (a taskset list, "13-14") pins the browser, which inherits it from the driver.
        pin = ["taskset", "-c", cpus] if cpus else []
        self.driver = subprocess.Popen(pin + ["chromedriver", f"--port={self.port}"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(self.port, self.driver, "chromedriver")
        self.base = f"http://127.0.0.1:{self.port}"
        self.session = None
        self.start()

    def start(self):
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                f"--user-data-dir={self.profile}", f"--window-size={self.width},{self.height}",
                "--force-device-scale-factor=1"] + self.extra_args
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        options = {"binary": "/usr/bin/chromium", "args": args}
        if self.phone:
            options["mobileEmulation"] = {"deviceMetrics": {
                "width": self.phone[0], "height": self.phone[1], "pixelRatio": 3, "touch": True}}
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": options,
            "goog:loggingPrefs": {"browser": "ALL"},
        }}}
        r = self._call("POST", "/session", caps)
        self.session = r["sessionId"]
        self._call("POST", self._s("/timeouts"), {"script": 120000, "pageLoad": 60000})

    def restart(self):
        """Ends the browser and starts a new one on the same profile (a browser restart)."""
        self._call("DELETE", self._s(""))
        self.session = None
        self.start()

    def close(self):
        try:
            if self.session:
                self._call("DELETE", self._s(""))
        except Exception:
            pass
        self.driver.terminate()
        self.driver.wait(10)
        if self.own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)

    def _s(self, path):
        return f"/session/{self.session}{path}"

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=180) as resp:
                out = json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as e:
            out = json.loads(e.read() or b"{}")
            v = out.get("value", {})
            raise WebDriverError(f"{v.get('error')}: {v.get('message', '')[:400]}") from None
        return out.get("value")

    def go(self, url):
        self._call("POST", self._s("/url"), {"url": url})

    def reload(self):
        """WebDriver's refresh, which passes the page's service worker by (as a forced reload
        does); `location.reload()` is the player's reload."""
        self._call("POST", self._s("/refresh"), {})

    def cdp(self, command, params=None):
        """A DevTools protocol command on the page."""
        return self._call("POST", self._s("/goog/cdp/execute"), {"cmd": command, "params": params or {}})

    def minimize(self):
        """Hides the page (document.hidden), as a minimised window does."""
        self._call("POST", self._s("/window/minimize"), {})

    def unminimize(self):
        self._call("POST", self._s("/window/rect"), {"width": self.width, "height": self.height})

    def processes(self):
        """The ids of every process of this browser (found by its profile's path)."""
        out = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if self.profile.encode() in f.read():
                        out.append(int(pid))
            except OSError:
                continue
        return out

    def js(self, script, *args):
        """Runs `script` (a function body; `arguments` holds args) and returns its value; a
        returned promise is awaited."""
        return self._call("POST", self._s("/execute/sync"), {"script": script, "args": list(args)})

    def f10_then_hand_over(self, frames, channel):
        """Presses the page's F10 button, waits so many animation frames, then sends on `channel`
        the request for the game that another tab's Play here instead sends."""
        return self.js("""const [frames, name] = arguments;
                          document.getElementById('key-f10').click();
                          const frame = () => new Promise((ok) => requestAnimationFrame(ok));
                          return (async () => {
                            for (let i = 0; i < frames; i++) await frame();
                            new BroadcastChannel(name).postMessage({ type: 'hand-over' });
                          })();""", frames, channel)

    def wait(self, script, timeout=90, what="a condition", every=0.25):
        end = time.monotonic() + timeout
        while True:
            v = self.js(script)
            if v:
                return v
            if time.monotonic() > end:
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(every)

    def screenshot(self, path):
        png = self._call("GET", self._s("/screenshot"))
        with open(path, "wb") as f:
            f.write(base64.b64decode(png))

    def console(self):
        try:
            return self._call("POST", self._s("/se/log"), {"type": "browser"})
        except WebDriverError:
            return []

    # Input: real pointer and key events through WebDriver actions.
    def canvas_origin(self):
        """The viewport position of the canvas's top-left corner and its scale."""
        r = self.js("const r = document.getElementById('screen').getBoundingClientRect();"
                    "return [r.left, r.top, r.width / 640];")
        return r

    def _pointer(self, steps, kind="mouse"):
        self._call("POST", self._s("/actions"), {"actions": [
            {"type": "pointer", "id": kind, "parameters": {"pointerType": kind},
             "actions": steps}]})

    def finger_drag(self, x0, y0, x1, y1):
        """A finger on the touch screen from (x0, y0) to (x1, y1) of the game's screen."""
        self.drag(x0, y0, x1, y1, 150, "touch")

    def tap(self, x, y):
        """A finger's short touch at (x, y) of the game's screen."""
        self.click(x, y, 150, "touch")

    def press(self, selector, kind="mouse"):
        """A real press and release at the middle of the page's element `selector`."""
        x, y = self.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];", selector)
        self._pointer([
            {"type": "pointerMove", "x": x, "y": y, "duration": 0},
            {"type": "pointerDown", "button": 0},
            {"type": "pause", "duration": 80},
            {"type": "pointerUp", "button": 0},
        ], kind)

    def to_viewport(self, x, y):
        left, top, s = self.canvas_origin()
        return int(left + (x + 0.5) * s), int(top + (y + 0.5) * s)

    def move(self, x, y, duration=0):
        vx, vy = self.to_viewport(x, y)
        self._pointer([{"type": "pointerMove", "x": vx, "y": vy, "duration": duration}])

    def drag(self, x0, y0, x1, y1, pause_ms=120, kind="mouse"):
        """Presses the left button at (x0, y0) of the game's screen, moves to (x1, y1) and
        releases, with pauses so that the game's frames see each stage."""
        a, b = self.to_viewport(x0, y0), self.to_viewport(x1, y1)
        self._pointer([
            {"type": "pointerMove", "x": a[0], "y": a[1], "duration": 0},
            {"type": "pause", "duration": pause_ms},
            {"type": "pointerDown", "button": 0},
            {"type": "pause", "duration": pause_ms},
            {"type": "pointerMove", "x": (a[0] + b[0]) // 2, "y": (a[1] + b[1]) // 2, "duration": pause_ms},
            {"type": "pointerMove", "x": b[0], "y": b[1], "duration": pause_ms},
            {"type": "pause", "duration": pause_ms},
            {"type": "pointerUp", "button": 0},
            {"type": "pause", "duration": pause_ms},
        ], kind)

    def click(self, x, y, pause_ms=120, kind="mouse"):
        a = self.to_viewport(x, y)
        self._pointer([
            {"type": "pointerMove", "x": a[0], "y": a[1], "duration": 0},
            {"type": "pause", "duration": pause_ms},
            {"type": "pointerDown", "button": 0},
            {"type": "pause", "duration": pause_ms},
            {"type": "pointerUp", "button": 0},
            {"type": "pause", "duration": pause_ms},
        ], kind)

    KEYS = {"esc": "\ue00c", "f10": "\ue03a", "enter": "\ue007"}

    def key(self, name):
        k = self.KEYS.get(name, name)
        self._call("POST", self._s("/actions"), {"actions": [
            {"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": k}, {"type": "pause", "duration": 60},
                {"type": "keyUp", "value": k}]}]})

    # Tabs, the DevTools protocol and file uploads.
    def new_tab(self):
        """Opens a tab in the same browser (same profile) and makes it the current one."""
        handle = self._call("POST", self._s("/window/new"), {"type": "tab"})["handle"]
        self.switch_to(handle)
        return handle

    def tab(self):
        return self._call("GET", self._s("/window"))

    def close_tab(self):
        """Closes the current tab; another must be switched to after."""
        self._call("DELETE", self._s("/window"))

    def switch_to(self, handle):
        self._call("POST", self._s("/window"), {"handle": handle})

    def cdp(self, cmd, params=None):
        return self._call("POST", self._s("/goog/cdp/execute"), {"cmd": cmd, "params": params or {}})

    def heap_after_gc(self):
        """The page's JavaScript heap in bytes (array buffers included) after a full collection."""
        self.cdp("HeapProfiler.collectGarbage")
        h = self.cdp("Runtime.getHeapUsage")
        return h["usedSize"] + h.get("backingStorageSize", 0)

    def upload(self, selector, paths):
        """Chooses the files `paths` in the file input `selector`, as a player would."""
        el = self._call("POST", self._s("/element"), {"using": "css selector", "value": selector})
        eid = next(iter(el.values()))
        self._call("POST", self._s(f"/element/{eid}/value"), {"text": "\n".join(paths)})
