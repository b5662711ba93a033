#!/usr/bin/env python3
"""The main window's own handling under a window manager, on two monitors: it resizes from
its edges and corners, a drag that ends off screen leaves its bar within reach, and "By the
mouse" opens it on the pointer's monitor.

A nested Xephyr with two 800 x 600 outputs side by side, joined by Xinerama (the monitor
edge at x = 800), hosts openbox and the program on a session bus of this run. The mouse is
the nested server's own pointer, moved and pressed with xdotool there.

usage: window_handling.py PROGRAM ARTIFACT_DIR
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from private_session import APP_ID, Session, fail, start_program, start_xephyr, stop_groups, stop_program, wait_for

PROGRAM = Path(sys.argv[1])
ARTIFACTS = Path(sys.argv[2])
OUTER = os.environ["DISPLAY"]
# Generous: the machine that runs this is shared and often loaded.
DEADLINE = 30
OUTPUT = (800, 600)
# The middle of the top bar, and a point on it left of its title, clear of the resize band.
BAR_MIDDLE = 20
BAR_EMPTY_X = 8
# The window manager gets a moment to follow the pointer.
SETTLE = 0.5


def out(s, *args):
    """A command's output, or "" when it fails (a window may be gone meanwhile)."""
    done = subprocess.run(list(args), env=s.env, capture_output=True, timeout=20)
    return done.stdout.decode(errors="replace") if done.returncode == 0 else ""


def geometry(s, window):
    """The window's outer position (its top-left corner on the screen) and size."""
    info = out(s, "xwininfo", "-id", window)
    if not info:
        return None
    number = lambda label: int(re.search(rf"{label}:\s+(-?\d+)", info).group(1))
    return number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")


def main_window(s):
    found = out(s, "xdotool", "search", "--onlyvisible", "--name", "^Larkspan$").split()
    return found[0] if found else None


