"""A visit in the real window against the substitute deployment server, driven through WebDriver:
a wrong then a right password, the deployments screen with the reference deployment selected, a
module launched from a deployment that is not on disk yet (download with stage labels, then the
module started with the user's name), and log-out; the selector's notice when nothing matches and
the failure notice after a refresh that cannot reach the server; a download cancelled from its
tile; a sign-in and launch with the keyboard alone; the browser's reload and back keys doing
nothing to a signed-in session; the right-click menu, which offers nothing that leaves the page
(on the deployments screen and during a download) and keeps its editing items in a text field; and
axe-core's WCAG audit run in the real engine. Screenshots go
to <build>/e2e/; a few pixels are checked against the theme's colours.

The launcher talks to the server base URL baked into its build, so the server is started on that
URL's port (8999 for the default build); the test fails at once when that port is taken.
"""

import os
import re
import shutil
import sys
import tempfile
import time
import unittest
import urllib.parse

from webdriver import (
    KEY_BACKSPACE, KEY_DOWN, KEY_ENTER, KEY_TAB, Driver, WebDriverError, close_colours, pixel, region_pixels,
    window_screenshot,
)
from window_test import BINARY, BUILD, ROOT, TITLE, x_window_id
from x11_display import Display

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from deployment_server import DeploymentServer  # noqa: E402

SHOTS = os.path.join(BUILD, "e2e")
PAGE, PANEL, TILE, FOOTER, MENU = "#2f3a4e", "#3d4961", "#3c4860", "#22293d", "#2d3748"


def over(rgba, ground):
    """The colour rgba = (r, g, b, alpha) gives when drawn over the opaque colour `ground`."""
    below = [int(ground[i : i + 2], 16) for i in (1, 3, 5)]
    r, g, b, alpha = rgba
    return "#" + "".join(f"{round(alpha * c + (1 - alpha) * d):02x}" for c, d in zip((r, g, b), below))


# The theme's colours drawn over their grounds.
NO_OPTIONS_TEXT = over((255, 255, 255, 0.24), MENU)
ERROR_ALERT = over((254, 178, 178, 0.16), PAGE)

# Rectangles of an element and of its text: [left, top, width, height] in window pixels.
TEXT_BOX = """
const element = typeof arguments[0] === 'string' ? document.querySelector(arguments[0]) : arguments[0];
if (!element) return null;
const box = element.getBoundingClientRect();
const range = document.createRange();
range.selectNodeContents(element);
const text = range.getBoundingClientRect();
return { box: [box.left, box.top, box.width, box.height], text: [text.left, text.top, text.width, text.height] };
"""

# The menu's notice when no option matches the typed text.
NO_OPTIONS_NOTICE = """
return [...document.querySelectorAll('#deployment-selector div')]
  .find((e) => e.children.length === 0 && e.textContent === 'No options') || null;
"""

# Who has the focus: its name for assistive technology, else its id.
FOCUSED = """
const e = document.activeElement;
return e && e !== document.body ? e.getAttribute('aria-label') || e.id : null;
"""

# Whether the focused control shows the theme's focus ring, once its transition has ended: a
# button its 3 px ring, a field (the selector's control) its #63b3ed border.
BUTTON_RING = """
return getComputedStyle(document.activeElement).boxShadow.includes('rgba(66, 153, 225, 0.6) 0px 0px 0px 3px');
"""
FIELD_RING = """
return getComputedStyle(document.activeElement.closest('[data-focus-visible]')).borderColor === 'rgb(99, 179, 237)';
"""

# Collects every text the polite live region announces from now on.
RECORD_ANNOUNCEMENTS = """
window.__e2eAnnounced = [];
new MutationObserver(() => {
  const region = document.querySelector('#activity-status');
  const text = region ? region.textContent : '';
  if (text && window.__e2eAnnounced[window.__e2eAnnounced.length - 1] !== text) window.__e2eAnnounced.push(text);
}).observe(document.body, { subtree: true, childList: true, characterData: true });
return true;
"""

