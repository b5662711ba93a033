#!/usr/bin/env python3
"""The real program as it is used every day: under the openbox window manager with an xfce4
panel whose tray hosts StatusNotifier items, with a full history of 1,000 items, pasting
into the mousepad editor (by Enter, and by a double-click on a row with chromium behind
the window) and into xterm (DISPLAY is set by with_xvfb.sh).

usage: daily_use.py PROGRAM ARTIFACT_DIR

Every step is driven as a user drives it, by keys and pointer clicks on the X server, and
every outcome is read from what the window manager, the panel's tray and the editor show.
The page's buttons are found from the window's geometry and the bar's fixed layout
(ui/app.css: a 40 px top bar, 28 px buttons 2 px apart, 6 px from the right edge).
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from private_session import (APP_ID, Session, fail, gdbus, start_program, stop_groups, stop_program,
                             wait_for)

PROGRAM = Path(sys.argv[1])
ARTIFACTS = Path(sys.argv[2])
SHORTCUT = "ctrl+shift+v"
HISTORY_SIZE = 1000
# Generous: the machine that runs this is shared and often loaded.
DEADLINE = 30
# How long a window that must not hide, or a menu that must not open, is watched.
STILL = 2.0

# The top bar is 40 px high; its controls are 16 px icons centred on its middle line. They
# are found on a picture of the bar, right to left (the window's buttons, then settings,
# the keys list, clear and pause): their positions shift with the window's width and the item count, and
# the minimise button is gone in full screen.
BAR_MIDDLE = 20
CONTROLS = ["close", "max", "full", "min", "gear", "keys", "clear", "pause"]
# The bar's left padding: an empty stretch of the bar itself, not a control.
BAR_EMPTY_X = 6

PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
"""

WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
BUS = ("org.freedesktop.DBus", "/org/freedesktop/DBus")


def out(s, *args):
    """A command's output, or "" when it fails (a window may be gone meanwhile)."""
    done = subprocess.run(list(args), env=s.env, capture_output=True, timeout=20)
    return done.stdout.decode(errors="replace") if done.returncode == 0 else ""


def prepare(s):
    """The data folder holds 1,000 recent items and auto-paste is on; the panel has a task
    list and a tray."""
    folder = s.root / "data" / APP_ID
    folder.mkdir(parents=True)
    now = int(time.time() * 1000)
    items = [{"id": HISTORY_SIZE - n, "text": f"Earlier note {HISTORY_SIZE - n}: line of a daily history",
              "at": now - 60_000 - n * 1000, "kind": "Captured"} for n in range(HISTORY_SIZE)]
    s.history.write_text(json.dumps({"version": 1, "items": items, "next_id": HISTORY_SIZE + 1}))
    (folder / "settings.json").write_text(json.dumps({"auto_paste": True, "keep_days": 30}))
    panel = s.root / "config" / "xfce4" / "xfconf" / "xfce-perchannel-xml"
    panel.mkdir(parents=True)
    (panel / "xfce4-panel.xml").write_text(PANEL_CONFIG)


