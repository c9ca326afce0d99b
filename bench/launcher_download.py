"""One download_deployment through launcher-bridge, as the download benchmarks measure it.

The bridge gets one JSON call line on its standard input and answers on its standard output; the
run is timed from the start of the process to its end. Its peak resident memory is the VmHWM of
/proc/<pid>/status, read once it has answered and before its input is closed (it then ends):
wait4()'s ru_maxrss would not do, as Linux counts in it the memory of the process before it ran
the bridge, a fork of this script, which holds the listing of every entry of the archive. A run that fails does not stop the benchmark: it comes back with the reason, so
that the case is reported as a miss. After the timed part, the installed folder is checked against
the archive's listing (every file there with its size), and the temporary folder must be empty
whether the call succeeded or not.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import threading
import time
import zipfile
from dataclasses import dataclass

# A call that has not answered by then is stopped and counts as failed.
CALL_TIMEOUT_SECONDS = 300
# Peak resident memory of launcher-bridge must stay under this in every download benchmark.
RSS_LIMIT_MIB = 64
NAME = "bench"


@dataclass
class LauncherRun:
    seconds: float
    rss_mib: float
    error: str | None  # None when the call answered ok and installed the whole archive


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def archive_files(path):
    """The files an installation of the archive must hold: name -> size."""
    with zipfile.ZipFile(path) as archive:
        return {info.filename: info.file_size for info in archive.infolist() if not info.is_dir()}


def run_launcher(bridge, work, url, expected_files, installed=None):
    """`installed`: deployments already on the disk, name -> a folder copied in before the call
    (untimed). The installed deployment is kept for installed_folder() until the next run."""
    data_home = os.path.join(work, "launcher-data")
    tmp = os.path.join(work, "launcher-tmp")
    deployments = os.path.join(data_home, "ORNEVALDIS", "deployments")
    shutil.rmtree(data_home, ignore_errors=True)
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(deployments)
    os.makedirs(tmp)
    for name, folder in (installed or {}).items():
        shutil.copytree(folder, os.path.join(deployments, name))
    os.sync()
    env = dict(os.environ, XDG_DATA_HOME=data_home, TMPDIR=tmp)
    call = json.dumps({"id": 1, "cmd": "download_deployment",
                       "args": {"name": NAME, "path": url}}) + "\n"
    start = time.perf_counter()
    process = subprocess.Popen([bridge], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    timed_out = threading.Event()

    def stop():
        # The whole group, so that nothing the bridge started keeps its output open.
        timed_out.set()
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass  # it ended just now

    timer = threading.Timer(CALL_TIMEOUT_SECONDS, stop)
    timer.start()
    peak_kib = None
    try:
        try:
            process.stdin.write(call.encode())
            process.stdin.flush()
        except BrokenPipeError:
            pass  # it ended before reading its call; its exit status tells
        # The input stays open until the call is answered: its end would cancel the download.
        lines = []
        for line in process.stdout:
            lines.append(line)
            if line.startswith(b'{"id":1'):
                peak_kib = peak_resident_kib(process.pid)
                break
        try:
            process.stdin.close()
        except BrokenPipeError:
            pass
        output = b"".join(lines + [process.stdout.read()]).decode(errors="replace")
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        timer.cancel()
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    rss = (peak_kib if peak_kib is not None else usage.ru_maxrss) / 1024

    answer = next((line for line in output.splitlines() if line.startswith('{"id":1')), None)
    if answer is None:
        error = (f"no answer within {CALL_TIMEOUT_SECONDS} s" if timed_out.is_set()
                 else f"no answer (exit status {process.returncode})")
    elif not json.loads(answer).get("ok"):
        error = "download_deployment failed: " + answer
    else:
        error = check_installed(os.path.join(deployments, NAME), expected_files)
    leftovers = sorted(os.listdir(tmp))
    if leftovers:
        error = (error + "; " if error else "") + "temporary files left behind: " + ", ".join(leftovers)
    return LauncherRun(elapsed, rss, error)


def peak_resident_kib(pid):
    """The process's peak resident memory so far (VmHWM), in KiB; None when it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def check_installed(folder, expected_files):
    """None when every file of the archive is in the folder with its size, else what is wrong."""
    for name, size in expected_files.items():
        path = os.path.join(folder, name)
        try:
            found = os.stat(path).st_size
        except OSError:
            return f"installed folder lacks {name}"
        if found != size:
            return f"installed {name} has {found} bytes, the archive says {size}"
    return None


def installed_folder(work):
    """Where the last run installed its deployment."""
    return os.path.join(work, "launcher-data", "ORNEVALDIS", "deployments", NAME)


def remove_runs(work):
    shutil.rmtree(os.path.join(work, "launcher-data"), ignore_errors=True)
    shutil.rmtree(os.path.join(work, "launcher-tmp"), ignore_errors=True)
