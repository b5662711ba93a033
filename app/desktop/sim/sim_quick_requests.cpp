#include "sim_quick_requests.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/declared_windows.h"
#include "quick/quick_worker.h"
#include "simulator.h"

namespace larkspan::sim {
namespace {

using Answer = Simulator::Answer;
using nlohmann::json;
using nlohmann::ordered_json;

Result<std::int32_t> int32_value(const json& v, const std::string& where) {
  if (!v.is_number_integer() ||
      (v.is_number_unsigned() ? v.get<std::uint64_t>() > std::numeric_limits<std::int32_t>::max()
                              : (v.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                                 v.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()))) {
    return Error{"The member " + where + " must be a whole number from -2147483648 to 2147483647."};
  }
  return static_cast<std::int32_t>(v.get<std::int64_t>());
}

Result<std::uint64_t> unsigned_value(const json& v, const std::string& where, std::uint64_t max) {
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > max) {
    return Error{"The member " + where + " must be a whole number from 0 to " + std::to_string(max) + "."};
  }
  return v.get<std::uint64_t>();
}

// Four whole numbers [A, B, C, D].
Result<std::array<std::int32_t, 4>> four(const json& v, const std::string& where) {
  if (!v.is_array() || v.size() != 4)
    return Error{"The member " + where + " must be an array of four numbers."};
  std::array<std::int32_t, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = int32_value(v[i], where + "[" + std::to_string(i) + "]");
    if (!n) return n.error();
    out[i] = *n;
  }
  return out;
}

Result<bool> bool_member(const json& object, const char* key, bool fallback, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_boolean()) return Error{"The member " + where + "." + key + " must be true or false."};
  return it->get<bool>();
}

// Every member of `object` must be one of `known`.
Status only(const json& object, std::initializer_list<std::string_view> known, const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      // Built once, as the loop ends.
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
      return Error{"The member " + where + " has no member " + key + "."};
    }
  }
  return {};
}

std::optional<platform::MouseAction> mouse_action(std::string_view name) {
  using A = platform::MouseAction;
  static const std::pair<std::string_view, A> names[] = {
      {"left_down", A::LeftDown},
      {"left_up", A::LeftUp},
      {"right_down", A::RightDown},
      {"right_up", A::RightUp},
      {"middle_down", A::MiddleDown},
      {"middle_up", A::MiddleUp},
      {"wheel", A::Wheel},
      {"move", A::Move},
  };
  for (const auto& [n, a] : names) {
    if (n == name) return a;
  }
  return std::nullopt;
}

class QuickRequests {
 public:
  explicit QuickRequests(Simulator& simulator)
      : sim_(simulator), platform_(simulator.platform()), app_(simulator.app()) {}

  static void add_all(const std::shared_ptr<QuickRequests>& self) {
    Simulator& sim = self->sim_;
    self->run_hook_thread();
    sim.add("key", [self](const json& r) { return self->key(r); });
    sim.add("mouse", [self](const json& r) { return self->mouse(r); });
    sim.add("double_click_ms", [self](const json& r) { return self->double_click(r); });
    sim.add("hooks_reinstalled", [self](const json& r) { return self->hooks_reinstalled(r); });
    sim.add("app_window", [self](const json& r) { return self->app_window(r); });
    sim.add("foreground", [self](const json& r) { return self->foreground(r); });
    self->plain_wait_ = sim.handler("wait");
    sim.add("wait", [self](const json& r) { return self->wait(r); });
    self->plain_window_ = sim.handler("window");
    sim.add("window", [self](const json& r) { return self->window(r); });
    sim.add_settler([self] { return self->settle(); });
  }

 private:
  // The hook thread installs the hooks and, here, ends at once: the procedures are
  // called by the requests below.
  void run_hook_thread() {
    for (auto& started : platform_.threads.started()) {
      if (started.name == "hooks") started.body();
    }
  }

  bool settle() {
    desktop::quick::QuickPaste& quick = app_.quick;
    return quick.worker && quick.worker->settle(quick.channel, now_);
  }

