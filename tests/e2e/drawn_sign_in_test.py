"""The sign-in screen as the build drew it into index.html, used in the real window before the
page's script has run: the launcher (a test build) holds its scripts back until the test lets them
go (ORNEVALDIS_TEST_HOLD_SCRIPTS_UNTIL). The box draws its tick from the first click, a Login
pressed says the page is still starting, nothing reloads the page, and once the script runs it
keeps the tick and carries that Login out, once.
"""

import os
import shutil
import tempfile
import unittest

from launcher_process import RecordedLauncher
from webdriver import KEY_ENTER
from window_test import BINARY, ORIGIN, end_process, open_driver

# Records every message the page sends to the shell from now on, before the page's script exists.
RECORD_MESSAGES = """
const handler = window.webkit.messageHandlers.ornevaldis;
const post = handler.postMessage.bind(handler);
window.__e2eSent = [];
handler.postMessage = (message) => {
  window.__e2eSent.push(JSON.parse(message));
  post(message);
};
return true;
"""

# The box as it is drawn: ticked (its control marked and holding the tick), and as the input has it.
BOX = """
const control = document.querySelector('.chakra-checkbox__control');
return { marked: control.hasAttribute('data-checked'), tick: control.querySelector('svg') !== null,
         checked: document.getElementById('save-password').checked };
"""

BUTTON = """
const button = document.getElementById('login-button');
return { text: button.textContent, disabled: button.disabled };
"""


class DrawnSignInTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = open_driver("drawn-sign-in-test.log")

    @classmethod
    def tearDownClass(cls):
        cls.driver.close()

    def test_what_the_user_does_before_the_script_runs_is_kept(self):
        work = tempfile.mkdtemp(prefix="launcher-drawn-sign-in-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        release = os.path.join(work, "release-scripts")
        launcher = RecordedLauncher(work, BINARY, {"ORNEVALDIS_TEST_HOLD_SCRIPTS_UNTIL": release})
        # Without waiting for the page's load: its script does not arrive until it is let go.
        session = self.driver.session(launcher.path, page_load_strategy="none")
        self.addCleanup(session.close)
        self.addCleanup(end_process, launcher)
        session.wait_for("return document.getElementById('login-form') !== null")
        session.execute(RECORD_MESSAGES)

        def script_held():
            return session.execute(
                "return document.getElementById('sign-in-screen') === null && !!window.__ornevaldisDrawnSignIn"
            )

        self.assertTrue(script_held(), "the page's script ran before it was let go")
        session.type(session.find("#username"), "demo")
        session.type(session.find("#password"), "e2e-not-the-password")
        self.assertEqual(session.execute(BUTTON), {"text": "Login", "disabled": False})

        session.click(session.find(".chakra-checkbox__control"))
        self.assertEqual(session.execute(BOX), {"marked": True, "tick": True, "checked": True})
        self.assertEqual(session.execute("return localStorage.getItem('loginMode')"), '"Memo"')

        session.type(session.find("#password"), KEY_ENTER)
        self.assertEqual(session.execute(BUTTON), {"text": "Starting…", "disabled": True})
        self.assertEqual(session.url(), ORIGIN + "/")
        self.assertTrue(script_held(), "the page's script ran before it was let go")
        self.assertEqual(session.execute("return window.__e2eSent"), [])

        open(release, "w", encoding="utf-8").close()
        session.wait_for("return document.getElementById('sign-in-screen') !== null")
        # The sign-in runs, and ends (refused, or the server cannot be reached: either way a notice).
        session.wait_for("return document.getElementById('login-error') !== null", timeout=60)
        sent = [m for m in session.execute("return window.__e2eSent") if m.get("cmd") == "authenticate"]
        self.assertEqual(len(sent), 1, "one sign-in")
        self.assertEqual(sent[0]["args"]["login"], "demo")
        self.assertEqual(sent[0]["args"]["mode"], "Memo")
        self.assertEqual(session.execute(BOX), {"marked": True, "tick": True, "checked": True})
        self.assertEqual(session.execute(BUTTON), {"text": "Login", "disabled": False})
        self.assertEqual(session.url(), ORIGIN + "/")


if __name__ == "__main__":
    unittest.main()
