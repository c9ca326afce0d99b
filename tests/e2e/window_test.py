"""The launcher's real window under X, driven through WebKitWebDriver.

Checks: the window's title and inner size, the page served from the program (byte for byte what
the build embedded), a reload on a route of the page, a call from the page through the bridge and
its answer, the page's local storage surviving a restart, and the page coming back once after its
web process is killed. Without WebDriver: the window closed with its cross, its first frames
(never a light one before the page paints), a second start that brings the first window to
the front and ends, and one that comes while the first is still installing its runtime files.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from launcher_process import RecordedLauncher, child_processes
from webdriver import Driver, WebDriverError, close_colours, shown_window, viewable_windows, window_screenshot
from x11_close import request_close
from x11_display import Display

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("LAUNCHER_BUILD_DIR", os.path.join(ROOT, "build"))
BINARY = os.path.join(BUILD, "bin", "ornevaldis-launcher")
ORIGIN = "ornevaldis://localhost"
TITLE = "Ornevaldis Launcher"
PAGE = "#2f3a4e"  # the page's background
NOTICE_TEXT = "#e2e8f0"  # the text of the window's notice when the page has stopped

# Sends one raw message through the page's message handler and resolves with the shell's envelope.
BRIDGE_CALL = """
const message = arguments[0];
const done = arguments[arguments.length - 1];
const id = 900000 + Math.floor(Math.random() * 99999);
const previous = window.__ornevaldisReply;
window.__ornevaldisReply = (answered, envelope) => {
  if (answered === id) {
    window.__ornevaldisReply = previous;
    done(envelope);
  } else if (previous) {
    previous(answered, envelope);
  }
};
window.webkit.messageHandlers.ornevaldis.postMessage(JSON.stringify({ id, ...message }));
"""


def embedded_index():
    """The index.html the build embedded: the built page, or the placeholder when none was built."""
    cache = os.path.join(BUILD, "CMakeCache.txt")
    dist = os.path.join(ROOT, "ui", "dist")
    with open(cache, encoding="utf-8") as f:
        for line in f:
            if line.startswith("LAUNCHER_UI_DIST:"):
                dist = line.split("=", 1)[1].strip()
    path = os.path.join(dist, "index.html")
    if not os.path.exists(path):
        path = os.path.join(ROOT, "cmake", "placeholder-page", "index.html")
    with open(path, encoding="utf-8") as f:
        return f.read()


def x_window_id(title):
    info = subprocess.run(["xwininfo", "-name", title], capture_output=True, text=True, timeout=30).stdout
    found = re.search(r"Window id: (0x[0-9a-f]+)", info)
    return int(found.group(1), 16) if found else None


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def end_process(launcher):
    """Kills a recorded launcher that a failed test left running."""
    try:
        os.kill(launcher.pid(), signal.SIGKILL)
    except (OSError, ValueError):
        pass


def x_window(title):
    """(width, height) of the top-level X window named `title`, from xwininfo."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=30).stdout
    for line in tree.splitlines():
        if f'"{title}"' in line:
            size = re.search(r"\s(\d+)x(\d+)\+", line)
            if size:
                return int(size.group(1)), int(size.group(2))
    return None