  Answer key(const json& r) {
    const json& k = r.at("key");
    if (!k.is_object())
      return Error{"The member key must be {\"vk\": N, \"down\": BOOL, \"injected\": BOOL}."};
    if (Status known = only(k, {"vk", "down", "injected", "ours"}, "key"); !known) return known.error();
    auto vk =
        k.contains("vk") ? unsigned_value(k.at("vk"), "key.vk", 0xFF) : Error{"The member key needs vk."};
    if (!vk) return vk.error();
    if (!k.contains("down") || !k.at("down").is_boolean())
      return Error{"The member key.down must be true or false."};
    auto injected = bool_member(k, "injected", false, "key");
    if (!injected) return injected.error();
    auto ours = bool_member(k, "ours", false, "key");
    if (!ours) return ours.error();

    platform::KeyEvent event;
    event.vk = static_cast<std::uint16_t>(*vk);
    event.down = k.at("down").get<bool>();
    event.injected = *injected || *ours;
    event.ours = *ours;
    const auto& procedure = platform_.hooks.procedures().keyboard;
    const bool swallowed = procedure ? procedure(event) : false;
    // As on the system: a swallowed event never reaches the key state.
    if (!swallowed) platform_.keyboard.set_down(event.vk, event.down);
    return ordered_json{{"swallowed", swallowed}};
  }

  Answer mouse(const json& r) {
    const json& m = r.at("mouse");
    if (!m.is_object()) return Error{"The member mouse must be an object."};
    if (Status known = only(m, {"action", "x", "y", "wheel", "time", "injected"}, "mouse"); !known)
      return known.error();
    auto action_it = m.find("action");
    std::optional<platform::MouseAction> action;
    if (action_it != m.end() && action_it->is_string()) action = mouse_action(action_it->get<std::string>());
    if (!action) {
      return Error{
          "The member mouse.action must be left_down, left_up, right_down, right_up, middle_down, "
          "middle_up, wheel or move."};
    }
    platform::MouseEvent event;
    event.action = *action;
    for (auto [key, target] :
         {std::pair{"x", &event.x}, std::pair{"y", &event.y}, std::pair{"wheel", &event.wheel}}) {
      if (auto it = m.find(key); it != m.end()) {
        auto n = int32_value(*it, std::string("mouse.") + key);
        if (!n) return n.error();
        *target = *n;
      }
    }
    if (auto it = m.find("time"); it != m.end()) {
      auto t = unsigned_value(*it, "mouse.time", std::numeric_limits<std::uint32_t>::max());
      if (!t) return t.error();
      event.time_ms = static_cast<std::uint32_t>(*t);
    }
    auto injected = bool_member(m, "injected", false, "mouse");
    if (!injected) return injected.error();
    event.injected = *injected;
    const auto& procedure = platform_.hooks.procedures().mouse;
    return ordered_json{{"swallowed", procedure ? procedure(event) : false}};
  }

  Answer hooks_reinstalled(const json& r) {
    if (r.at("hooks_reinstalled") != true) return Error{"The member hooks_reinstalled takes true."};
    const auto& reinstalled = platform_.hooks.procedures().reinstalled;
    if (reinstalled) reinstalled();
    return ordered_json(nullptr);
  }

  Answer double_click(const json& r) {
    auto ms =
        unsigned_value(r.at("double_click_ms"), "double_click_ms", std::numeric_limits<std::uint32_t>::max());
    if (!ms) return ms.error();
    platform_.keyboard.set_double_click_ms(static_cast<std::uint32_t>(*ms));
    return ordered_json(nullptr);
  }

