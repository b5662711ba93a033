// The history commands, clip_state and open_accessibility. Each takes the history lock
// only for its operation; a change is saved first and announced second, both after the
// lock is released. None of them fails once its arguments are decoded.
#include "app/app.h"
#include "app/handlers.h"
#include "commands/command_table.h"
#include "commands/history_commands.h"
#include "larkspan/build_config.h"
#include "larkspan/content.h"
#include "larkspan/settings_change.h"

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

CommandResult clip_remove(const CommandCall& call) {
  auto id = call.args.id("id");
  if (!id) return id.error();
  App& app = call.app;
  bool removed = app.clip->history.with([&](History& h) { return h.remove(*id); });
  save_then_announce(app);
  return Json(removed);
}

CommandResult clip_clear(const CommandCall& call) {
  App& app = call.app;
  std::size_t removed = app.clip->history.with([](History& h) { return h.clear(); });
  save_then_announce(app);
  return Json(removed);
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

CommandResult clip_state(const CommandCall& call) {
  App& app = call.app;
  // One lock after the other, never both.
  auto [paused, kept] = app.clip->history.with([](const History& h) {
    return std::pair{h.paused(), h.item_count()};
  });
  Settings s = app.settings();
  nlohmann::ordered_json state;
  state["paused"] = paused;
  state["kept"] = kept;
  state["cap"] = captured_cap;
  state["pinCap"] = pinned_cap;
  state["hotkey"] = s.hotkey;
  state["autoPaste"] = s.auto_paste;
  state["version"] = build::version;
  state["tray"] = app.tray;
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
  table.add("clip_pause", clip_pause);
  table.add("clip_state", clip_state);
  table.add("open_accessibility", open_accessibility_command);
}

}  // namespace larkspan::desktop
