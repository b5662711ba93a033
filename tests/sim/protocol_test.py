#!/usr/bin/env python3
"""End-to-end test of larkspan-sim's JSON Lines protocol.

Usage: protocol_test.py PATH/TO/larkspan-sim
Each case starts the simulator on a fresh temporary data folder, writes request lines,
and checks the event and answer lines it writes back (and its "clip: " lines on stderr).
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SIM = None
T0 = 1_700_000_000_000


class Session:
    """One running simulator; `send` writes a request and returns (events, answer)."""

    def __init__(self, data, now=T0, args=()):
        self.proc = subprocess.Popen(
            [SIM, "--data", data, "--now", str(now), *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def send_raw(self, line):
        self.proc.stdin.write(line if isinstance(line, bytes) else line.encode())
        self.proc.stdin.write(b"\n")
        self.proc.stdin.flush()
        events = []
        while True:
            out = self.proc.stdout.readline()
            if not out:
                raise AssertionError("the simulator ended early: " + self.proc.stderr.read().decode())
            obj = json.loads(out)
            if "event" in obj:
                assert set(obj) == {"event", "payload", "to"}, obj
                events.append(obj)
            else:
                assert len(obj) == 1 and ("ok" in obj or "err" in obj), obj
                return events, obj

    def send(self, request):
        return self.send_raw(json.dumps(request))

    def ok(self, request):
        events, answer = self.send(request)
        assert "ok" in answer, (request, answer)
        return answer["ok"]

    def close(self):
        self.proc.stdin.close()
        rest = self.proc.stdout.read()
        err = self.proc.stderr.read().decode()
        status = self.proc.wait(timeout=30)
        return status, rest, err


class Protocol(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.data = os.path.join(self.tmp.name, "data")
        self.sessions = []

    def tearDown(self):
        for s in self.sessions:
            if s.proc.poll() is None:
                s.proc.kill()
                s.proc.wait()
            for stream in (s.proc.stdin, s.proc.stdout, s.proc.stderr):
                stream.close()
        self.tmp.cleanup()

    def start(self, **kw):
        s = Session(self.data, **kw)
        self.sessions.append(s)
        return s

    def test_quiet_start_and_clean_end(self):
        s = self.start()
        status, rest, err = s.close()
        self.assertEqual(status, 0)
        self.assertEqual(rest, b"")  # nothing before the first request
        self.assertEqual(err, "")    # a first start is silent

    def test_a_copy_made_while_paused_is_passed_over_after_the_resume(self):
        s = self.start()
        s.ok({"cmd": "clip_pause", "args": {"on": True}})
        s.ok({"copy": "p4ssw0rd copied during the pause"})
        self.assertEqual(s.send({"tick": 1}), ([], {"ok": None}))
        s.ok({"cmd": "clip_pause", "args": {"on": False}})
        self.assertEqual(s.send({"tick": 3}), ([], {"ok": None}))
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 0)
        s.ok({"copy": "copied after it"})
        events, _ = s.send({"tick": 1})
        self.assertEqual([e["event"] for e in events], ["clip:changed"])
        self.assertEqual([r["preview"] for r in s.ok({"cmd": "clip_list", "args": {"query": ""}})],
                         ["copied after it"])

    def test_a_nudged_copy_is_kept_without_a_tick(self):
        s = self.start()
        events, answer = s.send({"copy": "read at once", "nudge": True})
        self.assertEqual(answer, {"ok": None})
        self.assertEqual([e["event"] for e in events], ["clip:changed"])
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 1)
        # The next tick has nothing new to read; a copy without a nudge waits for it.
        self.assertEqual(s.send({"tick": 1}), ([], {"ok": None}))
        self.assertEqual(s.send({"copy": "read at the tick"}), ([], {"ok": None}))
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 1)
        self.assertEqual(s.send({"copy": "x", "nudge": "yes"})[1].keys(), {"err"})

    def test_copy_tick_keep_and_events(self):
        s = self.start()
        self.assertIsNone(s.ok({"copy": "hello"}))
        # Nothing is read until a tick.
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 0)
        events, answer = s.send({"tick": 1})
        self.assertEqual(answer, {"ok": None})
        self.assertEqual(events, [{"event": "clip:changed", "payload": None, "to": None}])
        rows = s.ok({"cmd": "clip_list", "args": {"query": ""}})
        self.assertEqual([(r["id"], r["preview"], r["at"]) for r in rows], [(1, "hello", T0)])
        # Members reach the line in the order the pages are promised.
        self.assertEqual(list(rows[0]), ["id", "preview", "at", "kind", "content", "colors", "lines"])
        self.assertEqual(list(s.ok({"cmd": "clip_state"})),
                         ["paused", "kept", "newest", "cap", "pinCap", "hotkey", "autoPaste", "version", "tray",
                          "problem", "skipped"])
        with open(os.path.join(self.data, "history.json"), encoding="utf-8") as f:
            self.assertIn("hello", f.read())

        # A card number is refused once, with its sentence, and not again at later ticks.
        s.ok({"copy": "4111 1111 1111 1111"})
        events, _ = s.send({"tick": 3})
        self.assertEqual(len(events), 1)
        self.assertEqual(events[0]["event"], "clip:refused")
        self.assertIsInstance(events[0]["payload"]["reason"], str)
        # Opt-out content is refused with its sentence; content without text passes silently.
        s.ok({"copy": "secret note", "opt_out": True})
        self.assertEqual(s.send({"tick": 1})[0][0]["event"], "clip:refused")
        s.ok({"copy": None})
        self.assertEqual(s.send({"tick": 1}), ([], {"ok": None}))
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 1)

    def test_one_copy_of_each_text_and_a_quiet_first_reading_after_a_start(self):
        s = self.start()
        for text in ("alpha", "beta", "gamma"):
            s.ok({"copy": text})
            s.ok({"tick": 1})
        s.close()

        # What the clipboard holds when the program starts was kept before: nothing is
        # said and nothing moves, whether it is the newest item or an older one.
        for held in ("gamma", "alpha"):
            s = self.start(now=T0 + 1000)
            s.ok({"copy": held})
            self.assertEqual(s.send({"tick": 2}), ([], {"ok": None}))
            rows = s.ok({"cmd": "clip_list", "args": {"query": ""}})
            self.assertEqual([r["preview"] for r in rows], ["gamma", "beta", "alpha"])
            s.close()

        s = self.start(now=T0 + 5000)
        s.ok({"tick": 1})
        newest = s.ok({"cmd": "clip_state"})["newest"]
        # A copy of an older item brings it to the top, dated now, as the latest capture.
        s.ok({"copy": "alpha"})
        events, _ = s.send({"tick": 1})
        self.assertEqual([e["event"] for e in events], ["clip:changed"])
        rows = s.ok({"cmd": "clip_list", "args": {"query": ""}})
        self.assertEqual([(r["preview"], r["at"]) for r in rows],
                         [("alpha", T0 + 5000), ("gamma", T0), ("beta", T0)])
        state = s.ok({"cmd": "clip_state"})
        self.assertEqual((state["kept"], state["newest"]), (3, newest + 1))
        # A copy of a pin stores nothing and says so; the newest item keeps its sentence.
        beta = rows[2]["id"]
        s.ok({"cmd": "clip_pin", "args": {"id": beta}})
        for text, reason in (("beta", "Already in your pins"), ("alpha", "Already at the top")):
            s.ok({"copy": text})
            events, _ = s.send({"tick": 1})
            self.assertEqual(events, [{"event": "clip:refused", "to": None,
                                       "payload": {"reason": reason, "canKeep": False}}])
        rows = s.ok({"cmd": "clip_list", "args": {"query": ""}})
        self.assertEqual([(r["preview"], r["kind"]) for r in rows],
                         [("alpha", "Captured"), ("gamma", "Captured"), ("beta", "Pinned")])
        # Undoing the removal of a text copied again since brings no second copy.
        s.ok({"cmd": "clip_remove", "args": {"id": rows[1]["id"]}})
        s.ok({"copy": "gamma"})
        s.ok({"tick": 1})
        self.assertEqual(s.ok({"cmd": "clip_undo"}), 0)
        rows = s.ok({"cmd": "clip_list", "args": {"query": ""}})
        self.assertEqual([r["preview"] for r in rows], ["gamma", "alpha", "beta"])
        self.assertEqual(s.close()[0], 0)

    def test_a_refused_lookalike_can_be_kept_anyway_while_it_is_on_the_clipboard(self):
        s = self.start()
        s.ok({"copy": "2024"})
        events, _ = s.send({"tick": 1})
        self.assertEqual(events, [{"event": "clip:refused", "to": None, "payload": {
            "reason": "Skipped \u2014 looked like a one-time code", "canKeep": True}}])
        events, answer = s.send({"cmd": "clip_keep"})
        self.assertEqual(answer, {"ok": True})
        self.assertEqual([e["event"] for e in events], ["clip:changed"])
        rows = s.ok({"cmd": "clip_list", "args": {"query": ""}})
        self.assertEqual([r["preview"] for r in rows], ["2024"])
        self.assertEqual(s.ok({"cmd": "clip_keep"}), False)
        # Not after the clipboard changed, and never for opted-out or too-big texts.
        s.ok({"copy": "123456"})
        s.ok({"tick": 1})
        s.ok({"copy": None})
        s.ok({"tick": 1})
        self.assertEqual(s.ok({"cmd": "clip_keep"}), False)
        for request in ({"copy": "654321", "opt_out": True}, {"copy": "7" * 70000}):
            s.ok(request)
            events, _ = s.send({"tick": 1})
            self.assertEqual(events[0]["payload"]["canKeep"], False)
            self.assertEqual(s.ok({"cmd": "clip_keep"}), False)
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 1)
        status, _, err = s.close()
        self.assertEqual(status, 0)
        # The refused texts never reach the log.
        self.assertNotIn("2024", err)
        self.assertNotIn("123456", err)

    def test_paste_writes_through_the_watcher_and_is_not_captured_again(self):
        s = self.start()
        s.ok({"copy": "first"})
        s.ok({"tick": 1})
        s.ok({"copy": "second"})
        s.ok({"tick": 1})
        self.assertEqual(s.ok({"cmd": "clip_paste", "args": {"id": 1}}), True)
        self.assertEqual(s.ok({"clipboard": True}), {"text": "second", "seq": 2, "writes": 0})
        self.assertEqual(s.send({"tick": 2}), ([], {"ok": None}))
        self.assertEqual(s.ok({"clipboard": True}), {"text": "first", "seq": 3, "writes": 1})
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 2)

        # A failing clipboard write is one line; the program goes on.
        s.ok({"fail": {"clipboard_write": True}})
        s.ok({"cmd": "clip_paste", "args": {"id": 2}})
        s.ok({"tick": 0})
        self.assertEqual(s.ok({"clipboard": True})["writes"], 1)
        s.ok({"fail": {"clipboard_write": False}})
        _, _, err = s.close()
        self.assertIn("clip: could not write to the clipboard: ", err)

    def test_commands_answer_errors_as_err(self):
        s = self.start()
        self.assertIn("id", s.send({"cmd": "clip_pin"})[1]["err"])
        self.assertIn("clip_pin", s.send({"cmd": "clip_pin", "args": {"id": "1"}})[1]["err"])
        self.assertIn("no command", s.send({"cmd": "clip_nothing"})[1]["err"])
        self.assertIn("JSON object", s.send({"cmd": "clip_clear", "args": [1]})[1]["err"])
        self.assertIn("from", s.send({"cmd": "clip_state", "from": 5})[1]["err"])
        self.assertEqual(s.ok({"cmd": "clip_pin", "args": {"id": 7}}), "NotFound")
        self.assertEqual(s.ok({"cmd": "open_accessibility"}), False)

    def test_bad_lines_are_answered_and_the_simulator_goes_on(self):
        s = self.start()
        for line in [b"", b"not json", b"[1,2]", b"42", b'{"copy":"a","copy":"b"}',
                     b'{"copy":"\xff"}', b"[" * 5000 + b"]" * 5000, b'{"unknown":1}',
                     b'{"copy":"a","tick":1}', b'{"tick":-1}', b'{"tick":1e99}',
                     b'{"tick":"1"}', b'{"now":"x"}', b'{"fail":{"disk":true}}',
                     b'{"fail":{"save":1}}', b'{"clipboard":false}', b'{"taken":"Alt+V"}',
                     b'{"serve":{"status":"200"}}', b'{"autostart":"yes"}', b'{"copy":5}',
                     b'{"cmd":7}', b'{"cmd":"clip_list","args":{"query":"' + b"\xc3" + b'"}}']:
            events, answer = s.send_raw(line)
            self.assertEqual(events, [], line[:40])
            self.assertIn("err", answer, line[:40])
            self.assertTrue(answer["err"].endswith("."), answer)
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 0)
        self.assertEqual(s.close()[0], 0)

    def test_now_dates_items_and_expiry_runs_on_the_170th_idle_tick(self):
        s = self.start()
        s.ok({"copy": "dated"})
        s.ok({"now": T0 + 5000})
        s.ok({"tick": 1})
        self.assertEqual(s.ok({"cmd": "clip_list", "args": {"query": ""}})[0]["at"], T0 + 5000)
        s.ok({"now": T0 + 2 * 86_400_000})
        events, _ = s.send({"tick": 168})
        self.assertEqual(events, [])
        events, _ = s.send({"tick": 1})
        self.assertEqual([e["event"] for e in events], ["clip:changed"])
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 0)

    def test_save_failure_is_logged_and_the_answer_unchanged(self):
        s = self.start()
        s.ok({"copy": "x"})
        s.ok({"tick": 1})
        s.ok({"fail": {"save": True}})
        events, answer = s.send({"cmd": "clip_clear"})
        self.assertEqual(answer, {"ok": 1})
        self.assertEqual([e["event"] for e in events], ["clip:changed"])
        s.ok({"fail": {}})  # members left out keep their value
        s.send({"cmd": "clip_clear"})
        _, _, err = s.close()
        self.assertEqual(err.count("clip: could not save history: "), 2)
        with open(os.path.join(self.data, "history.json"), encoding="utf-8") as f:
            self.assertIn('"x"', f.read())

    def test_a_failed_save_is_shown_until_a_save_succeeds(self):
        s = self.start()
        s.ok({"copy": "x"})
        s.ok({"tick": 1})
        self.assertIsNone(s.ok({"cmd": "clip_state"})["problem"])
        s.ok({"fail": {"save": True}})
        s.ok({"copy": "y"})
        events, _ = s.send({"tick": 1})
        self.assertEqual([e["event"] for e in events], ["clip:changed"])
        said = "Your history can't be saved \u2014 the disk is full. New copies are kept until Larkspan quits."
        self.assertEqual(s.ok({"cmd": "clip_state"})["problem"], said)
        self.assertEqual(s.ok({"tray": "tooltip"}), "Larkspan\n" + said)
        # Still there however often the window asks, gone with the first save that works.
        self.assertEqual(s.ok({"cmd": "clip_state"})["problem"], said)
        s.ok({"fail": {"save": False}})
        s.ok({"copy": "z"})
        s.ok({"tick": 1})
        self.assertIsNone(s.ok({"cmd": "clip_state"})["problem"])
        self.assertEqual(s.ok({"tray": "tooltip"}), "Larkspan")
        # The settings' own failure, while the history saves again.
        s.ok({"fail": {"save": True}})
        s.send({"cmd": "settings_set", "args": {"patch": {"auto_paste": True}}})
        s.ok({"fail": {"save": False}})
        s.ok({"copy": "w"})
        s.ok({"tick": 1})
        self.assertEqual(s.ok({"cmd": "clip_state"})["problem"],
                         "Your settings can't be saved \u2014 the disk is full. Changes last until Larkspan quits.")
        s.ok({"cmd": "settings_set", "args": {"patch": {"auto_paste": False}}})
        self.assertIsNone(s.ok({"cmd": "clip_state"})["problem"])

    def test_the_last_skipped_copy_stays_until_the_clipboard_changes(self):
        s = self.start()
        s.ok({"copy": "Visa 5555 5555 5555 4444 exp 12/27"})
        s.ok({"tick": 1})
        card = {"reason": "Skipped \u2014 looked like a card number", "canKeep": True}
        # The window opened much later still finds it, and the tray counts it meanwhile.
        s.ok({"tick": 200})
        self.assertEqual(s.ok({"tray": "tooltip"}), "Larkspan\n1 copy skipped")
        self.assertEqual(s.ok({"cmd": "clip_state"})["skipped"], card)
        s.ok({"copy": "not for you", "opt_out": True})
        s.ok({"tick": 1})
        self.assertEqual(s.ok({"tray": "tooltip"}), "Larkspan\n2 copies skipped")
        self.assertEqual(s.ok({"cmd": "clip_state"})["skipped"]["canKeep"], False)
        s.ok({"tray": "open"})
        self.assertEqual(s.ok({"tray": "tooltip"}), "Larkspan")
        self.assertIsNotNone(s.ok({"cmd": "clip_state"})["skipped"], "seen, but the clipboard has not changed")
        s.ok({"copy": "hello"})
        s.ok({"tick": 1})
        self.assertIsNone(s.ok({"cmd": "clip_state"})["skipped"])
        # Kept anyway: nothing is left to show.
        s.ok({"copy": "5555 5555 5555 4444"})
        s.ok({"tick": 1})
        self.assertEqual(s.ok({"cmd": "clip_keep"}), True)
        self.assertIsNone(s.ok({"cmd": "clip_state"})["skipped"])

    def test_data_files_that_are_links_are_neither_read_nor_replaced(self):
        os.makedirs(self.data)
        elsewhere = os.path.join(self.tmp.name, "elsewhere")
        os.makedirs(elsewhere)
        theirs = {"history.json": '{"version":1,"items":[{"id":1,"text":"not yours","at":1,"kind":"Pinned"}],'
                                  '"next_id":2}',
                  "settings.json": '{"hotkey": "Ctrl+Alt+K"}'}
        for name, text in theirs.items():
            with open(os.path.join(elsewhere, name), "w", encoding="utf-8") as f:
                f.write(text)
            os.symlink(os.path.join(elsewhere, name), os.path.join(self.data, name))
        s = self.start()
        state = s.ok({"cmd": "clip_state"})
        self.assertEqual((state["kept"], state["hotkey"]), (0, "CmdOrCtrl+Shift+V"))
        s.ok({"copy": "mine"})
        s.ok({"tick": 1})
        s.send({"cmd": "settings_set", "args": {"patch": {"auto_paste": True}}})
        self.assertEqual(s.ok({"cmd": "clip_state"})["problem"],
                         "Your settings can't be saved. Changes last until Larkspan quits.")
        status, _, err = s.close()
        self.assertEqual(status, 0)
        for name, text in theirs.items():
            self.assertTrue(os.path.islink(os.path.join(self.data, name)), name)
            with open(os.path.join(elsewhere, name), encoding="utf-8") as f:
                self.assertEqual(f.read(), text, name)
            self.assertIn("clip: " + os.path.join(self.data, name) + " is a symbolic link, which is not followed",
                          err)
        with open(os.path.join(self.data, "history-pending.json"), encoding="utf-8") as f:
            self.assertIn('"mine"', f.read())

    def test_a_history_over_the_limits_is_kept_whole_before_it_is_cut(self):
        os.makedirs(self.data)
        items = ",".join('{"id":%d,"text":"t%d","at":%d,"kind":"Captured"}' % (i, i, T0) for i in range(1, 1501))
        whole = '{"version":1,"items":[%s],"next_id":1501}' % items
        path = os.path.join(self.data, "history.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(whole)
        s = self.start()
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 1000)
        _, _, err = s.close()
        copies = [n for n in os.listdir(self.data) if n.startswith("history.json.over-caps-")]
        self.assertEqual(len(copies), 1)
        with open(os.path.join(self.data, copies[0]), encoding="utf-8") as f:
            self.assertEqual(f.read(), whole)
        self.assertIn("500 item(s) are dropped; the full file is kept as " + os.path.join(self.data, copies[0]), err)
        self.assertNotIn("aged out", err)

    def test_a_file_larger_than_any_history_is_kept_aside_unread(self):
        os.makedirs(self.data)
        path = os.path.join(self.data, "history.json")
        with open(path, "w") as f:
            f.write("{")
        os.truncate(path, 2 << 30)  # 2 GiB, sparse
        s = self.start()
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 0)
        _, _, err = s.close()
        self.assertFalse(os.path.exists(path))
        copies = [n for n in os.listdir(self.data) if n.startswith("history.json.over-caps-")]
        self.assertEqual(len(copies), 1)
        self.assertEqual(os.path.getsize(os.path.join(self.data, copies[0])), 2 << 30)
        self.assertIn("it is kept unread as", err)

    def test_browser_http_shortcut_and_autostart_services(self):
        s = self.start()
        self.assertEqual(s.ok({"shortcut": True}), {"registered": "CmdOrCtrl+Shift+V"})
        s.ok({"taken": ["alt+v"]})  # any spelling of the combination the panel asks for
        _, answer = s.send({"cmd": "settings_set", "args": {"patch": {"hotkey": "Alt+V"}}})
        self.assertIn("err", answer)
        self.assertEqual(s.ok({"shortcut": True}), {"registered": "CmdOrCtrl+Shift+V"})
        events, answer = s.send({"cmd": "settings_set", "args": {"patch": {"hotkey": "CmdOrCtrl+Alt+V"}}})
        self.assertEqual(answer["ok"]["settings"]["hotkey"], "CmdOrCtrl+Alt+V")
        self.assertEqual(events, [{"event": "clip:changed", "payload": None, "to": None}])
        self.assertEqual(s.ok({"shortcut": True}), {"registered": "CmdOrCtrl+Alt+V"})

        s.ok({"serve": {"status": 200, "body": '{"version": "0.1.0"}'}})
        check = s.ok({"cmd": "update_check"})
        self.assertEqual((check["latest"], check["newer"]), ("0.1.0", False))
        s.ok({"serve": {"status": 503, "body": ""}})
        self.assertIn("err", s.send({"cmd": "update_check"})[1])
        requests = s.ok({"requests": True})
        self.assertEqual(len(requests), 2)
        self.assertTrue(requests[0]["url"].endswith("/downloads/clipboard.json"))
        self.assertTrue(requests[0]["agent"].startswith("VantorelClipboard/"))

        self.assertEqual(s.ok({"opened": True}), [])
        self.assertEqual(s.ok({"cmd": "update_open"}), True)
        self.assertEqual(len(s.ok({"opened": True})), 1)

        s.ok({"autostart": None})
        self.assertIsNone(s.ok({"cmd": "settings_get"})["autostart"])
        self.assertEqual(s.send({"cmd": "autostart_set", "args": {"on": True}})[1],
                         {"err": "Windows did not accept that change."})
        s.ok({"autostart": False})
        self.assertEqual(s.ok({"cmd": "autostart_set", "args": {"on": True}})["autostart"], True)

    def test_start_up_lines_go_to_stderr(self):
        os.makedirs(self.data)
        with open(os.path.join(self.data, "history.json"), "w") as f:
            f.write("{broken")
        s = self.start()
        self.assertEqual(s.ok({"cmd": "clip_state"})["kept"], 0)
        status, _, err = s.close()
        self.assertEqual(status, 0)
        lines = err.splitlines()
        self.assertEqual(len(lines), 1)
        self.assertTrue(lines[0].startswith("clip: "), lines)

    def test_quick_paste_from_a_hold_to_the_paste(self):
        s = self.start()
        for text in ["older", "newer"]:
            s.ok({"copy": text})
            s.ok({"tick": 1})
        s.ok({"app_window": {"id": 4, "rect": [0, 0, 800, 600], "focus": None,
                             "caret": [300, 200, 302, 216], "acc_caret": None}})
        s.ok({"foreground": 4})
        self.assertEqual(s.ok({"key": {"vk": 0xA2, "down": True}}), {"swallowed": False})
        self.assertEqual(s.ok({"key": {"vk": 0x56, "down": True}}), {"swallowed": True})
        events, answer = s.send({"wait": 400})
        self.assertEqual(answer, {"ok": None})
        self.assertEqual([(e["event"], e["to"]) for e in events], [("pick:show", "pick")])
        self.assertEqual(events[0]["payload"]["trigger"], "hold")
        self.assertIsNone(s.ok({"cmd": "pick_fit", "args": {"w": 300, "h": 42}, "from": "pick"}))
        pick = s.ok({"window": "pick"})
        self.assertEqual((pick["visible"], pick["no_activate"], pick["x"], pick["y"]), (True, True, 150, 150))
        self.assertNotIn("no_activate", s.ok({"window": "clip"}))
        self.assertEqual(s.ok({"key": {"vk": 0x28, "down": True}}), {"swallowed": True})
        events, _ = s.send({"key": {"vk": 0x0D, "down": True}})
        self.assertEqual([e["event"] for e in events], ["pick:hide"])
        s.ok({"tick": 0})
        self.assertEqual(s.ok({"clipboard": True})["text"], "older")
        self.assertEqual(s.ok({"foreground": True}), 4)
        # The user's Ctrl is still down: V alone completes the paste.
        self.assertEqual(s.ok({"injected": True}), [[{"vk": 0x56, "up": False}, {"vk": 0x56, "up": True}]])
        self.assertEqual(s.ok({"mouse": {"action": "wheel", "wheel": -120}}), {"swallowed": False})

    def test_refused_hooks_are_reported_and_hold_nothing_back(self):
        s = self.start(args=["--refuse-hook", "keyboard"])
        self.assertEqual(s.ok({"key": {"vk": 0x56, "down": True, "injected": False}}), {"swallowed": False})
        self.assertFalse(s.ok({"cmd": "settings_get"})["quickAvailable"])
        _, _, err = s.close()
        self.assertEqual(err, "clip: quick paste could not start (keyboard hook refused)\n")
        s = self.start(args=["--refuse-hook", "mouse"])
        _, _, err = s.close()
        self.assertEqual(err, "clip: quick paste: no mouse hook; click-away will not close the bubble\n")

    def test_quick_requests_refuse_what_they_cannot_read(self):
        s = self.start()
        for bad in [{"key": {"down": True}}, {"key": {"vk": 300, "down": True}},
                    {"key": {"vk": 86, "down": "yes"}}, {"key": {"vk": 86, "down": True, "shift": True}},
                    {"mouse": {"action": "double"}}, {"mouse": {"action": "wheel", "wheel": 1.5}},
                    {"mouse": {"action": "move", "time": -1}}, {"double_click_ms": -5},
                    {"app_window": {"id": 0, "rect": [0, 0, 1, 1]}}, {"app_window": {"id": 1}},
                    {"app_window": {"id": 1, "rect": [10, 10, 5, 5]}},
                    {"app_window": {"id": 1, "rect": [0, 0, 1, 1], "caret": [1, 2]}},
                    {"app_window": {"id": 1, "gone": False}}, {"foreground": 9}, {"foreground": "front"}]:
            events, answer = s.send(bad)
            self.assertIn("err", answer, bad)
            self.assertEqual(events, [], bad)
        self.assertEqual(s.ok({"foreground": True}), 0)

    def test_window_scale_is_the_scale_of_its_monitor(self):
        s = self.start()
        s.ok({"monitors": [{"x": 0, "y": 0, "w": 2880, "h": 1560, "scale": 1.5}]})
        s.ok({"tray": "open"})
        self.assertEqual(s.ok({"cmd": "clip_win_pos"})["scale"], 1.5)

    def test_usage_errors(self):
        for args in [[], ["--data"], ["--data", self.data, "--now", "soon"], ["--bogus"],
                     ["--data", self.data, "--refuse-hook", "clipboard"]]:
            proc = subprocess.run([SIM] + args, input=b"", capture_output=True, timeout=30)
            self.assertNotEqual(proc.returncode, 0, args)
            self.assertEqual(proc.stdout, b"", args)


if __name__ == "__main__":
    SIM = sys.argv.pop(1)
    unittest.main(verbosity=1)
