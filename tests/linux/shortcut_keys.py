#!/usr/bin/env python3
"""The window shortcut pressed on a keyboard, the way a person presses it (DISPLAY, the outer
server, is set by with_xvfb.sh).

usage: shortcut_keys.py PROGRAM ARTIFACT_DIR

The program runs on a nested Xephyr server. The keys are typed into Xephyr's window on the
outer server, so the program's server sees them come from its own keyboard device, with its
own key state and repeat, not as XTest's synthetic presses. Checked:

- ten quick presses (each held 100 ms) toggle the main window ten times in ten;
- after the keyboard map moves V to another key (xmodmap swaps the keycodes of V and B),
  the key that now types V is the shortcut, and the one that used to is not.
"""
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from private_session import Session, fail, start_program, start_xephyr, stop_program, wait_for

PROGRAM = Path(sys.argv[1])
ARTIFACTS = Path(sys.argv[2])
PRESSES = 10
HOLD = 0.1
# How long a press has to show or hide the window; generous on a shared, loaded machine.
REACT = 5.0
# How long a press that must do nothing is watched.
STILL = 1.5


class NestedServer:
    """Xephyr on the outer server; `display` is its name, `window` its window there."""

    def __init__(self):
        self.process, self.display = start_xephyr((1024, 700), title="larkspan-nested")
        found, _ = wait_for("Xephyr's window did not appear", lambda: outer("search", "--name", "^larkspan-nested$"))
        self.window = found.split()[0]

    def type(self, *keys, hold=HOLD):
        """Presses keys (xdotool names, on the outer server's map) down together, holds them,
        and lets them go, into Xephyr's window."""
        outer("windowfocus", "--sync", self.window)
        outer("keydown", "--delay", "0", *keys)
        time.sleep(hold)
        outer("keyup", "--delay", "0", *reversed(keys))

    def stop(self):
        self.process.terminate()
        self.process.wait()


def outer(*args):
    done = subprocess.run(["xdotool", *args], capture_output=True, timeout=10)
    return done.stdout.decode().strip() if done.returncode == 0 else ""


def toggles(s, nested, keys, what):
    """Each press flips the window's visibility; returns how many of PRESSES did."""
    done = 0
    for n in range(PRESSES):
        want = not s.main_window_visible()
        nested.type(*keys)
        start = time.monotonic()
        while time.monotonic() - start < REACT and s.main_window_visible() != want:
            time.sleep(0.02)
        if s.main_window_visible() == want:
            done += 1
        else:
            print(f"{what}: press {n + 1} did not {'show' if want else 'hide'} the window", file=sys.stderr)
        # A person's next press: the window has settled (a show maps and focuses it).
        time.sleep(0.3)
    return done


def main():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="larkspan-keys-") as root:
        nested = NestedServer()
        try:
            with Session(root) as s:
                s.env["DISPLAY"] = nested.display
                stderr_path = ARTIFACTS / "program-stderr-keys.txt"
                program = start_program(PROGRAM, s, stderr_path)
                try:
                    run_steps(s, nested, program)
                finally:
                    stop_program(program)
        finally:
            nested.stop()
    print("ok")


def run_steps(s, nested, program):
    wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists())
    # The socket is there before the toolkit starts; the grab comes at the end of the
    # start. Pressed until the window shows, then hidden again, it is ready to count.
    start = time.monotonic()
    while not s.main_window_visible():
        if time.monotonic() - start > 30:
            fail("the shortcut never showed the window")
        nested.type("ctrl", "shift", "v")
        time.sleep(1)
    nested.type("ctrl", "shift", "v")
    wait_for("the shortcut did not hide the window", lambda: not s.main_window_visible())
    time.sleep(0.3)

    done = toggles(s, nested, ("ctrl", "shift", "v"), "quick presses")
    if done != PRESSES:
        fail(f"{done} of {PRESSES} quick presses toggled the window")
    if s.main_window_visible():
        nested.type("ctrl", "shift", "v")
        wait_for("the window did not hide", lambda: not s.main_window_visible())

    # V moves to B's key and B to V's: the program's server sends MappingNotify. Xephyr
    # passes the outer server's keycodes on unchanged, so on the outer map the key that now
    # types V inside is the one called "b".
    s.run("xmodmap", "-e", "keysym v = b B", "-e", "keysym b = v V", timeout=10)
    codes = subprocess.run(["xmodmap", "-pke"], env=s.env, capture_output=True, timeout=10).stdout.decode()
    if not any(line.split("=")[1].split()[:1] == ["v"] for line in codes.splitlines() if "=" in line):
        fail("the keymap change did not take")
    time.sleep(0.5)

    nested.type("ctrl", "shift", "v")  # now Ctrl+Shift+B inside
    time.sleep(STILL)
    if s.main_window_visible():
        fail("the key that no longer types V still opens the window")
    done = toggles(s, nested, ("ctrl", "shift", "b"), "after the keymap change")
    if done != PRESSES:
        fail(f"after the keymap change {done} of {PRESSES} presses toggled the window")


if __name__ == "__main__":
    main()
