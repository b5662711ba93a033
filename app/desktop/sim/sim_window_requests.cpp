#include "sim_window_requests.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "app/app.h"
#include "tray/tray.h"
#include "simulator.h"

namespace larkspan::sim {
namespace {

using Answer = Simulator::Answer;
using nlohmann::json;
using nlohmann::ordered_json;

// A script never needs to wait longer; a typo must not keep the simulator busy.
constexpr std::uint64_t max_wait_ms = 24ull * 60 * 60 * 1000;

Result<std::int32_t> int32_member(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer() ||
      (it->is_number_unsigned() ? it->get<std::uint64_t>() > std::numeric_limits<std::int32_t>::max()
                                : (it->get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                                   it->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()))) {
    return Error{"The member " + where + "." + key + " must be a whole number of pixels."};
  }
  return static_cast<std::int32_t>(it->get<std::int64_t>());
}

ordered_json window_state(SimWindow& w) {
  ordered_json s;
  s["visible"] = w.visible;
  s["focused"] = w.focused;
  s["x"] = w.position.x;
  s["y"] = w.position.y;
  s["w"] = w.size.width;
  s["h"] = w.size.height;
  s["max"] = w.maximized;
  s["full"] = w.fullscreen;
  s["min"] = w.minimized;
  s["top"] = w.always_on_top;
  s["taskbar"] = !w.skip_taskbar;
  return s;
}

class WindowRequests {
 public:
  explicit WindowRequests(Simulator& simulator)
      : sim_(simulator), platform_(simulator.platform()), app_(simulator.app()) {}

  // The handlers share the ownership of this object, so it lives as long as they do.
  static void add_all(const std::shared_ptr<WindowRequests>& self) {
    Simulator& sim = self->sim_;
    sim.add("window", [self](const json& r) { return self->window(r); });
    sim.add("monitors", [self](const json& r) { return self->monitors(r); });
    sim.add("cursor", [self](const json& r) { return self->cursor(r); });
    sim.add("buttons", [self](const json& r) { return self->buttons(r); });
    sim.add("shortcut", [self](const json& r) { return self->shortcut(r); });
    sim.add("tray", [self](const json& r) { return self->tray(r); });
    sim.add("event", [self](const json& r) { return self->event(r); });
    sim.add("wait", [self](const json& r) { return self->wait(r); });
    sim.add("injected", [self](const json& r) { return self->injected(r); });
    sim.add("quit", [self](const json& r) { return self->quit(r); });
    sim.add("notifications", [self](const json& r) { return self->notifications(r); });
  }

 private:
  Answer window(const json& r) {
    const json& label = r.at("window");
    if (!label.is_string()) return Error{"The member window must be a window label (a text)."};
    SimWindow* w = platform_.shell.sim_window(label.get<std::string>());
    if (!w) return Error{"There is no window labelled " + label.get<std::string>() + "."};
    return window_state(*w);
  }

  Answer monitors(const json& r) {
    const json& list = r.at("monitors");
    if (!list.is_array()) return Error{"The member monitors must be an array of monitors."};
    std::vector<platform::Monitor> monitors;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const json& m = list[i];
      const std::string where = "monitors[" + std::to_string(i) + "]";
      if (!m.is_object()) return Error{"The member " + where + " must be an object."};
      auto x = int32_member(m, "x", where);
      if (!x) return x.error();
      auto y = int32_member(m, "y", where);
      if (!y) return y.error();
      auto w = int32_member(m, "w", where);
      if (!w) return w.error();
      auto h = int32_member(m, "h", where);
      if (!h) return h.error();
      if (*w <= 0 || *h <= 0) return Error{"The monitor " + where + " must have a positive size."};
      double scale = 1.0;
      if (auto s = m.find("scale"); s != m.end()) {
        if (!s->is_number() || !(s->get<double>() > 0) || !std::isfinite(s->get<double>())) {
          return Error{"The member " + where + ".scale must be a positive number."};
        }
        scale = s->get<double>();
      }
      // Only work areas are simulated: the monitor's area is its work area.
      const platform::Rect area{*x, *y, *w, *h};
      monitors.push_back(platform::Monitor{area, area, scale, i == 0});
    }
    platform_.shell.set_monitors(std::move(monitors));
    return ordered_json(nullptr);
  }

  Answer cursor(const json& r) {
    const json& c = r.at("cursor");
    if (!c.is_array() || c.size() != 2 || !c[0].is_number() || !c[1].is_number()) {
      return Error{"The member cursor must be [X, Y] in physical pixels."};
    }
    platform_.shell.cursor = {c[0].get<double>(), c[1].get<double>()};
    return ordered_json(nullptr);
  }

  Answer buttons(const json& r) {
    const json& b = r.at("buttons");
    if (!b.is_object()) return Error{"The member buttons must be {\"left\": true or false}."};
    // Checked whole before anything changes: a refused line leaves the buttons alone.
    for (const auto& [key, value] : b.items()) {
      if (key != "left" || !value.is_boolean()) {
        return Error{"The member buttons must be {\"left\": true or false}."};
      }
    }
    if (auto left = b.find("left"); left != b.end()) {
      platform_.keyboard.set_down(platform::vk::left_button, left->get<bool>());
    }
    return ordered_json(nullptr);
  }

  Answer shortcut(const json& r) {
    const json& s = r.at("shortcut");
    auto spec = platform_.shortcuts.registered();
    if (s == true) {
      return ordered_json{{"registered", spec ? ordered_json(*spec) : ordered_json(nullptr)}};
    }
    if (s != "press") return Error{"The member shortcut takes true or \"press\"."};
    if (!spec || !platform_.shortcuts.press(*spec)) return Error{"No window shortcut is registered."};
    return ordered_json(nullptr);
  }

