// The commands of the bubble's page. All but pick_fit only post to the quick-paste
// worker; pick_fit sizes, places and shows the window once the page has measured itself.
#include "app/app.h"
#include "window/main_window.h"
#include "quick/quick_start.h"
#include "commands/command_table.h"
#include "quick/bubble_placement.h"
#include "quick/quick_paste.h"

namespace larkspan::desktop {
namespace {

using quick::QuickEvent;
using Kind = QuickEvent::Kind;

CommandResult posted(App& app, QuickEvent event) {
  app.quick.sender.send(event);
  return Json(nullptr);
}

CommandResult pick_fit(const CommandCall& call) {
  auto w = call.args.number("w");
  if (!w) return w.error();
  auto h = call.args.number("h");
  if (!h) return h.error();
  App& app = call.app;
  quick::QuickPaste& q = app.quick;

  // Closed before its page finished measuring: the window stays hidden.
  if (q.values.current_phase() != quick::QuickPhase::Open) return Json(nullptr);
  platform::Window* window = q.bubble;
  if (!window) return Json(nullptr);
  auto anchor = q.pick.with([](const quick::PickState& pick) -> std::optional<platform::CaretAnchor> {
    if (!pick.items) return std::nullopt;
    return pick.anchor;
  });
  if (!anchor) return Json(nullptr);

  auto monitors = app.platform.shell.monitors();
  const platform::Monitor monitor =
      quick::monitor_for(monitors ? *monitors : std::vector<platform::Monitor>{}, anchor->x, anchor->top);
  const quick::BubbleRect r = quick::fit_bubble(*anchor, *w, *h, monitor);

  // Failures of these requests are ignored one by one.
  (void)window->set_size({static_cast<std::uint32_t>(r.width), static_cast<std::uint32_t>(r.height)});
  (void)window->set_position({r.x, r.y});
  q.values.set_bubble_rect(r.x, r.y, r.x + r.width, r.y + r.height);
  // Shown without taking the activation from the application the user types in.
  if (!window->show_without_activation()) (void)window->show();
  (void)window->set_always_on_top(true);
  return Json(nullptr);
}

}  // namespace

void register_pick_commands(CommandTable& table) {
  table.add("pick_fit", pick_fit);
  table.add("pick_choose", [](const CommandCall& call) -> CommandResult {
    auto i = call.args.index("i");
    if (!i) return i.error();
    return posted(call.app, {Kind::ChooseAt, *i});
  });
  table.add("pick_step", [](const CommandCall& call) -> CommandResult {
    auto d = call.args.int32("d");
    if (!d) return d.error();
    return posted(call.app, {*d < 0 ? Kind::Previous : Kind::Next});
  });
  table.add("pick_hover", [](const CommandCall& call) -> CommandResult {
    auto i = call.args.index("i");
    if (!i) return i.error();
    return posted(call.app, {Kind::HoverAt, *i});
  });
  table.add("pick_cancel", [](const CommandCall& call) -> CommandResult {
    call.app.quick.values.set_phase(quick::QuickPhase::Idle);
    return posted(call.app, {Kind::Cancel});
  });
  table.add("pick_all", [](const CommandCall& call) -> CommandResult {
    call.app.quick.values.set_phase(quick::QuickPhase::Idle);
    (void)posted(call.app, {Kind::Cancel});
    open_main_window(call.app);
    return Json(nullptr);
  });
}

}  // namespace larkspan::desktop
