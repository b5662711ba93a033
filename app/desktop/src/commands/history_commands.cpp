// The history commands, clip_state and open_accessibility. Each takes the history lock
// only for its operation; a change is saved first and announced second, both after the
// lock is released. None of them fails once its arguments are decoded.
#include <optional>
#include <tuple>

#include "app/app.h"
#include "window/main_window.h"
#include "tray/tray.h"
#include "paste/auto_paste.h"
#include "commands/command_table.h"
#include "commands/history_commands.h"
#include "larkspan/build_config.h"
#include "larkspan/content.h"
#include "larkspan/policy.h"
#include "larkspan/save_problem.h"
#include "larkspan/settings_change.h"
#include "larkspan/unicode.h"

namespace larkspan::desktop {
namespace {

// Save history.json (a failure is logged by the file and changes nothing here), then
// tell every window to re-read the list.
void save_then_announce(App& app) {
  save_history(app.clip->history_file, app.clip->history);
  app.events().emit("clip:changed", nullptr);
}

CommandResult clip_list(const CommandCall& call) {
  auto query = call.args.text("query");
  if (!query) return query.error();
  App& app = call.app;
  std::int64_t now = app.now_ms();
  return list_rows(app.clip->history, *query, now);
}

CommandResult clip_paste(const CommandCall& call) {
  auto id = call.args.id("id");
  if (!id) return id.error();
  App& app = call.app;
  // The second click of a double-click on the row just chosen, when it reached the page
  // before the window went away: the choice is already under way, once.
  const std::int64_t now = app.now_ms();
  if (*id == app.last_choice_id && now >= app.last_choice_ms &&
      now - app.last_choice_ms <= std::int64_t{app.platform.keyboard.double_click_ms()}) {
    return Json(true);
  }
  auto text = app.clip->history.with([&](const History& h) { return h.text_of(*id); });
  if (!text) return Json(false);
  // Queued, not awaited: the watcher records the write as its own before writing, so
  // the change it then reads back is not captured again.
  if (!app.clip->watcher.write(std::move(*text))) return Json(false);
  app.last_choice_id = *id;
  app.last_choice_ms = now;
  hide_main_window(app);
  give_focus_back(app, app.settings().auto_paste);
  return Json(true);
}

nlohmann::ordered_json pin_answer(const PinResult& r) {
  switch (r.type) {
    case PinResult::Type::Pinned:
      return "Pinned";
    case PinResult::Type::AlreadyPinned:
      return "AlreadyPinned";
    case PinResult::Type::NotFound:
      return "NotFound";
    case PinResult::Type::Full: {
      nlohmann::ordered_json full;
      full["Full"]["cap"] = r.cap;
      return full;
    }
  }
  return "NotFound";
}

CommandResult clip_pin(const CommandCall& call) {
  auto id = call.args.id("id");
  if (!id) return id.error();
  App& app = call.app;
  PinResult r = app.clip->history.with([&](History& h) { return h.pin(*id); });
  save_then_announce(app);
  return pin_answer(r);
}

CommandResult clip_unpin(const CommandCall& call) {
  auto id = call.args.id("id");
  if (!id) return id.error();
  App& app = call.app;
  std::int64_t now = app.now_ms();
  bool unpinned = app.clip->history.with([&](History& h) { return h.unpin(*id, now); });
  save_then_announce(app);
  return Json(unpinned);
}

// The window offers "Undo" for ten seconds after a removal; the items are kept a little
// longer than that, so that a press in the last moment still finds them.
constexpr std::int64_t undo_keep_ms = 12'000;

// Keeps what a removal took for undoing, in place of what an earlier one took (only the
// last removal can be undone). A removal that took nothing leaves the shelf alone.
void shelve(App& app, Removed removed) {
  if (removed.empty()) return;
  const std::int64_t until = app.now_ms() + undo_keep_ms;
  app.clip->undo.with([&](Clip::UndoShelf& shelf) {
    shelf.removed = std::move(removed);
    shelf.until = until;
  });
}

CommandResult clip_remove(const CommandCall& call) {
  auto id = call.args.id("id");
  if (!id) return id.error();
  App& app = call.app;
  std::optional<RemovedItem> removed = app.clip->history.with([&](History& h) { return h.take(*id); });
  const bool found = removed.has_value();
  if (removed) shelve(app, Removed{std::move(*removed)});
  save_then_announce(app);
  return Json(found);
}

CommandResult clip_clear(const CommandCall& call) {
  App& app = call.app;
  Removed removed = app.clip->history.with([](History& h) { return h.take_all(); });
  const std::size_t count = removed.size();
  shelve(app, std::move(removed));
  save_then_announce(app);
  return Json(count);
}

// Takes back the last removal or clear while it is on offer: the items return where they
// were (History::put_back), and the change is saved and announced like any other. Answers
// how many came back; 0, with nothing saved or announced, when there was nothing to undo.
CommandResult clip_undo(const CommandCall& call) {
  App& app = call.app;
  const std::int64_t now = app.now_ms();
  Removed removed = app.clip->undo.with([&](Clip::UndoShelf& shelf) {
    Removed taken = now < shelf.until ? std::move(shelf.removed) : Removed{};
    shelf = {};
    return taken;
  });
  if (removed.empty()) return Json(0);
  const std::size_t back = app.clip->history.with([&](History& h) { return h.put_back(removed, now); });
  save_then_announce(app);
  return Json(back);
}

// The selected row's text for the window's preview area: at most peek_bytes of it (cut
// on a character boundary) and at most peek_lines lines, with the number of lines of the
// whole text. null for an unknown id.
constexpr std::size_t peek_bytes = std::size_t{16} * 1024;
constexpr std::size_t peek_lines = 200;

CommandResult clip_peek(const CommandCall& call) {
  auto id = call.args.id("id");
  if (!id) return id.error();
  App& app = call.app;
  auto text = app.clip->history.with([&](const History& h) { return h.text_of(*id); });
  if (!text) return Json(nullptr);
  nlohmann::ordered_json answer;
  answer["text"] = peek_text(*text, peek_bytes, peek_lines);
  answer["lines"] = line_count(*text);
  answer["cut"] = answer["text"].get_ref<const std::string&>().size() < trim(*text).size();
  return answer;
}

CommandResult clip_pause(const CommandCall& call) {
  auto on = call.args.boolean("on");
  if (!on) return on.error();
  App& app = call.app;
  bool paused = app.clip->history.with([&](History& h) {
    h.set_paused(*on);
    return h.paused();
  });
  // Pausing is not saved: every start begins capturing.
  show_paused_on_tray(app, paused);
  app.events().emit("clip:changed", nullptr);
  return Json(paused);
}

// "Keep it anyway" for the text last refused as looking like a secret: true once it is
// kept (saved and announced like any capture), false when there is nothing to keep any
// more (already kept, or the clipboard changed since). The text itself never passes
// through here.
CommandResult clip_keep(const CommandCall& call) {
  App& app = call.app;
  std::int64_t now = app.now_ms();
  auto id = app.clip->history.with([&](History& h) { return h.keep_refused(now); });
  if (!id) return Json(false);
  save_then_announce(app);
  return Json(true);
}

CommandResult clip_state(const CommandCall& call) {
  App& app = call.app;
  // One lock after the other, never both.
  // The id the latest capture received (0 before the first): only a capture changes it,
  // so the window tells by it whether something was copied while it was away.
  auto [paused, kept, newest, refusal, can_keep] = app.clip->history.with([](const History& h) {
    return std::tuple{h.paused(), h.item_count(), h.next_id() - 1, h.last_refusal(), h.holds_refused()};
  });
  Settings s = app.settings();
  nlohmann::ordered_json state;
  state["paused"] = paused;
  state["kept"] = kept;
  state["newest"] = newest;
  state["cap"] = captured_cap;
  state["pinCap"] = pinned_cap;
  state["hotkey"] = s.hotkey;
  state["autoPaste"] = s.auto_paste;
  state["version"] = build::version;
  state["tray"] = app.tray;
  // While the history or the settings cannot be saved: what failed, in the user's words.
  const auto problem = save_problem(app.clip->history_file.save_failure(), app.clip->settings.save_failure());
  state["problem"] = problem ? nlohmann::ordered_json(*problem) : nlohmann::ordered_json(nullptr);
  // The latest skipped copy, until the clipboard changes: its sentence, and whether it
  // may still be kept.
  if (refusal) {
    state["skipped"] = {{"reason", sentence(*refusal)}, {"canKeep", can_keep_anyway(*refusal) && can_keep}};
  } else {
    state["skipped"] = nullptr;
  }
  return state;
}

CommandResult open_accessibility_command(const CommandCall&) { return Json(open_accessibility()); }

}  // namespace

void register_history_commands(CommandTable& table) {
  table.add("clip_list", clip_list);
  table.add("clip_paste", clip_paste);
  table.add("clip_pin", clip_pin);
  table.add("clip_unpin", clip_unpin);
  table.add("clip_remove", clip_remove);
  table.add("clip_clear", clip_clear);
  table.add("clip_undo", clip_undo);
  table.add("clip_peek", clip_peek);
  table.add("clip_pause", clip_pause);
  table.add("clip_keep", clip_keep);
  table.add("clip_state", clip_state);
  table.add("open_accessibility", open_accessibility_command);
}

}  // namespace larkspan::desktop
