#!/usr/bin/env python3
"""The real program on a private X server (DISPLAY is set by with_xvfb.sh).

usage: end_to_end.py PROGRAM ARTIFACT_DIR

Everything the program touches lives in a temporary HOME with its own XDG folders; the
clipboard and the keys are those of the private server only.
"""
import json
import re
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from private_session import APP_ID, Session, fail, gdbus, start_program, stop_program, wait_for

PROGRAM = Path(sys.argv[1])
ARTIFACTS = Path(sys.argv[2])
SHORTCUT = "ctrl+shift+v"
# The installed desktop entry, whose StartupWMClass must name the windows' class.
DESKTOP_ENTRY = Path(__file__).resolve().parents[2] / "app/desktop/linux/install/larkspan.desktop.in"
# The texts copied, oldest first; the main window's picture (the README's, see
# scripts/screenshot.sh) shows them. The last two are the ones the steps choose from.
COPIES = ["git rebase --onto main feature", "#2b6de8", "Meeting moved to Thursday, 3 pm, room 4.12",
          "https://example.com/docs/getting-started"]


def main():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="larkspan-e2e-") as root, Session(root) as s:
        stderr_path = ARTIFACTS / "program-stderr.txt"
        program = start_program(PROGRAM, s, stderr_path)
        try:
            steps(s, program)
        finally:
            stop_program(program)
        errors = stderr_path.read_text(errors="replace")
        # Nothing but "clip: " lines comes from the program itself; the one expected here
        # is the tray's, since this session's bus has no panel on it.
        if "clip: no system tray (" not in errors or "use Ctrl+Shift+V to open the window" not in errors:
            fail("the missing tray was not reported:\n" + errors)
    tray_steps()
    read_only_steps()
    for how in ("--quit", signal.SIGTERM, signal.SIGINT):
        quit_steps(how)
    print("ok")


def quit_steps(how):
    """Without a tray the program is ended by `larkspan --quit` (the desktop entry's Quit
    action) or by a signal; each takes the orderly way out, as Quit in the tray does."""
    name = how if isinstance(how, str) else how.name
    with tempfile.TemporaryDirectory(prefix="larkspan-e2e-quit-") as root, Session(root) as s:
        program = start_program(PROGRAM, s, ARTIFACTS / f"program-stderr-{name.strip('-')}.txt")
        try:
            wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists())
            s.copy(f"kept before {name}")
            wait_for("the copy did not reach history.json", lambda: s.texts() == [f"kept before {name}"])
            if isinstance(how, str):
                asked = subprocess.run([str(PROGRAM), how], env=s.env, capture_output=True, timeout=30)
                if asked.returncode != 0:
                    fail(f"larkspan {how} ended with {asked.returncode} ({asked.stderr!r})")
            else:
                program.send_signal(how)
            try:
                status = program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                fail(f"{name} did not end the program")
            if status != 0:
                fail(f"{name} ended the program with status {status}, not by its own exit")
            if s.texts() != [f"kept before {name}"]:
                fail(f"after {name} history.json holds {s.texts()}")
            if isinstance(how, str):
                again = subprocess.run([str(PROGRAM), how], env=s.env, capture_output=True, timeout=30)
                if again.returncode != 1 or again.stderr != b"larkspan: Larkspan is not running\n":
                    fail(f"larkspan {how} with no copy running: {again.returncode} {again.stderr!r}")
        finally:
            stop_program(program, signal.SIGKILL)


