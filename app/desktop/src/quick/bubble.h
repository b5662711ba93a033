#pragma once
// The bubble's operations on the worker thread: opening it with the newest items at the
// text cursor, moving the lit item, closing it, and the first half of a choice (the
// write of the chosen text). Placing and showing the window is pick_fit's, once the page
// has measured itself.
#include <cstdint>
#include <optional>
#include <string_view>

#include "larkspan/watcher.h"
#include "platform/foreground.h"
#include "quick/quick_event.h"

namespace larkspan::desktop {
class App;
}

namespace larkspan::desktop::quick {

// `trigger` is "hold" or "chord". With an empty history nothing opens; after a hold an
// ordinary paste is pressed instead. True when the page was asked to show the bubble.
bool open_bubble(App& app, std::string_view trigger);
void hide_bubble(App& app);
// Next, Previous, First, Last, and HoverAt(index); nothing while the bubble is closed.
void move_lit(App& app, const QuickEvent& event);
// The lit item's index, while the bubble is open.
std::optional<std::uint64_t> lit_index(App& app);

// A choice whose text went to the watcher: wait for `written`, then give the keyboard
// back to `target` and press paste.
struct ChoiceWritten {
  AckReceiver written;
  platform::NativeWindow target = 0;
};
// Closes the bubble and queues the chosen item's text for the clipboard. Nothing (and the
// bubble stays open) for an index beyond the items; nothing after closing when the item
// is gone or the watcher has ended.
std::optional<ChoiceWritten> write_choice(App& app, std::uint64_t index);

}  // namespace larkspan::desktop::quick