# axe-core (the page's audit tool, from its node_modules) run over the whole document for the WCAG
# 2.1 A and AA rules; one entry per node in violation, with the colours and contrast it measured.
AXE_SOURCE = os.path.join(ROOT, "ui", "node_modules", "axe-core", "axe.min.js")
AXE_RUN = """
const done = arguments[arguments.length - 1];
if (!window.axe) (0, eval)(arguments[0]);
const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] }).then(
  (results) => done(results.violations.flatMap((rule) => rule.nodes.map((node) => {
    const data = (node.any[0] || {}).data || {};
    return { rule: rule.id, target: node.target.join(' '), fg: data.fgColor || null, bg: data.bgColor || null,
             ratio: data.contrastRatio || null, text: node.html.replace(/<[^>]*>/g, '').slice(0, 40) };
  }))),
  (error) => done([{ rule: 'axe failed: ' + error }]),
);
"""
# Whether every transition of the page has ended (a control fading from its disabled look would be
# measured half-way); endless animations such as a spinner's do not count.
TRANSITIONS_ENDED = """
return document.getAnimations().every((a) => a.playState !== 'running' || a.effect.getTiming().iterations === Infinity);
"""

# Text and ground colours that the theme fixes together, below the contrast WCAG asks for: the only
# violations accepted. Every other node must pass.
THEME_CONTRAST = {
    ("#8595a3", "#3c4860"),  # "Unavailable" and its line on a tile
    ("#cbd5e0", "#718096"),  # the text of a focused field
    ("#5f6774", "#2d3748"),  # "No options": rgba(255,255,255,0.24) on the list
    ("#6d7888", "#2f3a4e"),  # the value of the disabled selector: #cbd5e0 at the disabled opacity 0.4
}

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


# The demo user and its reference deployment, whose download is sent slowly.
SLOW_DOWNLOAD_DATA = """
outputDir: {output}
users:
  - username: demo
    password: demo
deployments:
  - name: PROD-EU
    isReference: true
    authorizedApplications: [KV_VESTRA, KV_MORLAN, KV_TELLIC, KV_DAVENO, ZEPH]
    environmentsVariables: [DEPLOYMENT_STAGE=prod-eu]
    applicationsUrl: {{ ZEPH: {{ url: "http://127.0.0.1:8999/zeph/PROD-EU" }} }}
    folder: {folder}
    faults: {{ throttle: 100, chunkSize: 25 }}
"""

# MORLAN's download of PROD-EU has reached the back end: a progress figure is shown (on another
# tile's busy label) and MORLAN's tile offers Cancel.
DOWNLOAD_RUNNING = """
const b = document.querySelector('#module-VESTRA-button');
return b && /\\(\\d+%\\)/.test(b.textContent) && document.querySelector('#module-MORLAN-cancel') !== null;
"""

# A module's tile at rest: its button usable and offering the download again, no Cancel, no
# progress bar.
IDLE_TILE = """
const b = document.querySelector(`#module-${arguments[0]}-button`);
return b !== null && !b.disabled && b.querySelector('[data-testid="download-icon"]') !== null
  && document.querySelector(`#module-${arguments[0]}-cancel`) === null
  && document.querySelector('#download-progress') === null;
"""

# Collects every error line the page writes to its console from now on.
RECORD_CONSOLE_ERRORS = """
window.__e2eConsoleErrors = [];
const write = console.error.bind(console);
console.error = (...parts) => {
  window.__e2eConsoleErrors.push(parts.map(String).join(' '));
  write(...parts);
};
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


def start_server(port, data=None):
    """script/server with `data` (the demo data by default) on the port of the build's server URL."""
    return DeploymentServer(os.path.join(SHOTS, "server.log"), port, data)


class SessionFlowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(BINARY, os.X_OK):
            raise unittest.SkipTest(f"{BINARY} is not built")
        os.makedirs(SHOTS, exist_ok=True)
        cls.port = urllib.parse.urlsplit(build_server_url()).port or 80
        cls.server = start_server(cls.port)
        cls.driver = Driver(os.path.join(SHOTS, "session-flow.log"))

    @classmethod
    def tearDownClass(cls):
        cls.driver.close()
        cls.server.stop()

    def restart_server(self):
        type(self).server = start_server(type(self).port)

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

    def sign_in(self, session):
        """Signs in as the demo user and waits for the deployments screen, ready for use."""
        self.wait_for(session, "return document.querySelector('#sign-in-screen') !== null")
        session.type(session.find("#username"), "demo")
        session.type(session.find("#password"), "demo")
        session.click(session.find("#login-button"))
        self.wait_ready(session, "PROD-EU")

    def wait_ready(self, session, deployment):
        """Waits until `deployment` is selected, its tiles are usable and the ping has ended. The
        selector's shown value is the last line of its text (a line the selector announces to
        assistive technology may come before it)."""
        self.wait_for(
            session,
            "const s = document.querySelector('#deployment-selector');"
            "const input = document.querySelector('#deployment-selector-input');"
            "const b = document.querySelector('#module-VESTRA-button');"
            "const status = document.querySelector('#server-status');"
            "return s && s.innerText.trim().split('\\n').pop() === arguments[0] && input && !input.disabled"
            "  && b && !b.disabled && status.dataset.status !== 'checking';",
            deployment,
        )

    def text_columns(self, png, box, ground):
        """The x of every column of `box` ([left, top, width, height]) in which some pixel differs
        from `ground` by more than a faint edge."""
        rows = region_pixels(png, *box)
        return [
            round(box[0]) + x
            for x in range(len(rows[0]))
            if any(not close_colours(row[x], ground, tolerance=24) for row in rows)
        ]

    def test_failure_notice_and_empty_search(self):
        session = self.driver.session(BINARY)
        self.addCleanup(session.close)
        self.sign_in(session)

        # Nothing matches: "No options", centred in the list, in the placeholder colour.
        session.type(session.find("#deployment-selector-input"), "zzz")
        notice = self.wait_for(session, NO_OPTIONS_NOTICE)
        geometry = session.execute(TEXT_BOX, notice)
        box = geometry["box"]
        png = window_screenshot(
            session, "Ornevaldis Launcher", os.path.join(SHOTS, "no-options.png"),
            expected=[(int(box[0]) + 3, int(box[1] + box[3]) - 3, MENU)],
        )
        columns = self.text_columns(png, box, MENU)
        self.assertTrue(columns, "no text drawn in the notice")
        self.assertAlmostEqual((columns[0] + columns[-1] + 1) / 2, box[0] + box[2] / 2, delta=2)
        text = [c for row in region_pixels(png, *geometry["text"]) for c in row]
        brightest = max(text, key=lambda c: sum(int(c[i : i + 2], 16) for i in (1, 3, 5)))
        self.assertTrue(
            close_colours(brightest, NO_OPTIONS_TEXT, tolerance=10),
            f"the notice's text is drawn in {brightest}, not {NO_OPTIONS_TEXT}",
        )

        # A refresh that cannot reach the server: the notice's title and description side by side.
        self.server.stop()
        self.addCleanup(self.restart_server)
        session.click(session.find("#refresh-button"))
        self.wait_for(session, "return document.querySelector('#deployments-failure') !== null")
        title = session.execute(TEXT_BOX, "#deployments-failure .chakra-alert__title")
        description = session.execute(TEXT_BOX, "#deployments-failure .chakra-alert__desc")
        self.assertEqual(title["box"][3], 24, "the title is not one line of 24 px")
        title_right = title["box"][0] + title["box"][2]
        self.assertAlmostEqual(description["box"][0] - title_right, 8, delta=0.5)
        top, bottom = description["box"][1], description["box"][1] + description["box"][3]
        self.assertTrue(top <= title["box"][1] and title["box"][1] + 24 <= bottom, "the title is not beside the description")
        self.shot(session, "failure-notice.png", [("#deployments-failure", ERROR_ALERT, "error alert")])
        png = os.path.join(SHOTS, "failure-notice.png")
        # On the title's line: the title's text, 8 px of the alert's ground, the description's text.
        row = [title_right + 1, title["box"][1], description["box"][2] + 8 - 1, 24]
        columns = self.text_columns(png, row, ERROR_ALERT)
        self.assertTrue(columns and columns[0] >= description["box"][0] - 1, f"text at {columns[:3]} in the gap")
        self.assertGreater(len(columns), 10, "no description drawn beside the title")

    def tab_to(self, session, name, ring=BUTTON_RING):
        """Presses Tab once and checks that the control named `name` has the focus and shows the
        theme's focus ring (`ring`, None for none checked)."""
        session.keys(KEY_TAB)
        self.assertEqual(self.wait_for(session, FOCUSED), name)
        if ring:
            self.wait_for(session, ring, timeout=5)

    def ring_pixel(self, session, css, name, ground):
        """Checks in a screenshot that the focus ring is drawn 2 px left of the element."""
        left, top, right, bottom = self.rect(session, css)
        png = window_screenshot(session, "Ornevaldis Launcher", os.path.join(SHOTS, name))
        ring = pixel(png, left - 2, (top + bottom) / 2)
        colour = over((66, 153, 225, 0.6), ground)
        self.assertTrue(close_colours(ring, colour, tolerance=4), f"focus ring in {name} is {ring}, not {colour}")

    def test_keyboard_only_sign_in_and_launch(self):
        session = self.driver.session(BINARY)
        self.addCleanup(session.close)
        self.wait_for(session, "return document.querySelector('#sign-in-screen') !== null")

        # Sign in with the keyboard alone, in the order the controls are read.
        self.tab_to(session, "username", ring=None)
        session.keys("demo")
        self.tab_to(session, "password", ring=None)
        session.keys("demo")
        self.tab_to(session, "save-password", ring=None)
        self.tab_to(session, "login-button")
        self.ring_pixel(session, "#login-button", "keyboard-sign-in.png", PANEL)
        session.keys(KEY_ENTER)
        self.wait_ready(session, "PROD-EU")

        # The selector: another deployment chosen by typing part of its name.
        self.tab_to(session, "Deployment", ring=FIELD_RING)
        session.keys(KEY_DOWN, "US", KEY_ENTER)
        self.wait_ready(session, "PROD-US")
        self.wait_for(
            session,
            "return document.querySelector('#module-MORLAN-button [data-testid=\"download-icon\"]') !== null",
        )

        # Refresh, log-out, then the tiles' buttons, each named for its module.
        self.tab_to(session, "Refresh")
        self.tab_to(session, "Log out demo")
        self.tab_to(session, "Download and launch VESTRA")
        self.tab_to(session, "Download and launch MORLAN")
        self.ring_pixel(session, "#module-MORLAN-button", "keyboard-tile.png", TILE)
        self.assertEqual(self.text(session, "#module-MORLAN-button"), "Launch")

        # Enter downloads the deployment and starts the module; the live region tells how it goes.
        session.execute(RECORD_ANNOUNCEMENTS)
        session.keys(KEY_ENTER)
        modules_log = os.path.join(os.environ["HOME"], ".local", "state", "ornevaldis-demo", "modules.log")
        deadline = time.monotonic() + 120
        while "MORLAN started in deployment PROD-US" not in read_text(modules_log):
            self.assertLess(time.monotonic(), deadline, "the module was not started")
            time.sleep(0.2)
        announced = session.execute("return window.__e2eAnnounced")
        self.assertTrue(
            any(text.startswith("Downloading PROD-US: ") for text in announced), f"announced: {announced}"
        )
        self.assertIn("Starting MORLAN", announced)

    def test_reload_and_back_keys_keep_the_session(self):
        session = self.driver.session(BINARY)
        self.addCleanup(session.close)
        self.sign_in(session)
        # A reload or a step back would lose these values and show the sign-in screen again; the
        # keys the page hears show that the presses reached it.
        session.execute(
            "window.__e2eSession = 'kept'; window.__e2eKeys = [];"
            "addEventListener('keydown', (e) => window.__e2eKeys.push(e.key)); return true"
        )
        display = Display()
        self.addCleanup(display.close)
        display.press(x_window_id(TITLE), "F5", "ctrl+r", "alt+Left")
        self.wait_for(session, "return window.__e2eKeys && window.__e2eKeys.includes('ArrowLeft')", timeout=10)
        time.sleep(1)  # a reload or a navigation the keys started would have begun by now
        self.assertEqual(session.execute("return window.__e2eSession"), "kept")
        self.assertEqual(session.execute("return window.__e2eKeys.filter((k) => ['F5', 'r', 'ArrowLeft'].includes(k))"),
                         ["F5", "r", "ArrowLeft"])
        self.assertEqual(session.execute("return location.pathname"), "/deployments")
        self.assertTrue(session.execute("return document.querySelector('#deployments-screen') !== null"))

    def test_right_click_menu_keeps_the_session_and_the_download(self):
        """The web view's own menu offered Back, Forward, Stop and Reload, which return to the
        sign-in screen. On the page nothing shows now, so the keys of those items ("b", "f", "s",
        "r" choose them in an open menu) go to the page; in a text field (the deployment selector,
        which a download disables) each editing item that stays is chosen and does its work. The session and the download under way stay."""
        self.serve_downloads_slowly()
        session = self.driver.session(BINARY)
        self.addCleanup(session.close)
        self.sign_in(session)
        session.execute("window.__e2eSession = 'kept'; return true")
        display = Display()
        self.addCleanup(display.close)
        window = x_window_id(TITLE)
        display.watch_maps()

        def right_click(css):
            left, top, right, bottom = self.rect(session, css)
            display.right_click(window, (left + right) / 2, (top + bottom) / 2)

        def on_the_page():
            # A point of the deployments screen with no control under it.
            point = session.execute(
                "const r = document.querySelector('#deployments-screen').getBoundingClientRect();"
                "for (let y = r.bottom - 4; y > r.top; y -= 8) for (let x = r.left + 4; x < r.right; x += 8) {"
                "  const e = document.elementFromPoint(x, y);"
                "  if (e && !e.closest('input, button, a, [role=option], [contenteditable]')) return [x, y];"
                "} return null;"
            )
            self.assertIsNotNone(point, "no bare spot on the deployments screen")
            display.right_click(window, *point)
            self.assertIsNone(display.next_popup(timeout=3), "a menu showed on the page")
            display.press(window, "b", "f", "s", "r")

        def kept(download):
            self.assertEqual(session.execute("return window.__e2eSession"), "kept")
            self.assertEqual(session.execute("return location.pathname"), "/deployments")
            self.assertTrue(session.execute("return document.querySelector('#deployments-screen') !== null"))
            if download:
                self.assertTrue(session.execute(DOWNLOAD_RUNNING), "the download is no longer shown")

        field = "#deployment-selector-input"
        value = f"return document.querySelector('{field}').value"
        selection = f"const f = document.querySelector('{field}'); return [f.selectionStart, f.selectionEnd]"

        def choose(key):
            right_click(field)
            self.assertIsNotNone(display.next_popup(timeout=10), "no menu in the text field")
            display.press(window, key)

        session.click(session.find(field))
        session.type(session.find(field), "PROD")
        choose("a")  # Select All
        self.wait_for(session, selection + ".join() === '0,4'", timeout=10)
        choose("c")  # Copy
        choose("t")  # Cut
        self.wait_for(session, value + " === ''", timeout=10)
        choose("p")  # Paste
        self.wait_for(session, value + " === 'PROD'", timeout=10)
        choose("a")
        self.wait_for(session, selection + ".join() === '0,4'", timeout=10)
        choose("d")  # Delete
        self.wait_for(session, value + " === ''", timeout=10)
        kept(download=False)
        session.keys("\ue00c")  # Escape: the selector's list closes

        on_the_page()
        time.sleep(1)  # a reload or a navigation the keys started would have begun by now
        kept(download=False)

        session.click(session.find("#module-MORLAN-button"))
        self.wait_for(session, DOWNLOAD_RUNNING)
        on_the_page()
        time.sleep(1)
        kept(download=True)

        session.click(session.find("#module-MORLAN-cancel"))
        self.wait_for(session, IDLE_TILE, "MORLAN")

    def text(self, session, css):
        return session.execute("return document.querySelector(arguments[0]).innerText.trim()", css)

    def audit(self, session, where, found):
        """Runs axe-core in the window; keeps what it found under `where` in `found` and fails on
        any violation but the theme's own colour pairs."""
        self.wait_for(session, TRANSITIONS_ENDED, timeout=10)
        violations = session.execute_async(AXE_RUN, self.axe_source)
        found.append((where, violations))
        unexpected = [v for v in violations if not (v["rule"] == "color-contrast" and (v["fg"], v["bg"]) in THEME_CONTRAST)]
        self.assertEqual(unexpected, [], f"{where}: violations")

    def test_accessibility_audit_in_the_engine(self):
        if not os.path.exists(AXE_SOURCE):
            self.skipTest(f"{AXE_SOURCE} is missing (npm ci in ui/)")
        with open(AXE_SOURCE, encoding="utf-8") as f:
            self.axe_source = f.read()
        found = []
        self.addCleanup(self.write_audit, found)
        session = self.driver.session(BINARY)
        self.addCleanup(session.close)
        self.wait_for(session, "return document.querySelector('#sign-in-screen') !== null")
        self.audit(session, "sign-in screen", found)

        # A user with modules not granted: their tiles say so in the theme's grey.
        session.type(session.find("#username"), "mechanic")
        session.type(session.find("#password"), "hangar42")
        session.click(session.find("#login-button"))
        self.wait_ready(session, "PROD-EU")
        self.audit(session, "deployments screen", found)

        session.type(session.find("#deployment-selector-input"), "zzz")
        self.wait_for(session, NO_OPTIONS_NOTICE)
        self.audit(session, "selector, nothing matching", found)
        session.keys(KEY_BACKSPACE * 3)
        self.wait_for(session, "return document.querySelectorAll('#deployment-selector [role=option]').length === 2")
        self.audit(session, "selector's list open", found)

        self.server.stop()
        self.addCleanup(self.restart_server)
        session.click(session.find("#refresh-button"))
        self.wait_for(session, "return document.querySelector('#deployments-failure') !== null")
        self.audit(session, "deployments screen after a failed refresh", found)

    def test_accessibility_audit_during_a_download(self):
        """axe-core in the window while a download runs: every granted tile busy with the stage
        label, the one that started it with its speed and Cancel."""
        if not os.path.exists(AXE_SOURCE):
            self.skipTest(f"{AXE_SOURCE} is missing (npm ci in ui/)")
        with open(AXE_SOURCE, encoding="utf-8") as f:
            self.axe_source = f.read()
        found = []
        self.addCleanup(self.write_audit, found, "accessibility-audit-download.txt")
        self.serve_downloads_slowly()

        session = self.driver.session(BINARY)
        self.addCleanup(session.close)
        self.sign_in(session)
        session.click(session.find("#module-MORLAN-button"))
        self.wait_for(session, DOWNLOAD_RUNNING)
        self.audit(session, "deployments screen during a download", found)
        names = session.execute(
            "return [...document.querySelectorAll('[id^=module-][id$=-button]')].map((b) => b.getAttribute('aria-label'));"
        )
        self.assertIn("waits for the download of PROD-EU", names[0])
        self.assertTrue(any(": downloading PROD-EU to launch MORLAN" in name for name in names), names)

        session.click(session.find("#module-MORLAN-cancel"))
        self.wait_for(session, "const b = document.querySelector('#module-MORLAN-button'); return b && !b.disabled")

    def test_cancel_a_download(self):
        """A download cancelled from its tile: the back end's answer brings the tile back to idle
        with nothing reported (no notice, no error line in the page's console) and nothing of the
        deployment left on disk."""
        self.serve_downloads_slowly()
        deployments = os.path.join(os.environ["XDG_DATA_HOME"], "ORNEVALDIS", "deployments")
        self.assertFalse(os.path.exists(os.path.join(deployments, "PROD-EU")))
        before = sorted(os.listdir(deployments)) if os.path.isdir(deployments) else []

        session = self.driver.session(BINARY)
        self.addCleanup(session.close)
        self.sign_in(session)
        session.execute(RECORD_CONSOLE_ERRORS)
        session.click(session.find("#module-MORLAN-button"))
        self.wait_for(session, DOWNLOAD_RUNNING)
        session.click(session.find("#module-MORLAN-cancel"))

        self.wait_for(session, IDLE_TILE, "MORLAN")
        self.assertEqual(self.text(session, "#module-MORLAN-button"), "Launch")
        self.assertEqual(session.execute("return window.__e2eConsoleErrors"), [])
        self.assertEqual(session.execute("return document.querySelectorAll('[role=alert]').length"), 0)
        self.assertEqual(sorted(os.listdir(deployments)) if os.path.isdir(deployments) else [], before)

    def serve_downloads_slowly(self):
        """Restarts the server for this test with the demo's PROD-EU sent at 100 bytes/s: its
        3.6 kB take about 36 s."""
        scratch = tempfile.mkdtemp(prefix="e2e-slow-download.")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        data = os.path.join(scratch, "server-data.yaml")
        demo = os.path.join(ROOT, "tools", "deployment-server", "demo")
        with open(data, "w", encoding="utf-8") as f:
            f.write(SLOW_DOWNLOAD_DATA.format(output=os.path.join(scratch, "generated"),
                                              folder=os.path.join(demo, "deployment")))
        self.server.stop()
        type(self).server = start_server(self.port, data)
        self.addCleanup(self.restart_server)
        self.addCleanup(lambda: self.server.stop())

    def write_audit(self, found, name="accessibility-audit.txt"):
        with open(os.path.join(SHOTS, name), "w", encoding="utf-8") as f:
            for where, violations in found:
                f.write(f"{where}: {len(violations)} node(s) in violation\n")
                for v in violations:
                    f.write(f"  {v['rule']} {v['target']} {v['text']!r} {v['fg']} on {v['bg']} {v['ratio']}:1\n")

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
