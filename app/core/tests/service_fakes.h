#pragma once
// In-memory stand-ins for the platform services of larkspan/services.h, recording what
// the core asked of them and refusing on request.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "larkspan/services.h"
#include "larkspan/shortcut.h"

namespace larkspan::testing {

// A global-shortcut service over an imaginary keyboard: a combination held by "another
// app" (`taken`) cannot be registered. `text` is the spec in the service's own words.
class FakeShortcutService : public ShortcutService {
 public:
  std::set<std::string> taken;                              // canonical specs other apps hold
  std::set<std::string> unreadable;                         // specs to_value cannot turn into a value
  std::map<std::string, std::function<void()>> registered;  // by the value's text
  std::vector<std::string> calls;                           // "register X", "unregister X"
  bool fail_unregister = false;
  std::function<void()> on_register;  // runs at the start of every registration

  Result<ShortcutValue> to_value(std::string_view spec) override {
    if (unreadable.count(std::string(spec))) return Error{"unknown key in " + std::string(spec)};
    std::optional<Shortcut> s = decode_shortcut(spec);
    if (!s) return Error{"cannot read " + std::string(spec)};
    return ShortcutValue{s->modifiers, static_cast<std::uint32_t>(s->key.size()), "shortcut " + s->spec()};
  }
  Status register_shortcut(const ShortcutValue& value, std::function<void()> on_press) override {
    if (on_register) on_register();
    calls.push_back("register " + value.text);
    const std::string spec = value.text.substr(std::string("shortcut ").size());
    if (taken.count(spec) || registered.count(value.text)) return shortcut_taken(value);
    registered[value.text] = std::move(on_press);
    return {};
  }
  Status unregister_shortcut(const ShortcutValue& value) override {
    calls.push_back("unregister " + value.text);
    if (fail_unregister) return Error{"not registered"};
    registered.erase(value.text);
    return {};
  }
  // The specs registered now, in the service's own words.
  std::set<std::string> active() const {
    std::set<std::string> out;
    for (const auto& [text, handler] : registered) out.insert(text);
    return out;
  }
};

class FakeAutostart : public AutostartService {
 public:
  std::optional<bool> value = false;
  bool refuse = false;
  std::string sentence = "Windows did not accept that change.";

  std::optional<bool> state() override { return value; }
  Status set(bool on) override {
    if (refuse) return Error{"access denied"};
    value = on;
    return {};
  }
  std::string failure_sentence() const override { return sentence; }
};

class FakeBrowser : public BrowserLauncher {
 public:
  std::vector<std::string> opened;
  bool fail = false;

  bool launch(const std::string& address) override {
    if (fail) return false;
    opened.push_back(address);
    return true;
  }
};

class FakeHttp : public HttpClient {
 public:
  Result<HttpResponse> answer = HttpResponse{200, R"({"version":"0.2.0"})"};
  std::vector<HttpRequest> requests;

  Result<HttpResponse> get(const HttpRequest& request) override {
    requests.push_back(request);
    return answer;
  }
};

}  // namespace larkspan::testing
