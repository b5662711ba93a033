#!/usr/bin/env python3
"""The window shortcut in a Wayland session (DISPLAY, a private Xvfb, is set by
with_xvfb.sh; the program still draws through X11, as it does through XWayland).

usage: shortcut_portal.py PROGRAM PORTAL_STAND_IN ARTIFACT_DIR

With the desktop's GlobalShortcuts portal on the session bus (a stand-in on the test's
own bus) the program creates a portal session and binds its shortcut with the configured
combination as the preferred trigger; each Activated signal toggles the main window,
which carries a dialog's type hint so that tiling compositors float it. Without the
portal, one start-up line and the settings panel say how to bind a desktop shortcut to
the command larkspan.
"""
import queue
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from private_session import Session, fail, start_program, stop_program, wait_for

PROGRAM = Path(sys.argv[1])
STAND_IN = Path(sys.argv[2])
ARTIFACTS = Path(sys.argv[3])
# No compositor listens there: the program only needs to know it runs in a Wayland
# session, and draws through the private X server.
WAYLAND_DISPLAY = "wayland-none"


class Portal:
    def __init__(self, s):
        self.process = subprocess.Popen([str(STAND_IN)], env=s.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        # Its lines are read on a thread of their own, so that waiting for one can end.
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line) for line in self.process.stdout],
                         daemon=True).start()
        self.expect("ready")

    def expect(self, start, limit=20):
        """The stand-in's next line, which must begin with `start`."""
        try:
            line = self.lines.get(timeout=limit).strip()
        except queue.Empty:
            fail(f"the portal stand-in said nothing in {limit} s (waiting for {start}…)")
        if not line.startswith(start):
            fail(f"the portal stand-in said {line!r}, not {start}…")
        return line

    def activate(self):
        self.process.stdin.write("activate\n")
        self.expect("Activated")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def main():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="larkspan-portal-") as root, Session(root) as s:
        s.env["WAYLAND_DISPLAY"] = WAYLAND_DISPLAY
        portal = Portal(s)
        stderr_path = ARTIFACTS / "program-stderr-portal.txt"
        program = start_program(PROGRAM, s, stderr_path)
        try:
            with_portal(s, portal, program)
        finally:
            stop_program(program)
            portal.stop()
        errors = stderr_path.read_text(errors="replace")
        if "bind a desktop shortcut" in errors:
            fail("with the portal the program still says to bind a desktop shortcut:\n" + errors)
    without_portal()
    print("ok")


def with_portal(s, portal, program):
    session = portal.expect("CreateSession").split()[1]
    bound = portal.expect("BindShortcuts").split()
    if bound[1:] != [session, "window", "CTRL+SHIFT+v"]:
        fail(f"the shortcut was bound as {bound[1:]}")
    wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists())
    if s.main_window_visible():
        fail("the main window is visible at start")

    for n in range(4):
        want = n % 2 == 0
        portal.activate()
        wait_for(f"Activated number {n + 1} did not {'show' if want else 'hide'} the main window",
                 lambda: s.main_window_visible() == want)
        if want:
            window = s.run("xdotool", "search", "--onlyvisible", "--name", "^Larkspan$", capture_output=True,
                           timeout=10).stdout.split()[0].decode()
            kind = s.run("xprop", "-id", window, "_NET_WM_WINDOW_TYPE", capture_output=True,
                         timeout=10).stdout.decode()
            if "_NET_WM_WINDOW_TYPE_DIALOG" not in kind:
                fail(f"the main window's type in a Wayland session is {kind.strip()}")
        time.sleep(0.3)


def without_portal():
    with tempfile.TemporaryDirectory(prefix="larkspan-portal-none-") as root, Session(root) as s:
        s.env["WAYLAND_DISPLAY"] = WAYLAND_DISPLAY
        stderr_path = ARTIFACTS / "program-stderr-no-portal.txt"
        program = start_program(PROGRAM, s, stderr_path)
        try:
            wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists())
            wait_for("no line said how to reach the window from any app",
                     lambda: "clip: Ctrl+Shift+V works only while an X11 app has the focus; to open the window "
                             "from any app, bind a desktop shortcut to the command larkspan (a second start "
                             "opens the window)\n" in stderr_path.read_text(errors="replace"))
        finally:
            stop_program(program)


if __name__ == "__main__":
    main()
