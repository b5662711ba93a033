#!/usr/bin/env python3
"""Crash consistency of history.json: larkspan-sim is killed with SIGKILL at random moments
while it saves, over and over, on one data folder.

Usage: crash_consistency_test.py PATH/TO/larkspan-sim [--rounds N] [--seed S]

Each round starts the simulator on the folder left by the previous round, checks that it
starts quietly (no "could not be read" line, no damaged copy set aside) and that no
temporary file of an earlier save is left, copies a new large text, lets the watcher take
it (which saves the file) and kills the process at a random moment of that save. The file
must then be exactly the one before the save, or a complete file holding the new text on
top of the earlier items. The test run uses a few dozen rounds; a long run is
`--rounds 200` or more.
"""
import argparse
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

T0 = 1_700_000_000_000
# Large items make each save take a while, so the kills land inside the write as well as
# before and after it. Plain words: nothing here may look like a secret to the policy,
# so none of them is on the wallet seed-phrase list (random words of that list are what
# a seed phrase is).
WORDS = ("heron", "pebble", "juniper", "lantern", "quartz", "harbour", "hazel", "fennel",
         "willow", "thistle", "granite", "saffron")
ITEM_BYTES = 48_000


def text_for(rng, round_no):
    words = []
    size = 0
    while size < ITEM_BYTES:
        word = rng.choice(WORDS)
        words.append(word)
        size += len(word) + 1
    return f"round {round_no}: " + " ".join(words)


class Sim:
    def __init__(self, sim, data):
        self.proc = subprocess.Popen([sim, "--data", data, "--now", str(T0)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)

    def send(self, request):
        self.write(request)
        return self.answer()

    def write(self, request):
        self.proc.stdin.write(json.dumps(request).encode() + b"\n")
        self.proc.stdin.flush()

    def answer(self):
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise AssertionError("the simulator ended early: " +
                                     self.proc.stderr.read().decode(errors="replace"))
            obj = json.loads(line)
            if "event" not in obj:
                return obj

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        err = self.proc.stderr.read().decode(errors="replace")
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            stream.close()
        return err


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def items_of(data):
    return json.loads(data.decode("utf-8"))["items"] if data is not None else []


def leftovers(folder):
    return sorted(n for n in os.listdir(folder) if ".part" in n or ".damaged" in n)


def run(sim, rounds, seed):
    rng = random.Random(seed)
    outcomes = {"old": 0, "new": 0}
    parts_seen = 0
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "data")
        history = os.path.join(data, "history.json")
        save_time = None  # how long one unkilled save round takes, once measured
        for round_no in range(rounds + 1):
            before = read(history)
            sim_proc = Sim(sim, data)
            # The start: quiet, every item of the file kept, no leftover of the last save.
            state = sim_proc.send({"cmd": "clip_state"})
            assert state["ok"]["kept"] == len(items_of(before)), (round_no, state)
            assert leftovers(data) == [], (round_no, leftovers(data))

            text = text_for(rng, round_no)
            assert sim_proc.send({"copy": text}) == {"ok": None}
            if save_time is None:
                # First round: no kill; measure the save to spread the later kills over it.
                start = time.monotonic()
                assert sim_proc.send({"tick": 1}) == {"ok": None}
                save_time = time.monotonic() - start
                err = sim_proc.kill()
            else:
                sim_proc.write({"tick": 1})
                time.sleep(rng.uniform(0, 2 * save_time))
                err = sim_proc.kill()
            assert "could not" not in err, (round_no, err)
            assert ".damaged" not in " ".join(os.listdir(data)), (round_no, os.listdir(data))
            if any(".part" in n for n in os.listdir(data)):
                parts_seen += 1

            after = read(history)
            assert after is not None, f"round {round_no}: history.json is gone"
            if after == before:
                outcomes["old"] += 1
                continue
            items = items_of(after)  # must be complete, readable JSON
            assert items[0]["text"] == text, f"round {round_no}: newest item is not the copy"
            assert items[1:] == items_of(before), f"round {round_no}: earlier items changed"
            outcomes["new"] += 1

        # One more start on what the last kill left.
        final = Sim(sim, data)
        assert final.send({"cmd": "clip_state"})["ok"]["kept"] == len(items_of(read(history)))
        final.proc.stdin.close()
        err = final.proc.stderr.read().decode(errors="replace")
        assert final.proc.wait(timeout=60) == 0, err
        final.proc.stdout.close()
        final.proc.stderr.close()
        assert "could not" not in err, err
        assert leftovers(data) == [], leftovers(data)
    print(f"{rounds} kills: file as before {outcomes['old']}, with the new item "
          f"{outcomes['new']}, a save's temporary file left behind {parts_seen} "
          f"(one save took {save_time * 1000:.1f} ms)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sim")
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 32)
    print(f"seed {seed} (rerun with --seed {seed})")
    sys.stdout.flush()
    run(args.sim, args.rounds, seed)


if __name__ == "__main__":
    main()