def pointer(s, *steps):
    """Moves the pointer through `steps`: (x, y) to move there, "down" or "up" for the left
    button; each move in small strides, as a hand moves it."""
    here = None
    for step in steps:
        if step in ("down", "up"):
            s.run("xdotool", "mouse" + step, "1", timeout=10)
            time.sleep(0.15)
            continue
        x, y = step
        if here is None:
            s.run("xdotool", "mousemove", "--sync", str(x), str(y), timeout=10)
        else:
            for i in range(1, 9):
                s.run("xdotool", "mousemove", str(here[0] + (x - here[0]) * i // 8),
                      str(here[1] + (y - here[1]) * i // 8), timeout=10)
                time.sleep(0.03)
        here = (x, y)
    time.sleep(SETTLE)


def show_window(s):
    """A second start shows the running program's window."""
    second = subprocess.run([str(PROGRAM)], env=s.env, capture_output=True, timeout=DEADLINE)
    if second.returncode != 0:
        fail(f"a second start failed: {second.stderr.decode(errors='replace')}")
    window, _ = wait_for("the main window did not show", lambda: main_window(s), DEADLINE)
    wait_for("the main window did not settle", lambda: geometry(s, window), DEADLINE)
    time.sleep(SETTLE)
    return window


def hide_window(s, window):
    s.run("xdotool", "key", "Escape", timeout=10)
    wait_for("Escape did not hide the window", lambda: main_window(s) is None, DEADLINE)


def on_left_output(g):
    x, y, width, _ = g
    return 0 <= x and x + width <= OUTPUT[0] and 0 <= y


def step_by_the_mouse(s):
    """The pointer near the right edge of the left output: the window opens on that one."""
    pointer(s, (780, 300))
    window = show_window(s)
    g = geometry(s, window)
    print(f"by the mouse at (780, 300): the window at {g}")
    if not on_left_output(g):
        fail(f"with the pointer on the left output at (780, 300) the window lies at {g}, across the edge at 800")
    pointer(s, (1000, 200))
    hide_window(s, window)
    window = show_window(s)
    g = geometry(s, window)
    print(f"by the mouse at (1000, 200): the window at {g}")
    if not (g[0] >= OUTPUT[0] and g[0] + g[2] <= 2 * OUTPUT[0]):
        fail(f"with the pointer on the right output at (1000, 200) the window lies at {g}")
    return window


def step_resize(s, window):
    """Its right edge and its bottom-right corner, each dragged by the left button."""
    x, y, width, height = geometry(s, window)
    pointer(s, (x + width - 2, y + height // 2), "down", (x + width + 58, y + height // 2), "up")
    g = geometry(s, window)
    print(f"right edge dragged 60 px: {(x, y, width, height)} -> {g}")
    if g is None or abs(g[2] - (width + 60)) > 4 or g[3] != height or g[0] != x:
        fail(f"a drag of the right edge by 60 px made {(x, y, width, height)} into {g}")
    if main_window(s) != window:
        fail("the resize hid the window")
    x, y, width, height = g
    pointer(s, (x + width - 2, y + height - 2), "down", (x + width - 42, y + height - 32), "up")
    g = geometry(s, window)
    print(f"bottom-right corner dragged by (-40, -30): {(x, y, width, height)} -> {g}")
    if g is None or abs(g[2] - (width - 40)) > 4 or abs(g[3] - (height - 30)) > 4 or g[:2] != (x, y):
        fail(f"a drag of the bottom-right corner by (-40, -30) made {(x, y, width, height)} into {g}")
    # A press inside the window well away from its edges resizes nothing.
    x, y, width, height = g
    pointer(s, (x + width // 2, y + height // 2), "down", (x + width // 2 + 30, y + height // 2 + 30), "up")
    if geometry(s, window)[2:] != (width, height):
        fail(f"a drag inside the list changed the size: {g} -> {geometry(s, window)}")


def step_drag_off_screen(s, window):
    """The bar dragged past the right edge of the right output: the window manager lets it
    go there while the button is held; when it is let go the bar comes back inside the
    work area. A drag on the status line moves nothing."""
    x, y, width, height = geometry(s, window)
    # The status line at the bottom moves nothing.
    pointer(s, (x + width // 2, y + height - 8), "down", (x + width // 2 - 120, y + height - 108), "up")
    if geometry(s, window)[:2] != (x, y):
        fail(f"a drag on the status line moved the window from {(x, y)} to {geometry(s, window)[:2]}")
    at = (x + BAR_EMPTY_X, y + BAR_MIDDLE)
    end = (2 * OUTPUT[0] - 2, 300)
    pointer(s, at, "down", (at[0] + 40, at[1] + 10), end)
    during = geometry(s, window)
    print(f"bar dragged to {end}, button held: the window at {during}")
    if during[0] + during[2] <= 2 * OUTPUT[0]:
        fail(f"the window manager did not carry the window past the edge: {during}")
    pointer(s, "up")

    def back():
        g = geometry(s, window)
        return g if g and g[0] >= 0 and g[0] + g[2] <= 2 * OUTPUT[0] and 0 <= g[1] <= OUTPUT[1] - BAR_MIDDLE else None

    g, took = wait_for(f"after a drag that ended past the screen's edge the bar stays off screen: "
                       f"{geometry(s, window)}", back, 5)
    print(f"released: the window at {g}, {took:.2f} s after the release")
    if main_window(s) != window:
        fail("the drag hid the window")


def main():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="larkspan-window-") as root, Session(root) as s:
        xephyr, display = start_xephyr(OUTPUT, env=dict(os.environ, DISPLAY=OUTER), screens=2)
        s.env["DISPLAY"] = display
        folder = s.root / "data" / APP_ID
        folder.mkdir(parents=True)
        (folder / "settings.json").write_text(json.dumps({"window_at": "mouse"}))
        processes = [xephyr]
        program = None
        try:
            heads = out(s, "xdpyinfo", "-ext", "XINERAMA")
            if len(re.findall(r"head #\d", heads)) != 2:
                fail(f"the nested server does not show two outputs: {heads[-300:]!r}")
            log = open(ARTIFACTS / "window-openbox.log", "wb")
            processes.append(subprocess.Popen(["openbox"], env=s.env, stdout=log, stderr=log, start_new_session=True))
            log.close()
            wait_for("openbox did not take the screen",
                     lambda: "window id" in out(s, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), DEADLINE)
            program = start_program(PROGRAM, s, ARTIFACTS / "program-stderr-window.txt")
            wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists(), DEADLINE)
            window = step_by_the_mouse(s)
            step_resize(s, window)
            step_drag_off_screen(s, window)
        except SystemExit:
            subprocess.run(["import", "-window", "root", str(ARTIFACTS / "window-failure.png")], env=s.env,
                           timeout=30, check=False)
            raise
        finally:
            if program is not None:
                stop_program(program)
            stop_groups(processes)
    print("ok")


if __name__ == "__main__":
    main()
