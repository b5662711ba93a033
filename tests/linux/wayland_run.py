"""What the Wayland tests share: one compositor's session for a run of the real program,
its clients started as an unprivileged user, and the Wayland clipboard's tools.

Compositors refuse to run as root (sway) or expect a user's session (GNOME Shell): when
the test runs as root, the compositor and every client run as the user nobody, in a
private folder it owns."""
import json
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from private_session import APP_ID, fail, private_environment, stop_groups, wait_for

USER = 65534  # nobody
# The chord of the window's shortcut, held 100 ms as a quick press does.
SHORTCUT_PRESS = ["+ctrl", "+shift", "+v", "@100", "-v", "-shift", "-ctrl"]


def as_user(command):
    if os.geteuid() != 0:
        return command
    return ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups", *command]


def missing_tools(needed):
    return [tool for tool in needed if shutil.which(tool) is None]


def run_in_temporary_folder(prefix, make_run, artifacts, steps):
    """Starts the session in a folder of its own, runs steps(run), and ends every process
    it started, whatever happened."""
    artifacts.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix=prefix) as root:
        run = make_run(root)
        try:
            run.start_session()
            steps(run)
        finally:
            run.stop()
    print(f"ok ({time.monotonic() - started:.1f} s)")


def check_shortcut_presses(run, presses=10):
    """Presses the window's shortcut with run.keys() in the focused X11 window; each quick
    press must toggle the main window."""
    missed = []
    for press in range(1, presses + 1):
        was = run.main_window_visible()
        run.keys(*SHORTCUT_PRESS)
        deadline = time.monotonic() + 3
        while run.main_window_visible() == was and time.monotonic() < deadline:
            time.sleep(0.05)
        if run.main_window_visible() == was:
            missed.append(press)
        time.sleep(0.2)
    toggled = presses - len(missed)
    print(f"shortcut: {toggled} of {presses} presses toggled the window")
    if toggled != presses:
        fail(f"the shortcut toggled the window {toggled} times in {presses} presses (missed: {missed})")


class WaylandRun:
    """One compositor and its clients; every process is ended by its id in stop()."""

    def __init__(self, root, artifacts):
        self.root = Path(root)
        self.artifacts = artifacts
        self.env = private_environment(self.root, display="")
        self.processes = []
        self.history = self.root / "data" / APP_ID / "history.json"
        (self.root / "data" / APP_ID).mkdir(parents=True)
        # Automatic paste on, so that a choice is pasted into the terminal it came from.
        (self.root / "data" / APP_ID / "settings.json").write_text(json.dumps({"auto_paste": True, "quick": "off"}))

    def own_folders(self):
        """Hands the run's folder to the user the clients run as (call after adding files)."""
        if os.geteuid() != 0:
            return
        os.chmod(self.root, 0o755)
        for folder, dirs, files in os.walk(self.root):
            for name in [folder, *(os.path.join(folder, n) for n in dirs + files)]:
                os.chown(name, USER, USER)

    def start(self, command, log, **env):
        with open(self.artifacts / log, "wb") as out:
            process = subprocess.Popen(as_user(command), env={**self.env, **env}, stdout=out,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(process)
        return process

    def start_session_bus(self, log):
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--address=" + self.env["DBUS_SESSION_BUS_ADDRESS"]],
                         log)
        wait_for("the private session bus did not start", lambda: Path(self.env["XDG_RUNTIME_DIR"], "bus").exists())
        return bus

    def run(self, *command, **kw):
        return subprocess.run(as_user(list(command)), env=self.env, timeout=20, **kw)

    def stop(self):
        # By process group: a compositor forks its XWayland, a terminal its shell, the
        # program its web views, the bus the services it started.
        stop_groups(self.processes)

    def main_window_visible(self):
        found = self.run("xdotool", "search", "--onlyvisible", "--name", "^Larkspan$", capture_output=True)
        return found.returncode == 0 and found.stdout.strip() != b""

    def texts(self):
        try:
            return [item["text"] for item in json.loads(self.history.read_text())["items"]]
        except (FileNotFoundError, json.JSONDecodeError):
            return []

    def wl_copy(self, text):
        # wl-copy stays behind as the selection's owner: it must not hold this run's output.
        self.run("wl-copy", text, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wl_paste(self):
        out = self.run("wl-paste", "--no-newline", capture_output=True)
        return out.stdout.decode() if out.returncode == 0 else None