def open_driver(log_name):
    """WebDriver for the built window, logging to <build>/e2e/`log_name`; skips the tests when the
    window is not built."""
    if not os.access(BINARY, os.X_OK):
        raise unittest.SkipTest(f"{BINARY} is not built")
    os.makedirs(os.path.join(BUILD, "e2e"), exist_ok=True)
    return Driver(os.path.join(BUILD, "e2e", log_name))


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = open_driver("window-test.log")

    @classmethod
    def tearDownClass(cls):
        cls.driver.close()

    def start(self):
        session = self.driver.session(BINARY)
        self.addCleanup(session.close)
        session.wait_for("return document.readyState === 'complete' && location.href")
        return session

    def test_window_page_and_bridge(self):
        session = self.start()

        self.assertEqual(x_window("Ornevaldis Launcher"), (900, 620))
        icon = subprocess.run(
            ["xprop", "-id", str(x_window_id("Ornevaldis Launcher")), "_NET_WM_ICON"],
            capture_output=True, text=True, timeout=30,
        ).stdout
        self.assertIn("Icon (48 x 48)", icon)
        self.assertEqual(
            session.execute("return [window.innerWidth, window.innerHeight]"), [900, 620]
        )

        # The page shown is the one stored in the program, served under the application's origin.
        self.assertEqual(session.url(), ORIGIN + "/")
        index = embedded_index()
        served = session.execute_async(
            "const done = arguments[0]; fetch('/index.html').then(r => r.text()).then(done, e => done(String(e)));"
        )
        self.assertEqual(served, index)
        title = re.search(r"<title>(.*?)</title>", index).group(1)
        self.assertEqual(session.title(), title)
        window_screenshot(session, "Ornevaldis Launcher", os.path.join(BUILD, "e2e", "window.png"))

        # The build's settings reach the page before its scripts run.
        config = session.execute("return window.__ORNEVALDIS__")
        self.assertEqual(config["version"], "1.6.7")
        self.assertTrue(config["serverUrl"].startswith("http"))
        self.assertTrue(config["deploymentsRoot"].endswith("/ORNEVALDIS/deployments/"))

        # Calls through the bridge are answered: a command, an unknown name, a refused facility.
        answer = session.execute_async(
            BRIDGE_CALL, {"kind": "invoke", "cmd": "dir_exists", "args": {"path": "/"}}
        )
        self.assertEqual(answer, {"ok": True, "value": True})
        answer = session.execute_async(
            BRIDGE_CALL, {"kind": "invoke", "cmd": "dir_exist", "args": {"path": "/"}}
        )
        self.assertEqual(answer, {"ok": False, "error": "command dir_exist not found"})
        answer = session.execute_async(BRIDGE_CALL, {"kind": "open", "url": "file:///bin/sh"})
        self.assertFalse(answer["ok"])

        # A document from another origin cannot reach the back end: its messages go unanswered.
        session.navigate("data:text/html,<title>elsewhere</title>")
        session.wait_for("return document.title === 'elsewhere'")
        session.call("POST", "/timeouts", {"script": 3000})
        with self.assertRaisesRegex(WebDriverError, "timeout"):
            session.execute_async(
                BRIDGE_CALL, {"kind": "invoke", "cmd": "dir_exists", "args": {"path": "/"}}
            )
        self.assertIn("page message from another origin ignored", self.driver.log_text())
        session.call("POST", "/timeouts", {"script": 30000})

        # A reload on a route of the page's router shows the page again.
        session.navigate(ORIGIN + "/deployments")
        session.wait_for("return document.readyState === 'complete'")
        self.assertEqual(session.title(), title)
        self.assertIn(
            "Asset `/deployments` not found; fallback to /deployments.html", self.driver.log_text()
        )

    def test_the_page_comes_back_once_after_its_process_ends(self):
        work = tempfile.mkdtemp(prefix="launcher-renderer-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        launcher = RecordedLauncher(work, BINARY)
        session = self.driver.session(launcher.path)
        self.addCleanup(session.close)
        self.addCleanup(end_process, launcher)
        session.wait_for("return document.querySelector('#sign-in-screen') !== null")
        display = Display()
        self.addCleanup(display.close)
        window = int(shown_window(TITLE), 16)
        corner = (3, 617)

        # The page before the end of its process, covered in red: a page loaded afresh has no such
        # cover. WebDriver ends its session with the process, so the rest is read from the screen.
        session.execute(
            "const cover = document.createElement('div');"
            "cover.style.cssText = 'position:fixed;inset:0;background:#ff0000;z-index:2147483647';"
            "document.body.appendChild(cover); return true"
        )
        self.wait_until(lambda: display.pixel(window, *corner) == (255, 0, 0), "the red cover")
        first = child_processes(launcher.pid(), "WebKitWebProcess")
        self.assertEqual(len(first), 1, "the launcher's web process")

        os.kill(first[0], signal.SIGKILL)
        self.wait_for_line(launcher, "Web view process ended (crashed); reloading the page")
        self.wait_until(lambda: close_colours("#%02x%02x%02x" % (display.pixel(window, *corner) or (0, 0, 0)), PAGE),
                        "the page loaded afresh")
        second = child_processes(launcher.pid(), "WebKitWebProcess")
        self.assertEqual(len(second), 1)
        self.assertNotEqual(second, first)

        # Once more within the minute: the window shows why, and no new web process starts.
        os.kill(second[0], signal.SIGKILL)
        self.wait_for_line(launcher, "Web view process ended again within a minute; not reloading")

        def notice_shown():
            middle = {display.pixel(window, x, 310) for x in range(100, 800, 2)}
            return any(colour and close_colours("#%02x%02x%02x" % colour, NOTICE_TEXT, tolerance=40)
                       for colour in middle)

        shown = notice_shown() or self.wait_until(notice_shown, "", timeout=15, fail=False)
        subprocess.run(["import", "-window", str(window), os.path.join(BUILD, "e2e", "page-stopped.png")],
                       check=True, capture_output=True)
        self.assertTrue(shown, "no text of the notice across the window's middle (page-stopped.png)")
        self.assertTrue(close_colours("#%02x%02x%02x" % display.pixel(window, *corner), PAGE),
                        "the notice is not on the page's background")
        time.sleep(1)
        self.assertEqual(child_processes(launcher.pid(), "WebKitWebProcess"), [])

        request_close(window)
        self.assertEqual(launcher.exit_status(), 0, launcher.text())

    def wait_until(self, condition, what, timeout=30, fail=True):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                if fail:
                    self.fail(f"timed out waiting for {what}")
                return False
            time.sleep(0.05)
        return True

    def wait_for_line(self, launcher, line, timeout=30):
        deadline = time.monotonic() + timeout
        while line not in launcher.text().splitlines():
            self.assertLess(time.monotonic(), deadline, f"no line {line!r} in:\n{launcher.text()}")
            time.sleep(0.1)

    def test_local_storage_survives_a_restart(self):
        first = self.start()
        first.execute("localStorage.setItem('e2e-probe', 'kept'); return true")
        first.close()
        second = self.start()
        self.assertEqual(second.execute("return localStorage.getItem('e2e-probe')"), "kept")


class ProcessTest(unittest.TestCase):
    """The launcher started as a user starts it, without WebDriver."""

    def setUp(self):
        if not os.access(BINARY, os.X_OK):
            self.skipTest(f"{BINARY} is not built")

    def test_closing_the_window_ends_the_launcher_with_status_0(self):
        launcher, window = self.start_launcher()
        request_close(window)
        self.assertEqual(launcher.wait(timeout=60), 0)

    def start_launcher(self):
        """Starts the launcher as a user does; returns it and its window once the window shows."""
        launcher = subprocess.Popen([BINARY], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: launcher.poll() is None and launcher.kill())
        deadline = time.monotonic() + 60
        # One lookup can miss a window that shows: xwininfo gives up on a tree that changes
        # while it walks it.
        while (window := x_window_id(TITLE)) is None:
            self.assertIsNone(launcher.poll(), "the launcher ended before its window showed")
            self.assertLess(time.monotonic(), deadline, "no launcher window")
            time.sleep(0.1)
        return launcher, window

    def test_a_second_start_brings_the_first_window_to_the_front_and_ends(self):
        first, window = self.start_launcher()
        geometry = subprocess.run(
            ["xwininfo", "-id", str(window)], capture_output=True, text=True, timeout=30
        ).stdout
        left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", geometry).group(1))
        top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", geometry).group(1))
        display = Display()
        self.addCleanup(display.close)
        # Another window covers the launcher's: its red shows where the launcher's page would.
        cover = display.cover(left, top, 900, 620, 0xFF0000)
        self.addCleanup(display.destroy, cover)
        self.assertEqual(display.pixel(display.root, left + 3, top + 617), (255, 0, 0))

        second = subprocess.run([BINARY], capture_output=True, text=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        self.assertIn("The launcher is already running; its window is brought to the front", second.stdout)
        deadline = time.monotonic() + 10
        while display.pixel(display.root, left + 3, top + 617) == (255, 0, 0):
            self.assertLess(time.monotonic(), deadline, "the first window stays covered")
            time.sleep(0.1)
        self.assertEqual(len(viewable_windows(TITLE)), 1, "a second window")
        self.assertIsNone(first.poll())

        # A launcher killed outright leaves no claim behind: the next start opens its own window.
        first.kill()
        first.wait()
        deadline = time.monotonic() + 30
        while x_window_id(TITLE) is not None:
            self.assertLess(time.monotonic(), deadline, "the killed launcher's window stays")
            time.sleep(0.1)
        third, window = self.start_launcher()
        request_close(window)
        self.assertEqual(third.wait(timeout=60), 0)

    def test_a_second_start_while_the_first_installs_its_runtime_files(self):
        """The first start is held in its runtime-files step: the local copy of the share's
        archive is a named pipe, which the copy opens for writing and which blocks until a reader
        comes (then the copy fails, as one broken off does, and start-up goes on). A second start
        meanwhile is answered and ends; the first, let go, opens its one window and goes on
        answering later starts."""
        data = tempfile.mkdtemp(prefix="e2e-held-start.")
        self.addCleanup(shutil.rmtree, data, ignore_errors=True)
        required = os.path.join(data, "ORNEVALDIS", "Firefox")
        os.makedirs(required)
        held = os.path.join(required, "launcher-required-files.zip")
        os.mkfifo(held)
        env = dict(os.environ, XDG_DATA_HOME=data)
        output = os.path.join(data, "first.txt")
        with open(output, "wb") as sink:
            first = subprocess.Popen([BINARY], env=env, stdout=sink, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: first.poll() is None and first.kill())
        # The first start is in the copy once it waits for the pipe's reader (the kernel's
        # wait_for_partner); it made its claim before.
        deadline = time.monotonic() + 60
        while read_text(f"/proc/{first.pid}/wchan") != "wait_for_partner":
            self.assertIsNone(first.poll(), "the first start ended")
            self.assertLess(time.monotonic(), deadline, "the first start never reached the copy")
            time.sleep(0.1)

        second = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        self.assertIn("The launcher is already running; its window is brought to the front", second.stdout)
        self.assertEqual(viewable_windows(TITLE), [], "a window while the first start is held")

        reader = os.open(held, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        deadline = time.monotonic() + 60
        while (window := x_window_id(TITLE)) is None:
            self.assertIsNone(first.poll(), "the first start ended before its window showed")
            self.assertLess(time.monotonic(), deadline, "no launcher window")
            time.sleep(0.1)
        self.assertEqual(len(viewable_windows(TITLE)), 1, "a second window")
        third = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(third.returncode, 0, third.stdout + third.stderr)
        self.assertEqual(len(viewable_windows(TITLE)), 1, "a second window")
        request_close(window)
        self.assertEqual(first.wait(timeout=60), 0)
        self.assertIn("Error while downloading the required files: ", read_text(output))

    def test_the_first_frames_show_no_light_colour(self):
        display = Display()
        self.addCleanup(display.close)
        display.watch_maps()
        launcher = subprocess.Popen([BINARY], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: launcher.poll() is None and launcher.kill())
        window = display.next_map(TITLE, timeout=60)
        self.assertIsNotNone(window, "the launcher's window was not mapped")
        # Bottom corners and the middle of the bottom edge: the page's background once it paints.
        points = [(3, 617), (896, 617), (450, 617)]
        seen = set()
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            for x, y in points:
                colour = display.pixel(window, x, y)
                if colour is not None:
                    seen.add(colour)
        light = sorted(colour for colour in seen if sum(colour) / 3 > 128)
        self.assertEqual(light, [], f"light frames among {sorted(seen)}")
        self.assertIn((0x2F, 0x3A, 0x4E), seen, "the page's background never showed")
        request_close(window)
        self.assertEqual(launcher.wait(timeout=60), 0)

    def test_without_a_display_it_fails_with_a_fatal_line(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        ended = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=60)
        self.assertNotEqual(ended.returncode, 0)
        self.assertRegex(ended.stderr, r"(?m)^fatal: cannot open the display")


if __name__ == "__main__":
    unittest.main(verbosity=2)
