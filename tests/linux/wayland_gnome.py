#!/usr/bin/env python3
"""The real program in a GNOME Shell Wayland session: a headless GNOME Shell with
XWayland, a Wayland terminal (foot), an X11 terminal (xterm), the desktop portal with
GNOME's backend, and a keyboard from the compositor's remote-desktop interface
(gnome_keys.py), all on this run's own compositor, X server, session bus and system bus.

usage: wayland_gnome.py PROGRAM ARTIFACT_DIR

GNOME offers no data-control protocol and no virtual keyboard: the program watches and
writes the clipboard through XWayland, which GNOME bridges to the Wayland side, and
presses keys in Wayland applications through the desktop portal's RemoteDesktop
interface, whose GNOME dialog asks the user once.
"""
import re
import subprocess
import sys
import time
from pathlib import Path

from private_session import fail, wait_for
from wayland_run import WaylandRun, as_user, check_shortcut_presses, missing_tools, run_in_temporary_folder

PROGRAM = Path(sys.argv[1])
ARTIFACTS = Path(sys.argv[2])
KEYS = Path(__file__).with_name("gnome_keys.py")
PROPERTIES = "org.freedesktop.DBus.Properties."
NEEDED = ("gnome-shell", "Xwayland", "foot", "xterm", "wl-copy", "wl-paste", "dbus-daemon", "xclip", "xdotool",
          "gdbus", "/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gnome")
# A system bus of the run's own: GNOME Shell asks it for logins, accounts and power, and
# goes on without them.
SYSTEM_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={path}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


class GnomeRun(WaylandRun):
    def __init__(self, root):
        super().__init__(root, ARTIFACTS)
        self.env.update(XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland",
                        DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + str(self.root / "system_bus"))
        (self.root / "system.conf").write_text(SYSTEM_BUS.format(path=self.root / "system_bus"))
        self.keyboard = None
        self.own_folders()

    def start_session(self):
        self.start(["dbus-daemon", "--config-file=" + str(self.root / "system.conf"), "--nofork"],
                   "gnome-system-bus.txt")
        self.start_session_bus("gnome-bus.txt")
        wait_for("the private system bus did not start", lambda: (self.root / "system_bus").exists())
        shell = self.start(["gnome-shell", "--headless", "--wayland", "--virtual-monitor", "1280x800"],
                           "gnome-shell.txt")
        log = ARTIFACTS / "gnome-shell.txt"
        # Its log names the displays it picked.
        _, took = wait_for("GNOME Shell did not start", lambda: shell.poll() is None and re.search(
            "Using Wayland display name", log.read_text()), limit=30)
        print(f"GNOME Shell up after {took:.1f} s")
        display = re.search(r"Using public X11 display (:\d+)", log.read_text()).group(1)
        wayland = re.search(r"Using Wayland display name '([^']+)'", log.read_text()).group(1)
        auth, _ = wait_for("XWayland's authority file is missing",
                           lambda: next((self.root / "runtime").glob(".mutter-Xwaylandauth.*"), None))
        self.env.update(WAYLAND_DISPLAY=wayland, DISPLAY=display, XAUTHORITY=str(auth))
        wait_for("GNOME Shell's remote desktop is not on the bus",
                 lambda: "org.gnome.Mutter.RemoteDesktop" in self.bus_call("org.freedesktop.DBus.ListNames"))
        # The services the bus starts (the portal and its GNOME backend) get the session's
        # displays, as a desktop session's start-up hands them over.
        names = ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE")
        self.bus_call("org.freedesktop.DBus.UpdateActivationEnvironment",
                      "{" + ", ".join(f"'{name}': '{self.env[name]}'" for name in names) + "}")

        # GNOME Shell opens on its overview, which takes the keys; a person leaves it first.
        # It shows the overview once its start-up is done, so this asks until it is hidden.
        def overview_closed():
            if "GNOME Shell started" not in log.read_text():
                return False
            self.bus_call(PROPERTIES + "Set", "org.gnome.Shell", "OverviewActive", "<false>", shell=True)
            return "false" in self.bus_call(PROPERTIES + "Get", "org.gnome.Shell", "OverviewActive", shell=True)

        # (Its start-up waits on services that are not there, seconds on a busy machine.)
        wait_for("the overview did not close", overview_closed, limit=60, step=0.2)
        # Debian's Python, which has PyGObject (python3-gi).
        self.keyboard = subprocess.Popen(as_user(["/usr/bin/python3", str(KEYS)]), env=self.env,
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                         start_new_session=True)
        self.processes.append(self.keyboard)
        if self.keyboard.stdout.readline().strip() != "ready":
            fail("the remote-desktop keyboard did not start")

    def bus_call(self, method, *args, shell=False):
        """Calls the session bus itself, or GNOME Shell with `shell`; gives the answer."""
        where = ["org.gnome.Shell", "/org/gnome/Shell"] if shell else ["org.freedesktop.DBus", "/org/freedesktop/DBus"]
        out = self.run("gdbus", "call", "--session", "--dest", where[0], "--object-path", where[1],
                       "--method", method, *args, capture_output=True)
        return out.stdout.decode()

    def keys(self, *steps):
        self.keyboard.stdin.write(" ".join(steps) + "\n")
        self.keyboard.stdin.flush()
        if self.keyboard.stdout.readline().strip() != "done":
            fail("the remote-desktop keyboard stopped")

    def x11_focus(self):
        """The name of the X11 window with the focus; None while a Wayland window has it."""
        out = self.run("xdotool", "getwindowfocus", "getwindowname", capture_output=True)
        return out.stdout.decode().strip() if out.returncode == 0 else None


