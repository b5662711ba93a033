#!/usr/bin/env python3
"""The real program in a Wayland session: a headless sway (wlroots) with XWayland, a
Wayland terminal (foot), an X11 terminal (xterm) and a virtual keyboard with a US layout
(wayland_keys), all on this run's own compositor, X server and session bus.

usage: wayland_sway.py PROGRAM WAYLAND_KEYS WAYLAND_COPY ARTIFACT_DIR

sway refuses to run as root: when started as root, the compositor and every client run as
the unprivileged user nobody, in a private folder it owns.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from private_session import APP_ID, fail, private_environment, stop_groups, wait_for

PROGRAM = Path(sys.argv[1])
KEYS = Path(sys.argv[2])
COPY = Path(sys.argv[3])
ARTIFACTS = Path(sys.argv[4])
USER = 65534  # nobody
NEEDED = ("sway", "Xwayland", "foot", "xterm", "wl-copy", "wl-paste", "dbus-daemon", "swaymsg", "xclip", "xdotool")
# The chord of the window's shortcut, held 100 ms as a quick press does.
SHORTCUT_PRESS = ["+ctrl", "+shift", "+v", "@100", "-v", "-shift", "-ctrl"]
SHORTCUT_PRESSES = 10


def as_user(command):
    if os.geteuid() != 0:
        return command
    return ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups", *command]


class Run:
    """One compositor and its clients; every process is ended by its id in stop()."""

    def __init__(self, root):
        self.root = Path(root)
        self.env = private_environment(self.root, display="")
        self.processes = []
        self.history = self.root / "data" / APP_ID / "history.json"
        self.socket = self.root / "runtime" / (APP_ID + ".sock")
        (self.root / "data" / APP_ID).mkdir(parents=True)
        # Automatic paste on, so that a choice is pasted into the terminal it came from.
        (self.root / "data" / APP_ID / "settings.json").write_text(json.dumps({"auto_paste": True}))
        (self.root / "sway.conf").write_text(
            "xwayland force\n"
            # The session's addresses, for the clients this run starts.
            f"exec sh -c 'echo \"$WAYLAND_DISPLAY $DISPLAY $SWAYSOCK\" > {self.root}/addresses'\n")
        if os.geteuid() == 0:
            os.chmod(self.root, 0o755)
            for folder, dirs, files in os.walk(self.root):
                for name in [folder, *(os.path.join(folder, n) for n in dirs + files)]:
                    os.chown(name, USER, USER)

    def start(self, command, log, **env):
        with open(ARTIFACTS / log, "wb") as out:
            process = subprocess.Popen(as_user(command), env={**self.env, **env}, stdout=out,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(process)
        return process

    def run(self, *command, **kw):
        return subprocess.run(as_user(list(command)), env=self.env, timeout=20, **kw)

    def start_session(self):
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--address=" + self.env["DBUS_SESSION_BUS_ADDRESS"]],
                         "sway-bus.txt")
        wait_for("the private session bus did not start", lambda: Path(self.env["XDG_RUNTIME_DIR"], "bus").exists())
        self.start(["sway", "-c", str(self.root / "sway.conf")], "sway.txt", WLR_BACKENDS="headless",
                   WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        addresses = self.root / "addresses"
        wait_for("sway did not start", lambda: addresses.exists() and len(addresses.read_text().split()) == 3)
        wayland, display, ipc = addresses.read_text().split()
        self.env.update(WAYLAND_DISPLAY=wayland, DISPLAY=display, SWAYSOCK=ipc, XDG_SESSION_TYPE="wayland")
        return bus

    def stop(self):
        # By process group: sway forks itself and its XWayland, a terminal its shell, the
        # program its web views.
        stop_groups(self.processes)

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


def main():
    missing = [tool for tool in NEEDED if shutil.which(tool) is None]
    if missing:
        fail("missing tools: " + " ".join(missing))
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="larkspan-sway-") as root:
        r = Run(root)
        try:
            r.start_session()
            steps(r)
        finally:
            r.stop()
    print(f"ok ({time.monotonic() - started:.1f} s)")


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
    # it is on the Wayland clipboard, and pasted into foot with foot's own paste keys.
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
    # which pastes PRIMARY; the program sets both on the Wayland side.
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
    missed = []
    for press in range(1, SHORTCUT_PRESSES + 1):
        was = r.main_window_visible()
        r.keys(*SHORTCUT_PRESS)
        deadline = time.monotonic() + 3
        while r.main_window_visible() == was and time.monotonic() < deadline:
            time.sleep(0.05)
        if r.main_window_visible() == was:
            missed.append(press)
        time.sleep(0.2)
    toggled = SHORTCUT_PRESSES - len(missed)
    print(f"shortcut: {toggled} of {SHORTCUT_PRESSES} presses toggled the window")
    if toggled != SHORTCUT_PRESSES:
        fail(f"the shortcut toggled the window {toggled} times in {SHORTCUT_PRESSES} presses (missed: {missed})")


if __name__ == "__main__":
    main()
