#include "simulator.h"

#include <filesystem>
#include <limits>
#include <optional>
#include <set>

#include "app/app.h"
#include "larkspan/strict_json.h"
#include "larkspan/watcher.h"
#include "platform/reply_text.h"
#include "sim_quick_requests.h"
#include "sim_window_requests.h"

namespace larkspan::sim {
namespace {

using Answer = Simulator::Answer;
using nlohmann::json;
using nlohmann::ordered_json;

// Tick counts above this are refused: a script never needs them, and a typo must not
// keep the simulator busy for hours.
constexpr std::uint64_t max_ticks = 1'000'000;

std::string compact(const ordered_json& value) {
  // Texts inside the program are valid UTF-8; replacing keeps a line writable anyway.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The member's value when the request says `true` for it (the query requests).
Answer require_true(const json& request, std::string_view name) {
  if (request.at(std::string(name)) != true) {
    return Error{"The request " + std::string(name) + " takes true."};
  }
  return ordered_json(nullptr);
}

Result<bool> optional_bool(const json& request, const char* key, bool fallback) {
  auto it = request.find(key);
  if (it == request.end()) return fallback;
  if (!it->is_boolean()) return Error{std::string("The member ") + key + " must be true or false."};
  return it->get<bool>();
}

}  // namespace

Simulator::Simulator(SimPlatform& platform, desktop::App& app) : platform_(platform), app_(app) {
  add_protocol_requests();
  add_window_requests(*this);
  add_quick_requests(*this);
}

void Simulator::add(std::string name, Handler handler) {
  handlers_.insert_or_assign(std::move(name), std::move(handler));
}

Simulator::Handler Simulator::handler(std::string_view name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? Handler() : it->second;
}

void Simulator::add_settler(std::function<bool()> step) { settlers_.push_back(std::move(step)); }

void Simulator::settle() {
  for (;;) {
    platform_.shell.run_posted();
    bool handled = false;
    for (const auto& step : settlers_) handled = step() || handled;
    if (!handled) return;
  }
}

std::vector<std::string> Simulator::handle_line(std::string_view line) {
  Answer answer = Error{""};
  auto request = parse_strict_json(line);
  if (!request) {
    answer = Error{"The line is not JSON (" + request.error().message + ")."};
  } else if (!request->is_object()) {
    answer = Error{"The line must be one JSON object."};
  } else {
    answer = dispatch(*request);
  }
  // What the handling posted to the main thread runs before the answer, and the
  // quick-paste worker handles what was sent to it, so their events belong to this
  // request too.
  settle();

  std::vector<std::string> lines;
  for (auto& event : platform_.shell.take_events()) {
    ordered_json out;
    out["event"] = event.name;
    out["payload"] = event.payload;
    out["to"] = event.to ? ordered_json(*event.to) : ordered_json(nullptr);
    lines.push_back(compact(out));
  }
  lines.push_back(platform::reply_text(answer));
  return lines;
}

Answer Simulator::command(std::string_view name, std::string_view args_json, std::string_view from) {
  std::optional<Answer> answer;
  platform_.shell.handlers().command(name, args_json, from,
                                     [&answer](const platform::CommandReply& reply) { answer = reply; });
  platform_.threads.run_started("command");
  platform_.shell.run_posted();
  if (!answer) return Error{"The command " + std::string(name) + " did not answer."};
  return *answer;
}

Answer Simulator::dispatch(const json& request) {
  const Handler* handler = nullptr;
  std::string found;
  for (const auto& [key, value] : request.items()) {
    auto it = handlers_.find(key);
    if (it == handlers_.end()) continue;
    // Built once, as the loop ends.
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
    if (handler) return Error{"The line names two requests: " + found + " and " + key + "."};
    handler = &it->second;
    found = key;
  }
  if (!handler) {
    std::string names;
    for (const auto& [name, h] : handlers_) names += (names.empty() ? "" : ", ") + name;
    return Error{"The line names no known request (one of: " + names + ")."};
  }
  return (*handler)(request);
}

void Simulator::handle_waiting_messages() {
  desktop::App& app = app_;
  WatcherMessage message;
  while (app.watcher_receiver->try_receive(message) == WatcherReceiver::Wait::Message) {
    app.watcher->handle_message(std::move(message));
  }
}

void Simulator::add_protocol_requests() {
  add("cmd", [this](const json& r) -> Answer {
    const json& name = r.at("cmd");
    if (!name.is_string()) return Error{"The member cmd must be a command name (a text)."};
    std::string args = "{}";
    if (auto it = r.find("args"); it != r.end()) args = it->dump();
    std::string from = "clip";
    if (auto it = r.find("from"); it != r.end()) {
      if (!it->is_string()) return Error{"The member from must be a window label (a text)."};
      from = it->get<std::string>();
    }
    return command(name.get<std::string>(), args, from);
  });

  add("copy", [this](const json& r) -> Answer {
    const json& text = r.at("copy");
    if (!text.is_string() && !text.is_null()) {
      return Error{"The member copy must be a text, or null for content without text."};
    }
    auto opt_out = optional_bool(r, "opt_out", false);
    if (!opt_out) return opt_out.error();
    auto nudge = optional_bool(r, "nudge", false);
    if (!nudge) return nudge.error();
    platform_.clipboard.copy(
        text.is_null() ? std::nullopt : std::optional<std::string>(text.get<std::string>()), *opt_out);
    // With a change notification the watcher reads now, without waiting for a tick.
    if (*nudge) {
      platform_.clipboard.notify();
      handle_waiting_messages();
    }
    return ordered_json(nullptr);
  });

  add("tick", [this](const json& r) -> Answer {
    const json& n = r.at("tick");
    if (!n.is_number_unsigned() || n.get<std::uint64_t>() > max_ticks) {
      return Error{"The member tick must be a whole number from 0 to " + std::to_string(max_ticks) + "."};
    }
    desktop::App& app = app_;
    // Every waiting message ends a wait of its own, then the idle waits.
    handle_waiting_messages();
    for (std::uint64_t i = 0; i < n.get<std::uint64_t>(); ++i) app.watcher->handle_idle_tick();
    return ordered_json(nullptr);
  });

  add("now", [this](const json& r) -> Answer {
    const json& ms = r.at("now");
    if (!ms.is_number_integer()) return Error{"The member now must be whole milliseconds since 1970."};
    platform_.clock.set(ms.is_number_unsigned()
                            ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                  ms.get<std::uint64_t>(),
                                  static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
                            : ms.get<std::int64_t>());
    return ordered_json(nullptr);
  });

  add("clipboard", [this](const json& r) -> Answer {
    if (auto ok = require_true(r, "clipboard"); !ok) return ok;
    auto state = platform_.clipboard.state();
    ordered_json out;
    out["text"] = state.text ? ordered_json(*state.text) : ordered_json(nullptr);
    out["seq"] = state.seq;
    out["writes"] = state.writes;
    return out;
  });

  add("held", [this](const json& r) -> Answer {
    const json& names = r.at("held");
    if (!names.is_array()) return Error{"The member held must be an array of file names."};
    std::set<std::filesystem::path> held;
    for (const json& name : names) {
      if (!name.is_string()) return Error{"The member held must be an array of file names."};
      held.insert((platform_.data_folder / name.get<std::string>()).lexically_normal());
    }
    platform_.files.set_held(std::move(held));
    return ordered_json(nullptr);
  });
  add("fail", [this](const json& r) -> Answer {
    const json& f = r.at("fail");
    if (!f.is_object()) return Error{"The member fail must be an object."};
    for (const auto& [key, value] : f.items()) {
      if (key != "clipboard_write" && key != "save" && key != "inject" && key != "browser") {
        return Error{"The member fail knows clipboard_write, save, inject and browser, not " + key + "."};
      }
      if (!value.is_boolean()) return Error{"The member fail." + key + " must be true or false."};
    }
    if (auto it = f.find("clipboard_write"); it != f.end()) {
      platform_.clipboard.set_fail_writes(it->get<bool>());
    }
    if (auto it = f.find("save"); it != f.end()) platform_.files.set_fail(it->get<bool>());
    if (auto it = f.find("inject"); it != f.end()) platform_.keyboard.set_fail_sends(it->get<bool>());
    if (auto it = f.find("browser"); it != f.end()) platform_.browser.set_fail(it->get<bool>());
    return ordered_json(nullptr);
  });

  add("opened", [this](const json& r) -> Answer {
    if (auto ok = require_true(r, "opened"); !ok) return ok;
    return ordered_json(platform_.browser.opened());
  });

  add("serve", [this](const json& r) -> Answer {
    const json& s = r.at("serve");
    auto status = s.is_object() ? s.find("status") : s.end();
    auto body = s.is_object() ? s.find("body") : s.end();
    if (!s.is_object() || status == s.end() || !status->is_number_integer() ||
        status->get<std::int64_t>() < 0 || status->get<std::int64_t>() > 999 ||
        (body != s.end() && !body->is_string())) {
      return Error{"The member serve must be {\"status\": 0 to 999, \"body\": text}."};
    }
    platform_.http.serve(static_cast<int>(status->get<std::int64_t>()),
                         body == s.end() ? std::string() : body->get<std::string>());
    return ordered_json(nullptr);
  });

  add("requests", [this](const json& r) -> Answer {
    if (auto ok = require_true(r, "requests"); !ok) return ok;
    ordered_json out = ordered_json::array();
    for (const auto& made : platform_.http.requests()) {
      out.push_back(ordered_json{{"url", made.url}, {"agent", made.agent}});
    }
    return out;
  });

  add("taken", [this](const json& r) -> Answer {
    const json& specs = r.at("taken");
    std::set<std::string> taken;
    if (!specs.is_array()) return Error{"The member taken must be an array of shortcut specs."};
    for (const auto& spec : specs) {
      if (!spec.is_string()) return Error{"The member taken must be an array of shortcut specs."};
      taken.insert(spec.get<std::string>());
    }
    platform_.shortcuts.set_taken(taken);
    return ordered_json(nullptr);
  });

  add("shortcut", [this](const json& r) -> Answer {
    if (auto ok = require_true(r, "shortcut"); !ok) return ok;
    auto spec = platform_.shortcuts.registered();
    return ordered_json{{"registered", spec ? ordered_json(*spec) : ordered_json(nullptr)}};
  });

  add("autostart", [this](const json& r) -> Answer {
    const json& v = r.at("autostart");
    if (!v.is_boolean() && !v.is_null()) return Error{"The member autostart must be true, false or null."};
    platform_.autostart.set_state(v.is_null() ? std::nullopt : std::optional<bool>(v.get<bool>()));
    return ordered_json(nullptr);
  });
}

}  // namespace larkspan::sim