class Desktop:
    """The session's window manager, panel and editor, each stopped at the end."""

    def __init__(self, s):
        self.s = s
        self.processes = []

    def start(self, name, *args, env=None):
        log = open(ARTIFACTS / f"{name}.log", "wb")
        process = subprocess.Popen(list(args), env=env or self.s.env, stdout=log, stderr=log,
                                   start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def stop(self):
        stop_groups(self.processes)

    def up(self):
        s = self.s
        # The session's own bus (private_session.Session) carries the panel's tray.
        self.start("openbox", "openbox")
        wait_for("openbox did not take the screen",
                 lambda: "window id" in out(s, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), DEADLINE)
        self.start("panel", "xfce4-panel")
        wait_for("the panel's tray did not host StatusNotifier items",
                 lambda: "true" in out(s, "gdbus", "call", "--session", "--dest", BUS[0], "--object-path", BUS[1],
                                       "--method", "org.freedesktop.DBus.NameHasOwner", WATCHER[0]), DEADLINE)


def window_ids(s, *args):
    return out(s, "xdotool", "search", *args).split()


def main_window(s):
    found = window_ids(s, "--onlyvisible", "--name", "^Larkspan$")
    return found[0] if found else None


def active_window(s):
    return out(s, "xdotool", "getactivewindow").strip()


def net_wm_state(s, window):
    return out(s, "xprop", "-id", window, "_NET_WM_STATE")


def geometry(s, window):
    info = out(s, "xwininfo", "-id", window)
    number = lambda label: int(re.search(rf"{label}:\s+(-?\d+)", info).group(1))
    return number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")


def viewable(s, window):
    return "IsViewable" in out(s, "xwininfo", "-id", window)


def bar_icons(s, window):
    """The top bar's icons, right to left, from a picture of the bar: runs of columns that
    hold a light pixel along the icons' band, each as (centre, how many rows it covers).
    Strokes of one icon are at most 8 px apart; two icons, 28 px buttons side by side, at
    least 12 px."""
    width = geometry(s, window)[2]
    band = 12
    shot = ARTIFACTS / "daily-bar.png"
    s.run("import", "-window", window, "-crop", f"{width}x{band}+0+{BAR_MIDDLE - band // 2}", "+repage",
          str(shot), timeout=30)
    grey = s.run("convert", str(shot), "-colorspace", "gray", "-depth", "8", "gray:-", capture_output=True,
                 timeout=30).stdout
    light = lambda x, row: grey[row * width + x] > 70
    runs = []
    for x in range(width):
        rows = {row for row in range(band) if light(x, row)}
        if not rows:
            continue
        if runs and x - runs[-1][1] <= 8:
            runs[-1][1] = x
            runs[-1][2] |= rows
        else:
            runs.append([x, x, rows])
    return [((a + b) // 2, len(rows)) for a, b, rows in reversed(runs)]


def bar_controls(s, window):
    return [centre for centre, _ in bar_icons(s, window)]


def bar_shows_minimise(s, window):
    """The minimise icon is the bar's only flat one: a level line."""
    return any(rows <= 3 for _, rows in bar_icons(s, window))


def click_bar(s, window, control, button=1):
    """Presses a control of the top bar ("empty" is the bar itself) or, for "list", the
    middle of the list."""
    x, y, width, height = geometry(s, window)
    if control == "list":
        at = (x + width // 2, y + height // 2)
    elif control == "empty":
        at = (x + BAR_EMPTY_X, y + BAR_MIDDLE)
    else:
        names = [n for n in CONTROLS if not (n == "min" and "_NET_WM_STATE_FULLSCREEN" in net_wm_state(s, window))]
        centres = bar_controls(s, window)
        if len(centres) < len(names):
            fail(f"the top bar shows {len(centres)} icons at {centres}, not {len(names)}")
        at = (x + centres[names.index(control)], y + BAR_MIDDLE)
    s.run("xdotool", "mousemove", "--sync", str(at[0]), str(at[1]), "click", str(button), timeout=20)
    return at


def stays_visible(s, window, what):
    """The window stays mapped and visible for a while (a hide, when it comes, comes at once)."""
    end = time.monotonic() + STILL
    while time.monotonic() < end:
        if not viewable(s, window) or "_NET_WM_STATE_HIDDEN" in net_wm_state(s, window):
            fail(f"{what} hid the window: {out(s, 'xwininfo', '-id', window)!r}")
        time.sleep(0.1)


def shown_and_focused(s, what):
    """Waits until the main window is visible, drawn and has the keyboard focus."""
    window, took = wait_for(what, lambda: main_window(s), DEADLINE)
    shot = ARTIFACTS / "daily-window.png"

    def drawn():
        s.run("import", "-window", window, str(shot), timeout=30)
        colours = s.run("convert", str(shot), "-format", "%k", "info:", capture_output=True, timeout=30)
        return int(colours.stdout.decode().strip() or 0) > 20

    wait_for(f"{what}: the page was not drawn", drawn, DEADLINE, step=0.3)
    wait_for(f"{what}: the window did not get the focus", lambda: active_window(s) == window, DEADLINE)
    return window, took


def step_paste_into_editor(s, desktop):
    scratch = s.root / "home" / "scratch.txt"
    scratch.write_text("")
    # No settings daemon here: the editor keeps its settings in memory.
    desktop.start("mousepad", "mousepad", str(scratch), env=dict(s.env, GSETTINGS_BACKEND="memory"))
    editor, _ = wait_for("mousepad did not open its window",
                         lambda: (window_ids(s, "--onlyvisible", "--class", "mousepad") or [None])[-1], DEADLINE)
    wait_for("mousepad did not get the focus", lambda: active_window(s) == editor, DEADLINE)
    title = lambda: out(s, "xdotool", "getwindowname", editor).strip()

    text = f"Pasted into the editor at {time.strftime('%H:%M:%S')}"
    s.copy(text)
    _, took = wait_for("the new copy did not become the newest of the 1,000 items",
                       lambda: s.texts()[:1] == [text], DEADLINE)
    print(f"paste: copy reached history.json ({len(s.texts())} items) after {took * 1000:.0f} ms")

    s.key(SHORTCUT)
    _, took = shown_and_focused(s, "Ctrl+Shift+V over mousepad did not show the main window")
    print(f"paste: window shown after {took * 1000:.0f} ms")
    s.key("Return")
    wait_for("Enter did not hide the window", lambda: main_window(s) is None, DEADLINE)
    wait_for("the focus did not return to mousepad", lambda: active_window(s) == editor, DEADLINE)
    # An edit marks the editor's title; then the file is saved and read back.
    _, took = wait_for(f"nothing was pasted into mousepad (title {title()!r})",
                       lambda: title().startswith("*"), DEADLINE)
    print(f"paste: mousepad was edited {took * 1000:.0f} ms after the focus returned")
    s.key("ctrl+s")
    saved, _ = wait_for("mousepad did not save the file",
                        lambda: not title().startswith("*") and scratch.read_text(), DEADLINE)
    print(f"paste: mousepad holds {saved!r}")
    if saved.rstrip("\n") != text:
        fail(f"mousepad holds {saved!r}, not the newest item {text!r}")
    return editor


def editor_text(s, editor, scratch):
    """What the editor holds, saved to its file and read back."""
    s.run("xdotool", "windowactivate", "--sync", editor, timeout=20)
    wait_for("mousepad did not get the focus back", lambda: active_window(s) == editor, DEADLINE)
    title = lambda: out(s, "xdotool", "getwindowname", editor).strip()
    if title().startswith("*"):
        s.key("ctrl+s")
        wait_for("mousepad did not save the file", lambda: not title().startswith("*"), DEADLINE)
    return scratch.read_text()


def step_paste_over_selection(s, editor):
    """A chosen item pasted over a selection replaces it, as Ctrl+V with the item on the
    clipboard does: the program leaves PRIMARY alone, so the editor keeps its selection."""
    scratch = s.root / "home" / "scratch.txt"
    text = f"first-{time.strftime('%H%M%S')}"
    s.copy(text)
    wait_for("the copy did not become the newest item", lambda: s.texts()[:1] == [text], DEADLINE)
    s.run("xdotool", "windowactivate", "--sync", editor, timeout=20)
    wait_for("mousepad did not get the focus", lambda: active_window(s) == editor, DEADLINE)
    title = lambda: out(s, "xdotool", "getwindowname", editor).strip()
    s.key("ctrl+a", "Delete")
    s.run("xdotool", "type", "--delay", "60", "keep asd", timeout=20)
    s.key("ctrl+s")
    wait_for("mousepad did not save the file", lambda: scratch.read_text() == "keep asd", DEADLINE)
    wait_for("mousepad's title still says it has changes", lambda: not title().startswith("*"), DEADLINE)
    s.key("shift+Left", "shift+Left", "shift+Left")  # "asd" selected
    s.key(SHORTCUT)
    shown_and_focused(s, "Ctrl+Shift+V over mousepad did not show the main window")
    s.key("Return")
    wait_for("Enter did not hide the window", lambda: main_window(s) is None, DEADLINE)
    wait_for(f"nothing was pasted into mousepad (title {title()!r})", lambda: title().startswith("*"), DEADLINE)
    saved = editor_text(s, editor, scratch)
    print(f"paste over a selection: mousepad holds {saved!r}")
    if saved.rstrip("\n") != "keep " + text:
        fail(f"pasted over the selection \"asd\", mousepad holds {saved!r}, not {'keep ' + text!r}")


def step_double_click_into_editor(s, desktop, editor):
    """A double-click on a row pastes once, into the editor the window was opened over,
    although the second click lands on the browser that lies behind the window."""
    scratch = s.root / "home" / "scratch.txt"
    # The editor in the bottom-left corner, clear of the window; the browser behind the
    # window, where the second click falls once the window has gone.
    s.run("xdotool", "windowsize", editor, "420", "230", timeout=20)
    s.run("xdotool", "windowmove", editor, "0", "560", timeout=20)
    wait_for("mousepad did not move to the bottom-left corner",
             lambda: geometry(s, editor)[0] < 100 and geometry(s, editor)[1] > 400, DEADLINE)
    profile = s.root / "chromium"
    browser_process = desktop.start(
        "chromium", "chromium", "--no-sandbox", f"--user-data-dir={profile}", "--no-first-run",
        "--no-default-browser-check", "--disable-gpu", "--password-store=basic", "--window-position=440,60",
        "--window-size=800,700", "about:blank")
    try:
        browser, took = wait_for("chromium did not open its window",
                                 lambda: (window_ids(s, "--onlyvisible", "--class", "chromium") or [None])[-1],
                                 DEADLINE * 2, step=0.2)
        print(f"double-click: chromium's window after {took * 1000:.0f} ms at {geometry(s, browser)}")
        s.run("xdotool", "windowactivate", "--sync", editor, timeout=20)
        wait_for("mousepad did not get the focus", lambda: active_window(s) == editor, DEADLINE)
        s.key("ctrl+a", "Delete", "ctrl+s")
        wait_for("mousepad did not empty its file", lambda: scratch.read_text() == "", DEADLINE)

        s.key(SHORTCUT)
        window, _ = shown_and_focused(s, "Ctrl+Shift+V over mousepad did not show the main window")
        x, y, width, height = geometry(s, window)
        at = (x + width // 2, y + height // 2)
        start = time.monotonic()
        s.run("xdotool", "mousemove", "--sync", str(at[0]), str(at[1]), "click", "--repeat", "2", "--delay",
              "120", "1", timeout=20)
        wait_for("the double-click did not hide the window", lambda: main_window(s) is None, DEADLINE)
        # Time for a second paste, had there been one.
        time.sleep(1.5)
        after = active_window(s)
        saved = editor_text(s, editor, scratch).rstrip("\n")
        print(f"double-click at {at}: mousepad holds {saved!r} ({time.monotonic() - start:.1f} s); the focus "
              f"was then on {'chromium' if after == browser else 'mousepad' if after == editor else after}")
        if saved not in s.texts():
            fail(f"after a double-click on a row mousepad holds {saved!r}, not one item's text")
    finally:
        # The browser's work is done: the steps after this one run without its load.
        os.killpg(browser_process.pid, signal.SIGTERM)
        browser_process.wait(timeout=20)


def step_paste_into_xterm(s, desktop):
    """An item chosen over xterm arrives as typed text: the terminal's own paste key is
    pressed (Ctrl+V there would insert the next key literally)."""
    received = s.root / "home" / "xterm-line.txt"
    text = f"echo pasted into xterm at {time.strftime('%H:%M:%S')}"
    s.copy(text)
    wait_for("the copy for xterm did not become the newest item", lambda: s.texts()[:1] == [text], DEADLINE)
    # The shell's one line is written to a file when Enter ends it.
    terminal = desktop.start("xterm", "xterm", "-fa", "Monospace", "-fs", "10", "-geometry", "80x10+0+40", "-e",
                             "sh", "-c", f"IFS= read -r line; printf '%s' \"$line\" > '{received}'")
    term, _ = wait_for("xterm did not open its window",
                       lambda: (window_ids(s, "--onlyvisible", "--class", "xterm") or [None])[-1], DEADLINE)
    s.run("xdotool", "windowactivate", "--sync", term, timeout=20)
    wait_for("xterm did not get the focus", lambda: active_window(s) == term, DEADLINE)
    s.key(SHORTCUT)
    shown_and_focused(s, "Ctrl+Shift+V over xterm did not show the main window")
    s.key("Return")
    wait_for("Enter did not hide the window", lambda: main_window(s) is None, DEADLINE)
    wait_for("the focus did not return to xterm", lambda: active_window(s) == term, DEADLINE)
    time.sleep(0.5)
    s.key("Return")
    line, took = wait_for("xterm's shell did not receive the pasted line",
                          lambda: received.exists() and received.read_text(), DEADLINE)
    print(f"xterm: the shell read {line!r}")
    if line != text:
        fail(f"xterm's shell read {line!r}, not the chosen item {text!r}")
    terminal.wait(timeout=20)


def step_click_on_bar(s):
    s.key(SHORTCUT)
    window, _ = shown_and_focused(s, "the shortcut did not show the main window")
    x, y, width, height = geometry(s, window)
    print(f"window: {width}x{height} at {x},{y}")
    at = click_bar(s, window, "empty")
    stays_visible(s, window, f"a click on the top bar at {at}")
    print(f"bar: a click at {at} left the window visible for {STILL:.0f} s")
    return window


def step_no_context_menu(s, window):
    def toplevels():
        listing = out(s, "xwininfo", "-root", "-children")
        return set(re.findall(r"^\s+(0x[0-9a-f]+)", listing, re.M))

    before = toplevels()
    at = click_bar(s, window, "list", button=3)
    end = time.monotonic() + STILL
    while time.monotonic() < end:
        opened = [w for w in toplevels() - before if viewable(s, w)]
        if opened:
            fail(f"a right-click at {at} opened {opened}")
        time.sleep(0.1)
    stays_visible(s, window, "a right-click")
    print(f"right-click: nothing opened in {STILL:.0f} s after a right-click at {at}")


def step_minimise_and_restore(s, window):
    wait_for("the window lost the focus", lambda: active_window(s) == window, DEADLINE)
    click_bar(s, window, "min")
    _, took = wait_for("the minimise button did not minimise the window",
                       lambda: "_NET_WM_STATE_HIDDEN" in net_wm_state(s, window), DEADLINE)
    state = net_wm_state(s, window)
    print(f"minimise: hidden after {took * 1000:.0f} ms; {state.strip()}")
    if "SKIP_TASKBAR" in state:
        fail("the minimised window has no taskbar entry: " + state)
    s.key(SHORTCUT)
    _, took = wait_for("one press of the shortcut did not restore the minimised window",
                       lambda: viewable(s, window) and "_NET_WM_STATE_HIDDEN" not in net_wm_state(s, window),
                       DEADLINE)
    print(f"minimise: one press of the shortcut restored it after {took * 1000:.0f} ms")
    shown_and_focused(s, "the restored window")


def step_full_screen(s, window):
    full = lambda: "_NET_WM_STATE_FULLSCREEN" in net_wm_state(s, window)

    def change(how, press, want):
        press()
        _, took = wait_for(f"{how} did not {'enter' if want else 'leave'} full screen",
                           lambda: full() == want, DEADLINE)
        stays_visible(s, window, how)
        # The page's bar follows: no minimise button in full screen, and back after it.
        wait_for(f"after {how} the bar {'still' if want else 'no longer'} shows the minimise button",
                 lambda: bar_shows_minimise(s, window) != want, DEADLINE, step=0.3)
        wait_for(f"after {how} the window lost the focus", lambda: active_window(s) == window, DEADLINE)
        print(f"full screen: {how} -> {'in' if want else 'out'} after {took * 1000:.0f} ms, "
              f"{geometry(s, window)[2]}x{geometry(s, window)[3]}")

    change("the full-screen button", lambda: click_bar(s, window, "full"), True)
    change("Escape in full screen", lambda: s.key("Escape"), False)
    change("F11", lambda: s.key("F11"), True)
    change("F11 again", lambda: s.key("F11"), False)
    change("F11 once more", lambda: s.key("F11"), True)
    change("the button in full screen", lambda: click_bar(s, window, "full"), False)


def tray_item(s):
    """The service and object path of the one item registered with the panel's watcher."""
    listed = gdbus(s.env, *WATCHER, "org.freedesktop.DBus.Properties.Get", WATCHER[0],
                   "RegisteredStatusNotifierItems", check=False)
    found = re.findall(r"'([^'/]+)(/[^']*)'", listed)
    return found[0] if len(found) == 1 else None


def tray_read(s, service, path):
    """The item's "Pause capture" toggle state and its title and tooltip texts."""
    prop = lambda name: gdbus(s.env, service, path, "org.freedesktop.DBus.Properties.Get",
                              "org.kde.StatusNotifierItem", name, check=False)
    menu = re.search(r"objectpath '([^']+)'", prop("Menu"))
    if not menu:
        return None, ""
    layout = gdbus(s.env, service, menu.group(1), "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]",
                   check=False)
    toggle = None
    for entry in re.findall(r"\(\d+, \{([^}]*)\}", layout):
        if "'label': <'Pause capture'>" in entry:
            state = re.search(r"'toggle-state': <(-?\d+)>", entry)
            toggle = int(state.group(1)) if state else None
    return toggle, prop("Title") + prop("ToolTip")


def tray_icon_picture(s, service, path):
    """The picture the panel draws for the item, as raw RGBA bytes at 22 px: its IconPixmap
    when it sends one, else its IconName looked up in its IconThemePath."""
    prop = lambda name: gdbus(s.env, service, path, "org.freedesktop.DBus.Properties.Get",
                              "org.kde.StatusNotifierItem", name, check=False)
    pixmap = prop("IconPixmap")
    if re.search(r"\(\d+, \d+, \[", pixmap):
        return pixmap.encode()
    name = re.search(r"<'([^']*)'>", prop("IconName"))
    theme = re.search(r"<'([^']*)'>", prop("IconThemePath"))
    if not name or not theme:
        return None
    svg = Path(theme.group(1)) / (name.group(1) + ".svg")
    png = Path(theme.group(1)) / (name.group(1) + ".png")
    if svg.exists():
        picture = s.run("rsvg-convert", "-w", "22", "-h", "22", str(svg), capture_output=True, timeout=30).stdout
    elif png.exists():
        picture = png.read_bytes()
    else:
        return None
    return s.run("convert", "png:-", "-resize", "22x22!", "rgba:-", input=picture, capture_output=True,
                 timeout=30).stdout


def step_pause_shows_in_tray(s, window):
    (service, path), _ = wait_for("the program's tray item was not registered with the panel",
                                  lambda: tray_item(s), DEADLINE)
    print(f"tray: item {service}{path}")
    paused_text = "Larkspan \u2014 capture paused"
    running_icon = tray_icon_picture(s, service, path)
    if not running_icon:
        fail("the tray item shows no icon the panel can draw")
    for press, want in (("pause", 1), ("resume", 0)):
        wait_for("the window lost the focus", lambda: active_window(s) == window, DEADLINE)
        click_bar(s, window, "pause")
        start = time.monotonic()
        while True:
            toggle, texts = tray_read(s, service, path)
            if toggle == want and (paused_text in texts) == bool(want):
                break
            if time.monotonic() - start > DEADLINE:
                fail(f"after the window's {press} button the tray's \"Pause capture\" has toggle-state "
                     f"{toggle} (not {want}) and its title/tooltip read {texts!r}")
            time.sleep(0.1)
        took = time.monotonic() - start
        shown = re.findall(r"Larkspan[^'\"]*", texts)
        print(f"tray: after {press} from the window, toggle-state {toggle} after {took * 1000:.0f} ms; "
              f"title/tooltip {shown}")
        # The icon itself shows the pause, not only its tooltip.
        icon, _ = wait_for(f"after {press} the tray icon's picture did not follow",
                           lambda: (lambda p: p if p and (p != running_icon) == bool(want) else None)(
                               tray_icon_picture(s, service, path)), DEADLINE)
        if want:
            changed = sum(a != b for a, b in zip(icon, running_icon))
            print(f"tray: the paused icon differs from the running one in {changed} of {len(icon)} bytes")
        stays_visible(s, window, f"the {press} button")


def main():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="larkspan-daily-") as root, Session(root) as s:
        # A desktop session's locale: the tray's texts come back from the bus as UTF-8.
        s.env["LANG"] = "C.UTF-8"
        prepare(s)
        desktop = Desktop(s)
        program = None
        try:
            desktop.up()
            program = start_program(PROGRAM, s, ARTIFACTS / "program-stderr-daily.txt")
            wait_for("the program did not start", lambda: program.poll() is None and s.socket.exists(), DEADLINE)
            editor = step_paste_into_editor(s, desktop)
            step_paste_over_selection(s, editor)
            step_double_click_into_editor(s, desktop, editor)
            step_paste_into_xterm(s, desktop)
            window = step_click_on_bar(s)
            step_no_context_menu(s, window)
            step_minimise_and_restore(s, window)
            step_full_screen(s, window)
            step_pause_shows_in_tray(s, window)
        except SystemExit:
            s.run("import", "-window", "root", str(ARTIFACTS / "daily-failure.png"), timeout=30)
            raise
        finally:
            if program is not None:
                stop_program(program)
            desktop.stop()
    print("ok")


if __name__ == "__main__":
    main()
