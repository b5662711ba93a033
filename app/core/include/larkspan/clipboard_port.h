#pragma once
// The four clipboard operations the watcher needs. Each platform supplies one
// (the Windows clipboard, the X11 CLIPBOARD selection, an in-memory one for tests);
// only the watcher thread ever calls them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "larkspan/result.h"

namespace larkspan {

class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;

  // The clipboard's text as valid UTF-8, or nothing when it holds no text or cannot
  // be read right now. Ports replace invalid sequences with U+FFFD before returning.
  virtual std::optional<std::string> read_text() = 0;
  // Whether the source application marked the content as not to be recorded.
  virtual bool opt_out_present() = 0;
  // The clipboard's change counter.
  virtual std::uint32_t sequence_number() = 0;
  // Replaces the clipboard's content with this text; the error carries a one-line description.
  virtual Status write_text(std::string_view text) = 0;
};

}  // namespace larkspan
