#pragma once
// The clipboard port on X11: the CLIPBOARD selection as UTF-8 text.
//
// - Reading converts the selection on a connection of the watcher thread's own (opened
//   at its first call), since only the watcher thread uses the port.
// - The change counter is the selection owner's count of XFixes ownership events; a
//   reading is kept for as long as the counter stands, so an idle tick asks nobody.
// - The opt-out flag is the Linux convention password managers follow: the target
//   "x-kde-passwordManagerHint" holding "secret".
// - Writing hands the text to the SelectionOwner thread, which owns the selection and
//   serves the text until another client takes over.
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

  std::optional<std::string> read_text() override;
  bool opt_out_present() override;
  std::uint32_t sequence_number() override;
  Status write_text(std::string_view text) override;

 private:
  struct Reading {
    std::uint32_t counter = 0;
    std::optional<std::string> text;
    bool opt_out = false;
  };
  struct Reader;

  // A fresh reading of the selection; nothing when its owner did not answer in time
  // (the next tick then tries again).
  std::optional<Reading> read_selection(std::uint32_t counter);

  SelectionOwner& owner_;
  std::unique_ptr<Reader> reader_;
  std::optional<Reading> last_;
  // Without XFixes the counter is kept here: bumped whenever a reading differs.
  std::uint32_t fallback_counter_ = 0;
};

}  // namespace larkspan::linux_backend