def read_only_steps():
    """A data folder mounted read-only (root writes anywhere else): the program runs, keeps
    the new copy in its list, tells why it cannot save above the list, and the file it
    started from is left as it was. The picture shows that line and the last skipped copy."""
    with tempfile.TemporaryDirectory(prefix="larkspan-e2e-read-only-") as root, Session(root) as s:
        folder = s.history.parent
        folder.mkdir(parents=True)
        before = json.dumps({"version": 1, "items": [{"id": 1, "text": "saved before", "at": int(time.time() * 1000),
                                                      "kind": "Captured"}], "next_id": 2}, separators=(",", ":"))
        s.history.write_text(before)
        mounting = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'
        probe = subprocess.run(["unshare", "-m", "sh", "-c", mounting, "sh", str(folder), "true"],
                               capture_output=True, timeout=30)
        if probe.returncode != 0:
            print(f"read-only data folder: skipped, no private mount here ({probe.stderr.decode().strip()})")
            return
        stderr_path = ARTIFACTS / "program-stderr-read-only.txt"
        with open(stderr_path, "wb") as stderr:
            program = subprocess.Popen(["unshare", "-m", "sh", "-c", mounting, "sh", str(folder), str(PROGRAM)],
                                       env=s.env, stdout=subprocess.DEVNULL, stderr=stderr, start_new_session=True)
        try:
            wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists())
            s.copy("copied while the folder is read-only")
            wait_for("the failed save was not reported",
                     lambda: "clip: could not save history: " in stderr_path.read_text(errors="replace"))
            s.copy("Visa 5555 5555 5555 4444 exp 12/27")
            time.sleep(1.5)  # several watcher ticks
            s.key(SHORTCUT)
            wait_for("the shortcut did not show the main window", s.main_window_visible)
            window = s.run("xdotool", "search", "--onlyvisible", "--name", "^Larkspan$", capture_output=True,
                           timeout=10).stdout.split()[0].decode()
            shot = ARTIFACTS / "main-window-read-only.png"

            def drawn():
                s.run("import", "-window", window, str(shot), timeout=30)
                colours = s.run("convert", str(shot), "-format", "%k", "info:", capture_output=True, timeout=30)
                return int(colours.stdout.decode().strip() or 0) > 20

            wait_for("the main window's page was not drawn", drawn, limit=20, step=0.3)
            time.sleep(1)  # the state the page asked for on showing
            s.run("import", "-window", window, str(shot), timeout=30)
            if program.poll() is not None:
                fail("the program ended on a read-only data folder")
            if s.history.read_text() != before:
                fail(f"history.json changed in a read-only folder: {s.history.read_text()!r}")
        finally:
            stop_program(program, signal.SIGKILL)
        errors = stderr_path.read_text(errors="replace")
        if "Read-only file system" not in errors:
            fail("the failed save did not say why:\n" + errors)


def tray_steps():
    """The tray menu, driven over the session bus as a panel would: pause, open, quit."""
    with tempfile.TemporaryDirectory(prefix="larkspan-e2e-tray-") as root, Session(root) as s:
        stderr_path = ARTIFACTS / "program-stderr-tray.txt"
        program = start_program(PROGRAM, s, stderr_path)
        try:
            tray_menu_steps(s, program)
        finally:
            stop_program(program, signal.SIGKILL)
        errors = stderr_path.read_text(errors="replace")
        if "clip: no system tray (" not in errors:
            fail("a session without a panel was not reported:\n" + errors)


def tray_menu_steps(s, program):
    wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists())
    s.copy("kept before the pause")
    wait_for("the copy did not reach history.json", lambda: s.texts() == ["kept before the pause"])

    # The program's own name on the bus, found by its process id. A name listed may be
    # gone by the time it is asked about (a short-lived client such as gdbus itself).
    dbus = ("org.freedesktop.DBus", "/org/freedesktop/DBus")
    names = re.findall(r"'(:[0-9.]+)'", gdbus(s.env, *dbus, "org.freedesktop.DBus.ListNames"))
    owner = next((n for n in names
                  if re.search(rf"\b{program.pid}\b",
                               gdbus(s.env, *dbus, "org.freedesktop.DBus.GetConnectionUnixProcessID", n,
                                     check=False))), None)
    if owner is None:
        fail("the program has no connection to the session bus")
    menu = f"/org/ayatana/NotificationItem/{APP_ID.replace('.', '_')}/Menu"
    layout = gdbus(s.env, owner, menu, "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]")
    entries = {label: int(item) for item, label in re.findall(r"\((\d+), \{[^}]*'label': <'([^']*)'>", layout)}
    for label in ("Open clipboard", "Pause capture", "Quit"):
        if label not in entries:
            fail(f"the tray menu has no {label!r}: {layout}")

    def click(label, check=True):
        gdbus(s.env, owner, menu, "com.canonical.dbusmenu.Event", str(entries[label]), "clicked", "<0>", "0",
              check=check)

    click("Pause capture")
    time.sleep(0.5)
    s.copy("copied while paused")
    time.sleep(1.5)  # several watcher ticks
    if s.texts() != ["kept before the pause"]:
        fail(f"a copy was kept while paused: {s.texts()}")

    click("Open clipboard")
    wait_for("Open clipboard did not show the main window", s.main_window_visible)

    click("Quit", check=False)  # the program may be gone before it answers
    try:
        status = program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        fail("Quit did not end the program")
    if status != 0:
        fail(f"Quit ended the program with status {status}")