  Answer app_window(const json& r) {
    const json& a = r.at("app_window");
    if (!a.is_object()) return Error{"The member app_window must be an object."};
    auto id_it = a.find("id");
    auto id = id_it == a.end()
                  ? Result<std::uint64_t>(Error{"The member app_window needs id."})
                  : unsigned_value(*id_it, "app_window.id", std::numeric_limits<std::uint32_t>::max());
    if (!id) return id.error();
    if (*id == 0) return Error{"The member app_window.id must be 1 or more."};

    if (a.contains("gone")) {
      if (Status known = only(a, {"id", "gone"}, "app_window"); !known) return known.error();
      if (a.at("gone") != true) return Error{"The member app_window.gone takes true."};
      platform_.foreground.remove(*id);
      return ordered_json(nullptr);
    }
    if (Status known =
            only(a, {"id", "rect", "focus", "caret", "acc_caret", "thread_info", "class"}, "app_window");
        !known) {
      return known.error();
    }
    SimForeground::AppWindow window;
    if (!a.contains("rect")) return Error{"The member app_window needs rect [L, T, R, B]."};
    auto rect = four(a.at("rect"), "app_window.rect");
    if (!rect) return rect.error();
    const auto [l, t, right, b] = *rect;
    if (right < l || b < t) return Error{"The member app_window.rect must not end before it starts."};
    window.rect = platform::Rect{l, t, right - l, b - t};
    if (auto it = a.find("focus"); it != a.end() && !it->is_null()) {
      auto focus = unsigned_value(*it, "app_window.focus", std::numeric_limits<std::uint32_t>::max());
      if (!focus) return focus.error();
      window.focus = *focus;
    }
    if (auto it = a.find("caret"); it != a.end() && !it->is_null()) {
      auto caret = four(*it, "app_window.caret");
      if (!caret) return caret.error();
      window.caret = platform::CaretAnchor{(*caret)[0], (*caret)[1], (*caret)[3]};
    }
    if (auto it = a.find("acc_caret"); it != a.end() && !it->is_null()) {
      auto acc = four(*it, "app_window.acc_caret");
      if (!acc) return acc.error();
      window.acc_caret = platform::Rect{(*acc)[0], (*acc)[1], (*acc)[2], (*acc)[3]};
    }
    auto thread_info = bool_member(a, "thread_info", true, "app_window");
    if (!thread_info) return thread_info.error();
    window.thread_info = *thread_info;
    if (auto it = a.find("class"); it != a.end() && !it->is_null()) {
      if (!it->is_string()) return Error{"The member app_window.class must be a string."};
      window.window_class = it->get<std::string>();
    }
    platform_.foreground.put(*id, window);
    return ordered_json(nullptr);
  }

  Answer foreground(const json& r) {
    const json& f = r.at("foreground");
    if (f == true) return ordered_json(platform_.foreground.foreground_window());
    auto id = unsigned_value(f, "foreground", std::numeric_limits<std::uint32_t>::max());
    if (!id) return Error{"The member foreground takes a window id (0: none) or true."};
    if (*id != 0 && !platform_.foreground.exists(*id))
      return Error{"There is no app window " + std::to_string(*id) + "."};
    platform_.foreground.bring_to_front(*id);
    return ordered_json(nullptr);
  }

  Answer window(const json& r) {
    Answer answer = plain_window_(r);
    if (answer && r.at("window") == desktop::bubble_window_label) {
      (*answer)["no_activate"] = platform_.shell.sim_window(desktop::bubble_window_label)->no_activate;
    }
    return answer;
  }

  // The worker's deadlines are met in order with the other timed work: the time runs to
  // each deadline that falls within the wait, the worker handles it, and so on.
  Answer wait(const json& r) {
    const json& ms = r.at("wait");
    if (!ms.is_number_unsigned()) return plain_wait_(r);  // its own refusal
    const std::uint64_t requested = ms.get<std::uint64_t>();
    if (requested > std::numeric_limits<std::int64_t>::max() / 2) return plain_wait_(r);
    const std::int64_t target = now_ + static_cast<std::int64_t>(requested);
    for (;;) {
      auto* worker = app_.quick.worker.get();
      auto due = worker ? worker->deadline() : std::nullopt;
      if (!due || *due > target) break;
      if (*due > now_) {
        Answer part = plain_wait_(json{{"wait", static_cast<std::uint64_t>(*due - now_)}});
        if (!part) return part;
        now_ = *due;
      }
      sim_.settle();
    }
    Answer rest = plain_wait_(json{{"wait", static_cast<std::uint64_t>(target - now_)}});
    if (rest) now_ = target;
    return rest;
  }

  Simulator& sim_;
  SimPlatform& platform_;
  desktop::App& app_;
  Simulator::Handler plain_wait_;
  Simulator::Handler plain_window_;
  // The worker's monotonic clock, in simulated milliseconds.
  std::int64_t now_ = 0;
};

}  // namespace

void add_quick_requests(Simulator& simulator) {
  QuickRequests::add_all(std::make_shared<QuickRequests>(simulator));
}

}  // namespace larkspan::sim
