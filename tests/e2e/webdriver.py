"""A small WebDriver client over plain HTTP (urllib), for WebKitWebDriver driving the launcher."""

import base64
import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request

from launcher_process import child_processes, end_process_tree


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class Driver:
    """Runs WebKitWebDriver on a free port; its output (and the launcher's) goes to `log_path`."""

    def __init__(self, log_path):
        self.port = free_port()
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}", "--host=127.0.0.1"],
            stdout=self.log,
            stderr=subprocess.STDOUT,
        )
        deadline = time.monotonic() + 30
        while True:
            try:
                self.request("GET", "/status")
                return
            except (OSError, WebDriverError):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.close()
                    raise WebDriverError("WebKitWebDriver did not start")
                time.sleep(0.2)

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(
            f"http://127.0.0.1:{self.port}{path}",
            data=data,
            method=method,
            headers={"Content-Type": "application/json"},
        )
        try:
            with urllib.request.urlopen(req, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise WebDriverError(f"{method} {path}: {error.code} {error.read().decode(errors='replace')}")

    def session(self, binary, args=("--automation",), title="Ornevaldis Launcher", page_load_strategy=None):
        # A launcher of an earlier test may still be closing; its window would cover the new one's
        # pixels on a screen without a window manager.
        deadline = time.monotonic() + 30
        while viewable_windows(title) and time.monotonic() < deadline:
            time.sleep(0.2)
        capabilities = {
            "capabilities": {
                "alwaysMatch": {
                    "webkitgtk:browserOptions": {"binary": binary, "args": list(args)},
                }
            }
        }
        if page_load_strategy is not None:
            capabilities["capabilities"]["alwaysMatch"]["pageLoadStrategy"] = page_load_strategy
        before = set(child_processes(self.process.pid))
        value = self.request("POST", "/session", capabilities, timeout=120)
        started = set(child_processes(self.process.pid)) - before
        return Session(self, value["sessionId"], started)

    def log_text(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


# WebDriver's codes for the keys the tests press.
KEY_BACKSPACE, KEY_TAB, KEY_ENTER, KEY_ESCAPE, KEY_DOWN = "\ue003", "\ue004", "\ue007", "\ue00c", "\ue015"


def element_id(element):
    """The id inside a WebDriver element reference (a one-member object)."""
    return next(iter(element.values()))


def pixel(png_path, x, y):
    """The colour of one pixel of a PNG file as "#rrggbb", read with ImageMagick."""
    out = subprocess.run(
        ["convert", png_path, "-crop", f"1x1+{int(x)}+{int(y)}", "-depth", "8", "txt:-"],
        capture_output=True, text=True, check=True,
    ).stdout
    for token in out.split():
        if token.startswith("#") and len(token) >= 7:
            return token[:7].lower()
    raise ValueError(f"no pixel in ImageMagick's answer: {out!r}")


def region_pixels(png_path, left, top, width, height):
    """The colours of a rectangle of a PNG file, row by row, each as "#rrggbb" (ImageMagick)."""
    left, top, width, height = (int(round(v)) for v in (left, top, width, height))
    out = subprocess.run(
        ["convert", png_path, "-crop", f"{width}x{height}+{left}+{top}", "+repage", "-depth", "8", "txt:-"],
        capture_output=True, text=True, check=True,
    ).stdout
    rows = [[None] * width for _ in range(height)]
    for line in out.splitlines()[1:]:
        place, _, rest = line.partition(":")
        x, y = (int(v) for v in place.split(","))
        colour = next(token for token in rest.split() if token.startswith("#"))[:7].lower()
        rows[y][x] = colour
    return rows


def colour_count(png_path):
    out = subprocess.run(["convert", png_path, "-format", "%k", "info:"], capture_output=True, text=True)
    return int(out.stdout.strip() or 0)


def viewable_windows(title):
    """The ids of the viewable X windows named `title`."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=30).stdout
    candidates = [line.split()[0] for line in tree.splitlines() if f'"{title}"' in line]
    return [
        window for window in candidates
        if "IsViewable" in subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=30).stdout
    ]


def shown_window(title):
    """The id of the newest viewable X window named `title` (the name itself when there is none)."""
    viewable = viewable_windows(title)
    return max(viewable, key=lambda window: int(window, 16)) if viewable else title


def window_screenshot(session, title, path, expected=(), timeout=15):
    """Saves the X window named `title` as it is on screen (ImageMagick's import), once the page's
    fonts are in and what the page drew has reached the window: the picture is no longer one flat
    colour and every (x, y, colour) of `expected` shows, or `timeout` seconds have passed.
    Returns the path; the caller checks the pixels it cares about."""
    session.execute_async(
        "const done = arguments[0];"
        "document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));"
    )
    os.makedirs(os.path.dirname(path), exist_ok=True)
    deadline = time.monotonic() + timeout
    while True:
        subprocess.run(["import", "-window", shown_window(title), path], check=True, capture_output=True)
        drawn = colour_count(path) > 16 and all(
            close_colours(pixel(path, x, y), colour) for x, y, colour in expected
        )
        if drawn or time.monotonic() > deadline:
            return path
        time.sleep(0.2)


def close_colours(a, b, tolerance=2):
    pa = [int(a[i : i + 2], 16) for i in (1, 3, 5)]
    pb = [int(b[i : i + 2], 16) for i in (1, 3, 5)]
    return all(abs(x - y) <= tolerance for x, y in zip(pa, pb))


class Session:
    def __init__(self, driver, session_id, browsers=()):
        self.driver = driver
        self.id = session_id
        self.browsers = browsers  # the processes WebDriver started for this session

    def call(self, method, path, body=None, timeout=60):
        return self.driver.request(method, f"/session/{self.id}{path}", body, timeout)

    def execute(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.call("POST", "/execute/async", {"script": script, "args": list(args)})

    def navigate(self, url):
        self.call("POST", "/url", {"url": url})

    def url(self):
        return self.call("GET", "/url")

    def title(self):
        return self.call("GET", "/title")

    def window_rect(self):
        return self.call("GET", "/window/rect")

    def find(self, css):
        return self.call("POST", "/element", {"using": "css selector", "value": css})

    def find_all(self, css):
        return self.call("POST", "/elements", {"using": "css selector", "value": css})

    def click(self, element):
        self.call("POST", f"/element/{element_id(element)}/click", {})

    def clear(self, element):
        self.call("POST", f"/element/{element_id(element)}/clear", {})

    def type(self, element, text):
        self.call("POST", f"/element/{element_id(element)}/value", {"text": text})

    def keys(self, *presses):
        """Presses keys one after the other as a user does, on whatever has the focus: texts are
        typed character by character; the KEY_* constants are one key each."""
        actions = []
        for key in "".join(presses):
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        self.call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.call("DELETE", "/actions")

    def text(self, element):
        return self.call("GET", f"/element/{element_id(element)}/text")

    def screenshot(self, path):
        data = base64.b64decode(self.call("GET", "/screenshot"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def wait_for(self, script, *args, timeout=30, interval=0.2):
        """Polls `script` (a function body returning a value) until it returns something truthy."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.execute(script, *args)
            if value:
                return value
            if time.monotonic() > deadline:
                raise WebDriverError(f"timed out waiting for: {script}")
            time.sleep(interval)

    def close(self):
        try:
            self.driver.request("DELETE", f"/session/{self.id}", timeout=30)
        except (OSError, WebDriverError):
            pass
        # Deleting the session does not always end the launcher WebDriver started (it has been
        # seen to stay, its window open); one left running would hold the claim of the one
        # running launcher and turn every later start into "already running".
        for browser in self.browsers:
            end_process_tree(browser)
