#!/usr/bin/env python3
"""download_deployment through launcher-bridge against `curl -s -o tmp.zip URL && unzip -q`.

The archives (bench/make_archives.py) are served by nginx bound to 127.0.0.1. Runs alternate
between the two sides; each figure is the median of BENCH_RUNS runs (at least 5), and the ratio is
launcher / reference. Peak resident memory of launcher-bridge comes from wait4()'s rusage.

Environment: LAUNCHER_BRIDGE (the executable), BENCH_WORK (scratch folder, also where the archives
are kept), BENCH_RUNS, BENCH_CASES (comma-separated subset of typical,bzip2,small,huge).
"""
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# name, archive, target ratio (None: memory only)
CASES = [
    ("typical", "typical.zip", 0.5),
    ("bzip2", "bzip2.zip", 0.6),
    ("small", "small.zip", 0.7),
    ("huge", "huge.zip", None),
]
RSS_LIMIT_MIB = 64


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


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

    def url(self, name):
        return f"http://127.0.0.1:{self.port}/{name}"

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        self.process.wait(timeout=10)


def run_launcher(bridge, work, url):
    """One download_deployment; returns (seconds, peak RSS in MiB)."""
    data_home = os.path.join(work, "launcher-data")
    tmp = os.path.join(work, "launcher-tmp")
    deployments = os.path.join(data_home, "ORNEVALDIS", "deployments")
    shutil.rmtree(data_home, ignore_errors=True)
    os.makedirs(deployments)
    os.makedirs(tmp, exist_ok=True)
    env = dict(os.environ, XDG_DATA_HOME=data_home, TMPDIR=tmp)
    call = json.dumps({"id": 1, "cmd": "download_deployment",
                       "args": {"name": "bench", "path": url}}) + "\n"
    start = time.perf_counter()
    process = subprocess.Popen([bridge], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    process.stdin.write(call.encode())
    process.stdin.close()
    output = process.stdout.read().decode()
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = status
    answer = [line for line in output.splitlines() if line.startswith('{"id":1')]
    if not answer or '"ok":true' not in answer[0]:
        raise SystemExit("bench: download_deployment failed: " + (answer[0] if answer else output[-500:]))
    if os.listdir(tmp):
        raise SystemExit("bench: temporary files left behind")
    return elapsed, usage.ru_maxrss / 1024


def run_reference(work, url):
    target = os.path.join(work, "reference")
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    command = f"curl -s -o tmp.zip '{url}' && unzip -q tmp.zip -d out"
    start = time.perf_counter()
    subprocess.run(["bash", "-c", command], cwd=target, check=True)
    elapsed = time.perf_counter() - start
    shutil.rmtree(target, ignore_errors=True)
    return elapsed


def main():
    bridge = os.environ["LAUNCHER_BRIDGE"]
    work = os.environ.get("BENCH_WORK", "/tmp/ornevaldis-bench")
    runs = max(5, int(os.environ.get("BENCH_RUNS", "5")))
    wanted = os.environ.get("BENCH_CASES", ",".join(c[0] for c in CASES)).split(",")
    archives = os.path.join(work, "archives")
    cases = [c for c in CASES if c[0] in wanted]
    subprocess.run([sys.executable, os.path.join(HERE, "make_archives.py"), archives] +
                   [c[1] for c in cases], check=True)

    nginx = Nginx(work, archives)
    failed = False
    try:
        for name, archive, target in cases:
            url = nginx.url(archive)
            size_mb = os.path.getsize(os.path.join(archives, archive)) / 1e6
            if target is None:
                seconds, rss = run_launcher(bridge, work, url)
                ok = rss < RSS_LIMIT_MIB
                failed |= not ok
                print(f"download {name:8} ({size_mb:5.0f} MB): launcher {seconds:6.2f} s, "
                      f"peak RSS {rss:5.1f} MiB (limit {RSS_LIMIT_MIB}) {'ok' if ok else 'OVER'}",
                      flush=True)
                continue
            launcher_times, reference_times, peaks = [], [], []
            for i in range(runs):
                order = [0, 1] if i % 2 == 0 else [1, 0]
                for side in order:
                    if side == 0:
                        seconds, rss = run_launcher(bridge, work, url)
                        launcher_times.append(seconds)
                        peaks.append(rss)
                    else:
                        reference_times.append(run_reference(work, url))
            launcher = statistics.median(launcher_times)
            reference = statistics.median(reference_times)
            ratio = launcher / reference
            ok = ratio <= target and max(peaks) < RSS_LIMIT_MIB
            failed |= not ok
            print(f"download {name:8} ({size_mb:5.0f} MB): launcher {launcher:6.2f} s, "
                  f"curl+unzip {reference:6.2f} s, ratio {ratio:.2f} (target {target}), "
                  f"peak RSS {max(peaks):5.1f} MiB {'ok' if ok else 'MISSED'}", flush=True)
    finally:
        nginx.stop()
        shutil.rmtree(os.path.join(work, "launcher-data"), ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
