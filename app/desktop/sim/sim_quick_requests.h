#pragma once
// The simulator's requests for quick paste: what the low-level hooks see, other
// applications' windows, and the quick-paste worker moved on simulated time.
//   {"key": {"vk": N, "down": BOOL, "injected": BOOL, "ours": BOOL}} -> {"swallowed": BOOL}
//       "ours": injected by the program itself (its mark). As on the system, the key
//       state follows a passed event and never a swallowed one
//   {"mouse": {"action": "left_down" | "left_up" | "right_down" | "right_up" |
//              "middle_down" | "middle_up" | "wheel" | "move",
//              "x": N, "y": N, "wheel": N, "time": MS, "injected": BOOL}}
//                                         -> {"swallowed": BOOL}
//   {"double_click_ms": N}                the system's double-click time (default 500)
//   {"hooks_reinstalled": true}           the system had removed the hooks; they are back
//   {"app_window": {"id": N, "rect": [L, T, R, B], "focus": M or null,
//                   "caret": [L, T, R, B] or null, "acc_caret": [L, T, W, H] or null,
//                   "thread_info": BOOL, "class": "XTerm"}}  another application's window
//                                                            (id >= 1)
//   {"app_window": {"id": N, "gone": true}}  that window closes
//   {"foreground": N}                     window N comes to the front (0: none)
//   {"foreground": true}                  -> the id of the window in front (0: none)
//   {"window": "pick"}                    the bubble's state, with "no_activate"
// After every request the worker handles everything sent to it and everything due, so
// an answer carries every event the request caused; {"wait": MS} moves the worker's
// deadlines (the hold time, a choice's waits) with the other timed work.
namespace larkspan::sim {

class Simulator;

void add_quick_requests(Simulator& simulator);

}  // namespace larkspan::sim
