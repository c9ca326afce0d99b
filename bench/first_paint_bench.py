#!/usr/bin/env python3
"""Time from exec to the first paint of the sign-in screen, against a bare GTK window holding one
WebKitGTK web view that paints a page of one colour, side by side.

Both programs are started by a small X client built here from C (bench/first_paint/frame_probe.c),
which reads the clock just before exec, notes when the window is mapped, then copies the window's
pixels every 3 ms (MIT-SHM) and keeps every picture that differs from the one before, until the
window has not changed for 1.5 s. The figure of a run is the time of the first picture equal to
the last one: the window showing what it shows at rest, fonts included. For the launcher that is
the finished sign-in screen; for the reference (bench/first_paint/bare_web_view.c, built here too)
its one colour. The reference's web view draws with the CPU as the launcher's does.

Both sides run in the same private test environment (script/with-test-env: Xvfb, a temporary home,
a private D-Bus session), the launcher with its runtime files already in place. Runs alternate
between the sides, their order turning every round; each figure is the median of BENCH_RUNS runs
(at least 5), after one unmeasured warm-up run of each side. The ratio is launcher /
reference; target <= 1.25. The load average is printed before and after, since the machine is
shared.

  --compare EXECUTABLE
               also times another build of the launcher (an earlier one, say) as a third side of
               the same runs, and prints its figures and ratio beside the others.
  --timeline   also starts the launcher 3 times under WebKitWebDriver and prints where the time
               goes: the probe's events (window mapped, each picture) with the page's own
               timings (its files, its marks "page:script-start" and "page:interactive", and the
               paint timings when the engine has them), as medians in ms since exec. WebDriver's
               set-up makes these runs slower than the timed ones; read them for the order and the
               gaps.

Environment: LAUNCHER_BRIDGE (the launcher's window is the ornevaldis-launcher next to it; default
build/bin), BENCH_WORK (scratch folder, default /tmp/ornevaldis-bench), BENCH_RUNS.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

TARGET = 1.25
TITLE = "Ornevaldis Launcher"
REFERENCE_TITLE = "Bare web view"
POLL_MS, QUIET_MS, LIMIT_MS = 3, 1500, 30000
# Sampled points: inside the sign-in panel above its heading, the banner's left end, the page's
# ground at the bottom left.
POINTS = [(450, 150), (5, 60), (5, 615)]
PANEL, GTK_GROUND, BLACK, WHITE = "#3d4961", "#f6f5f4", "#000000", "#ffffff"
TIMELINE_RUNS = 3

PAGE_TIMINGS = """
const done = arguments[arguments.length - 1];
const collect = () => {
  const entries = performance.getEntries().map((e) => ({
    type: e.entryType, name: e.name, start: e.startTime, end: e.responseEnd || e.startTime + e.duration,
  }));
  const nav = performance.getEntriesByType('navigation')[0];
  done({
    origin: performance.timeOrigin,
    entries,
    navigation: nav ? { responseEnd: nav.responseEnd, domInteractive: nav.domInteractive,
                        domContentLoaded: nav.domContentLoadedEventEnd, load: nav.loadEventEnd } : null,
  });
};
if (document.readyState === 'complete') setTimeout(collect, 300);
else addEventListener('load', () => setTimeout(collect, 300));
"""


def launcher_binary():
    bridge = os.environ.get("LAUNCHER_BRIDGE", os.path.join(ROOT, "build", "bin", "launcher-bridge"))
    return os.path.join(os.path.dirname(bridge), "ornevaldis-launcher")


def build_tools(scratch):
    """Compiles the probe and the reference into `scratch`; returns their paths."""
    def pkg(*names):
        return subprocess.run(["pkg-config", "--cflags", "--libs", *names], capture_output=True, text=True,
                              check=True).stdout.split()

    probe = os.path.join(scratch, "frame_probe")
    reference = os.path.join(scratch, "bare_web_view")
    subprocess.run(["cc", "-O2", "-o", probe, os.path.join(HERE, "first_paint", "frame_probe.c"),
                    *pkg("x11", "xext")], check=True)
    subprocess.run(["cc", "-O2", "-o", reference, os.path.join(HERE, "first_paint", "bare_web_view.c"),
                    *pkg("gtk+-3.0", "webkit2gtk-4.1")], check=True)
    return probe, reference


def probe_command(probe, title, program, quiet=QUIET_MS):
    points = [f"{x},{y}" for x, y in POINTS]
    return [probe, title, str(POLL_MS), str(quiet), str(LIMIT_MS), *points, "--", *program]


def parse_probe(text):
    """The probe's lines as {"clock", "map", "frames": [(ms, equals_last, colours)], "end"}."""
    run = {"frames": [], "map": None}
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "clock":
            run["clock"] = float(words[1])
        elif words[0] == "map":
            run["map"] = float(words[1])
        elif words[0] == "frame":
            run["frames"].append((float(words[1]), words[2] == "1", words[3:]))
        elif words[0] == "end":
            run["end"] = float(words[1])
    return run


