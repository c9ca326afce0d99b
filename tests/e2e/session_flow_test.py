"""A visit in the real window against the substitute deployment server, driven through WebDriver:
a wrong then a right password, the deployments screen with the reference deployment selected, a
module launched from a deployment that is not on disk yet (download with stage labels, then the
module started with the user's name), and log-out. Screenshots go to <build>/e2e/; a few pixels are
checked against the theme's colours.

The launcher talks to the server base URL baked into its build, so the server is started on that
URL's port (8999 for the default build); the test fails at once when that port is taken.
"""

import os
import re
import subprocess
import time
import unittest
import urllib.parse

from webdriver import Driver, WebDriverError, close_colours, pixel, window_screenshot
from window_test import BINARY, BUILD, ROOT

SHOTS = os.path.join(BUILD, "e2e")
PAGE, PANEL, TILE, FOOTER = "#2f3a4e", "#3d4961", "#3c4860", "#22293d"

# Collects every text the button shows from now on, so that short-lived stage labels are seen.
RECORD_BUTTON_TEXTS = """
const button = document.querySelector(arguments[0]);
window.__e2eTexts = [button.textContent];
new MutationObserver(() => {
  const now = document.querySelector(arguments[0]);
  if (now) window.__e2eTexts.push(now.textContent);
}).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
return true;
"""


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def build_server_url():
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("LAUNCHER_SERVER_URL:"):
                return line.split("=", 1)[1].strip()
    return "http://127.0.0.1:8999"


class Server:
    """script/server with the demo data on the port of the build's server URL."""

    def __init__(self, port):
        self.log_path = os.path.join(SHOTS, "server.log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            [os.path.join(ROOT, "script", "server"), "--port", str(port)],
            stdout=self.log, stderr=subprocess.STDOUT,
        )
        deadline = time.monotonic() + 120
        while "deployment server listening on" not in self.text():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"the deployment server did not start on port {port}:\n{self.text()}")
            time.sleep(0.2)

    def text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self.log.close()


class SessionFlowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(BINARY, os.X_OK):
            raise unittest.SkipTest(f"{BINARY} is not built")
        os.makedirs(SHOTS, exist_ok=True)
        port = urllib.parse.urlsplit(build_server_url()).port or 80
        cls.server = Server(port)
        cls.driver = Driver(os.path.join(SHOTS, "session-flow.log"))

    @classmethod
    def tearDownClass(cls):
        cls.driver.close()
        cls.server.stop()

    def wait_for(self, session, script, *args, timeout=60):
        try:
            return session.wait_for(script, *args, timeout=timeout)
        except WebDriverError:
            session.screenshot(os.path.join(SHOTS, "failure.png"))
            raise

    def rect(self, session, css):
        return session.execute(
            "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
            "return [r.left, r.top, r.right, r.bottom];",
            css,
        )

    def shot(self, session, name, checks):
        """Saves the window to <build>/e2e/<name> and checks its pixels: each check is
        (css selector or None for the page, colour, what); the pixel taken is 3 px inside the
        element's bottom-left corner (the window's for the page)."""
        points = []
        for css, colour, what in checks:
            if css is None:
                x, y = 3, session.execute("return window.innerHeight") - 3
            else:
                left, top, right, bottom = self.rect(session, css)
                x, y = left + 3, bottom - 3
            points.append((int(x), int(y), colour, what))
        png = window_screenshot(
            session, "Ornevaldis Launcher", os.path.join(SHOTS, name),
            expected=[(x, y, colour) for x, y, colour, _ in points],
        )
        for x, y, colour, what in points:
            found = pixel(png, x, y)
            self.assertTrue(close_colours(found, colour), f"{what} at ({x},{y}) in {name} is {found}, not {colour}")

    def test_sign_in_launch_and_log_out(self):
        session = self.driver.session(BINARY)
        self.addCleanup(session.close)
        self.wait_for(session, "return document.querySelector('#sign-in-screen') !== null")

        self.shot(session, "sign-in.png", [("#login-panel", PANEL, "sign-in panel"), (None, PAGE, "page")])

        # A wrong password: the back end's text is shown.
        username = session.find("#username")
        password = session.find("#password")
        session.type(username, "demo")
        session.type(password, "not-the-password")
        session.click(session.find("#login-button"))
        error = self.wait_for(
            session, "const e = document.querySelector('#login-error'); return e && e.textContent"
        )
        self.assertIn("Authentication failed", error)

        # The right one: the deployments screen, with the reference deployment selected.
        session.clear(password)
        session.type(password, "demo")
        session.click(session.find("#login-button"))
        self.wait_for(session, "return document.querySelector('#deployments-screen') !== null")
        selected = self.wait_for(
            session,
            "const s = document.querySelector('#deployment-selector');"
            "return s && /PROD-EU/.test(s.textContent) && s.textContent",
        )
        self.assertIn("PROD-EU", selected)
        self.wait_for(session, "return document.querySelector('#module-VESTRA-button') !== null")
        self.wait_for(
            session,
            "return document.querySelector('#module-VESTRA-button [data-testid=\"download-icon\"]') !== null",
        )
        self.wait_for(
            session,
            "const s = document.querySelector('#server-status'); return s && s.dataset.status === 'on'",
        )
        self.shot(session, "deployments.png", [("#module-VESTRA", TILE, "module tile"), ("footer", FOOTER, "footer")])

        # Launching a module of a deployment that is not on disk downloads it first.
        deployment = os.path.join(os.environ["XDG_DATA_HOME"], "ORNEVALDIS", "deployments", "PROD-EU")
        self.assertFalse(os.path.exists(deployment))
        session.execute(RECORD_BUTTON_TEXTS, "#module-VESTRA-button")
        session.click(session.find("#module-VESTRA-button"))
        modules_log = os.path.join(os.environ["HOME"], ".local", "state", "ornevaldis-demo", "modules.log")
        deadline = time.monotonic() + 120
        while "VESTRA started" not in read_text(modules_log):
            self.assertLess(time.monotonic(), deadline, "the module was not started")
            time.sleep(0.2)
        started = read_text(modules_log)
        self.assertRegex(
            started, r"VESTRA started in deployment PROD-EU for user 'demo' \(password given: yes\)"
        )
        self.assertNotIn("not-the-password", started)
        self.assertTrue(os.access(os.path.join(deployment, "PACK", "VESTRA.exe"), os.X_OK))
        texts = session.execute("return window.__e2eTexts")
        stages = [t for t in texts if re.search(r"\(\d+%\)", t)]
        self.assertTrue(stages, f"no stage label among {texts}")
        self.shot(session, "launched.png", [("#module-VESTRA", TILE, "module tile")])

        # Log out once the tile is free again.
        self.wait_for(
            session,
            "const b = document.querySelector('#logout-button'); return b && !b.disabled",
            timeout=60,
        )
        session.click(session.find("#logout-button"))
        self.wait_for(session, "return document.querySelector('#sign-in-screen') !== null")
        self.shot(session, "signed-out.png", [("#login-panel", PANEL, "sign-in panel")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
