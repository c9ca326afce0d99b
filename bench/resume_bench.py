#!/usr/bin/env python3
"""download_deployment through launcher-bridge when the connection is cut halfway through.

The substitute deployment server (tools/deployment-server, started with script/server) serves
the typical archive (bench/make_archives.py) and closes the connection once, when the body reaches
half of the archive; a download that asks for the rest with Range goes through. Every run gets a
deployment of its own (CUT-1, CUT-2, ...), so that each one meets the cut. Targets: every call
succeeds and installs the whole archive; the body bytes the server sent for a run (its /_stats
count for that deployment) stay within 1.05 times the archive's size, which only a download that
resumes where it was cut can meet; peak resident memory of launcher-bridge (its VmHWM)
stays under the limit. The launcher's time is shown, with no target.

Environment: LAUNCHER_BRIDGE (the executable), BENCH_WORK (scratch folder, also where the archives
are kept), BENCH_RUNS (runs, at least 5), BENCH_CASES (runs only when it names "cut").
"""
import json
import os
import statistics
import subprocess
import sys
import time
import urllib.request

from launcher_download import RSS_LIMIT_MIB, archive_files, remove_runs, run_launcher

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from deployment_server import DeploymentServer  # noqa: E402

ARCHIVE = "typical.zip"
CUT_SHARE = 0.5
BYTES_TARGET = 1.05  # body bytes sent / archive size, at most


class CutServer:
    """The substitute server on a free port with a data file of our own: one deployment per run,
    each cut once halfway; its log goes to a file."""

    def __init__(self, work, archive, runs):
        folder = os.path.join(work, "deployment-server")
        os.makedirs(folder, exist_ok=True)
        self.data_file = os.path.join(folder, "server-data.json")
        self.log_file = os.path.join(folder, "server.log")
        faults = {"closeAt": int(os.path.getsize(archive) * CUT_SHARE), "firstRequests": 1}
        with open(self.data_file, "w") as f:
            json.dump({
                "outputDir": os.path.join(folder, "generated"),
                # A data file needs a user; downloads ask for none.
                "users": [{"username": "bench", "password": "bench"}],
                "deployments": [{"name": self.deployment(i), "archive": archive, "faults": faults}
                                for i in range(runs)],
            }, f, indent=2)
        try:
            self.server = DeploymentServer(self.log_file, data=self.data_file)
        except RuntimeError as error:
            raise SystemExit(f"bench: {error}") from None
        self.base = self.server.url

    @staticmethod
    def deployment(run):
        return f"CUT-{run + 1}"

    def url(self, run):
        return f"{self.base}/api/launcher/deployment/{self.deployment(run)}"

    def sent(self, run):
        """(requests, body bytes) of the run's deployment, once the figures stay the same."""
        previous = None
        for _ in range(50):
            with urllib.request.urlopen(self.base + "/_stats", timeout=10) as answer:
                stats = json.load(answer)["downloads"]["deployments"].get(self.deployment(run), {})
            current = (stats.get("requests", 0), stats.get("bodyBytes", 0))
            # An answer the client walked away from is counted when the server notices: wait for that.
            if current == previous:
                break
            previous = current
            time.sleep(0.2)
        return current

    def stop(self):
        self.server.stop()


def measure(bridge, work, server, archive, runs):
    """Prints the case's line; returns whether it met its targets."""
    size = os.path.getsize(archive)
    label = f"resume   cut      ({size / 1e6:5.0f} MB, cut at {CUT_SHARE:.0%})"
    expected = archive_files(archive)
    times, peaks, shares, requests_made = [], [], [], []
    for run in range(runs):
        result = run_launcher(bridge, work, server.url(run), expected)
        requests, body_bytes = server.sent(run)
        peaks.append(result.rss_mib)
        shares.append(body_bytes / size)
        requests_made.append(requests)
        if result.error:
            print(f"{label}: launcher failed: {result.error}; server sent {shares[-1]:.2f}x the archive "
                  f"in {requests} request(s), peak RSS {result.rss_mib:5.1f} MiB MISSED", flush=True)
            return False
        times.append(result.seconds)
    ok = max(shares) <= BYTES_TARGET and max(peaks) < RSS_LIMIT_MIB
    print(f"{label}: launcher {statistics.median(times):6.2f} s, server sent at most "
          f"{max(shares):.3f}x the archive (target {BYTES_TARGET}) in at most {max(requests_made)} "
          f"requests, peak RSS {max(peaks):5.1f} MiB (limit {RSS_LIMIT_MIB}) {'ok' if ok else 'MISSED'}",
          flush=True)
    return ok


def main():
    bridge = os.environ["LAUNCHER_BRIDGE"]
    work = os.environ.get("BENCH_WORK", "/tmp/ornevaldis-bench")
    runs = max(5, int(os.environ.get("BENCH_RUNS", "5")))
    if "cut" not in os.environ.get("BENCH_CASES", "cut").split(","):
        return 0
    archives = os.path.join(work, "archives")
    subprocess.run([sys.executable, os.path.join(HERE, "make_archives.py"), archives, ARCHIVE], check=True)
    archive = os.path.join(archives, ARCHIVE)

    server = CutServer(work, archive, runs)
    try:
        ok = measure(bridge, work, server, archive, runs)
    finally:
        server.stop()
        remove_runs(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
