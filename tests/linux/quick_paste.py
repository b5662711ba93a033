#!/usr/bin/env python3
"""Quick paste in an X11 application, end to end, with keys that come from a keyboard.

An outer X server (DISPLAY, from with_xvfb.sh) stands for the hardware. A nested Xephyr
server in one of its windows hosts openbox, the mousepad editor and the program, on a
session bus of this run (which starts the accessibility bus). Keys are pressed with
xdotool on the outer server: the nested server receives them as a keyboard's, not as
XTEST's. What the editor holds, where its caret is and whether its text has the focus are
read back through AT-SPI, as the program reads them.

usage: quick_paste.py PROGRAM ARTIFACT_DIR GRABBER

One table of cases; for each: the editor's text changed by exactly one paste (or the one
key that reached it), with no stray "v" or digit; while the bubble shows, the editor keeps
the X focus and its text the focused state, and the bubble sits against the caret. Keys
typed right behind a tap reach the editor after the paste, with their own modifiers.
With quick paste off no grab of Ctrl+V exists (GRABBER probe); when another program
grabs Ctrl+V for the whole screen (GRABBER hold), quick paste turns itself off, says so
once, and each tap reaches that program once.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from private_session import (APP_ID, Session, fail, start_program, start_xephyr, stop_groups, stop_program,
                             wait_for)

PROGRAM = Path(sys.argv[1])
ARTIFACTS = Path(sys.argv[2])
GRABBER = Path(sys.argv[3])
OUTER = os.environ["DISPLAY"]
# Generous: the machine that runs this is shared and often loaded.
DEADLINE = 20
HOLD_MS = 400
NESTED_SIZE = (1024, 700)
BUBBLE_NAME = "Larkspan — Quick paste"
# The history, newest first; the clipboard holds the newest.
ITEMS = ["gamma pasted", "beta pasted", "alpha pasted"]
# Lines before the caret keep it away from the top of the screen, so the bubble goes
# above it.
START_TEXT = "\n\n\n\nstart "
# How long the editor is watched for a second (stray) change once the first arrived.
SETTLE = 0.6


def run(env, *args, timeout=20, check=True):
    done = subprocess.run(list(args), env=env, capture_output=True, timeout=timeout)
    if check and done.returncode != 0:
        fail(f"{args[0]} failed: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode(errors="replace")


class Nested:
    """Xephyr in a window of the outer server, its display number picked by the server."""

    def __init__(self):
        self.process, self.display = start_xephyr(NESTED_SIZE, env=dict(os.environ, DISPLAY=OUTER))
        self.outer_env = dict(os.environ, DISPLAY=OUTER)
        window, _ = wait_for("Xephyr's window did not appear on the outer server",
                             lambda: run(self.outer_env, "xdotool", "search", "--name", "Xephyr", check=False).split(),
                             DEADLINE)
        self.window = window[0]
        # The outer server has no window manager: keys go to the window under the pointer.
        run(self.outer_env, "xdotool", "mousemove", "--window", self.window, "40", "40")
        # Xephyr passes the outer server's auto-repeat on as real presses.
        run(self.outer_env, "xset", "r", "off")

    def keys(self, *args):
        """xdotool on the outer server: keys (and pointer moves and clicks) that reach the
        nested one from its keyboard and mouse."""
        return subprocess.Popen(["xdotool", *args], env=self.outer_env)

    def origin(self):
        """Where the nested screen's (0, 0) is on the outer one."""
        info = run(self.outer_env, "xwininfo", "-id", self.window)
        return tuple(int(re.search(rf"Absolute upper-left {axis}:\s+(-?\d+)", info).group(1)) for axis in "XY")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Desktop:
    """openbox and mousepad on the nested server, stopped at the end."""

    def __init__(self, s):
        self.s = s
        self.processes = []

    def start(self, name, *args, env=None):
        with open(ARTIFACTS / f"quick-{name}.log", "wb") as log:
            process = subprocess.Popen(list(args), env=env or self.s.env, stdout=log, stderr=log,
                                       start_new_session=True)
        self.processes.append(process)
        return process

    def stop(self):
        stop_groups(self.processes)


