"""The substitute deployment server (script/server) for the Python tests and benchmarks.

DeploymentServer(log_path, port=0, data=None) starts it on 127.0.0.1 (port 0 picks a free one) with
a data file (the demo data when none is given), its output going to `log_path`, and returns once the
server says where it listens (`url`). `text()` reads its log so far; `stop()` ends it.
"""

import os
import re
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
START_TIMEOUT_SECONDS = 300  # the first start installs the server's node_modules
LISTENING = re.compile(r"deployment server listening on (http://\S+)")


class DeploymentServer:
    def __init__(self, log_path, port=0, data=None):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(
            [os.path.join(ROOT, "script", "server"), "--port", str(port), *(["--data", data] if data else [])],
            stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
        )
        deadline = time.monotonic() + START_TIMEOUT_SECONDS
        while True:
            found = LISTENING.findall(self.text())
            if found:
                self.url = found[-1]
                return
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
