"""Closing the real window as the title bar's cross does while work is under way: during a slow
download, and apart during a sign-in that waits on a server that never answers. Either way the
launcher ends with status 0, without any sanitizer report, and leaves nothing in its temporary
folder or in the deployments root.

script/sanitize runs these cases again against the AddressSanitizer build of the window
(LAUNCHER_BUILD_DIR=build-sanitize). The silent server listens on the port of the build's server
URL (8999 by default), which must be free while they run.
"""

import http.server
import io
import os
import random
import shutil
import socket
import tempfile
import threading
import time
import unittest
import urllib.parse
import zipfile

from launcher_process import RecordedLauncher
from window_test import BINARY, BUILD, open_driver, x_window_id
from x11_close import request_close

TITLE = "Ornevaldis Launcher"
# What AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer start their reports with.
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")

# Hands one call to the back end the way the page does, without waiting for its answer.
SEND_CALL = "window.webkit.messageHandlers.ornevaldis.postMessage(JSON.stringify(arguments[0])); return true;"


def build_server_port():
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("LAUNCHER_SERVER_URL:"):
                return urllib.parse.urlsplit(line.split("=", 1)[1].strip()).port or 80
    return 8999


def slow_archive():
    """A real ZIP archive of about 1 MiB that does not compress."""
    data = io.BytesIO()
    noise = random.Random(7)
    with zipfile.ZipFile(data, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("PACK/VESTRA.exe", bytes(noise.getrandbits(8) for _ in range(1 << 20)))
    return data.getvalue()


class SlowArchiveServer:
    """Serves the archive on 127.0.0.1: its first 64 KiB at once, then 1 KiB every 50 ms."""

    def __init__(self):
        archive = slow_archive()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/zip")
                self.send_header("Content-Length", str(len(archive)))
                self.end_headers()
                try:
                    self.wfile.write(archive[: 64 << 10])
                    for offset in range(64 << 10, len(archive), 1 << 10):
                        self.wfile.flush()
                        time.sleep(0.05)
                        self.wfile.write(archive[offset : offset + (1 << 10)])
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the launcher went away, as it should

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/archive/SLOW"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class SilentServer:
    """Accepts connections on `port` and reads what comes, but never answers."""

    def __init__(self, port):
        self.listener = socket.create_server(("127.0.0.1", port))
        self.requests = []
        self.connections = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(connection)
            threading.Thread(target=self._read, args=(connection,), daemon=True).start()

    def _read(self, connection):
        try:
            head = connection.recv(4096).decode(errors="replace")
        except OSError:
            return
        self.requests.append(head.split("\r\n", 1)[0])

    def stop(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()


class CloseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = open_driver("close-test.log")

    @classmethod
    def tearDownClass(cls):
        cls.driver.close()

    def start(self):
        work = tempfile.mkdtemp(prefix="launcher-close-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        launcher = RecordedLauncher(work, BINARY)
        session = self.driver.session(launcher.path)
        self.addCleanup(session.close)
        session.wait_for("return document.readyState === 'complete'")
        return launcher, session

    def wait_until(self, condition, what, timeout=60):
        deadline = time.monotonic() + timeout
        while not condition():
            self.assertLess(time.monotonic(), deadline, f"timed out waiting for {what}")
            time.sleep(0.05)

    def close_and_check(self, launcher):
        """Closes the window with its cross and checks how the launcher ended."""
        request_close(x_window_id(TITLE))
        status = launcher.exit_status()
        output = launcher.text()
        self.assertEqual(status, 0, f"the launcher's output:\n{output}")
        for report in SANITIZER_REPORTS:
            self.assertNotIn(report, output)
        self.assertEqual(os.listdir(launcher.tmp), [], "left in the temporary folder")
        self.assertEqual(os.listdir(launcher.deployments), [], "left in the deployments root")
        return output

    def test_closing_during_a_download(self):
        server = SlowArchiveServer()
        self.addCleanup(server.stop)
        launcher, session = self.start()
        session.execute(SEND_CALL, {"id": 1, "kind": "invoke", "cmd": "download_deployment",
                                    "args": {"name": "SLOW", "path": server.url}})

        def writing():
            work = [name for name in os.listdir(launcher.tmp) if name.startswith("ornevaldis_launcher")]
            archive = os.path.join(launcher.tmp, work[0], "tmp.zip") if work else None
            return archive and os.path.exists(archive) and os.path.getsize(archive) > 0 \
                and os.listdir(launcher.deployments)

        self.wait_until(writing, "the download to write its archive and its staging folder")
        output = self.close_and_check(launcher)
        self.assertIn("Downloading deployment SLOW", output)

    def test_closing_during_a_sign_in(self):
        server = SilentServer(build_server_port())
        self.addCleanup(server.stop)
        launcher, session = self.start()
        session.execute(SEND_CALL, {"id": 1, "kind": "invoke", "cmd": "authenticate",
                                    "args": {"login": "demo", "pwd": "demo", "mode": "Once"}})
        self.wait_until(lambda: any("/graphql" in line for line in server.requests),
                        "the sign-in to reach the server")
        self.close_and_check(launcher)


if __name__ == "__main__":
    unittest.main(verbosity=2)
