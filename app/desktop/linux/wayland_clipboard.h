#pragma once
// The clipboard port in a Wayland session whose compositor offers data control: the
// Wayland clipboard itself, read and written through the program's WaylandSession,
// whatever window has the focus. (Through XWayland a compositor may show the clipboard
// to X11 clients only while one of their windows has the focus.)
//
// - The change counter is the session's count of selection announcements; a reading is
//   kept for as long as the counter stands, so an idle tick asks nobody.
// - One reading is one announced selection: the text and the opt-out mark are asked of
//   the same offer, and asked again when a new selection was announced meanwhile.
// - The opt-out flag is the convention password managers follow on Linux: the type
//   "x-kde-passwordManagerHint" holding "secret".
// - Writing sets the selection to a source the session serves until another client
//   takes over; the program's own selection is read back from memory.
#include <atomic>
#include <optional>

#include "larkspan/clipboard_port.h"
#include "wayland_session.h"

namespace larkspan::linux_backend {

class WaylandClipboardPort : public ClipboardPort {
 public:
  explicit WaylandClipboardPort(WaylandSession& session) : session_(session) {}

  std::optional<std::uint32_t> sequence() override;
  Reading read() override;
  Status write_text(std::string_view text) override;
  void notify_changes(std::function<void()> changed) override;
  // While a listener is set and the connection is up.
  bool notifies_changes() const override { return notifying_.load() && session_.alive(); }

 private:
  // A fresh reading of the announced selection; nothing when its owner did not answer in
  // time or another selection was announced while it was asked (`changed`: ask again).
  std::optional<Reading> read_selection(const WaylandSession::Selection& selection, bool& changed);

  WaylandSession& session_;
  std::optional<Reading> last_;
  std::atomic<bool> notifying_{false};
};

// Which of the offered types carries the text, in the order of preference; nothing
// when none does (an image, files, …). `latin1` is set for the X11 type STRING.
std::optional<std::string> text_type_of(const std::vector<std::string>& offered, bool& latin1);

}  // namespace larkspan::linux_backend