def milestones(run):
    """The figures of one run: window mapped, first picture, first picture that is neither black
    nor GTK's own ground (the web view's first paint), first with the sign-in panel's colour, and
    the first equal to the last picture (the screen at rest)."""
    frames = run["frames"]
    if run["map"] is None or not frames:
        raise RuntimeError("the window was never mapped or never drawn")
    first = lambda test: next((ms for ms, same, colours in frames if test(same, colours)), None)
    return {
        "window mapped": run["map"],
        "first picture": frames[0][0],
        "web view paints": first(lambda same, c: c[0] not in (BLACK, GTK_GROUND)),
        "panel colour shown": first(lambda same, c: c[0] == PANEL),
        "at rest": first(lambda same, c: same),
    }


def wait_for_tree_end(marker):
    """Waits until no process started with `marker` in its environment is left (the web
    processes outlive their parent by a moment); kills what is still there after 10 s."""
    deadline = time.monotonic() + 10
    while True:
        left = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if marker.encode() in f.read():
                        left.append(int(entry))
            except OSError:
                continue
        if not left:
            return
        if time.monotonic() > deadline:
            for pid in left:
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
        time.sleep(0.1)


def timed_run(command, run_id, keep_last=None):
    marker = f"FIRST_PAINT_BENCH_RUN={run_id}"
    env = dict(os.environ, FIRST_PAINT_BENCH_RUN=str(run_id))
    if keep_last:
        env["FRAME_PROBE_LAST"] = keep_last
    out = subprocess.run(command, capture_output=True, text=True, env=env, timeout=LIMIT_MS / 1000 + 60)
    wait_for_tree_end(marker)
    if out.returncode != 0:
        raise RuntimeError(f"probe failed: {out.stderr}")
    return parse_probe(out.stdout)


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def print_medians(title, side_runs):
    names = list(side_runs[0].keys())
    print(title)
    for name in names:
        values = [run[name] for run in side_runs if run[name] is not None]
        figure = f"{statistics.median(values):7.0f}" if values else "      -"
        spread = f"(runs: {', '.join(f'{v:.0f}' for v in values)})" if values else ""
        print(f"  {name:<20} {figure} ms  {spread}")


def timeline(probe, launcher, scratch):
    """Runs the launcher under WebDriver with the probe in between, and prints one merged
    timeline of the probe's events and the page's timings (medians over TIMELINE_RUNS)."""
    from webdriver import Driver

    events = {}
    pictures = []
    for run_id in range(TIMELINE_RUNS):
        driver = Driver(os.path.join(scratch, "webdriver.log"))
        try:
            # WebKitWebDriver starts the probe, which starts the launcher; the probe's lines go to
            # its standard output, which WebKitWebDriver shares with its log.
            session = driver.session(probe, args=probe_command(probe, TITLE, [launcher, "--automation"],
                                                              quiet=6000)[1:])
            page = session.execute_async(PAGE_TIMINGS)
            # The probe prints its lines once the window has rested and it has ended the launcher.
            deadline = time.monotonic() + LIMIT_MS / 1000 + 30
            while "\nend " not in driver.log_text() and time.monotonic() < deadline:
                time.sleep(0.2)
            run = parse_probe(driver.log_text())
            session.close()
        finally:
            driver.close()
        offset = page["origin"] - run["clock"]  # page time 0, in ms since exec
        found = {name: value for name, value in milestones(run).items() if value is not None}
        nav = page["navigation"] or {}
        for name, value in (("index.html received", nav.get("responseEnd")),
                            ("HTML parsed", nav.get("domInteractive")),
                            ("DOMContentLoaded", nav.get("domContentLoaded")),
                            ("load", nav.get("load"))):
            if value:
                found[name] = offset + value
        found["page time origin"] = offset
        for entry in page["entries"]:
            name = entry["name"].rsplit("/", 1)[-1]
            if entry["type"] == "resource":
                found[f"received {name}"] = offset + entry["end"]
            elif entry["type"] in ("mark", "paint"):
                found[f"{entry['type']} {name}"] = offset + entry["start"]
        for name, value in found.items():
            events.setdefault(name, []).append(value)
        pictures.append([(ms, same, colours) for ms, same, colours in run["frames"]])

    print(f"timeline of the launcher under WebDriver, median of {TIMELINE_RUNS} runs (ms since exec)")
    for name, values in sorted(events.items(), key=lambda item: statistics.median(item[1])):
        print(f"  {statistics.median(values):7.0f}  {name}" + ("" if len(values) == TIMELINE_RUNS else
                                                              f"  (in {len(values)} of {TIMELINE_RUNS} runs)"))
    print("  pictures of the last run (ms, equal to the last, colour at each point):")
    for ms, same, colours in pictures[-1]:
        print(f"    {ms:7.1f}  {'=' if same else ' '}  {' '.join(colours)}")


