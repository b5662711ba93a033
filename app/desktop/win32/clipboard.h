#pragma once
// The Windows clipboard behind the watcher's port: Unicode text (CF_UNICODETEXT) read
// and written, the three registered opt-out formats tested for presence, and the
// system's change counter. A reading takes the counter first and then the text and the
// formats inside one open of the clipboard, so a copy landing meanwhile carries a newer
// number and is read again at the next tick. Only the watcher thread reads and writes;
// change notifications are set up and arrive on the main thread (clipboard_listener.h).
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "clipboard_listener.h"
#include "larkspan/clipboard_port.h"

namespace larkspan::win32 {

// The formats a source application places on the clipboard to ask clipboard tools not
// to record its content, tested in this order.
inline constexpr std::array<const wchar_t*, 3> opt_out_format_names = {
    L"ExcludeClipboardContentFromMonitorProcessing",
    L"CanIncludeInClipboardHistory",
    L"Clipboard Viewer Ignore",
};

// The two write failures; the watcher writes them after "clip: could not write to the
// clipboard: ".
inline constexpr std::string_view clipboard_held_error = "the clipboard is held by another process";
inline constexpr std::string_view clipboard_place_error = "the text could not be placed on the clipboard";

class Win32Clipboard final : public ClipboardPort {
 public:
  std::optional<std::uint32_t> sequence() override;
  Reading read() override;
  Status write_text(std::string_view text) override;
  // On the thread that runs the message loop. Without a listener (the system refused
  // one) the watcher's tick still reads.
  void notify_changes(std::function<void()> changed) override;
  // While the listener is registered (the watcher thread asks).
  bool notifies_changes() const override { return listening_.load(); }

 private:
  std::unique_ptr<ClipboardListener> listener_;
  std::atomic<bool> listening_{false};
  // Registered once, at the first reading that needs them; 0 where registration failed.
  const std::array<UINT, 3>& opt_out_formats();

  std::once_flag formats_once_;
  std::array<UINT, 3> formats_{};
};

}  // namespace larkspan::win32
