#!/usr/bin/env python3
"""Speed and weight of the real Linux program, as a user runs it. Not a test: it prints
figures and asserts nothing (machines are shared and noisy; say how loaded it was).

usage: scripts/bench-desktop.sh [PROGRAM]   (starts a private Xvfb, then runs this)
       bench-desktop.py PROGRAM [--captures N] [--lost N] [--presses N] [--long-hide S]

Prints, with the program in a temporary HOME of its own and a history of 1,000 items (as a
user who has used it for a while has):
  - PSS and RSS of every process after start, the window never shown;
  - idle CPU of every process over 20 s with the window hidden;
  - capture latency: copy (xclip) -> the text in history.json, over 20 copies;
  - lost copies: copies made 100 ms apart, how many reach the history;
  - show-to-paint: shortcut -> first frame with the list drawn, over 10 presses, found by
    sampling the window's pixels on the server;
  - PSS and RSS after the window was shown and hidden again, 10 s and 60 s after the hide
    (the state a user's day is spent in), and idle CPU then;
  - show-to-paint of the first showing after a long hide (--long-hide seconds);
  - with --captures N, PSS and RSS after N more captures.
"""
import argparse
import ctypes
import ctypes.util
import json
import os
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "linux"))
from private_session import SessionBus, group_processes, private_environment  # noqa: E402

APP_ID = "com.vantorel.larkspan"


def seed_history(path, count):
    """A history of `count` items of the kinds people copy, newest first, all from the last
    few hours (none expires during the run)."""
    now = int(time.time() * 1000)
    samples = [
        "https://example.org/articles/{i}?ref=clipboard&page={i}",
        "someone.{i}@example.net",
        "#b676ff #121212 #{i:06x}",
        "Meeting notes {i}: agree the plan, then write it down.\nSecond line of the notes.",
        "def function_{i}(value):\n    return value * {i}",
        "A longer paragraph number {i}, the kind of text one copies from a page to quote it "
        "somewhere else, running on well past the width of one row in the list.",
        "{i}",
    ]
    items = [{"id": count - i, "text": samples[i % len(samples)].format(i=i), "at": now - i * 20_000,
              "kind": "Captured"} for i in range(count)]
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps({"version": 1, "items": items, "next_id": count + 1}, separators=(",", ":")))


class Program:
    def __init__(self, path, root, items=0, extra_env=()):
        self.root = Path(root)
        self.env = private_environment(self.root)
        # Engine switches to compare (--env NAME=VALUE), e.g. to weigh a lever.
        self.env.update(pair.split("=", 1) for pair in extra_env)
        # The caret does not blink: its repaints are not what is measured.
        (self.root / "config" / "gtk-3.0").mkdir()
        (self.root / "config" / "gtk-3.0" / "settings.ini").write_text("[Settings]\ngtk-cursor-blink=false\n")
        self.history = self.root / "data" / APP_ID / "history.json"
        self.socket = self.root / "runtime" / (APP_ID + ".sock")
        self.bus = SessionBus(self.env)
        if items:
            seed_history(self.history, items)
        self.process = subprocess.Popen([str(path)], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

    def stop(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            self.bus.stop()
            return
        deadline = time.monotonic() + 10
        while self.members() and time.monotonic() < deadline:
            time.sleep(0.1)
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        self.bus.stop()

    def members(self):
        """(pid, name) of every live process of the program's process group."""
        return group_processes(self.process.pid)

    def texts(self):
        try:
            return {item["text"] for item in json.loads(self.history.read_text())["items"]}
        except (FileNotFoundError, json.JSONDecodeError, KeyError):
            return set()

    def copy(self, text):
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), env=self.env,
                       stderr=subprocess.DEVNULL, check=True, timeout=10)


def wait_until(check, limit, step=0.002):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if check():
            return time.monotonic()
        time.sleep(step)
    return None


def spread(values, unit="ms"):
    if not values:
        return "no values"
    return (f"median {statistics.median(values):.0f} {unit}, min {min(values):.0f}, "
            f"max {max(values):.0f} (n={len(values)})")


def capture_latency(p, count=20):
    from_start, from_owner, missed = [], [], 0
    for i in range(count):
        # An unrelated wait first, so that the copies fall anywhere in a polling period.
        time.sleep(0.4 + random.random() * 0.4)
        text = f"latency {i} {random.random()}"
        start = time.monotonic()
        p.copy(text)
        owned = time.monotonic()
        seen = wait_until(lambda: text in p.texts(), 5)
        if seen is None:
            missed += 1
            continue
        from_start.append((seen - start) * 1000)
        from_owner.append((seen - owned) * 1000)
    print(f"capture latency, from starting xclip:     {spread(from_start)}")
    print(f"capture latency, from xclip owning it:    {spread(from_owner)}"
          + (f"; {missed} never arrived" if missed else ""))