def main():
    launcher = launcher_binary()
    if not os.access(launcher, os.X_OK):
        print(f"first paint bench: {launcher} not found", file=sys.stderr)
        return 1
    if "LAUNCHER_REPO" not in os.environ:
        # Not inside the test environment yet: run this script again inside it.
        return subprocess.run([os.path.join(ROOT, "script", "with-test-env"), sys.executable, *sys.argv]).returncode

    runs = max(5, int(os.environ.get("BENCH_RUNS", "5")))
    work = os.environ.get("BENCH_WORK", "/tmp/ornevaldis-bench")
    os.makedirs(work, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="first-paint-bench.", dir=work)
    try:
        probe, reference = build_tools(scratch)
        sides = {
            "reference": probe_command(probe, REFERENCE_TITLE, [reference, REFERENCE_TITLE]),
            "launcher": probe_command(probe, TITLE, [launcher]),
        }
        if "--compare" in sys.argv:
            compared = os.path.abspath(sys.argv[sys.argv.index("--compare") + 1])
            sides["compared"] = probe_command(probe, TITLE, [compared])
        print(f"first paint bench: load average before {load_average()} ({os.cpu_count()} CPUs)")
        results = {name: [] for name in sides}
        run_id = 0
        for round_number in range(runs + 1):
            # Each side in turn; the order turns round every round, so that no side always comes
            # right after another.
            shift = round_number % len(sides)
            order = list(sides)[shift:] + list(sides)[:shift]
            if round_number % 2:
                order.reverse()
            for name in order:
                run_id += 1
                keep = os.path.join(work, f"first-paint-{name}.ppm")
                run = timed_run(sides[name], run_id, keep_last=keep)
                if round_number > 0:  # the first round warms up (fonts, caches, the a11y bus)
                    results[name].append(milestones(run))
        print(f"first paint bench: load average after {load_average()}")
        print_medians(f"launcher, median of {runs} runs (ms since exec)", results["launcher"])
        if "compared" in results:
            print_medians(f"compared launcher ({compared}), median of {runs} runs (ms since exec)",
                          results["compared"])
        print_medians(f"bare GTK window + web view, median of {runs} runs (ms since exec)",
                      results["reference"])
        reference_ms = statistics.median(r["at rest"] for r in results["reference"])
        if "compared" in results:
            compared_ms = statistics.median(r["at rest"] for r in results["compared"])
            print(f"  ratio compared launcher / reference, at rest: {compared_ms / reference_ms:.2f}")
        launcher_ms = statistics.median(r["at rest"] for r in results["launcher"])
        ratio = launcher_ms / reference_ms
        verdict = "ok" if ratio <= TARGET else "MISSED"
        print(f"  ratio launcher / reference, at rest: {ratio:.2f} (target <= {TARGET}) {verdict}")
        print(f"  last pictures: {work}/first-paint-launcher.ppm, {work}/first-paint-reference.ppm")
        if "compared" in results:
            with open(os.path.join(work, "first-paint-launcher.ppm"), "rb") as a, \
                    open(os.path.join(work, "first-paint-compared.ppm"), "rb") as b:
                same = a.read() == b.read()
            print(f"  the launcher's and the compared launcher's last pictures are {'identical' if same else 'DIFFERENT'}")
        if "--timeline" in sys.argv:
            timeline(probe, launcher, scratch)
        return 0 if ratio <= TARGET else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
