#pragma once
// What the watcher needs of the system clipboard. Each platform supplies one (the
// Windows clipboard, the X11 CLIPBOARD selection, an in-memory one for tests); only the
// watcher thread ever calls it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "larkspan/result.h"

namespace larkspan {

// One look at the clipboard, taken together: its text, whether the source application
// marked the content as not to be recorded, and the change counter the text belongs to.
struct Reading {
  // UTF-8 as the port converted it, possibly with a NUL and whatever follows it, and
  // possibly with invalid bytes: the watcher cuts and repairs it. Nothing when the
  // clipboard holds no text or cannot be read at this moment.
  std::optional<std::string> text;
  bool opt_out = false;
  std::uint32_t seq = 0;
};

class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;

  // The clipboard's change counter now, without reading its content (cheap, asked every
  // tick); nothing when this port can only tell by reading.
  virtual std::optional<std::uint32_t> sequence() = 0;
  // A snapshot: the counter first, then the text and the opt-out mark of that state.
  virtual Reading read() = 0;
  // Replaces the clipboard's content with this text; the error carries a one-line description.
  virtual Status write_text(std::string_view text) = 0;
  // From now on calls `changed` (on any thread) each time the clipboard changes, so that
  // the watcher reads at once; an empty function stops the calls, and once this returns
  // the old function is no longer running. A port without change notifications never
  // calls it: the watcher's tick still reads.
  // By value: the ports that notify keep the function they are given.
  virtual void notify_changes(std::function<void()> changed) {  // NOLINT(performance-unnecessary-value-param)
    (void)changed;
  }
  // Whether change notifications reach the function given to notify_changes now. While
  // they do, the watcher's tick is only a safety net and runs seldom. A port that loses
  // them at run time calls that function once more when it does, so that the watcher
  // wakes and goes back to its short tick at once. Asked by the watcher thread.
  virtual bool notifies_changes() const { return false; }
};

}  // namespace larkspan