  Answer tray(const json& r) {
    const json& t = r.at("tray");
    const auto& config = platform_.shell.tray();
    if (!config) return Error{"There is no tray icon."};
    if (t == true) {
      ordered_json entries = ordered_json::array();
      for (const auto& entry : config->menu) {
        auto checked = platform_.shell.menu_checked(entry.id);
        entries.push_back(ordered_json{
            {"id", entry.id},
            {"text", entry.text},
            {"checked", checked.ok() && *checked},
            {"accel", entry.accelerator ? ordered_json(*entry.accelerator) : ordered_json(nullptr)}});
      }
      return entries;
    }
    if (!t.is_string()) return Error{"The member tray takes an entry id, \"click\", \"tooltip\" or true."};
    const std::string id = t.get<std::string>();
    if (id == "tooltip") return ordered_json(config->tooltip);
    if (id == "click") {
      platform_.shell.handlers().tray_icon(platform::TrayIconEvent{
          platform::TrayIconEventKind::Click, platform::MouseButton::Left, platform::ButtonState::Up});
      return ordered_json(nullptr);
    }
    // The system flips a check entry's mark before the program hears of the choice.
    platform_.shell.toggle_check(id);
    platform_.shell.handlers().menu(id);
    return ordered_json(nullptr);
  }

  Answer event(const json& r) {
    const json& e = r.at("event");
    if (!e.is_object()) return Error{"The member event must be an object."};
    auto label = e.find("window");
    auto kind = e.find("kind");
    if (label == e.end() || !label->is_string() || kind == e.end() || !kind->is_string()) {
      return Error{
          "The member event needs window (a label) and kind (moved, close, focus, blur, state, page_lost or "
          "page_back)."};
    }
    SimWindow* w = platform_.shell.sim_window(label->get<std::string>());
    if (!w) return Error{"There is no window labelled " + label->get<std::string>() + "."};

    platform::WindowEvent event;
    event.label = label->get<std::string>();
    const std::string k = kind->get<std::string>();
    // The user's own action changes the window first; the program then hears of it.
    if (k == "moved") {
      auto x = int32_member(e, "x", "event");
      if (!x) return x.error();
      auto y = int32_member(e, "y", "event");
      if (!y) return y.error();
      event.kind = platform::WindowEventKind::Moved;
      event.position = {*x, *y};
      w->position = event.position;
    } else if (k == "close") {
      event.kind = platform::WindowEventKind::CloseRequested;
    } else if (k == "page_lost") {
      event.kind = platform::WindowEventKind::PageLost;  // its web engine's process ended
    } else if (k == "page_back") {
      event.kind = platform::WindowEventKind::PageBack;
    } else if (k == "focus") {
      event.kind = platform::WindowEventKind::Focused;
      if (w->minimized) w->minimized = false;  // restored from the taskbar
      w->visible = true;
      w->focused = true;
    } else if (k == "blur") {
      event.kind = platform::WindowEventKind::Blurred;
      w->focused = false;
    } else if (k == "state") {
      // The system changed it (a key of the window manager, its menu): any of max, full
      // and min, each a boolean.
      for (auto [member, flag] : {std::pair{"max", &w->maximized}, std::pair{"full", &w->fullscreen},
                                  std::pair{"min", &w->minimized}}) {
        if (!e.contains(member)) continue;
        if (!e.at(member).is_boolean())
          return Error{std::string("The member ") + member + " must be true or false."};
        *flag = e.at(member).get<bool>();
      }
      event.kind = platform::WindowEventKind::StateChanged;
    } else {
      return Error{"The event kind must be moved, close, focus, blur, state, page_lost or page_back."};
    }
    platform_.shell.handlers().window_event(event);
    return ordered_json(nullptr);
  }

  Answer wait(const json& r) {
    const json& ms = r.at("wait");
    if (!ms.is_number_unsigned() || ms.get<std::uint64_t>() > max_wait_ms) {
      return Error{"The member wait must be whole milliseconds from 0 to " + std::to_string(max_wait_ms) +
                   "."};
    }
    // The program's timers (the hide after a blur, the paste delay) fall due on the way.
    platform_.shell.advance(std::chrono::milliseconds(ms.get<std::uint64_t>()));
    return ordered_json(nullptr);
  }

  Answer injected(const json& r) {
    if (r.at("injected") != true) return Error{"The request injected takes true."};
    ordered_json out = ordered_json::array();
    for (const auto& batch : platform_.keyboard.batches()) {
      ordered_json strokes = ordered_json::array();
      for (const auto& stroke : batch) strokes.push_back({{"vk", stroke.vk}, {"up", !stroke.down}});
      out.push_back(std::move(strokes));
    }
    return out;
  }

  Answer notifications(const json& r) {
    if (r.at("notifications") != true) return Error{"The request notifications takes true."};
    ordered_json out = ordered_json::array();
    for (const auto& [summary, body] : platform_.notifications)
      out.push_back({{"summary", summary}, {"body", body}});
    return out;
  }

  Answer quit(const json& r) {
    if (r.at("quit") != true) return Error{"The request quit takes true."};
    // Exactly what the tray's Quit does; the simulator ends after this answer with the
    // status the program asked for.
    desktop::on_tray_menu(app_, "quit");
    return ordered_json(nullptr);
  }

  Simulator& sim_;
  SimPlatform& platform_;
  desktop::App& app_;
};

}  // namespace

void add_window_requests(Simulator& simulator) {
  WindowRequests::add_all(std::make_shared<WindowRequests>(simulator));
}

}  // namespace larkspan::sim
