"""The launcher as the Debian package installs it, started from the package's files
(PACKAGE_TREE: the package unpacked with dpkg-deb -x) under X, without WebDriver: a release
build cannot be driven, so the sign-in screen is recognised by the theme's colours where its
layout puts them. The window is saved to <build>/package/launcher-from-package.png.

Checks: the hicolor icons have the sizes their folders name; the launcher opens its window at the
sign-in screen, with the 48 x 48 icon and the WM_CLASS that the desktop entry's StartupWMClass
names (so that docks group the window with its entry); closing the window ends it with status 0.
Needs an X display (run it under script/with-test-env).
"""

import configparser
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from webdriver import close_colours, colour_count, pixel, shown_window  # noqa: E402
from window_test import BUILD, x_window_id  # noqa: E402
from x11_close import request_close  # noqa: E402

DESKTOP_ID = "org.ornevaldis.Launcher"
TITLE = "Ornevaldis Launcher"
SCREENSHOT = os.path.join(BUILD, "package", "launcher-from-package.png")
LOG = os.path.join(BUILD, "package", "launcher-from-package.log")

# Where the sign-in screen shows each colour of the theme in a 900 x 620 window: the header band
# at the top, the sign-in panel under it (its top padding, centred) and the page at the bottom.
SIGN_IN_PIXELS = [
    (3, 60, "#232e42", "header"),
    (450, 150, "#3d4961", "sign-in panel"),
    (3, 616, "#2f3a4e", "page"),
]


def package_tree():
    tree = os.environ.get("PACKAGE_TREE")
    if not tree or not os.path.isdir(tree):
        raise unittest.SkipTest("PACKAGE_TREE names no unpacked package")
    return tree


def desktop_entry(tree):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(os.path.join(tree, "usr/share/applications", DESKTOP_ID + ".desktop"), encoding="utf-8")
    return entry["Desktop Entry"]


def image_size(path):
    out = subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True, check=True)
    return out.stdout.strip()


def x_property(window, name):
    return subprocess.run(["xprop", "-id", str(window), name], capture_output=True, text=True).stdout


class PackagedLauncherTest(unittest.TestCase):
    def test_icons_have_the_sizes_their_folders_name(self):
        tree = package_tree()
        for size in ("48x48", "128x128", "256x256"):
            with self.subTest(size=size):
                path = os.path.join(tree, "usr/share/icons/hicolor", size, "apps", DESKTOP_ID + ".png")
                self.assertEqual(image_size(path), size)
        self.assertEqual(desktop_entry(tree)["Icon"], DESKTOP_ID)

    def test_starts_to_the_sign_in_screen(self):
        tree = package_tree()
        entry = desktop_entry(tree)
        binary = os.path.join(tree, "usr/bin", entry["Exec"].split()[0])
        os.makedirs(os.path.dirname(LOG), exist_ok=True)
        with open(LOG, "wb") as log:
            launcher = subprocess.Popen([binary], stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: launcher.poll() is None and launcher.kill())

        window = None
        deadline = time.monotonic() + 60
        while window is None:
            self.assertIsNone(launcher.poll(), f"the launcher ended before its window showed (see {LOG})")
            self.assertLess(time.monotonic(), deadline, "no launcher window")
            window = x_window_id(TITLE)
            time.sleep(0.2)

        # Named for its desktop entry, with its icon.
        self.assertIn(f'"{entry["StartupWMClass"]}"', x_property(window, "WM_CLASS"))
        self.assertIn("Icon (48 x 48)", x_property(window, "_NET_WM_ICON"))

        # The page draws the sign-in screen: saved once every colour shows where it belongs.
        deadline = time.monotonic() + 60
        while True:
            subprocess.run(["import", "-window", shown_window(TITLE), SCREENSHOT], check=True, capture_output=True)
            found = [(what, x, y, pixel(SCREENSHOT, x, y), colour) for x, y, colour, what in SIGN_IN_PIXELS]
            if colour_count(SCREENSHOT) > 16 and all(close_colours(seen, colour) for _, _, _, seen, colour in found):
                # Kept once the page has finished drawing (fonts, images).
                time.sleep(1)
                subprocess.run(["import", "-window", shown_window(TITLE), SCREENSHOT], check=True, capture_output=True)
                break
            if time.monotonic() > deadline:
                self.fail(f"not the sign-in screen (see {SCREENSHOT}): " + ", ".join(
                    f"{what} at ({x},{y}) is {seen}, not {colour}" for what, x, y, seen, colour in found))
            time.sleep(0.5)

        request_close(window)
        self.assertEqual(launcher.wait(timeout=60), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
