#!/usr/bin/env python3
"""What the launcher fetches when most of a release is on the disk already, and what data
descriptors cost, through launcher-bridge against nginx on 127.0.0.1.

two-release: release B (bench/make_archives.py) installed with release A present, against the same
  install with nothing present, both through a link paced at 20 MiB/s in all (a proxy of this
  script's that shares one rate among every connection, since nginx's limit_rate is per
  connection). Targets: the bytes the proxy passed from the server at most 1.10 times B's changed
  and added entries (local header to the next entry) plus its central directory, and the time at
  most 0.15 times that of the install with nothing present.
descriptors: an archive whose entries leave their sizes to data descriptors (as streaming writers
  write them) against the same tree with the sizes in the local headers, on loopback at full
  speed. Target: at most 1.2 times.

Runs alternate between the two sides, each after a sync; each figure is the median of BENCH_RUNS
runs (at least 5). Environment: LAUNCHER_BRIDGE, BENCH_WORK, BENCH_RUNS, BENCH_CASES
(two-release,descriptors; names of other benchmarks' cases are ignored).
"""
import asyncio
import os
import statistics
import subprocess
import sys
import threading
import time
import zipfile

from download_bench import Nginx
from launcher_download import archive_files, free_port, installed_folder, remove_runs, run_launcher

HERE = os.path.dirname(os.path.abspath(__file__))
LINK_RATE = 20 * 1024 * 1024  # bytes per second, shared by every connection


class PacedLink:
    """A TCP proxy on 127.0.0.1 in front of `port`; what the server sends passes at LINK_RATE in
    all, and is counted."""

    def __init__(self, port):
        self.upstream = port
        self.port = free_port()
        self.sent = 0
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self.thread.start()
        ready.wait()

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        self.next_free = time.monotonic()
        server = self.loop.run_until_complete(asyncio.start_server(self._serve, "127.0.0.1", self.port))
        ready.set()
        self.loop.run_forever()
        server.close()

    async def _pace(self, size):
        # One schedule for every connection: each piece waits for its turn on the link.
        now = time.monotonic()
        start = max(now, self.next_free)
        self.next_free = start + size / LINK_RATE
        if self.next_free > now:
            await asyncio.sleep(self.next_free - now)

    async def _serve(self, client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.upstream)

        async def pipe(reader, writer, paced):
            try:
                while data := await reader.read(64 * 1024):
                    if paced:
                        await self._pace(len(data))
                        self.sent += len(data)
                    writer.write(data)
                    await writer.drain()
            except (ConnectionError, asyncio.CancelledError):
                pass
            finally:
                writer.close()

        await asyncio.gather(pipe(client_reader, server_writer, False),
                             pipe(server_reader, client_writer, True))

    def url(self, name):
        return f"http://127.0.0.1:{self.port}/{name}"

    def stop(self):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(timeout=10)


def new_bytes(old_path, new_path):
    """B's changed and added entries, local header to the next entry, and its central directory."""
    with zipfile.ZipFile(old_path) as old:
        before = {info.filename: info.CRC for info in old.infolist()}
    with zipfile.ZipFile(new_path) as new:
        infos = sorted(new.infolist(), key=lambda info: info.header_offset)
        directory = new.start_dir
    size = os.path.getsize(new_path)
    total = size - directory
    for i, info in enumerate(infos):
        end = infos[i + 1].header_offset if i + 1 < len(infos) else directory
        if not info.is_dir() and before.get(info.filename) != info.CRC:
            total += end - info.header_offset
    return total


def timed(bridge, work, url, expected, installed=None):
    os.sync()
    run = run_launcher(bridge, work, url, expected, installed)
    if run.error:
        raise SystemExit(f"bench: launcher failed: {run.error}")
    return run.seconds


def two_release(bridge, work, archives, nginx, runs):
    a, b = (os.path.join(archives, name) for name in ("release-a.zip", "release-b.zip"))
    # Release A, installed once (untimed), is what every run with A present starts from.
    seed = os.path.join(work, "release-a-installed")
    if not os.path.isdir(seed):
        timed(bridge, work, nginx.url("release-a.zip"), archive_files(a))
        os.rename(installed_folder(work), seed)
    link = PacedLink(nginx.port)
    expected = archive_files(b)
    with_a, alone, sent = [], [], []
    try:
        for i in range(runs):
            for side in ("with A", "alone") if i % 2 == 0 else ("alone", "with A"):
                if side == "alone":
                    alone.append(timed(bridge, work, link.url("release-b.zip"), expected))
                    continue
                before = link.sent
                with_a.append(timed(bridge, work, link.url("release-b.zip"), expected, {"A": seed}))
                sent.append(link.sent - before)
    finally:
        link.stop()
    wanted = new_bytes(a, b)
    bytes_ratio = statistics.median(sent) / wanted
    time_ratio = statistics.median(with_a) / statistics.median(alone)
    ok = bytes_ratio <= 1.10 and time_ratio <= 0.15
    print(f"two-release (B {os.path.getsize(b) / 1e6:.1f} MB, {wanted / 1e6:.1f} MB new, 20 MiB/s): "
          f"with A {statistics.median(with_a):5.2f} s and {statistics.median(sent) / 1e6:.1f} MB from the "
          f"server (ratio {bytes_ratio:.2f}, target 1.10), alone {statistics.median(alone):5.2f} s, "
          f"time ratio {time_ratio:.2f} (target 0.15) {'ok' if ok else 'MISSED'}", flush=True)
    return ok


def descriptors(bridge, work, archives, nginx, runs):
    plain, streamed = [], []
    for i in range(runs):
        for name in ("plain.zip", "descriptors.zip") if i % 2 == 0 else ("descriptors.zip", "plain.zip"):
            seconds = timed(bridge, work, nginx.url(name), archive_files(os.path.join(archives, name)))
            (plain if name == "plain.zip" else streamed).append(seconds)
    ratio = statistics.median(streamed) / statistics.median(plain)
    ok = ratio <= 1.2
    print(f"descriptors ({os.path.getsize(os.path.join(archives, 'descriptors.zip')) / 1e6:.0f} MB, loopback): "
          f"with descriptors {statistics.median(streamed):5.2f} s, sizes in the headers "
          f"{statistics.median(plain):5.2f} s, ratio {ratio:.2f} (target 1.2) {'ok' if ok else 'MISSED'}",
          flush=True)
    return ok


def main():
    bridge = os.environ["LAUNCHER_BRIDGE"]
    work = os.environ.get("BENCH_WORK", "/tmp/ornevaldis-bench")
    runs = max(5, int(os.environ.get("BENCH_RUNS", "5")))
    cases = {"two-release": two_release, "descriptors": descriptors}
    wanted = [name for name in os.environ.get("BENCH_CASES", ",".join(cases)).split(",") if name in cases]
    if not wanted:
        return 0
    archives = os.path.join(work, "archives")
    subprocess.run([sys.executable, os.path.join(HERE, "make_archives.py"), archives,
                    "release-a.zip", "release-b.zip", "plain.zip", "descriptors.zip"], check=True)
    nginx = Nginx(work, archives)
    failed = False
    try:
        for name in wanted:
            failed |= not cases[name](bridge, work, archives, nginx, runs)
    finally:
        nginx.stop()
        remove_runs(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