def main():
    if missing := missing_tools(NEEDED):
        fail("missing tools: " + " ".join(missing))
    run_in_temporary_folder("larkspan-gnome-", GnomeRun, ARTIFACTS, steps)


def steps(r):
    r.start(["xterm", "-title", "xterm", "-e", "cat"], "gnome-xterm.txt")
    wait_for("xterm did not get the focus", lambda: r.x11_focus() == "xterm")
    program = r.start([str(PROGRAM)], "program-stderr-gnome.txt")
    stderr = ARTIFACTS / "program-stderr-gnome.txt"
    # Without the GlobalShortcuts portal (GNOME 43 has none) it says what to do instead.
    _, took = wait_for("the program did not say how to open its window from a Wayland application",
                       lambda: program.poll() is None
                       and "bind a desktop shortcut to the command larkspan" in stderr.read_text())
    print(f"program up after {took:.1f} s")

    # The window's shortcut from an X11 window: every quick press toggles the window.
    check_shortcut_presses(r)

    # A Wayland terminal that pastes with Ctrl+V, as most applications do (the program
    # cannot tell a Wayland application's kind on GNOME, and presses Ctrl+V).
    pasted = r.root / "home" / "pasted.txt"
    (r.root / "config" / "foot").mkdir()
    (r.root / "config" / "foot" / "foot.ini").write_text(
        "[key-bindings]\nclipboard-paste=Control+v Control+Shift+v\n")
    pasted.touch()
    r.own_folders()
    r.start(["foot", "--app-id=foot", "sh", "-c", f"stty -icanon -echo; exec cat > {pasted}"], "gnome-foot.txt")
    wait_for("foot did not get the focus", lambda: r.x11_focus() is None)

    # Copied on the Wayland side: kept, through GNOME's bridge to XWayland.
    copies = ["copied in a Wayland application", "and a second Wayland copy"]
    for n, text in enumerate(copies):
        r.wl_copy(text)
        _, took = wait_for(f"the Wayland copy {text!r} was not kept", lambda: r.texts() == copies[n::-1])
        print(f"Wayland copy kept after {took * 1000:.0f} ms")

    # A second start shows the window over foot; the item below the newest is chosen with
    # the keys: it is on the Wayland clipboard, and pasted into foot with the portal's
    # keyboard. The first time, GNOME's portal asks whether the program may use the
    # keyboard, and a person says yes; the second time it does not ask again.
    pasted_texts = ""
    for attempt in range(2):
        started = time.monotonic()
        subprocess.run(as_user([str(PROGRAM)]), env=r.env, timeout=30, check=True, capture_output=True)
        wait_for("the second start did not show the main window", r.main_window_visible)
        print(f"second start showed the window after {(time.monotonic() - started) * 1000:.0f} ms")
        wait_for("the main window did not get the focus", lambda: r.x11_focus() == "Larkspan")
        chosen = r.texts()[1]
        # In this session GNOME Shell drops the first key a window gets after it takes
        # the focus (a Wayland one as well as one of XWayland): a Shift goes first.
        r.keys("shift", "@50", "down", "@50", "return")
        _, took = wait_for("the chosen item is not on the Wayland clipboard", lambda: r.wl_paste() == chosen)
        print(f"chosen item readable with wl-paste after {took * 1000:.0f} ms")
        if attempt == 0:
            # The dialog opens on its "Allow remote interaction" switch; Share (Alt+S)
            # needs it on.
            r.keys("?Allow_remote_interaction", "shift", "@50", "space", "!Share", "+alt", "s", "-alt")
            # The paste waits 2 s for the answer; on a busy machine the dialog may take
            # longer, and then the program says it left this paste to the user, and
            # presses nothing.
            landed, took = wait_for("the first choice was neither pasted into foot nor said to be left to the user",
                                    lambda: "pasted" if pasted.read_text() == chosen else
                                    "left" if "this paste is left to you" in stderr.read_text() else None)
            print(f"first paste {landed} {took * 1000:.0f} ms after the dialog was answered")
            if landed == "left":
                time.sleep(1)
                if pasted.read_text():
                    fail(f"a paste left to the user typed {pasted.read_text()!r} into foot")
            else:
                pasted_texts += chosen
        else:
            pasted_texts += chosen
            _, took = wait_for("the chosen item was not pasted into foot the second time",
                               lambda: pasted.read_text() == pasted_texts)
            print(f"pasted into foot {took * 1000:.0f} ms after the choice was on the clipboard")
        # A new copy, so that the next choice is another item.
        r.wl_copy(f"copy {attempt}")
        wait_for(f"copy {attempt} was not kept", lambda: r.texts()[0] == f"copy {attempt}")

    # Stock GNOME shows no tray: the running copy is asked to quit, and saves its history.
    r.run(str(PROGRAM), "--quit", check=True, capture_output=True)
    program.wait(timeout=15)
    if r.texts()[0] != "copy 1":
        fail(f"the history after quitting: {r.texts()}")


if __name__ == "__main__":
    main()