def lost_copies(p, count, apart=0.1):
    texts = [f"burst {i} {random.random()}" for i in range(count)]
    start = time.monotonic()
    late = 0
    for i, text in enumerate(texts):
        delay = start + i * apart - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        else:
            late += 1
        p.copy(text)
    time.sleep(2)
    kept = p.texts()
    lost = sum(1 for t in texts if t not in kept)
    print(f"lost copies, {count} copies {apart * 1000:.0f} ms apart: {lost} lost"
          + (f" ({late} copies started late: the machine was busy)" if late else ""))


def memory(p, when):
    print(f"memory {when}:")
    total_pss = total_rss = 0
    for pid, name in p.members():
        try:
            rollup = Path(f"/proc/{pid}/smaps_rollup").read_text()
        except OSError:
            continue
        values = {line.split(":")[0]: int(line.split()[1]) for line in rollup.splitlines()[1:]}
        total_pss += values["Pss"]
        total_rss += values["Rss"]
        print(f"  {name:<20} PSS {values['Pss'] / 1024:7.1f} MB   RSS {values['Rss'] / 1024:7.1f} MB")
    print(f"  {'all':<20} PSS {total_pss / 1024:7.1f} MB   RSS {total_rss / 1024:7.1f} MB")


def captures(p, count):
    """Copies `count` texts, each once the previous one is in the history."""
    done = 0
    for i in range(count):
        text = f"capture {i} {random.random()}"
        p.copy(text)
        if wait_until(lambda: text in p.texts(), 5, step=0.01) is not None:
            done += 1
    return done


def idle_cpu(p, seconds=20):
    hz = os.sysconf("SC_CLK_TCK")

    def ticks(pid):
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    members = p.members()
    before = {pid: ticks(pid) for pid, _ in members}
    time.sleep(seconds)
    print(f"idle CPU over {seconds} s, window hidden:")
    total = 0.0
    for pid, name in members:
        try:
            used = (ticks(pid) - before[pid]) / hz / seconds * 100
        except OSError:
            continue
        total += used
        print(f"  {name:<20} {used:.2f} % of one core")
    print(f"  {'all':<20} {total:.2f} % of one core")


class Screen:
    """The server's pixels and keyboard, straight through Xlib and XTest."""

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(Screen.XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(None)
        self.root = self.x.XDefaultRootWindow(self.display)

    def grab(self, x, y, w, h):
        """The region's pixels, every second pixel of every second row, as bytes."""
        image = self.x.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFF, 2)  # ZPixmap
        im = image.contents
        raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        self.x.XFree(ctypes.cast(im.data, ctypes.c_void_p))
        self.x.XFree(ctypes.cast(image, ctypes.c_void_p))
        rows = [raw[r * im.bytes_per_line:r * im.bytes_per_line + w * 4:8] for r in range(0, h, 2)]
        return b"".join(rows)

    def shortcut(self):
        """Ctrl+Shift+V; returns the moment the V went down."""
        keys = [self.x.XKeysymToKeycode(self.display, s) for s in (0xFFE3, 0xFFE1, 0x76)]
        for k in keys[:2]:
            self.xtst.XTestFakeKeyEvent(self.display, k, 1, 0)
        self.x.XFlush(self.display)
        time.sleep(0.03)
        self.xtst.XTestFakeKeyEvent(self.display, keys[2], 1, 0)
        self.x.XFlush(self.display)
        pressed = time.monotonic()
        time.sleep(0.03)
        for k in reversed(keys):
            self.xtst.XTestFakeKeyEvent(self.display, k, 0, 0)
        self.x.XFlush(self.display)
        return pressed