class Editor:
    """mousepad's text, caret and focus, through AT-SPI."""

    def __init__(self, Atspi, pid):
        self.Atspi = Atspi
        self.pid = pid
        self.text_object = wait_for("mousepad's text did not appear on the accessibility bus", self.find, DEADLINE)[0]

    def find(self):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_process_id() != self.pid:
                continue
            return self.search(app, 0)
        return None

    def search(self, node, depth):
        if node is None or depth > 30:
            return None
        if node.get_role() == self.Atspi.Role.TEXT and "EditableText" in node.get_interfaces():
            return node
        for i in range(node.get_child_count()):
            found = self.search(node.get_child_at_index(i), depth + 1)
            if found:
                return found
        return None

    def text(self):
        Text = self.Atspi.Text
        return Text.get_text(self.text_object, 0, Text.get_character_count(self.text_object))

    def reset(self):
        self.Atspi.EditableText.set_text_contents(self.text_object, START_TEXT)
        wait_for("mousepad did not take the starting text", lambda: self.text() == START_TEXT, DEADLINE)
        self.Atspi.Text.set_caret_offset(self.text_object, len(START_TEXT))
        wait_for("mousepad did not move its caret",
                 lambda: self.Atspi.Text.get_caret_offset(self.text_object) == len(START_TEXT), DEADLINE)

    def focused(self):
        self.text_object.clear_cache()
        return self.text_object.get_state_set().contains(self.Atspi.StateType.FOCUSED)

    def caret(self):
        """The caret's left, top and bottom, screen pixels (as the program finds them)."""
        Text, t = self.Atspi.Text, self.text_object
        offset = Text.get_caret_offset(t)
        r = Text.get_character_extents(t, offset, self.Atspi.CoordType.SCREEN)
        if r.height <= 0 and offset > 0:
            b = Text.get_character_extents(t, offset - 1, self.Atspi.CoordType.SCREEN)
            return b.x + b.width, b.y, b.y + b.height
        return r.x, r.y, r.y + r.height


def accessibility(env):
    """libatspi in this process, on the run's own buses (never the machine's)."""
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
    os.environ["DISPLAY"] = env["DISPLAY"]
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    Atspi.init()
    return Atspi


def prepare(s, mode):
    folder = s.root / "data" / APP_ID
    folder.mkdir(parents=True, exist_ok=True)
    if not s.history.exists():
        now = int(time.time() * 1000)
        items = [{"id": len(ITEMS) - n, "text": text, "at": now - 60_000 - n * 1000, "kind": "Captured"}
                 for n, text in enumerate(ITEMS)]
        s.history.write_text(json.dumps({"version": 1, "items": items, "next_id": len(ITEMS) + 1}))
    (folder / "settings.json").write_text(json.dumps(
        {"quick": mode, "quick_pick": "sticky", "quick_hold_ms": HOLD_MS, "quick_close": "outside"}))


def bubble(s):
    """The bubble's rectangle (x, y, width, height) while it is shown, else None."""
    found = run(s.env, "xdotool", "search", "--onlyvisible", "--name", "Quick paste", check=False).split()
    if not found:
        return None
    info = run(s.env, "xwininfo", "-id", found[0], check=False)
    if "IsViewable" not in info:
        return None
    number = lambda label: int(re.search(rf"{label}:\s+(-?\d+)", info).group(1))
    return number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")


