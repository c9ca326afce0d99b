"""The launcher as WebDriver starts it, recorded: a script that WebDriver runs in place of the
launcher, which runs it with a temporary folder, a data folder and a runtime folder of its own and
keeps its process id, its output and its exit status; and the processes it starts (its web
process)."""

import os
import shlex
import signal
import time


class RecordedLauncher:
    def __init__(self, work, binary, environment=None):
        self.tmp = os.path.join(work, "tmp")
        data = os.path.join(work, "data")
        self.deployments = os.path.join(data, "ORNEVALDIS", "deployments")
        self.output = os.path.join(work, "output.txt")
        self.status = os.path.join(work, "status")
        self.pid_file = os.path.join(work, "pid")
        # A runtime folder of its own: the claim of the one running launcher lives there, so a
        # launcher that an earlier test left behind cannot take this start over.
        runtime = os.path.join(work, "runtime")
        os.makedirs(self.tmp)
        os.makedirs(self.deployments)
        os.makedirs(runtime)
        os.chmod(runtime, 0o700)
        self.path = os.path.join(work, "launcher")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(
                "#!/bin/sh\n"
                f"export TMPDIR={shlex.quote(self.tmp)} XDG_DATA_HOME={shlex.quote(data)} "
                f"XDG_RUNTIME_DIR={shlex.quote(runtime)}"
                + "".join(f" {name}={shlex.quote(value)}" for name, value in (environment or {}).items())
                + "\n"
                f'{shlex.quote(binary)} "$@" >{shlex.quote(self.output)} 2>&1 &\n'
                "launcher=$!\n"
                f'echo "$launcher" >{shlex.quote(self.pid_file)}\n'
                'trap \'kill "$launcher"\' TERM INT\n'
                'wait "$launcher"\n'
                f"echo $? >{shlex.quote(self.status)}\n"
            )
        os.chmod(self.path, 0o755)

    def text(self):
        with open(self.output, "rb") as f:
            return f.read().decode(errors="replace")

    def pid(self):
        with open(self.pid_file, encoding="utf-8") as f:
            return int(f.read())

    def exit_status(self, timeout=60):
        """The launcher's exit status, None when it has not ended within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                with open(self.status, encoding="utf-8") as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            except FileNotFoundError:
                pass
            if time.monotonic() > deadline:
                return None
            time.sleep(0.1)


def _processes():
    """(id, command name, state, parent id) of every running process."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        command = stat[stat.index("(") + 1 : stat.rindex(")")]
        state, parent_id = stat[stat.rindex(")") + 2 :].split()[:2]
        yield int(entry), command, state, int(parent_id)


def child_processes(parent, name=None):
    """The ids of the processes whose parent is `parent` and, when `name` is given, whose command
    name starts with it (the kernel keeps 15 characters of it)."""
    return [
        pid for pid, command, _, parent_id in _processes()
        if parent_id == parent and (name is None or command[:15] == name[:15])
    ]


def end_process_tree(pid, grace=10):
    """Waits up to `grace` seconds for `pid` to end by itself, then kills it and every process
    under it. A process that has ended but is not yet reaped (a zombie) counts as ended."""
    def alive():
        return any(p == pid and state != "Z" for p, _, state, _ in _processes())

    deadline = time.monotonic() + grace
    while alive() and time.monotonic() < deadline:
        time.sleep(0.1)
    if not alive():
        return
    processes = list(_processes())
    tree, grown = {pid}, True
    while grown:
        under = {p for p, _, _, parent_id in processes if parent_id in tree} - tree
        tree |= under
        grown = bool(under)
    for p in tree:
        try:
            os.kill(p, signal.SIGKILL)
        except OSError:
            pass
