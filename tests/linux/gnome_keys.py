#!/usr/bin/env python3
"""A keyboard for the GNOME Shell test: presses keys through the compositor's own
remote-desktop interface (org.gnome.Mutter.RemoteDesktop on the session bus), which a
headless GNOME Shell offers in place of a virtual keyboard protocol. Its keys reach the
focused window, XWayland's included, as a person's keyboard would.

It runs until its input ends, since the compositor drops the keyboard when its client
leaves the bus. Each input line is a list of steps; "done" is printed after each line.
  +KEY    press KEY       -KEY   release KEY       KEY   press and release KEY
  @MS     wait MS milliseconds
  ?NAME   wait until the focused control of an active window is called NAME (through
          AT-SPI; "_" stands for a space), at most 10 s
  !NAME   the same, until a button called NAME can be pressed
KEY: ctrl shift alt v s down up return escape insert tab space, or a Linux input key code.
"""
import sys
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

NAMES = {"ctrl": 29, "shift": 42, "alt": 56, "v": 47, "s": 31, "down": 108, "up": 103,
         "return": 28, "escape": 1, "insert": 110, "tab": 15, "space": 57}
SERVICE = "org.gnome.Mutter.RemoteDesktop"


def children(node):
    return [child for child in (node.get_child_at_index(i) for i in range(node.get_child_count())) if child]


def holds(node, matches, depth=0):
    """Whether `node` or a control below it matches."""
    return matches(node) or (depth < 12 and any(holds(child, matches, depth + 1) for child in children(node)))


def focused(name):
    return lambda node: node.get_name() == name and node.get_state_set().contains(Atspi.StateType.FOCUSED)


def pressable(name):
    return lambda node: (node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name().endswith(name)
                         and node.get_state_set().contains(Atspi.StateType.SENSITIVE))


def wait_until(matches, what):
    """Waits until an active window holds a control that matches."""
    deadline = time.monotonic() + 10
    while not any(holds(window, matches) for application in children(Atspi.get_desktop(0))
                  for window in children(application) if window.get_state_set().contains(Atspi.StateType.ACTIVE)):
        if time.monotonic() > deadline:
            sys.exit(f"gnome_keys: {what}")
        time.sleep(0.1)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, args=None, reply=None):
        return bus.call_sync(SERVICE, path, interface, method, args,
                             GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)

    session, = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession", reply="(o)").unpack()
    call(session, SERVICE + ".Session", "Start")

    def key(code, down):
        call(session, SERVICE + ".Session", "NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, down)))

    # The compositor drops the first key of a keyboard it has just made: a Shift goes first.
    key(NAMES["shift"], True)
    key(NAMES["shift"], False)
    time.sleep(0.1)
    print("ready", flush=True)
    for line in sys.stdin:
        for step in line.split():
            if step[0] == "@":
                time.sleep(int(step[1:]) / 1000)
                continue
            if step[0] in "?!":
                name = step[1:].replace("_", " ")
                if step[0] == "?":
                    wait_until(focused(name), f"{name!r} never had the focus")
                else:
                    wait_until(pressable(name), f"{name!r} was never there to press")
                continue
            name = step[1:] if step[0] in "+-" else step
            code = NAMES[name] if name in NAMES else int(name)
            if step[0] != "-":
                key(code, True)
            if step[0] != "+":
                key(code, False)
        print("done", flush=True)


if __name__ == "__main__":
    main()