def painted(s, rect):
    """Whether the bubble's rectangle shows its drawing (text and shades, not one colour)."""
    x, y, w, h = rect
    shot = ARTIFACTS / "quick-bubble.png"
    run(s.env, "import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(shot), timeout=30)
    colours = run(s.env, "convert", str(shot), "-format", "%k", "info:", timeout=30)
    return int(colours.strip() or 0) > 20


def focus_pid(s):
    """The process of the window holding the nested server's X focus (or its parent's)."""
    window = run(s.env, "xdotool", "getwindowfocus", check=False).strip()
    for _ in range(8):
        if not window:
            return None
        pid = run(s.env, "xdotool", "getwindowpid", window, check=False).strip()
        if pid:
            return int(pid)
        tree = run(s.env, "xwininfo", "-children", "-id", window, check=False)
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
        window = str(int(parent.group(1), 16)) if parent else ""
    return None


def expected_bubble(caret, width, height):
    """Where the program places a bubble of this size against the caret (scale 1, the
    whole nested screen as the work area, a margin of 8)."""
    x, top, bottom = caret
    screen_w, screen_h = NESTED_SIZE
    bx = min(max(x - width // 2, 8), max(8, screen_w - width - 8))
    by = top - height - 8 if top - height - 8 >= 0 else bottom + 8
    by = min(max(by, 8), max(8, screen_h - height - 8))
    return bx, by


# Key sequences, pressed on the outer server (or, for the injected case, inside).
TAP = ["keydown", "ctrl", "key", "--delay", "40", "v", "keyup", "ctrl"]
HOLD = ["keydown", "ctrl", "keydown", "v"]
CTRL_EARLY = ["keydown", "ctrl", "keydown", "v", "sleep", "0.1", "keyup", "ctrl", "sleep", "0.1", "keyup", "v"]
# Held past the hold time, released before the nested server's own auto-repeat begins.
INJECTED = ["keydown", "ctrl", "keydown", "v", "sleep", "0.55", "keyup", "v", "keyup", "ctrl"]
CHORD = ["keydown", "ctrl", "keydown", "shift", "key", "--delay", "40", "v", "keyup", "shift", "keyup", "ctrl"]
# Keys right behind a tap, with no pause at all: they must reach the application after
# the Ctrl+V, and it must be a plain Ctrl+V. (An editor asks for the clipboard's text and
# goes on with the next key meanwhile, so its text cannot show their order: a raw-mode
# terminal, where each key is one byte, does.)
QUICK_TAP = ["keydown", "ctrl", "keydown", "v", "keyup", "v", "keyup", "ctrl"]
TAP_THEN_LETTER = [*QUICK_TAP, "keydown", "a", "keyup", "a"]
TAP_THEN_ENTER = [*QUICK_TAP, "keydown", "Return", "keyup", "Return"]
# Shift goes down before V comes up (a capital right after the paste).
TAP_THEN_CAPITAL = ["keydown", "ctrl", "keydown", "v", "keydown", "shift", "keyup", "v", "keyup", "ctrl",
                    "keydown", "a", "keyup", "a", "keyup", "shift"]
# Ctrl let go, then a letter, both before V is let go.
LETTER_INSIDE_TAP = ["keydown", "ctrl", "keydown", "v", "keyup", "ctrl", "keydown", "b", "keyup", "v", "keyup", "b"]
SENTENCE = [*(k for c in "ab" for k in ("keydown", c, "keyup", c)), *QUICK_TAP,
            *(k for c in "cd" for k in ("keydown", c, "keyup", c)), *QUICK_TAP,
            *(k for c in "ef" for k in ("keydown", c, "keyup", c))]

# The pointer over the bubble's first item (its page: a margin of 6 px above and 8 px left of
# the capsule, the items side by side from its left end).
CLICK_FIRST = ["mousemove", "{first item}", "click", "1"]

# name, keys, the bytes a raw-mode terminal receives (Ctrl+V: 0x16, Enter: CR).
IN_ORDER = [
    ("a tap, then a letter at once", TAP_THEN_LETTER, b"\x16a"),
    ("a tap, then Enter at once", TAP_THEN_ENTER, b"\x16\r"),
    ("Shift down before V is let go, then a capital", TAP_THEN_CAPITAL, b"\x16A"),
    ("Ctrl let go and B pressed before V is", LETTER_INSIDE_TAP, b"\x16b"),
    ("a sentence with taps, no pause", SENTENCE, b"ab\x16cd\x16ef"),
]

# mode, name, keys before the bubble, where they are pressed, whether the bubble opens,
# keys after it, what the editor gains ("clip": the clipboard's text; "second" and "newest":
# those items).
CASES = [
    ("hold", "tap", TAP, "outer", False, None, "clip"),
    ("hold", "hold, then 2 with Ctrl still down", HOLD, "outer", True,
     ["keyup", "v", "key", "2", "sleep", "0.2", "keyup", "ctrl"], "second"),
    # Ctrl let go while the choice is still being written: the paste must not come as a
    # bare V (once typed a "v" after a bubble had been closed with Escape).
    ("hold", "hold, then 2 and Ctrl let go at once", HOLD, "outer", True,
     ["keyup", "v", "key", "2", "keyup", "ctrl"], "second"),
    ("hold", "hold, then Escape", HOLD, "outer", True, ["keyup", "v", "keyup", "ctrl", "key", "Escape"], ""),
    ("hold", "hold, then another key", HOLD, "outer", True, ["keyup", "v", "keyup", "ctrl", "key", "x"], "x"),
    ("hold", "hold, then a click on the first item", HOLD, "outer", True,
     ["keyup", "v", "keyup", "ctrl", *CLICK_FIRST], "newest"),
    ("hold", "Ctrl released early", CTRL_EARLY, "outer", False, None, "clip"),
    ("hold", "an injected hold passes untouched", INJECTED, "inner", False, None, "clip"),
    ("chord", "the chord, then 2", CHORD, "outer", True, ["key", "2"], "second"),
    ("off", "quick paste turned off: a hold", INJECTED, "outer", False, None, "clip"),
]


def run_case(s, nested, editor, case, timings):
    mode, name, before, where, opens, after, gains = case
    editor.reset()
    clip = run(s.env, "xclip", "-selection", "clipboard", "-o", check=False)
    added = {"clip": clip, "second": ITEMS[1], "newest": ITEMS[0]}.get(gains, gains)
    want = START_TEXT + added

    start = time.monotonic()
    if where == "outer":
        keys = nested.keys(*before)
    else:
        keys = subprocess.Popen(["xdotool", *before], env=s.env)
    if opens:
        shown, took = wait_for(f"{name}: the bubble did not open", lambda: bubble(s), DEADLINE, step=0.01)
        if mode == "hold":
            timings["hold → bubble shown"].append((took * 1000) - HOLD_MS)
            wait_for(f"{name}: the bubble was not drawn", lambda: painted(s, shown), DEADLINE, step=0.01)
            timings["hold → bubble painted"].append((time.monotonic() - start) * 1000 - HOLD_MS)
        # While it shows: the editor keeps the focus, and the bubble sits at the caret.
        if focus_pid(s) != editor.pid:
            fail(f"{name}: the X focus left mousepad while the bubble showed")
        if not editor.focused():
            fail(f"{name}: mousepad's text lost its focused state while the bubble showed")
        caret = editor.caret()
        bx, by = expected_bubble(caret, shown[2], shown[3])
        if abs(shown[0] - bx) > 1 or abs(shown[1] - by) > 1:
            fail(f"{name}: the bubble is at {shown}, not at {(bx, by)} for the caret {caret}")
        print(f"{name}: bubble {shown} against the caret {caret}")
        keys.wait(timeout=DEADLINE)
        if "{first item}" in after:
            ox, oy = nested.origin()
            at = [str(ox + shown[0] + 30), str(oy + shown[1] + shown[3] // 2 - 2)]
            i = after.index("{first item}")
            after = after[:i] + at + after[i + 1:]
        chosen = time.monotonic()
        keys = nested.keys(*after)
    else:
        # No bubble may show at any moment of the keys.
        while keys.poll() is None:
            if bubble(s):
                fail(f"{name}: a bubble opened")
            time.sleep(0.02)
        chosen = start
    keys.wait(timeout=DEADLINE)
    # The pointer goes back where it hovers over nothing of the program's.
    nested.keys("mousemove", "--window", nested.window, "40", "40").wait(timeout=DEADLINE)

    if added:
        _, took = wait_for(f"{name}: mousepad did not change (it holds {editor.text()!r})",
                           lambda: editor.text() != START_TEXT, DEADLINE, step=0.01)
        if opens and gains in ("clip", "second", "newest"):
            timings["choice → text in the editor"].append((time.monotonic() - chosen) * 1000)
    time.sleep(SETTLE)
    got = editor.text()
    if got != want:
        fail(f"{name}: mousepad holds {got!r}, not {want!r}")
    if bubble(s):
        fail(f"{name}: the bubble is still shown")
    print(f"{name}: ok ({time.monotonic() - start:.1f} s)")


def keys_in_order(s, nested, desktop, editor):
    """Each IN_ORDER sequence typed into xterm in raw mode: the bytes it got are exactly
    the keys typed, in order, with their own modifiers."""
    typed = s.root / "typed"
    typed.write_bytes(b"")
    terminal = desktop.start("xterm", "xterm", "-title", "typed", "-e", "sh", "-c",
                             f"stty raw -echo; exec cat >> '{typed}'")
    found, _ = wait_for("xterm did not appear", lambda: run(s.env, "xdotool", "search", "--onlyvisible", "--name",
                                                            "^typed$", check=False).split(), DEADLINE)
    run(s.env, "xdotool", "windowactivate", "--sync", found[0], check=False)
    time.sleep(0.3)
    try:
        for name, keys, want in IN_ORDER:
            typed.write_bytes(b"")
            nested.keys(*keys).wait(timeout=DEADLINE)
            wait_for(f"{name}: the terminal got {typed.read_bytes()!r}",
                     lambda: len(typed.read_bytes()) >= len(want), DEADLINE, step=0.01)
            time.sleep(SETTLE)
            if typed.read_bytes() != want:
                fail(f"{name}: the terminal got {typed.read_bytes()!r}, not {want!r}")
            print(f"{name}: ok")
    finally:
        stop_groups([terminal])
        desktop.processes.remove(terminal)
    windows = run(s.env, "xdotool", "search", "--onlyvisible", "--pid", str(editor.pid), check=False).split()
    if windows:
        run(s.env, "xdotool", "windowactivate", "--sync", windows[-1], check=False)
    wait_for("mousepad's text did not get the focus back", editor.focused, DEADLINE)


def probe_grab(s):
    """Whether any client holds a grab of Ctrl+V on the focus window or the root."""
    return run(s.env, str(GRABBER), "probe").strip()


def no_grab_when_off(s):
    state = probe_grab(s)
    if state != "free":
        fail(f"quick paste off: a grab of Ctrl+V exists ({state})")
    print("quick paste off: no grab of Ctrl+V: ok")


def another_program_holds_ctrl_v(s, nested, editor, program_log):
    """A global shortcut on Ctrl+V, taken after the program started: each tap reaches that
    program once and the editor never; quick paste turns itself off with one line and
    lets go of its own grab."""
    grabber = subprocess.Popen([str(GRABBER), "hold"], env=s.env, stdout=subprocess.PIPE, text=True)
    try:
        if grabber.stdout.readline().strip() != "held":
            fail("the second client could not grab Ctrl+V on the root window")
        said = lambda: [line for line in program_log.read_text(errors="replace").splitlines()
                        if line.startswith("clip: quick paste is off")]
        editor.reset()
        # The first tap that goes past the program's grab tells it.
        for _ in range(2):
            nested.keys(*QUICK_TAP).wait(timeout=DEADLINE)
            time.sleep(0.4)
        wait_for("the program did not notice the other grab of Ctrl+V", said, DEADLINE)
        time.sleep(SETTLE)
        grabber.terminate()
        presses = [line for line in grabber.communicate(timeout=DEADLINE)[0].splitlines() if line == "v"]
        if len(presses) != 2:
            fail(f"another program's Ctrl+V: it got {len(presses)} V presses for 2 taps")
        if editor.text() != START_TEXT:
            fail(f"another program's Ctrl+V: mousepad holds {editor.text()!r}")
        if len(said()) != 1:
            fail(f"another program's Ctrl+V: the program said so {len(said())} times")
        if probe_grab(s) != "free":
            fail("another program's Ctrl+V: the program still grabs Ctrl+V")
        print("another program holds Ctrl+V: ok")
    finally:
        if grabber.poll() is None:
            grabber.kill()
            grabber.communicate()


def warm_up(s, nested, mode):
    """Opens the bubble once, unchecked. Its page lays itself out for the first time at the
    first opening, and on a loaded machine that may take longer than the program waits
    before it gives up on the bubble and pastes the ordinary way."""
    keys = nested.keys(*(CHORD if mode == "chord" else HOLD))
    end = time.monotonic() + 5
    while not bubble(s) and time.monotonic() < end:
        time.sleep(0.05)
    keys.wait(timeout=DEADLINE)
    nested.keys(*([] if mode == "chord" else ["keyup", "v", "keyup", "ctrl"]), "key", "Escape").wait(timeout=DEADLINE)
    wait_for("the bubble did not close after the warm-up", lambda: not bubble(s), DEADLINE)


def main():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    nested = Nested()
    os.environ["DISPLAY"] = nested.display
    timings = {"hold → bubble shown": [], "hold → bubble painted": [], "choice → text in the editor": [],
               "caret lookup": []}
    try:
        with tempfile.TemporaryDirectory() as scratch, Session(scratch, own_environment=True) as s:
            # xdotool matches the bubble's title (with its em dash) only in a UTF-8 locale.
            s.env["LANG"] = "C.UTF-8"
            desktop = Desktop(s)
            program = None
            try:
                desktop.start("openbox", "openbox", "--sm-disable")
                wait_for("openbox did not take the nested screen",
                         lambda: "window id" in run(s.env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                         DEADLINE)
                note = s.root / "home" / "note.txt"
                note.write_text("")
                # The editor answers on the accessibility bus (GTK's bridge, on by default).
                editor_env = {k: v for k, v in s.env.items() if k != "NO_AT_BRIDGE"}
                editor_env["GSETTINGS_BACKEND"] = "memory"
                mousepad = desktop.start("mousepad", "mousepad", str(note), env=editor_env)
                Atspi = accessibility(s.env)
                editor = Editor(Atspi, mousepad.pid)
                wait_for("mousepad's text did not get the focus", editor.focused, DEADLINE)

                started = time.monotonic()
                for _ in range(20):
                    t0 = time.monotonic()
                    editor.caret()
                    timings["caret lookup"].append((time.monotonic() - t0) * 1000)

                for mode in ("hold", "chord", "off"):
                    prepare(s, mode)
                    program = start_program(PROGRAM, s, ARTIFACTS / f"quick-program-{mode}.txt")
                    wait_for("the program did not make its bubble window",
                             lambda: run(s.env, "xdotool", "search", "--name", "Quick paste", check=False).strip(),
                             DEADLINE)
                    # The newest item on the clipboard (a repeat of it is not kept again).
                    s.copy(ITEMS[0])
                    time.sleep(1.0)  # the bubble's page loads
                    if mode != "off":
                        warm_up(s, nested, mode)
                    if mode == "off":
                        no_grab_when_off(s)
                    for case in (c for c in CASES if c[0] == mode):
                        run_case(s, nested, editor, case, timings)
                    if mode == "hold":
                        keys_in_order(s, nested, desktop, editor)
                        another_program_holds_ctrl_v(s, nested, editor, ARTIFACTS / f"quick-program-{mode}.txt")
                    stop_program(program)
                    program = None
                print(f"cases: {time.monotonic() - started:.1f} s")
            finally:
                if program is not None:
                    stop_program(program)
                desktop.stop()
    finally:
        nested.stop()
    for what, values in timings.items():
        if values:
            values.sort()
            print(f"{what}: median {values[len(values) // 2]:.1f} ms, range {values[0]:.1f}–{values[-1]:.1f} ms "
                  f"({len(values)} measured)")


if __name__ == "__main__":
    main()
