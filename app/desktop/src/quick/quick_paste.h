#pragma once
// Everything quick paste keeps for the running program: the values shared with the hook
// procedures, the channel to the worker, the bubble's pick state and the caret memory.
// One exists per program (inside the App), so these are the process's own.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "larkspan/guarded.h"
#include "platform/foreground.h"
#include "platform/shell.h"
#include "quick/bubble_placement.h"
#include "quick/quick_channel.h"
#include "quick/quick_values.h"

namespace larkspan::desktop::quick {

class QuickWorker;

// What the open bubble shows, behind the pick lock.
struct PickState {
  // The history ids shown, in display order; nothing while the bubble is closed, never
  // an empty list.
  std::optional<std::vector<std::uint64_t>> items;
  std::size_t lit = 0;
  // The foreground window when the bubble opened: where a choice is pasted.
  platform::NativeWindow target = 0;
  platform::CaretAnchor anchor;
};

struct QuickPaste {
  QuickPaste();
  ~QuickPaste();

  QuickValues values;
  QuickChannel channel;
  // What producers send through, once the channel is published: the commands (and any
  // thread but the hook thread) by `sender`, the hook procedures by `hook_sender`, the
  // road that never waits.
  PublishedSender sender;
  PublishedSender hook_sender;
  Guarded<PickState> pick;
  CaretMemory caret_memory;
  // Set when quick paste starts; the worker thread (or the simulator) drives it.
  std::unique_ptr<QuickWorker> worker;
  // The bubble window, looked up once on the main thread (null when there is none).
  platform::Window* bubble = nullptr;
  // The system accepted the keyboard hook: quick paste can trigger.
  std::atomic<bool> keyboard_hooked{false};
  // Another program took Ctrl+V from the hooks: quick paste has turned itself off.
  std::atomic<bool> taken_elsewhere{false};

  // Ctrl as the keyboard procedure saw it (the user's own and other programs' injected
  // Ctrl alike): decides whether a paste needs its own Ctrl.
  bool ctrl_held() const { return values.keys.is_down(platform::vk::control); }
};

}  // namespace larkspan::desktop::quick
