#!/usr/bin/env python3
"""Typing with Ctrl+V, as a keyboard types it, with and without the program: a benchmark
of correctness under timing and load, not a test.

A nested Xephyr (in a window of the outer server, DISPLAY) hosts openbox and an xterm
whose shell copies every byte it receives, unchanged (raw mode), to a file. Keys are
pressed with xdotool on the outer server, so the nested server receives them from its
keyboard. In raw mode the terminal turns each key into exactly one byte (Ctrl+V into
0x16, Enter into CR), so the file shows exactly which keys reached the application, in
which order and with which modifiers; with quick paste on, a tap must give the same bytes
as without the program.

usage: bench-typing.py PROGRAM [--tries N] [--gaps 0,5,10,...] [--runs without,with,loaded,stopped]
                        [--only "tap, Shift|sentence"]
BENCH_SHOW=1 prints the bytes each cell's tries gave.

Prints, for each run, one row per sequence and gap: wrong / tries. The "stopped" run
stops the program (SIGSTOP) for a second while a tap and a letter are typed, with quick
paste on and off, and prints what reached the terminal during the stop and how long after
SIGCONT the rest came.
"""
import signal
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "linux"))
from private_session import (APP_ID, Session, fail, start_program, start_xephyr, stop_groups,  # noqa: E402
                             stop_program, wait_for)

CTRL_V = b"\x16"
TAP = ["keydown", "ctrl", "keydown", "v", "keyup", "v", "keyup", "ctrl"]


def gap(ms):
    return ["sleep", f"{ms / 1000:.3f}"] if ms else []


def press(key):
    return ["keydown", key, "keyup", key]


def tap_then_letter(ms):
    return TAP + gap(ms) + press("a"), CTRL_V + b"a"


def tap_then_enter(ms):
    return TAP + gap(ms) + press("Return"), CTRL_V + b"\r"


def tap_then_capital(ms):
    # Shift goes down before V comes up: the V must still be a plain Ctrl+V.
    keys = ["keydown", "ctrl", "keydown", "v"] + gap(ms) + ["keydown", "shift", "keyup", "v", "keyup", "ctrl",
                                                            "keydown", "a", "keyup", "a", "keyup", "shift"]
    return keys, CTRL_V + b"A"


def sentence(ms):
    keys, want = [], b""
    for part in ("ab", None, "cd", None, "ef"):
        if part is None:
            keys += TAP + gap(ms)
            want += CTRL_V
            continue
        for c in part:
            keys += press(c) + gap(ms)
            want += c.encode()
    return keys, want


def shortcut_then_typing(ms):
    # The program's window shortcut: what is typed after it is the window's, and none of
    # it reaches the terminal. (Without the program the terminal gets all of it.)
    keys = ["keydown", "ctrl", "keydown", "shift", "keydown", "v", "keyup", "v", "keyup", "shift", "keyup",
            "ctrl"] + gap(ms) + press("x") + press("y")
    return keys, None


SEQUENCES = [("tap, letter", tap_then_letter), ("tap, Enter", tap_then_enter),
             ("tap, Shift+letter", tap_then_capital), ("sentence with taps", sentence),
             ("shortcut, typing", shortcut_then_typing)]


class Nested:
    def __init__(self):
        self.outer_env = dict(os.environ)
        self.process, self.display = start_xephyr((900, 600), env=self.outer_env)
        found, _ = wait_for("Xephyr's window did not appear",
                            lambda: subprocess.run(["xdotool", "search", "--name", "Xephyr"], env=self.outer_env,
                                                   capture_output=True).stdout.split(), 20)
        self.window = found[0].decode()
        subprocess.run(["xdotool", "mousemove", "--window", self.window, "40", "40"], env=self.outer_env, check=True)
        subprocess.run(["xset", "r", "off"], env=self.outer_env, check=True)

    def keys(self, args):
        subprocess.run(["xdotool", *args], env=self.outer_env, check=True, timeout=600)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def prepare(s, mode="hold"):
    folder = s.root / "config" / APP_ID
    data = s.root / "data" / APP_ID
    for f in (folder, data):
        f.mkdir(parents=True, exist_ok=True)
    settings = {"quick": mode, "quick_pick": "sticky", "quick_hold_ms": 400}
    (data / "settings.json").write_text(json.dumps(settings))


def focus_terminal(s, terminal_window):
    subprocess.run(["xdotool", "windowactivate", "--sync", terminal_window], env=s.env, capture_output=True,
                   timeout=10)


def one_try(nested, out, keys, want, with_program, s, terminal_window):
    out.write_bytes(b"")
    time.sleep(0.02)
    nested.keys(keys)
    if want is None:
        # Shortcut row: the window should have opened and taken the keys.
        time.sleep(0.4)
        got = out.read_bytes()
        focus_terminal(s, terminal_window)
        if with_program:
            return got == b""
        return got == CTRL_V + b"xy"
    end = time.monotonic() + 2.0
    while len(out.read_bytes()) < len(want) and time.monotonic() < end:
        time.sleep(0.005)
    time.sleep(0.08)  # a stray key after the expected ones
    return out.read_bytes() == want


# Between two tries of a cell: a pause, so that each try starts from rest, then a key of
# its own that marks where the next try begins.
REST = ["sleep", "0.15", "keydown", "period", "keyup", "period"]
# The shortcut row waits for a window each try: fewer tries.
SHORTCUT_TRIES = 10
ONLY = []


