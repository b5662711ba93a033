#!/usr/bin/python3
"""Which applications tell the accessibility bus where their text cursor is: for each
application and way of starting it, with the desktop's accessibility switch (org.a11y.Status
IsEnabled, what "Find the text cursor in every application" sets) off and on, whether the
application is on the bus, whether its focused text is found, and the caret it reports.

The focused text is looked for as the program looks for it (linux/accessible_focus.cpp):
the application whose process owns the focused X window, then its focused descendant
through the Collection interface, else by walking its showing children.

Run it under tests/linux/with_xvfb.sh (a private X server and session bus, on which the
accessibility bus starts); it prints a Markdown table. Needs chromium, firefox-esr and
featherpad. Measurement only: nothing here is a pass or a fail.

usage: with_xvfb.sh /usr/bin/python3 measure_caret.py
"""
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import warnings

import gi

gi.require_version("Atspi", "2.0")
warnings.filterwarnings("ignore", category=DeprecationWarning)
from gi.repository import Atspi  # noqa: E402

TEXT = "first line\nsecond line with the caret here"
WAIT = 25


def run(*args, env=None, check=False):
    return subprocess.run(list(args), env=env, capture_output=True, timeout=20, check=check).stdout.decode().strip()


def set_switch(on):
    run("gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
        "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>" if on else "<false>",
        check=True)


def focused_window_pid():
    window = run("xdotool", "getwindowfocus")
    pid = run("xdotool", "getwindowpid", window) if window else ""
    return int(pid) if pid.isdigit() else 0


def focused_in(root, limit=4000):
    """The focused descendant: Collection first, else a walk of the showing children."""
    collection = root.get_collection_iface()
    if collection is not None:
        try:
            states = Atspi.StateSet.new([Atspi.StateType.FOCUSED])
            rule = Atspi.MatchRule.new(states, Atspi.CollectionMatchType.ALL, {}, Atspi.CollectionMatchType.ALL,
                                       [], Atspi.CollectionMatchType.ALL, [], Atspi.CollectionMatchType.ALL, False)
            found = collection.get_matches(rule, Atspi.CollectionSortOrder.CANONICAL, 1, True)
            if found:
                return found[0], "collection"
        except gi.repository.GLib.Error:
            pass
    stack = [root]
    seen = 0
    while stack and seen < limit:
        node = stack.pop()
        seen += 1
        if node is None:
            continue
        try:
            states = node.get_state_set()
            if node is not root and states.contains(Atspi.StateType.FOCUSED):
                return node, "walk"
            if node is not root and not states.contains(Atspi.StateType.SHOWING):
                continue
            count = node.get_child_count()
            stack.extend(node.get_child_at_index(i) for i in reversed(range(min(count, 500))))
        except gi.repository.GLib.Error:
            continue
    return None, ""


def caret_of(accessible):
    text = accessible.get_text_iface()
    if text is None:
        return None
    offset = text.get_caret_offset()
    for at in (offset, offset - 1):
        if at < 0:
            continue
        r = text.get_character_extents(at, Atspi.CoordType.SCREEN)
        if r.height > 0:
            return (r.x + (r.width if at != offset else 0), r.y, r.height)
    return None


def probe(pid):
    """(on the bus, how the focus was found, the caret) for process `pid`."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except gi.repository.GLib.Error:
            continue
        focused, how = focused_in(app)
        if focused is None:
            return True, "", None
        return True, how, caret_of(focused)
    return False, "", None


def measure(name, command, env_extra, switch, scratch):
    env = dict(os.environ, **env_extra)
    set_switch(switch)
    log = open(scratch / f"{name}.log", "wb")
    process = subprocess.Popen(command, env=env, stdout=log, stderr=log, start_new_session=True)
    log.close()
    result = (False, "", None)
    try:
        end = time.monotonic() + WAIT
        clicked = False
        while time.monotonic() < end:
            time.sleep(1)
            pid = focused_window_pid()
            if not pid:
                # No window manager here: an application that does not take the focus
                # itself is given it.
                for window in run("xdotool", "search", "--onlyvisible", "--pid", str(process.pid)).split():
                    run("xdotool", "windowfocus", window)
                continue
            if not clicked:
                # Into the text, then to the end of its second line.
                window = run("xdotool", "getwindowfocus")
                run("xdotool", "windowsize", window, "900", "600")
                run("xdotool", "mousemove", "--window", window, "200", "200", "click", "1")
                run("xdotool", "key", "ctrl+End")
                clicked = True
                time.sleep(2)
            result = probe(pid)
            if result[2] is not None:
                break
    finally:
        os.killpg(process.pid, 15)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, 9)
            process.wait()
    return result


def main():
    Atspi.init()
    with tempfile.TemporaryDirectory(prefix="larkspan-caret-") as root:
        scratch = Path(root)
        page = scratch / "page.html"
        page.write_text("<!doctype html><title>t</title><textarea autofocus rows=8 cols=60>" + TEXT + "</textarea>")
        plain = scratch / "note.txt"
        plain.write_text(TEXT)
        home = scratch / "home"
        home.mkdir()
        base = {"HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config"), "XDG_CACHE_HOME": str(home / ".cache")}
        chromium = ["chromium", "--no-sandbox", "--no-first-run", "--disable-gpu", "--password-store=basic",
                    f"--user-data-dir={scratch / 'chromium'}", page.as_uri()]
        firefox = ["firefox-esr", "--no-remote", "--profile", str(scratch / "firefox"), page.as_uri()]
        (scratch / "firefox").mkdir()
        cases = [
            ("Chromium", "chromium", chromium, {}),
            ("Chromium --force-renderer-accessibility", "chromium-force",
             chromium[:1] + ["--force-renderer-accessibility"] + chromium[1:], {}),
            ("Chromium --force-renderer-accessibility, ACCESSIBILITY_ENABLED=1", "chromium-env",
             chromium[:1] + ["--force-renderer-accessibility"] + chromium[1:], {"ACCESSIBILITY_ENABLED": "1"}),
            ("Firefox ESR", "firefox", firefox, {}),
            ("Firefox ESR, GNOME_ACCESSIBILITY=1", "firefox-env", firefox, {"GNOME_ACCESSIBILITY": "1"}),
            ("FeatherPad (Qt 5)", "featherpad", ["featherpad", str(plain)], {}),
            ("FeatherPad, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "featherpad-env", ["featherpad", str(plain)],
             {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}),
        ]
        only = sys.argv[1:]
        print("| Application | Switch | On the bus | Focused text | Caret (x, y, height) |")
        print("|---|---|---|---|---|")
        for title, name, command, env in cases:
            if only and name not in only:
                continue
            for switch in (False, True):
                (scratch / "chromium").mkdir(exist_ok=True)
                on_bus, how, caret = measure(f"{name}-{int(switch)}", command, dict(base, **env), switch, scratch)
                print(f"| {title} | {'on' if switch else 'off'} | {'yes' if on_bus else 'no'} | "
                      f"{how or 'not found'} | {caret if caret else '—'} |", flush=True)
        set_switch(False)


if __name__ == "__main__":
    main()
