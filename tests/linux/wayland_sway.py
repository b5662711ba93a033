#!/usr/bin/env python3
"""The real program in a Wayland session: a headless sway (wlroots) with XWayland, a
Wayland terminal (foot), an X11 terminal (xterm) and a virtual keyboard with a US layout
(wayland_keys), all on this run's own compositor, X server and session bus.

usage: wayland_sway.py PROGRAM WAYLAND_KEYS WAYLAND_COPY ARTIFACT_DIR

sway refuses to run as root: when started as root, the compositor and every client run as
the unprivileged user nobody, in a private folder it owns.
"""
import json
import subprocess
import sys
import time
from pathlib import Path

from private_session import fail, wait_for
from wayland_run import WaylandRun, as_user, check_shortcut_presses, missing_tools, run_in_temporary_folder

PROGRAM = Path(sys.argv[1])
KEYS = Path(sys.argv[2])
COPY = Path(sys.argv[3])
ARTIFACTS = Path(sys.argv[4])
NEEDED = ("sway", "Xwayland", "foot", "xterm", "wl-copy", "wl-paste", "dbus-daemon", "swaymsg", "xclip", "xdotool")


class Run(WaylandRun):
    def __init__(self, root):
        super().__init__(root, ARTIFACTS)
        (self.root / "sway.conf").write_text(
            "xwayland force\n"
            # The session's addresses, for the clients this run starts.
            f"exec sh -c 'echo \"$WAYLAND_DISPLAY $DISPLAY $SWAYSOCK\" > {self.root}/addresses'\n")
        self.own_folders()

    def start_session(self):
        bus = self.start_session_bus("sway-bus.txt")
        self.start(["sway", "-c", str(self.root / "sway.conf")], "sway.txt", WLR_BACKENDS="headless",
                   WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        addresses = self.root / "addresses"
        wait_for("sway did not start", lambda: addresses.exists() and len(addresses.read_text().split()) == 3)
        wayland, display, ipc = addresses.read_text().split()
        self.env.update(WAYLAND_DISPLAY=wayland, DISPLAY=display, SWAYSOCK=ipc, XDG_SESSION_TYPE="wayland")
        return bus

    def keys(self, *steps):
        self.run(str(KEYS), *steps, check=True)

    def focused(self):
        """The focused window's app id (Wayland) or class (X11), as sway names it."""
        tree = json.loads(self.run("swaymsg", "-t", "get_tree", capture_output=True).stdout or "{}")
        found = []

        def walk(node):
            if node.get("focused"):
                found.append(node.get("app_id") or (node.get("window_properties") or {}).get("class"))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(tree)
        return found[0] if found else None

    def focus(self, criteria, name):
        self.run("swaymsg", f"{criteria} focus", capture_output=True)
        wait_for(f"{name} did not get the focus", lambda: self.focused() == name)


def main():
    if missing := missing_tools(NEEDED):
        fail("missing tools: " + " ".join(missing))
    run_in_temporary_folder("larkspan-sway-", Run, ARTIFACTS, steps)


def steps(r):
    pasted = r.root / "home" / "pasted.txt"
    # The Wayland terminal reads what is pasted into it byte by byte into a file.
    r.start(["foot", "--app-id=foot", "sh", "-c", f"stty -icanon -echo; exec cat > {pasted}"], "foot.txt")
    wait_for("foot did not open", lambda: r.focused() == "foot")
    pasted_x11 = r.root / "home" / "pasted-x11.txt"
    r.start(["xterm", "-e", "sh", "-c", f"stty -icanon -echo; exec cat > {pasted_x11}"], "xterm.txt")
    wait_for("xterm did not open", lambda: r.focused() == "XTerm")
    r.focus('[app_id="foot"]', "foot")

    program = r.start([str(PROGRAM)], "program-stderr-sway.txt")
    # Set up once it has said that this session has no tray (after the watch began).
    stderr = ARTIFACTS / "program-stderr-sway.txt"
    wait_for("the program did not start",
             lambda: program.poll() is None and "clip: no system tray" in stderr.read_text(errors="replace"))

    # Copied on the Wayland side while a Wayland window has the focus: kept at once, once.
    copies = ["copied in a Wayland application", "and a second Wayland copy"]
    for n, text in enumerate(copies):
        r.wl_copy(text)
        _, took = wait_for(f"the Wayland copy {text!r} was not kept", lambda: r.texts() == copies[n::-1])
        print(f"Wayland copy kept after {took * 1000:.0f} ms")
    # Focus changes do not bring the same text back again.
    r.focus('[class="XTerm"]', "XTerm")
    r.focus('[app_id="foot"]', "foot")
    time.sleep(1)
    if r.texts() != copies[::-1]:
        fail(f"focus changes changed the history: {r.texts()}")

    # A password manager's copy, marked as not to be recorded, is not kept (nor refused:
    # nothing is said about it); the same text unmarked is.
    marked = r.start([str(COPY), "text/plain;charset=utf-8", "correct horse battery",
                      "x-kde-passwordManagerHint", "secret"], "wayland-copy.txt")
    wait_for("the marked copy did not reach the clipboard", lambda: r.wl_paste() == "correct horse battery")
    time.sleep(1)
    if r.texts() != copies[::-1]:
        fail(f"a copy marked secret was kept: {r.texts()}")
    r.wl_copy("unmarked words")
    marked.wait(timeout=10)  # its source was cancelled by the new copy
    copies.append("unmarked words")
    wait_for("a copy after the marked one was not kept", lambda: r.texts() == copies[::-1])

    # A copy in an X11 application, while it has the focus, reaches the Wayland clipboard
    # through the compositor and is kept from there.
    r.focus('[class="XTerm"]', "XTerm")
    r.run("xclip", "-selection", "clipboard", "-i", input=b"copied in an X11 application", check=True,
          stderr=subprocess.DEVNULL)
    copies.append("copied in an X11 application")
    wait_for("the X11 copy was not kept", lambda: r.texts() == copies[::-1])
    r.focus('[app_id="foot"]', "foot")

    # A second start shows the window over foot; the older item is chosen with the keys:
    # it is on the Wayland clipboard, and pasted into foot. foot's clipboard keys are
    # Ctrl+Shift+V, the program's own shortcut: Shift+Insert is pressed instead, with the
    # item put in PRIMARY for it.
    subprocess.run(as_user([str(PROGRAM)]), env=r.env, timeout=30, check=True, capture_output=True)
    wait_for("the second start did not show the main window", r.main_window_visible)
    wait_for("the main window did not get the focus", lambda: r.focused() == "Larkspan")
    r.keys("down", "@50", "return")
    chosen = copies[-2]
    _, took = wait_for("the chosen item is not on the Wayland clipboard", lambda: r.wl_paste() == chosen)
    print(f"chosen item readable with wl-paste after {took * 1000:.0f} ms")
    wait_for("the chosen item was not pasted into foot",
             lambda: pasted.exists() and pasted.read_text() == chosen, limit=5)
    if r.texts() != copies[::-1]:
        fail(f"the program's own write changed the history: {r.texts()}")

    # From the X11 terminal: the choice is pasted with XTest and xterm's Shift+Insert,
    # which pastes PRIMARY; the program sets PRIMARY on the Wayland side just before.
    r.focus('[class="XTerm"]', "XTerm")
    subprocess.run(as_user([str(PROGRAM)]), env=r.env, timeout=30, check=True, capture_output=True)
    wait_for("the second start did not show the main window", r.main_window_visible)
    wait_for("the main window did not get the focus", lambda: r.focused() == "Larkspan")
    # (The window may keep the row lit last time: whichever other item is chosen will do.)
    before = r.wl_paste()
    r.keys("down", "@50", "return")
    chosen, _ = wait_for("the item chosen from xterm is not on the Wayland clipboard",
                         lambda: (r.wl_paste() or before) != before and r.wl_paste())
    if chosen not in copies:
        fail(f"the clipboard holds {chosen!r}, not an item")
    wait_for("the item chosen from xterm was not pasted into it",
             lambda: pasted_x11.exists() and pasted_x11.read_text() == chosen, limit=5)

    # The window's shortcut from an X11 window: every quick press toggles the window.
    r.focus('[class="XTerm"]', "XTerm")
    check_shortcut_presses(r)


if __name__ == "__main__":
    main()