def window_geometry(p):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Larkspan$"],
                           env=p.env, capture_output=True, text=True)
    if found.returncode != 0 or not found.stdout.split():
        return None
    window = found.stdout.split()[0]
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=p.env,
                         capture_output=True, text=True).stdout
    g = dict(line.split("=") for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def similarity(a, b):
    same = sum(1 for i in range(0, len(a), 4) if a[i:i + 3] == b[i:i + 3])
    return same / (len(a) // 4)


def hide_window(p, screen):
    screen.shortcut()
    wait_until(lambda: window_geometry(p) is None, 5, step=0.05)


def one_showing(screen, geometry, reference):
    """Presses the shortcut over a hidden window; (first changed frame, list painted) in ms
    after the press, each None when it did not come within 3 s."""
    frames = []
    pressed = screen.shortcut()
    deadline = pressed + 3
    while time.monotonic() < deadline:
        frames.append((time.monotonic(), screen.grab(*geometry)))
        if similarity(frames[-1][1], reference) >= 0.98:
            break
    blank = frames[0][1]
    shown = next((t for t, f in frames if f != blank), None)
    painted = next((t for t, f in frames if similarity(f, reference) >= 0.98), None)
    if painted is None:
        print(f"  (a showing never looked as painted: at best {max(similarity(f, reference) for _, f in frames):.3f}"
              " of the pixels as in the first showing)")
    return (None if shown is None else (shown - pressed) * 1000,
            None if painted is None else (painted - pressed) * 1000)


def settled_look(screen, geometry, pressed, limit=15, quiet=0.7):
    """The window's pixels once they stopped changing for `quiet` seconds, and when the
    list was painted, in ms after the press: the first frame that looks as the settled
    one does (the engine's overlay scroll bar fading out, a few hundred ms later, is not
    the paint); None when it did not settle within `limit` seconds."""
    frames = [(time.monotonic(), screen.grab(*geometry))]
    changed = None
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        time.sleep(0.02)
        frame = screen.grab(*geometry)
        now = time.monotonic()
        if frame != frames[-1][1]:
            frames.append((now, frame))
            changed = now
        elif changed is not None and now - changed >= quiet:
            final = frames[-1][1]
            painted = next(t for t, f in frames if similarity(f, final) >= 0.98)
            return final, (painted - pressed) * 1000
    return None


def show_to_paint(p, screen, presses):
    """Returns the window's geometry and its painted look, for later showings."""
    # First show: where the window is and what it looks like once painted (a first
    # showing may take seconds to paint on a busy machine with a software renderer).
    pressed = screen.shortcut()
    if wait_until(lambda: window_geometry(p), 10, step=0.01) is None:
        print("show-to-paint: the window never appeared")
        return None
    geometry = window_geometry(p)
    settled = settled_look(screen, geometry, pressed)
    if settled is None:
        print("show-to-paint: the first showing never settled")
        return None
    reference, first_painted = settled
    print(f"first showing after start: list painted after about {first_painted:.0f} ms")
    hide_window(p, screen)
    shown_at, painted_at = [], []
    for _ in range(presses):
        time.sleep(1.5)
        shown, painted = one_showing(screen, geometry, reference)
        if shown is not None:
            shown_at.append(shown)
        if painted is not None:
            painted_at.append(painted)
        time.sleep(1)
        hide_window(p, screen)
    print(f"shortcut -> first changed frame: {spread(shown_at)}")
    print(f"shortcut -> list painted:        {spread(painted_at)}"
          + (f"; {presses - len(painted_at)} presses never painted within 3 s" if len(painted_at) < presses else ""))
    return geometry, reference


def after_hiding(p, screen):
    """Memory 10 s and 60 s after the window was shown and hidden again."""
    screen.shortcut()
    wait_until(lambda: window_geometry(p), 10, step=0.05)
    time.sleep(1)
    hide_window(p, screen)
    hidden = time.monotonic()
    for after in (10, 60):
        time.sleep(max(0.0, hidden + after - time.monotonic()))
        memory(p, f"{after} s after the window was shown and hidden again")
    return hidden


def first_show_after_long_hide(p, screen, seen, hidden, hidden_for):
    """Its look may differ from the first showing's (the rows' times moved on), so the
    paint is the last change before the window stayed still."""
    geometry, _ = seen
    time.sleep(max(0.0, hidden + hidden_for - time.monotonic()))
    pressed = screen.shortcut()
    settled = settled_look(screen, geometry, pressed)
    print(f"first showing after {hidden_for} s hidden: list painted after about "
          + ("never (did not settle)" if settled is None else f"{settled[1]:.0f} ms"))
    time.sleep(1)
    hide_window(p, screen)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--items", type=int, default=1000, help="items in the history at start")
    parser.add_argument("--captures", type=int, default=0)
    parser.add_argument("--lost", type=int, default=200)
    parser.add_argument("--presses", type=int, default=10)
    parser.add_argument("--long-hide", type=int, default=120, help="seconds hidden before the last showing")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for the program (repeatable)")
    args = parser.parse_args()
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at the start"
          + (f"; program environment {' '.join(args.env)}" if args.env else ""))
    with tempfile.TemporaryDirectory(prefix="larkspan-bench-") as root:
        p = Program(Path(args.program).resolve(), root, items=max(0, args.items - 1), extra_env=args.env)
        try:
            if wait_until(lambda: p.socket.exists(), 30, step=0.05) is None:
                sys.exit("the program did not start")
            p.copy("the first line")
            wait_until(lambda: "the first line" in p.texts(), 5)
            time.sleep(5)
            print(f"items in the history: {len(p.texts())}")
            memory(p, "after start, window never shown")
            idle_cpu(p)
            capture_latency(p)
            lost_copies(p, args.lost)
            screen = Screen()
            seen = show_to_paint(p, screen, args.presses)
            if seen is not None:
                hidden = after_hiding(p, screen)
                idle_cpu(p)
                first_show_after_long_hide(p, screen, seen, hidden, args.long_hide)
            if args.captures:
                done = captures(p, args.captures)
                time.sleep(3)
                memory(p, f"after {done} more captures")
        finally:
            p.stop()
    print(f"load average {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
