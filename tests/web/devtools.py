# SPDX-License-Identifier: GPL-2.0-or-later
"""Headless Chromium driven through its DevTools protocol, for the page's
tests: a browser of its own (a fresh profile, nothing fetched from the
network), one page, and the few commands the tests use."""
import base64
import itertools
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket  # Debian's python3-websocket


def chromium_path():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("no Chromium found (Debian package chromium)")


class Browser:
    """One headless Chromium with one page; a context manager."""

    def __init__(self, width=800, height=600, scale=1):
        self.profile = tempfile.mkdtemp(prefix="quarnelo-chromium-")
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                 # A page in a background tab still animates: there is none here.
                 "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                 f"--window-size={width},{height}", "about:blank"]
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")  # Chromium refuses root otherwise
        self.log = open(os.path.join(self.profile, "chromium.log"), "w+")
        self.process = subprocess.Popen([chromium_path(), *flags], stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.ids = itertools.count(1)
        self.events = []
        try:
            self.socket = websocket.create_connection(self._page_socket(), timeout=60, suppress_origin=True)
            self.call("Runtime.enable")
            self.call("Page.enable")
            self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                      deviceScaleFactor=scale, mobile=False)
        except Exception:
            self.close()
            raise

    def _page_socket(self):
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 60
        while not self._read(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("Chromium did not start:\n" + self.output())
            time.sleep(0.05)
        port = int(self._read(port_file).split()[0])
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=30) as answer:
            pages = [t for t in json.load(answer) if t["type"] == "page"]
        return pages[0]["webSocketDebuggerUrl"]

    @staticmethod
    def _read(path):
        try:
            with open(path) as file:
                return file.read().strip()
        except FileNotFoundError:
            return ""

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-4000:]

    def call(self, method, **params):
        number = next(self.ids)
        self.socket.send(json.dumps({"id": number, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == number:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url, environment=None, arguments=None):
        """Opens a page; a test program's environment and arguments are set
        before its scripts run."""
        if environment is not None or arguments is not None:
            self.call("Page.addScriptToEvaluateOnNewDocument",
                      source=f"window.quarnelo_environment = {json.dumps(environment or {})};"
                             f"window.quarnelo_arguments = {json.dumps(arguments or [])};")
        self.call("Page.navigate", url=url)

    def wait_for(self, expression, timeout=120, what=None, period=0.1):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"waited {timeout} s for {what or expression}; the page says: "
                                     f"{self.evaluate('document.body.innerText')[:1500]!r}\n"
                                     f"console: {self.console()}")
            time.sleep(period)

    def console(self, last=40):
        """The page's console lines, the last `last` of them (None: all)."""
        lines = []
        for event in self.events:
            if event.get("method") == "Runtime.consoleAPICalled":
                lines.append(" ".join(str(a.get("value", a.get("description", ""))) for a in event["params"]["args"]))
            elif event.get("method") == "Runtime.exceptionThrown":
                lines.append(str(event["params"]["exceptionDetails"]))
        return "\n".join(lines[-last:] if last else lines)

    # KeyboardEvent.key of a code on a US keyboard, where the tests leave it out.
    KEYS = {"Space": " ", "Enter": "Enter", "Pause": "Pause", "KeyY": "y", "KeyN": "n", "KeyA": "a",
            "KeyZ": "z", "Escape": "Escape"}
    MODIFIERS = {"Alt": 1, "Control": 2, "Meta": 4, "Shift": 8}

    def press(self, code, *modifiers, key=None):
        """A key pressed and released, as the browser reports a real one."""
        key = key or self.KEYS[code]
        if "Control" in modifiers and code == "Pause":
            key = "Cancel"  # what Ctrl+Pause (Break) reports
        bits = sum(self.MODIFIERS[m] for m in modifiers)
        text = key if len(key) == 1 and not ({"Control", "Alt"} & set(modifiers)) else ""
        if key == "Enter" and not modifiers:
            text = "\r"  # what activates a focused button
        down = dict(type="keyDown" if text else "rawKeyDown", code=code, key=key, modifiers=bits)
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", code=code, key=key, modifiers=bits)

    def screenshot(self, x, y, width, height):
        """The page's pixels in the CSS rectangle, as PNG bytes. Taken from
        whole CSS pixels at the device's own scale and cut to the rectangle
        in device pixels, so a rectangle at a fraction of a CSS pixel is
        shot as it is shown."""
        from pictures import read_png, write_png
        scale = self.evaluate("window.devicePixelRatio")
        left, top = int(x), int(y)
        shot = self.call("Page.captureScreenshot", format="png", captureBeyondViewport=False,
                         clip=dict(x=left, y=top, width=int(x + width + 1) - left,
                                   height=int(y + height + 1) - top, scale=1))
        shot_width, _, pixels = read_png(base64.b64decode(shot["data"]))
        dx, dy = round((x - left) * scale), round((y - top) * scale)
        w, h = round(width * scale), round(height * scale)
        return write_png(w, h, [pixels[(dy + row) * shot_width + dx + column]
                                for row in range(h) for column in range(w)])

    def close(self):
        if getattr(self, "socket", None):
            try:
                self.socket.close()
            except Exception:
                pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


class Server:
    """scripts/serve-web.py on a free port, for one directory."""

    def __init__(self, script, directory, python):
        self.process = subprocess.Popen([python, script, "--quiet", "--port", "0", directory],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:\d+/", line)
        if not match:
            self.close()
            raise RuntimeError("the server did not start: " + line)
        self.url = match.group(0)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=20)
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
