#!/usr/bin/env python3
"""The window shortcut in a Wayland session (DISPLAY, a private Xvfb, is set by
with_xvfb.sh; the program still draws through X11, as it does through XWayland).

usage: shortcut_portal.py PROGRAM PORTAL_STAND_IN ARTIFACT_DIR

With the desktop's GlobalShortcuts portal on the session bus (a stand-in on the test's
own bus) the program creates a portal session that carries its shortcut, with the
configured combination as the preferred trigger, and binds it where the portal did not
take it from the session; each Activated signal toggles the main window, which carries a
dialog's type hint so that tiling compositors float it. The X11 grab holds the shortcut
until the portal lists it as bound, and again once the desktop closes the session; with
a portal that says yes and binds nothing, or cannot make a session, the grab stays and
the start-up line says how to bind a desktop shortcut. Without the portal, one start-up
line and the settings panel say so too.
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
SHORTCUT = "ctrl+shift+v"


class Portal:
    def __init__(self, s, mode):
        self.process = subprocess.Popen([str(STAND_IN), mode], env=s.env, stdin=subprocess.PIPE,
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

    def quiet(self, start, limit):
        """No line beginning with `start` for `limit` seconds."""
        try:
            line = self.lines.get(timeout=limit).strip()
        except queue.Empty:
            return
        if line.startswith(start):
            fail(f"the portal stand-in said {line!r}")

    def send(self, line):
        self.process.stdin.write(line + "\n")

    def activate(self):
        self.send("activate")
        self.expect("Activated")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


X11_ONLY_LINE = ("clip: Ctrl+Shift+V works only while an X11 app has the focus; to open the window from any "
                 "app, bind a desktop shortcut to the command larkspan (a second start opens the window)\n")


def main():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    # How the desktop behaves, and what the program must then do.
    for mode, check in [("binds", binds),
                        ("binds-at-create", binds_at_create),
                        ("binds-nothing", binds_nothing),
                        ("refuses-session", refuses_session)]:
        with tempfile.TemporaryDirectory(prefix="larkspan-portal-") as root, Session(root) as s:
            s.env["WAYLAND_DISPLAY"] = WAYLAND_DISPLAY
            portal = Portal(s, mode)
            stderr_path = ARTIFACTS / f"program-stderr-portal-{mode}.txt"
            program = start_program(PROGRAM, s, stderr_path)
            try:
                wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists())
                if s.main_window_visible():
                    fail("the main window is visible at start")
                check(s, portal, lambda: stderr_path.read_text(errors="replace"))
            finally:
                stop_program(program)
                portal.stop()
        print(f"{mode}: ok")
    without_portal()
    print("ok")


def created_with_shortcut(portal):
    """The session's creation carries the shortcut, in the form Plasma 5.27 binds."""
    created = portal.expect("CreateSession").split()
    if created[2:] != ["window", "CTRL+SHIFT+v"]:
        fail(f"the session was created with the shortcuts {created[2:]}")
    return created[1]


def toggles_by_portal(s, portal, times=4):
    for n in range(times):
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


def toggles_by_x11_grab(s, why):
    """Ctrl+Shift+V typed in an X11 window shows and hides the window: the grab is held."""
    s.key(SHORTCUT)
    wait_for(f"{why}: the X11 shortcut did not show the main window", s.main_window_visible)
    s.key(SHORTCUT)
    wait_for(f"{why}: the X11 shortcut did not hide the main window", lambda: not s.main_window_visible())


def x11_grab_let_go(s):
    """Once the desktop binds the shortcut, the X11 grab is gone: the keys reach the window
    that has the focus, and the main window stays hidden."""
    s.key(SHORTCUT)
    time.sleep(1.0)
    if s.main_window_visible():
        fail("the X11 grab still took Ctrl+Shift+V after the desktop had bound it")


def binds(s, portal, errors):
    session = created_with_shortcut(portal)
    portal.expect(f"ListShortcuts {session}")
    bound = portal.expect("BindShortcuts").split()
    if bound[1:] != [session, "window", "CTRL+SHIFT+v"]:
        fail(f"the shortcut was bound as {bound[1:]}")
    listed = portal.expect("ListShortcuts").split()
    if listed[1:] != [session, "window"]:
        fail(f"after binding the portal listed {listed[1:]}")
    wait_for("no line said that the desktop binds the shortcut",
             lambda: "clip: the desktop binds the window shortcut (CTRL+SHIFT+v)" in errors())
    x11_grab_let_go(s)
    toggles_by_portal(s, portal)
    # The desktop closes the session: the X11 grab comes back, and the line says so.
    portal.send("close")
    portal.expect("Closed")
    wait_for("no line said that the shortcut works in X11 windows only after the session closed",
             lambda: X11_ONLY_LINE in errors())
    toggles_by_x11_grab(s, "after the session closed")
    if "bind a desktop shortcut" in errors().split("closed the GlobalShortcuts")[0]:
        fail("while the portal bound the shortcut the program said to bind a desktop shortcut:\n" + errors())


def binds_at_create(s, portal, errors):
    session = created_with_shortcut(portal)
    listed = portal.expect("ListShortcuts").split()
    if listed[1:] != [session, "window"]:
        fail(f"the portal listed {listed[1:]}")
    wait_for("no line said that the desktop binds the shortcut",
             lambda: "clip: the desktop binds the window shortcut" in errors())
    toggles_by_portal(s, portal)
    # Bound from the session's creation: no bind request, which would open the settings.
    portal.quiet("BindShortcuts", 1.0)


def binds_nothing(s, portal, errors):
    session = created_with_shortcut(portal)
    portal.expect(f"ListShortcuts {session}")
    portal.expect(f"BindShortcuts {session}")
    portal.expect("OpenSettings")
    listed = portal.expect("ListShortcuts").split()
    if listed[1:] != [session]:
        fail(f"the portal listed {listed[1:]}")
    wait_for("no line said how to reach the window from any app", lambda: X11_ONLY_LINE in errors())
    toggles_by_x11_grab(s, "a portal that binds nothing")
    # Asked once: the settings do not open again and again.
    portal.quiet("BindShortcuts", 1.0)


def refuses_session(s, portal, errors):
    portal.expect("CreateSession refused")
    wait_for("no line said how to reach the window from any app", lambda: X11_ONLY_LINE in errors())
    toggles_by_x11_grab(s, "a portal that makes no session")


def without_portal():
    with tempfile.TemporaryDirectory(prefix="larkspan-portal-none-") as root, Session(root) as s:
        s.env["WAYLAND_DISPLAY"] = WAYLAND_DISPLAY
        stderr_path = ARTIFACTS / "program-stderr-no-portal.txt"
        program = start_program(PROGRAM, s, stderr_path)
        try:
            wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists())
            wait_for("no line said how to reach the window from any app",
                     lambda: X11_ONLY_LINE in stderr_path.read_text(errors="replace"))
            toggles_by_x11_grab(s, "without a portal")
        finally:
            stop_program(program)


if __name__ == "__main__":
    main()
