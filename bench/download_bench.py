#!/usr/bin/env python3
"""download_deployment through launcher-bridge against curl (and unzip) on the same link.

The archives (bench/make_archives.py) are served by nginx bound to 127.0.0.1, over loopback at
full speed and, under /limited/, at about 100 MB/s (nginx's limit_rate from the first byte).
On loopback the reference is `curl -s -o tmp.zip URL && unzip -q tmp.zip -d out && sync -f out`:
the launcher answers only once the installed files are on the disk, so the reference waits for its
files too (sync -f is one syncfs() of the file system holding them). On the limited link it is the
download alone, `curl -s -o tmp.zip URL`, so the figure shows how much of the installation is
left once the download is done. Runs alternate between the two sides, each after a sync of what
the run before left in the cache; each figure is the median of BENCH_RUNS runs (at least 5), and
the ratio is launcher / reference. Peak resident memory of
launcher-bridge (its VmHWM, launcher_download.py) must stay under the limit in every run. A launcher
call that fails, or that leaves a tree other than the archive's, makes its case a miss.

Environment: LAUNCHER_BRIDGE (the executable), BENCH_WORK (scratch folder, also where the archives
are kept), BENCH_RUNS, BENCH_CASES (comma-separated subset of typical,bzip2,small,huge,many,many-whole,limited;
names of other benchmarks' cases are ignored). The memory-only cases: huge (over 1 GiB of content),
many (200,000 tiny files) and many-whole (the same, extracted again from the whole file after the
streamed extraction gave way at its first entry).
"""
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass

from launcher_download import RSS_LIMIT_MIB, archive_files, free_port, remove_runs, run_launcher

HERE = os.path.dirname(os.path.abspath(__file__))
LIMITED_RATE = "100m"  # nginx's m is MiB: 104.9 MB/s


@dataclass
class Case:
    name: str
    archive: str
    limited: bool  # served at LIMITED_RATE; the reference is then the download alone
    target: float | None  # launcher / reference at most; None: memory only


CASES = [
    Case("typical", "typical.zip", False, 0.25),
    Case("bzip2", "bzip2.zip", False, 0.45),
    Case("small", "small.zip", False, 0.5),
    Case("huge", "huge.zip", False, None),
    Case("many", "many.zip", False, None),
    Case("many-whole", "many-whole.zip", False, None),
    Case("limited", "typical.zip", True, 1.10),
]


class Nginx:
    def __init__(self, work, root):
        self.prefix = os.path.join(work, "nginx")
        os.makedirs(os.path.join(self.prefix, "tmp"), exist_ok=True)
        self.port = free_port()
        conf = os.path.join(self.prefix, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""
worker_processes 1;
daemon off;
pid {self.prefix}/nginx.pid;
error_log {self.prefix}/error.log;
events {{ worker_connections 64; }}
http {{
  access_log off;
  sendfile on;
  client_body_temp_path {self.prefix}/tmp;
  proxy_temp_path {self.prefix}/tmp;
  fastcgi_temp_path {self.prefix}/tmp;
  uwsgi_temp_path {self.prefix}/tmp;
  scgi_temp_path {self.prefix}/tmp;
  server {{
    listen 127.0.0.1:{self.port};
    root {root};
    location /limited/ {{
      alias {root}/;
      limit_rate {LIMITED_RATE};
      limit_rate_after 0;
    }}
  }}
}}
""")
        self.process = subprocess.Popen(["nginx", "-p", self.prefix, "-c", conf],
                                        stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise SystemExit("bench: nginx did not start; see " + self.prefix + "/error.log")

    def url(self, name, limited=False):
        return f"http://127.0.0.1:{self.port}/{'limited/' if limited else ''}{name}"

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        self.process.wait(timeout=10)


def run_reference(work, url, unzip):
    target = os.path.join(work, "reference")
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    command = f"curl -s -o tmp.zip '{url}'" + (
        " && unzip -q tmp.zip -d out && sync -f out" if unzip else "")
    start = time.perf_counter()
    subprocess.run(["bash", "-c", command], cwd=target, check=True)
    elapsed = time.perf_counter() - start
    shutil.rmtree(target, ignore_errors=True)
    return elapsed


def measure(case, bridge, work, url, archive, runs):
    """Prints the case's line; returns whether it met its targets."""
    size_mb = os.path.getsize(archive) / 1e6
    label = f"download {case.name:8} ({size_mb:5.0f} MB{' at ~100 MB/s' if case.limited else ''})"
    reference_name = "curl" if case.limited else "curl+unzip+sync"
    expected = archive_files(archive)
    # A memory-only case runs the launcher once, with no reference.
    sides = ("launcher", "reference") if case.target is not None else ("launcher",)
    launcher_times, reference_times, peaks = [], [], []
    for i in range(runs if case.target is not None else 1):
        # Alternate which side goes first, so that neither always follows the other.
        for side in sides if i % 2 == 0 else sides[::-1]:
            # Untimed: what the run before left in the cache goes to the disk now, so that no
            # side's flush waits for the other's writes.
            os.sync()
            if side == "reference":
                reference_times.append(run_reference(work, url, unzip=not case.limited))
                continue
            run = run_launcher(bridge, work, url, expected)
            peaks.append(run.rss_mib)
            if run.error:
                print(f"{label}: launcher failed: {run.error}, peak RSS {run.rss_mib:5.1f} MiB MISSED",
                      flush=True)
                return False
            launcher_times.append(run.seconds)

    launcher = statistics.median(launcher_times)
    rss_ok = max(peaks) < RSS_LIMIT_MIB
    if case.target is None:
        print(f"{label}: launcher {launcher:6.2f} s, peak RSS {max(peaks):5.1f} MiB "
              f"(limit {RSS_LIMIT_MIB}) {'ok' if rss_ok else 'OVER'}", flush=True)
        return rss_ok
    reference = statistics.median(reference_times)
    ratio = launcher / reference
    ok = ratio <= case.target and rss_ok
    # On the limited link, the rate curl got shows what the link really gave.
    rate = f" ({size_mb / reference:.0f} MB/s)" if case.limited else ""
    print(f"{label}: launcher {launcher:6.2f} s, {reference_name} {reference:6.2f} s{rate}, "
          f"ratio {ratio:.2f} (target {case.target}), peak RSS {max(peaks):5.1f} MiB "
          f"(limit {RSS_LIMIT_MIB}) {'ok' if ok else 'MISSED'}", flush=True)
    return ok


def main():
    bridge = os.environ["LAUNCHER_BRIDGE"]
    work = os.environ.get("BENCH_WORK", "/tmp/ornevaldis-bench")
    runs = max(5, int(os.environ.get("BENCH_RUNS", "5")))
    wanted = os.environ.get("BENCH_CASES", ",".join(c.name for c in CASES)).split(",")
    cases = [c for c in CASES if c.name in wanted]
    if not cases:
        return 0
    archives = os.path.join(work, "archives")
    subprocess.run([sys.executable, os.path.join(HERE, "make_archives.py"), archives] +
                   sorted({c.archive for c in cases}), check=True)

    nginx = Nginx(work, archives)
    failed = False
    try:
        for case in cases:
            url = nginx.url(case.archive, case.limited)
            failed |= not measure(case, bridge, work, url, os.path.join(archives, case.archive), runs)
    finally:
        nginx.stop()
        remove_runs(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
