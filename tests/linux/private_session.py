"""A private home for one run of the real program: its own data, config, cache and runtime
folders under `root`, the environment that points the program at them, and the means the
end-to-end tests share to drive it and wait on it."""
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

APP_ID = "com.vantorel.larkspan"


def private_environment(root, display=None):
    """`display`: the X server's address, when it is not this process's DISPLAY."""
    root = Path(root)
    env = {
        "PATH": os.environ["PATH"],
        "DISPLAY": os.environ["DISPLAY"] if display is None else display,
        "HOME": str(root / "home"),
        "XDG_DATA_HOME": str(root / "data"),
        "XDG_CONFIG_HOME": str(root / "config"),
        "XDG_CACHE_HOME": str(root / "cache"),
        "XDG_RUNTIME_DIR": str(root / "runtime"),
        # No accessibility bus to look for on a bare test server.
        "NO_AT_BRIDGE": "1",
        # The session bus of this run alone (SessionBus starts it). The address is set even
        # before the bus runs: with none, GLib would start a bus with dbus-launch where that
        # is installed, and it would outlive the program.
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(root / "runtime" / "bus"),
    }
    for key in ("home", "data", "config", "cache", "runtime"):
        (root / key).mkdir(mode=0o700)
    return env


class SessionBus:
    """A dbus-daemon for one run, at the address private_environment() gives; stop() ends it.
    With `own_environment` the daemon, and every service it starts (the accessibility bus),
    runs in the run's private environment rather than the test's."""

    def __init__(self, env, own_environment=False):
        self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                         "--address=" + env["DBUS_SESSION_BUS_ADDRESS"]],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        env=env if own_environment else None)
        # The first line comes once the daemon listens.
        if not self.process.stdout.readline():
            fail("the private session bus did not start")

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, check, limit=10.0, step=0.05):
    """Polls check() until it gives something truthy; returns it with the time taken."""
    start = time.monotonic()
    while True:
        value = check()
        if value:
            return value, time.monotonic() - start
        if time.monotonic() - start > limit:
            fail(f"{what} (waited {limit:.0f} s)")
        time.sleep(step)


class Session:
    """A private home and session bus for one run; use it in a with statement, inside the
    temporary folder it lives in, so the bus ends before the folder goes."""

    def __init__(self, root, own_environment=False):
        self.root = Path(root)
        self.env = private_environment(self.root)
        self.history = self.root / "data" / APP_ID / "history.json"
        self.socket = self.root / "runtime" / (APP_ID + ".sock")
        self.own_environment = own_environment
        self.bus = SessionBus(self.env, own_environment)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.bus.stop()
        if self.own_environment:
            # The services the bus started (the accessibility bus and its registry) end
            # once they notice the bus is gone; they must not outlive the run's folders.
            def ours():
                return [int(p.name) for p in Path("/proc").iterdir() if p.name.isdigit() and self.started_here(p.name)]
            end = time.monotonic() + 5
            while ours() and time.monotonic() < end:
                time.sleep(0.05)
            for pid in ours():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def run(self, *args, **kw):
        return subprocess.run(list(args), env=self.env, check=True, **kw)

    def copy(self, text):
        # xclip stays behind as the selection's owner until someone else takes it.
        self.run("xclip", "-selection", "clipboard", "-i", input=text.encode(), stderr=subprocess.DEVNULL,
                 timeout=10)

    def clipboard(self):
        return self.run("xclip", "-selection", "clipboard", "-o", capture_output=True, timeout=10).stdout.decode()

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "60", *keys, timeout=10)

    def items(self):
        try:
            return json.loads(self.history.read_text())["items"]
        except (FileNotFoundError, json.JSONDecodeError):
            return []

    def texts(self):
        return [item["text"] for item in self.items()]

    def started_here(self, pid):
        """Whether process `pid` runs with this session's private folders."""
        try:
            environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
        except OSError:
            return False  # ended meanwhile
        return f"XDG_RUNTIME_DIR={self.env['XDG_RUNTIME_DIR']}".encode() in environ

    def main_window_visible(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Larkspan$"],
                               env=self.env, capture_output=True)
        return found.returncode == 0 and found.stdout.strip() != b""


def start_program(program, s, stderr_path):
    with open(stderr_path, "wb") as stderr:
        # A process group of its own: the web view processes it starts are in it too.
        return subprocess.Popen([str(program)], env=s.env, stdout=subprocess.DEVNULL, stderr=stderr,
                                start_new_session=True)


def group_processes(group):
    """The live processes of a process group, as sorted (pid, name) pairs."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue  # ended meanwhile
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        state, _, pgrp = stat[stat.rindex(")") + 2:].split()[:3]
        if int(pgrp) == group and state not in ("Z", "X"):
            found.append((int(entry.name), name))
    return sorted(found)


def group_members(group):
    """The live processes of a process group, as "pid name"."""
    return [f"{pid} {name}" for pid, name in group_processes(group)]


def stop_program(program, how=signal.SIGTERM):
    """Ends the program if it still runs, then waits until every process it started has
    ended as well: its web view processes outlive it for a moment and still write to its
    cache folder, which must not be removed under them (nor may they linger after the test)."""
    if program.poll() is None:
        program.send_signal(how)
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
    try:
        wait_for("the program left processes behind", lambda: not group_members(program.pid))
    finally:
        if left := group_members(program.pid):
            print(f"still running: {left}", file=sys.stderr)
            try:
                os.killpg(program.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def start_xephyr(size, env=None, title=None, screens=1):
    """A nested Xephyr in a window of the outer server (the one `env` names), in a process
    group of its own; returns the process and its display name. -displayfd: the server
    picks a free display number and writes it to us. With `screens` above one, as many
    outputs of `size` side by side, joined by Xinerama into one screen (two monitors)."""
    read_end, write_end = os.pipe()
    args = ["Xephyr", "-displayfd", str(write_end)]
    for _ in range(screens):
        args += ["-screen", f"{size[0]}x{size[1]}"]
    if screens > 1:
        args.append("+xinerama")
    args += ["-nolisten", "tcp", "-noreset"]
    if title:
        args += ["-title", title]
    process = subprocess.Popen(args, pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=env, start_new_session=True)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        fail("Xephyr did not start")
    return process, ":" + number


def stop_groups(processes):
    """Ends each process's whole group, newest first: a window manager, a compositor or a
    terminal forks helpers into its group, and they outlive the process that started them.
    Waits up to 10 s a group before it is killed."""
    for process in reversed(processes):
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for process in reversed(processes):
        deadline = time.monotonic() + 10
        while group_members(process.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if group_members(process.pid):
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait()


def gdbus(env, dest, path, method, *args, check=True):
    out = subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                          "--method", method, "--", *args], env=env, capture_output=True, timeout=10)
    if check and out.returncode != 0:
        fail(f"{method} failed: {out.stderr.decode()}")
    return out.stdout.decode()
