#!/usr/bin/env python3
"""Idle memory of the launcher's window against WebKitGTK's own MiniBrowser, side by side.

The launcher is measured at its sign-in screen, MiniBrowser on a blank page, both in the same
private test environment (script/with-test-env: Xvfb, a temporary home, a private D-Bus session).
The figure of one run is the proportional set size (Pss in /proc/<pid>/smaps_rollup) summed over
the program and every process below it (WebKit's web and network processes), read once the window
has been drawn and the sum has settled. Runs alternate between the two sides; each figure is the
median of BENCH_RUNS runs (at least 5), after one unmeasured warm-up run of each side (first-run
caches: fonts, the launcher's runtime files). The ratio is launcher / MiniBrowser; target <= 1.05.

Environment: LAUNCHER_BRIDGE (the launcher's window is the ornevaldis-launcher next to it; default
build/bin), MINIBROWSER (default: WebKitGTK 4.1's MiniBrowser from libwebkit2gtk-4.1-0),
BENCH_RUNS.
"""
import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TARGET = 1.05
TITLE = "Ornevaldis Launcher"
# A point of the sign-in panel (background #3d4961) in the 900 x 620 window, above the heading.
PANEL_POINT, PANEL = (450, 150), "#3d4961"
SETTLE_SECONDS = 5
STABLE_MIB = 1.0


def launcher_binary():
    bridge = os.environ.get("LAUNCHER_BRIDGE", os.path.join(ROOT, "build", "bin", "launcher-bridge"))
    return os.path.join(os.path.dirname(bridge), "ornevaldis-launcher")


def minibrowser_binary():
    if os.environ.get("MINIBROWSER"):
        return os.environ["MINIBROWSER"]
    found = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser"))
    return found[0] if found else ""


def children_of():
    """Every process's children, from /proc/<pid>/stat."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        parent = int(stat[stat.rindex(")") + 2 :].split()[1])
        children.setdefault(parent, []).append(int(entry))
    return children


def process_tree(pid):
    children, tree, pending = children_of(), [], [pid]
    while pending:
        current = pending.pop()
        tree.append(current)
        pending += children.get(current, [])
    return tree


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            found = re.search(r"^Pss:\s+(\d+) kB", f.read(), re.M)
        return int(found.group(1)) if found else 0
    except OSError:
        return 0


def process_name(pid):
    """The file name the process was started from (comm would cut it to 15 characters)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return os.path.basename(f.read().split(b"\0")[0].decode(errors="replace")) or "?"
    except OSError:
        return "?"


def tree_pss(pid):
    """{process name: Pss in MiB} over the process and everything below it."""
    figures = {}
    for member in process_tree(pid):
        name = process_name(member)
        figures[name] = figures.get(name, 0) + pss_kib(member) / 1024
    return figures


def viewable_window_of(pid):
    """Whether a viewable top-level X window belongs to `pid` (GTK sets _NET_WM_PID)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    for window in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M):
        owner = subprocess.run(["xprop", "-id", window, "_NET_WM_PID"], capture_output=True, text=True).stdout
        if owner.strip().endswith(f"= {pid}"):
            state = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
            if "IsViewable" in state:
                return window
    return None


def shows_sign_in(window, scratch):
    png = os.path.join(scratch, "window.png")
    if subprocess.run(["import", "-window", window, png], capture_output=True).returncode != 0:
        return False
    x, y = PANEL_POINT
    out = subprocess.run(
        ["convert", png, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"], capture_output=True, text=True
    ).stdout
    return PANEL in out.lower()


def measure(command, ready, scratch):
    """Starts `command`, waits until `ready(pid, window)` and the memory has settled, and returns
    {process name: Pss MiB}. The program and everything it started are ended afterwards."""
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 90
        while True:
            if program.poll() is not None:
                raise RuntimeError(f"{command[0]} ended with status {program.returncode}")
            if time.monotonic() > deadline:
                raise RuntimeError(f"{command[0]} did not show its page")
            window = viewable_window_of(program.pid)
            if window and ready(program.pid, window):
                break
            time.sleep(0.5)
        time.sleep(SETTLE_SECONDS)
        figures = tree_pss(program.pid)
        for _ in range(20):
            time.sleep(1)
            latest = tree_pss(program.pid)
            settled = abs(sum(latest.values()) - sum(figures.values())) < STABLE_MIB
            figures = latest
            if settled:
                break
        return figures
    finally:
        tree = process_tree(program.pid)
        program.terminate()
        try:
            program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        for pid in tree[1:]:
            for _ in range(50):
                if not os.path.exists(f"/proc/{pid}"):
                    break
                time.sleep(0.1)
            else:
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass


def has_web_process(pid):
    return any(process_name(member) == "WebKitWebProcess" for member in process_tree(pid))


def main():
    launcher, minibrowser = launcher_binary(), minibrowser_binary()
    for path in (launcher, minibrowser):
        if not os.access(path, os.X_OK):
            print(f"window memory bench: {path or 'MiniBrowser'} not found", file=sys.stderr)
            return 1
    if "LAUNCHER_REPO" not in os.environ:
        # Not inside the test environment yet: run this script again inside it.
        return subprocess.run([os.path.join(ROOT, "script", "with-test-env"), sys.executable, *sys.argv]).returncode

    runs = max(5, int(os.environ.get("BENCH_RUNS", "5")))
    scratch = tempfile.mkdtemp(prefix="window-memory-bench.")
    sides = {
        "launcher": ([launcher], lambda pid, window: has_web_process(pid) and shows_sign_in(window, scratch)),
        "MiniBrowser": (
            [minibrowser, "about:blank"],
            lambda pid, window: has_web_process(pid),
        ),
    }
    totals = {name: [] for name in sides}
    last = {}
    for run in range(runs + 1):
        for name, (command, ready) in sides.items():
            figures = measure(command, ready, scratch)
            if run == 0:
                continue  # warm-up
            totals[name].append(sum(figures.values()))
            last[name] = figures

    print(f"window memory bench: Pss at rest, median of {runs} runs (MiB)")
    for name in sides:
        parts = ", ".join(f"{process} {mib:.1f}" for process, mib in sorted(last[name].items(), key=lambda p: -p[1]))
        print(f"  {name:<12} {statistics.median(totals[name]):7.1f}   (last run: {parts})")
    ratio = statistics.median(totals["launcher"]) / statistics.median(totals["MiniBrowser"])
    verdict = "ok" if ratio <= TARGET else "MISSED"
    print(f"  ratio launcher / MiniBrowser: {ratio:.3f} (target <= {TARGET}) {verdict}")
    return 0 if ratio <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
