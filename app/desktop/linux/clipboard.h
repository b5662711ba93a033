#pragma once
// The clipboard port on X11: the CLIPBOARD selection as UTF-8 text.
//
// - Reading converts the selection on a connection of the watcher thread's own (opened
//   at its first call), since only the watcher thread uses the port.
// - The change counter is the selection owner's count of XFixes ownership events; a
//   reading is kept for as long as the counter stands, so an idle tick asks nobody.
// - One reading is one owner's state: the targets, the opt-out mark and the text are
//   asked of the same owner, and asked again when the owner changed meanwhile.
// - The opt-out flag is the Linux convention password managers follow: the target
//   "x-kde-passwordManagerHint" holding "secret".
// - Writing hands the text to the SelectionOwner thread, which owns the selection and
//   serves the text until another client takes over.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "larkspan/clipboard_port.h"
#include "selection_owner.h"
#include "x11_errors.h"

namespace larkspan::linux_backend {

class X11ClipboardPort : public ClipboardPort {
 public:
  explicit X11ClipboardPort(SelectionOwner& owner);
  ~X11ClipboardPort() override;

  std::optional<std::uint32_t> sequence() override;
  // XFixes tells the selection owner's thread of every new owner; without XFixes there
  // is nothing to tell and the watcher's tick reads.
  void notify_changes(std::function<void()> changed) override;
  // While a listener is set and the server reports owner changes (XFixes).
  bool notifies_changes() const override { return notifying_.load(); }
  Reading read() override;
  Status write_text(std::string_view text) override;

 private:
  struct Reader;

  // A fresh reading of the selection; nothing when its owner did not answer in time, or
  // when another owner took over while it was asked (`owner_changed`: ask again).
  std::optional<Reading> read_selection(std::uint32_t counter, bool& owner_changed);

  SelectionOwner& owner_;
  std::unique_ptr<Reader> reader_;
  std::optional<Reading> last_;
  // Without XFixes the counter is kept here: bumped whenever a reading differs.
  std::uint32_t fallback_counter_ = 0;
  std::atomic<bool> notifying_{false};
};

}  // namespace larkspan::linux_backend
