#!/usr/bin/env python3
"""The real program in a KDE Plasma Wayland session: a headless KWin (kwin_wayland
--virtual) with XWayland, the desktop portal with KDE's backend and KWin's global
shortcuts (kglobalaccel), all on this run's own compositor, X server and session bus.

usage: wayland_kwin.py PROGRAM ARTIFACT_DIR

Plasma 5.27's GlobalShortcuts portal binds only the shortcuts given when the session is
created, and its bind request opens System Settings: the program must hand the shortcut
over at creation, never ask to bind it at start, and drop its X11 grab only once the
portal lists the shortcut. A press of the bound shortcut is played through kglobalaccel's
own interface (what KWin calls when the keys are typed), so each one travels the road
desktop -> portal -> program.

The installed kwin_wayland carries a file capability (cap_sys_resource) that a container's
bounding set may lack, and then the kernel refuses to start it; the run starts a copy,
which has none (KWin then goes without raising its own limits).
"""
import re
import shutil
import sys
import time
from pathlib import Path

from private_session import fail, wait_for
from wayland_run import WaylandRun, missing_tools, run_in_temporary_folder

PROGRAM = Path(sys.argv[1])
ARTIFACTS = Path(sys.argv[2])
NEEDED = ("kwin_wayland", "Xwayland", "wl-copy", "wl-paste", "dbus-daemon", "dbus-monitor", "xdotool", "gdbus",
          "/usr/libexec/xdg-desktop-portal", "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde")
# Run by KWin once its displays are up: it hands them over and stays while the session runs.
SESSION_SCRIPT = """#!/bin/sh
printf '%s\\n%s\\n' "$DISPLAY" "$XAUTHORITY" > "{displays}.part" && mv "{displays}.part" "{displays}"
exec sleep 100000
"""


class KwinRun(WaylandRun):
    def __init__(self, root):
        super().__init__(root, ARTIFACTS)
        self.env.update(XDG_CURRENT_DESKTOP="KDE", XDG_SESSION_TYPE="wayland", KDE_FULL_SESSION="true")
        self.kwin = self.root / "kwin_wayland"
        shutil.copy(shutil.which("kwin_wayland"), self.kwin)
        self.displays = self.root / "displays"
        (self.root / "session.sh").write_text(SESSION_SCRIPT.format(displays=self.displays))
        (self.root / "session.sh").chmod(0o755)
        self.own_folders()

    def start_session(self):
        self.start_session_bus("kwin-bus.txt")
        started = time.monotonic()
        self.start([str(self.kwin), "--virtual", "--xwayland", "--socket", "wayland-kwin", "--width", "1280",
                    "--height", "800", "--exit-with-session", str(self.root / "session.sh")], "kwin.txt")
        wait_for("KWin did not start its session", self.displays.exists, limit=60, step=0.2)
        display, auth = self.displays.read_text().split("\n")[:2]
        self.env.update(WAYLAND_DISPLAY="wayland-kwin", DISPLAY=display)
        if auth:
            self.env["XAUTHORITY"] = auth
        print(f"KWin up after {time.monotonic() - started:.1f} s (X11 display {display})")
        names = ("WAYLAND_DISPLAY", "DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "KDE_FULL_SESSION")
        self.bus_call("/org/freedesktop/DBus", "org.freedesktop.DBus.UpdateActivationEnvironment",
                      "{" + ", ".join(f"'{name}': '{self.env[name]}'" for name in names if name in self.env) + "}")
        # A Plasma session starts the portal with the desktop; here the bus starts it, and
        # the program is started once it answers (it starts its backends one by one).
        started = time.monotonic()
        answer = self.bus_call("/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties.Get",
                               "org.freedesktop.portal.GlobalShortcuts", "version",
                               dest="org.freedesktop.portal.Desktop", timeout=60)
        if "uint32" not in answer:
            fail(f"the desktop portal has no GlobalShortcuts interface: {answer!r}")
        print(f"the desktop portal answered after {time.monotonic() - started:.1f} s")

    def bus_call(self, path, method, *args, dest="org.freedesktop.DBus", timeout=20):
        out = self.run("gdbus", "call", "--session", "--timeout", str(timeout), "--dest", dest, "--object-path",
                       path, "--method", method, *args, capture_output=True)
        return out.stdout.decode()

    def invoke(self, component, action):
        """What kglobalaccel does when the shortcut's keys are typed in KWin."""
        self.bus_call(component, "org.kde.kglobalaccel.Component.invokeShortcut", action, dest="org.kde.kglobalaccel")


def main():
    if missing := missing_tools(NEEDED):
        fail("missing tools: " + " ".join(missing))
    run_in_temporary_folder("larkspan-kwin-", KwinRun, ARTIFACTS, steps)


def steps(r):
    calls = ARTIFACTS / "kwin-portal-calls.txt"
    r.start(["dbus-monitor", "--session", "interface='org.freedesktop.portal.GlobalShortcuts'"], calls.name)
    time.sleep(0.5)
    program = r.start([str(PROGRAM)], "program-stderr-kwin.txt")
    stderr = ARTIFACTS / "program-stderr-kwin.txt"
    line, took = wait_for("the program said nothing of its window shortcut",
                          lambda: program.poll() is None and re.search(
                              r"clip: (the desktop binds the window shortcut.*|.*works only while an X11 app.*)",
                              stderr.read_text()), limit=30)
    print(f"after {took:.1f} s: {line.group(0)}")
    if "the desktop binds" not in line.group(0):
        fail("Plasma's portal did not bind the window shortcut:\n" + stderr.read_text())

    # The shortcut lives in kglobalaccel under the session's component, with its keys.
    components = r.bus_call("/kglobalaccel", "org.kde.KGlobalAccel.allComponents", dest="org.kde.kglobalaccel")
    component = next(iter(re.findall(r"/component/larkspan\w*", components)), None)
    if component is None:
        fail(f"kglobalaccel has no component of the program: {components}")
    infos = r.bus_call(component, "org.kde.kglobalaccel.Component.allShortcutInfos", dest="org.kde.kglobalaccel")
    print(f"kglobalaccel: {component}: {infos.strip()}")
    if "'window'" not in infos:
        fail("the window shortcut is not among the component's shortcuts")

    missed = []
    for press in range(1, 11):
        was = r.main_window_visible()
        r.invoke(component, "window")
        deadline = time.monotonic() + 3
        while r.main_window_visible() == was and time.monotonic() < deadline:
            time.sleep(0.05)
        if r.main_window_visible() == was:
            missed.append(press)
        time.sleep(0.2)
    print(f"shortcut through the portal: {10 - len(missed)} of 10 presses toggled the window")
    if missed:
        fail(f"presses {missed} of the bound shortcut did not toggle the window")

    # Bound at the session's creation: never asked to bind, which would open System Settings.
    if "member=BindShortcuts" in calls.read_text():
        fail("the program asked Plasma's portal to bind the shortcut (it opens System Settings)")
    if "member=CreateSession" not in calls.read_text():
        fail("the bus monitor saw no portal call at all")

    # The clipboard, as the README's KDE column reports it.
    copies = ["copied in a Wayland application", "and a second Wayland copy"]
    for n, text in enumerate(copies):
        r.wl_copy(text)
        _, took = wait_for(f"the Wayland copy {text!r} was not kept", lambda: r.texts()[:n + 1] == copies[n::-1])
        print(f"Wayland copy kept after {took * 1000:.0f} ms")

    r.run(str(PROGRAM), "--quit", check=True, capture_output=True)
    program.wait(timeout=15)


if __name__ == "__main__":
    main()