def steps(s, program):
    # Started: it answers on its instance socket once set up.
    wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists())
    if s.main_window_visible():
        fail("the main window is visible at start")

    # A copy in another client becomes an item, the newest first.
    for n, text in enumerate(COPIES):
        s.copy(text)
        _, took = wait_for(f"the copy {text!r} did not reach history.json",
                           lambda: s.texts() == COPIES[n::-1])
        if n == 0:
            print(f"copy reached history.json after {took * 1000:.0f} ms")

    # The window shortcut shows the main window with the list.
    s.key(SHORTCUT)
    wait_for("the shortcut did not show the main window", s.main_window_visible)
    # The view paints its first frame a moment after the window maps: the picture is
    # taken once the screen holds more than the window's plain background.
    shot = ARTIFACTS / "main-window.png"

    def drawn():
        s.run("import", "-window", "root", str(shot), timeout=30)
        colours = s.run("convert", str(shot), "-format", "%k", "info:", capture_output=True, timeout=30)
        return int(colours.stdout.decode().strip() or 0) > 20

    wait_for("the main window's page was not drawn", drawn, limit=20, step=0.3)
    window = s.run("xdotool", "search", "--onlyvisible", "--name", "^Larkspan$", capture_output=True,
                   timeout=10).stdout.split()[0].decode()
    s.run("import", "-window", window, str(ARTIFACTS / "main-window-alone.png"), timeout=30)

    # Docks group the windows under the desktop entry that names their class.
    wm_class = s.run("xprop", "-id", window, "WM_CLASS", capture_output=True, timeout=10).stdout.decode()
    entry_class = re.search(r"^StartupWMClass=(.*)$", DESKTOP_ENTRY.read_text(), re.M).group(1)
    if f'"{entry_class}"' not in wm_class:
        fail(f"the window's {wm_class.strip()} does not name the desktop entry's class {entry_class!r}")

    # Choosing the older item puts it on the clipboard and hides the window; the
    # program's own write is not captured again.
    before = s.items()
    s.key("Down", "Return")
    wait_for("the chosen item did not reach the clipboard", lambda: s.clipboard() == COPIES[-2])
    wait_for("the window did not hide after the choice", lambda: not s.main_window_visible())
    time.sleep(1.5)  # several watcher ticks
    if s.items() != before:
        fail(f"the program's own write changed the history: {s.items()} (was {before})")

    # A second start shows the running copy's window and ends.
    second = subprocess.run([str(PROGRAM)], env=s.env, capture_output=True, timeout=30)
    if second.returncode != 0:
        fail(f"the second start ended with {second.returncode}: {second.stderr!r}")
    if program.poll() is not None:
        fail("the first copy ended when the second started")
    wait_for("the second start did not show the main window", s.main_window_visible)
    # Copies of this session only: other tests may run the same program at the same time.
    alive = [pid for pid in subprocess.run(["pgrep", "-x", "-f", str(PROGRAM)], capture_output=True).stdout.split()
             if s.started_here(pid.decode())]
    if len(alive) != 1:
        fail(f"{len(alive)} copies are running")

    # A start from another session of the same user (a runtime folder of its own, the
    # same data folder) cannot reach the running copy: it says so and ends.
    other_runtime = Path(s.env["XDG_RUNTIME_DIR"]).parent / "runtime-other-session"
    other_runtime.mkdir(mode=0o700)
    elsewhere = subprocess.run([str(PROGRAM)], env=dict(s.env, XDG_RUNTIME_DIR=str(other_runtime)),
                               capture_output=True, timeout=30)
    said = b"clip: Larkspan is already running in another session for this user\n"
    if elsewhere.returncode != 1 or said not in elsewhere.stderr:
        fail(f"a start from another session ended with {elsewhere.returncode}: {elsewhere.stderr!r}")
    if program.poll() is not None:
        fail("the running copy ended when another session's start was turned away")

    # The shortcut hides the visible window, and shows it again.
    s.key(SHORTCUT)
    wait_for("the shortcut did not hide the main window", lambda: not s.main_window_visible())
    s.key(SHORTCUT)
    wait_for("the shortcut did not show the main window again", s.main_window_visible)


if __name__ == "__main__":
    main()
