#include "quick/bubble.h"

#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/declared_windows.h"
#include "larkspan/content.h"
#include "paste/key_injection.h"
#include "quick/quick_paste.h"

namespace larkspan::desktop::quick {
namespace {

using Kind = QuickEvent::Kind;
using nlohmann::ordered_json;

void emit_to_bubble(App& app, std::string_view event, const ordered_json& payload) {
  app.events().emit(event, payload, bubble_window_label);
}

// Back to Idle. The rest of a V press that is still down (its auto-repeat and release)
// stays away from the application and starts no other hold: the keyboard procedure ate
// that press and eats the rest of it.
void back_to_idle(App& app) { app.quick.values.set_phase(QuickPhase::Idle); }

}  // namespace

bool open_bubble(App& app, std::string_view trigger) {
  QuickPaste& quick = app.quick;
  const std::size_t count = app.settings().quick_count;

  ordered_json rows = ordered_json::array();
  std::vector<std::uint64_t> ids;
  app.clip->history.with([&](const History& history) {
    for (const Item& item : history.items()) {
      if (ids.size() >= count) break;
      rows.push_back(bubble_item(item));
      ids.push_back(item.id);
    }
  });

  if (ids.empty()) {
    back_to_idle(app);
    // Holding Ctrl+V with nothing to choose from still pastes, once.
    if (trigger == "hold") paste_now(app.platform.keyboard, app.quick.ctrl_held());
    return false;
  }

  // Asked on the worker thread, of the Foreground (which answers on any thread), not of
  // the shell (main thread only).
  auto pointer = app.platform.foreground.cursor_position();
  const AnchorFound found = find_anchor(app.platform.foreground, quick.caret_memory,
                                        pointer ? *pointer : platform::CursorPosition{});
  quick.pick.with([&](PickState& pick) {
    pick.items = std::move(ids);
    pick.lit = 0;
    pick.target = found.target;
    pick.anchor = found.anchor;
  });

  ordered_json show;
  show["items"] = std::move(rows);
  show["sel"] = 0;
  show["pick"] = quick.values.let_go.load() ? "release" : "click";
  show["trigger"] = std::string(trigger);
  // The window stays hidden until the page has measured itself (pick_fit).
  emit_to_bubble(app, "pick:show", show);
  return true;
}

void hide_bubble(App& app) {
  QuickPaste& quick = app.quick;
  back_to_idle(app);
  quick.pick.with([](PickState& pick) { pick.items.reset(); });

  if (platform::Window* bubble = quick.bubble) {
    if (!bubble->hide_from_any_thread()) {
      app.platform.shell.post([bubble] { (void)bubble->hide(); });
    }
  }
  emit_to_bubble(app, "pick:hide", nullptr);
  quick.values.set_bubble_rect(0, 0, 0, 0);
}

void move_lit(App& app, const QuickEvent& event) {
  auto lit = app.quick.pick.with([&](PickState& pick) -> std::optional<std::size_t> {
    if (!pick.items) return std::nullopt;
    const std::size_t n = pick.items->size();
    switch (event.kind) {
      case Kind::Next:
        pick.lit = (pick.lit + 1) % n;
        break;
      case Kind::Previous:
        pick.lit = (pick.lit + n - 1) % n;
        break;
      case Kind::First:
        pick.lit = 0;
        break;
      case Kind::Last:
        pick.lit = n - 1;
        break;
      case Kind::HoverAt:
        if (event.index >= n || event.index == pick.lit) return std::nullopt;
        pick.lit = static_cast<std::size_t>(event.index);
        break;
      default:
        return std::nullopt;
    }
    return pick.lit;
  });
  if (lit) emit_to_bubble(app, "pick:sel", *lit);
}

std::optional<std::uint64_t> lit_index(App& app) {
  return app.quick.pick.with([](const PickState& pick) -> std::optional<std::uint64_t> {
    if (!pick.items) return std::nullopt;
    return pick.lit;
  });
}

std::optional<ChoiceWritten> write_choice(App& app, std::uint64_t index) {
  struct Chosen {
    std::uint64_t id;
    platform::NativeWindow target;
  };
  auto chosen = app.quick.pick.with([&](const PickState& pick) -> std::optional<Chosen> {
    if (!pick.items || index >= pick.items->size()) return std::nullopt;
    return Chosen{(*pick.items)[static_cast<std::size_t>(index)], pick.target};
  });
  // A digit beyond the items shown does nothing; the bubble stays open.
  if (!chosen) return std::nullopt;

  hide_bubble(app);
  auto text = app.clip->history.with([&](const History& h) { return h.text_of(chosen->id); });
  // Removed or cleared while the bubble showed it: nothing is pasted.
  if (!text) return std::nullopt;
  auto written = app.clip->watcher.write_and_ack(std::move(*text));
  if (!written) return std::nullopt;
  return ChoiceWritten{std::move(*written), chosen->target};
}

}  // namespace larkspan::desktop::quick