def cell(nested, out, keys, want, tries):
    """All tries of one sequence and gap in one xdotool run (starting a process per try
    costs more than a try on a loaded machine); the wrong ones among them."""
    out.write_bytes(b"")
    time.sleep(0.05)
    nested.keys([*keys, *REST] * tries)
    full = (want + b".") * tries
    end = time.monotonic() + 5.0
    while len(out.read_bytes()) < len(full) and time.monotonic() < end:
        time.sleep(0.02)
    time.sleep(0.2)  # a stray key after the expected ones
    if os.environ.get("BENCH_SHOW"):
        print(out.read_bytes())
    got = out.read_bytes().split(b".")
    # The text after the last mark is empty when all is well; a lost mark is one wrong try.
    tried = got[:-1] if got and got[-1] == b"" else got
    wrong = sum(1 for t in tried[:tries] if t != want) + max(0, tries - len(tried))
    return min(tries, wrong)


def run(program, nested, kind, gaps, tries):
    loaders = []
    with tempfile.TemporaryDirectory() as scratch, Session(scratch) as s:
        s.env["DISPLAY"] = nested.display
        s.env["LANG"] = "C.UTF-8"
        processes = []
        program_process = None
        try:
            with open(Path(scratch) / "openbox.log", "wb") as log:
                processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=s.env, stdout=log, stderr=log,
                                                  start_new_session=True))
            wait_for("openbox did not start",
                     lambda: b"window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                            env=s.env, capture_output=True).stdout, 20)
            # The nested server's own auto-repeat: a V held long under load must not
            # become a second press.
            subprocess.run(["xset", "r", "off"], env=s.env, check=False)
            out = Path(scratch) / "typed"
            out.write_bytes(b"")
            processes.append(subprocess.Popen(
                ["xterm", "-title", "typed", "-e", "sh", "-c", f"stty raw -echo; exec cat >> '{out}'"], env=s.env,
                start_new_session=True))
            found, _ = wait_for("xterm did not appear",
                                lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^typed$"],
                                                       env=s.env, capture_output=True).stdout.split(), 20)
            terminal = found[0].decode()
            if kind == "stopped":
                focus_terminal(s, terminal)
                stopped(program, nested, s, out, Path(scratch))
                return
            if kind != "without":
                prepare(s)
                program_process = start_program(program, s, Path(scratch) / "program.txt")
                wait_for("the program did not make its bubble window",
                         lambda: subprocess.run(["xdotool", "search", "--name", "Quick paste"], env=s.env,
                                                capture_output=True).stdout.strip(), 30)
                time.sleep(1.0)
            if kind == "loaded":
                loaders = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(3)]
            focus_terminal(s, terminal)
            time.sleep(0.3)
            print(f"\n{kind}:")
            print(f"{'sequence':<20}" + "".join(f"{g:>8} ms" for g in gaps))
            for name, make in SEQUENCES:
                if ONLY and not any(name.startswith(o) for o in ONLY):
                    continue
                row = []
                for g in gaps:
                    keys, want = make(g)
                    n = tries
                    if want is None:
                        n = min(tries, SHORTCUT_TRIES)
                        wrong = sum(0 if one_try(nested, out, keys, want, kind != "without", s, terminal) else 1
                                    for _ in range(n))
                    else:
                        wrong = cell(nested, out, keys, want, tries)
                    row.append(f"{wrong:>5}/{n:<5}")
                print(f"{name:<20}" + "".join(row), flush=True)
        finally:
            for p in loaders:
                p.kill()
                p.wait()
            if program_process is not None:
                stop_program(program_process)
            stop_groups(processes)


def stopped(program, nested, s, out, scratch):
    print("\nstopped program (SIGSTOP for 1 s, then a tap and a letter typed, then SIGCONT):")
    keys, want = tap_then_letter(0)
    for mode in ("hold", "off"):
        prepare(s, mode)
        process = start_program(program, s, scratch / f"program-{mode}.txt")
        try:
            wait_for("the program did not make its bubble window",
                     lambda: subprocess.run(["xdotool", "search", "--name", "Quick paste"], env=s.env,
                                            capture_output=True).stdout.strip(), 30)
            time.sleep(1.0)
            results = []
            for _ in range(5):
                out.write_bytes(b"")
                os.kill(process.pid, signal.SIGSTOP)
                nested.keys(keys)
                time.sleep(1.0)
                during = out.read_bytes()
                resumed = time.monotonic()
                os.kill(process.pid, signal.SIGCONT)
                end = resumed + 3
                while len(out.read_bytes()) < len(want) and time.monotonic() < end:
                    time.sleep(0.001)
                took = (time.monotonic() - resumed) * 1000
                time.sleep(0.1)
                results.append((during, took, out.read_bytes() == want))
            print(f"quick paste {mode}: " + "; ".join(
                f"{len(d)} of {len(want)} bytes during the stop, all {t:.0f} ms after SIGCONT, "
                f"{'right' if ok else 'WRONG'}" for d, t, ok in results))
        finally:
            stop_program(process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--tries", type=int, default=40)
    parser.add_argument("--gaps", default="0,5,10,20,30,50,100")
    parser.add_argument("--runs", default="without,with,loaded")
    parser.add_argument("--only", default="", help="the sequences to run, by the start of their names, split by |")
    args = parser.parse_args()
    gaps = [int(g) for g in args.gaps.split(",")]
    ONLY.extend(o for o in args.only.split("|") if o)
    nested = Nested()
    try:
        for kind in args.runs.split(","):
            if kind not in ("without", "with", "loaded", "stopped"):
                fail(f"no run called {kind}")
            run(Path(args.program).resolve(), nested, kind, gaps, args.tries)
    finally:
        nested.stop()


if __name__ == "__main__":
    main()
