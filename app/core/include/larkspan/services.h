#pragma once
// The platform services the settings, the site tools and the update check hand work to.
// Each backend (Windows, Linux, the simulator) implements them; the core only ever talks
// to these interfaces, and tests use fakes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "larkspan/result.h"

namespace larkspan {

// ---------------------------------------------------------------------------------------
// Global shortcut

// A shortcut as the service registers it. `modifiers` and `key` are the service's own
// codes (virtual-key and MOD_ flags on Windows, keycode and modifier mask on X11, ...);
// `text` is the service's own text for the combination, used in its descriptions.
struct ShortcutValue {
  std::uint32_t modifiers = 0;
  std::uint32_t key = 0;
  std::string text;

  friend bool operator==(const ShortcutValue&, const ShortcutValue&) = default;
};

// How a service's description begins when the system reports the combination as taken
// by someone else; the service's `text` for the combination follows.
inline constexpr std::string_view shortcut_taken_prefix = "HotKey already registered: ";

inline Error shortcut_taken(const ShortcutValue& value) {
  return Error{std::string(shortcut_taken_prefix) + value.text};
}

class ShortcutService {
 public:
  virtual ~ShortcutService() = default;

  // Turns a canonical spec (see shortcut.h; decode_shortcut reads it) into the service's
  // value. The error carries the service's description of why it cannot.
  virtual Result<ShortcutValue> to_value(std::string_view spec) = 0;

  // Registers the shortcut system-wide. `on_press` is called on every press, on the key
  // going down only (never on its release), on the thread that runs the program's event
  // loop. When the system reports the combination as taken, the error is
  // shortcut_taken(value); for any other refusal it is the system's error message.
  virtual Status register_shortcut(const ShortcutValue& value, std::function<void()> on_press) = 0;

  // Removes a registration made by register_shortcut; its handler is not called again.
  virtual Status unregister_shortcut(const ShortcutValue& value) = 0;
};

// ---------------------------------------------------------------------------------------
// Starting at sign-in

class AutostartService {
 public:
  virtual ~AutostartService() = default;

  // true: the program starts at sign-in; false: it does not; nothing: the system
  // setting cannot be read (the settings panel then hides the switch).
  virtual std::optional<bool> state() = 0;

  // Turns starting at sign-in on or off. Turning it off when it is already off succeeds.
  // The error's text is for diagnostics only; the user sees failure_sentence().
  virtual Status set(bool on) = 0;

  // The one sentence every failed change answers with, worded for this system.
  virtual std::string failure_sentence() const { return "Windows did not accept that change."; }
};

// ---------------------------------------------------------------------------------------
// The default browser

class BrowserLauncher {
 public:
  virtual ~BrowserLauncher() = default;

  // Hands the address to the system's default handler for its scheme, as one argument of
  // a started process (never through a shell, so nothing in the address is interpreted),
  // without keeping a handle. True if the process started (and, where the handler can
  // tell within a moment that no browser was found, did not report that).
  // Callers go through open_site_address (site.h), which decides what may be opened.
  virtual bool launch(const std::string& address) = 0;
};

// ---------------------------------------------------------------------------------------
// One HTTPS GET

struct HttpRequest {
  std::string url;
  std::string user_agent;
  // For the whole request: connecting, sending, receiving, every redirect.
  std::chrono::milliseconds total_limit{12000};
  std::chrono::milliseconds connect_limit{30000};
  int max_redirects = 5;
  // A body longer than this fails the request instead of being held in memory.
  std::size_t max_body_bytes = 1 << 20;
};

struct HttpResponse {
  int status = 0;  // of the last response, after redirects
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // One GET without a body, over HTTPS only (redirects included), with the ordinary
  // verification of the server's certificate against the system's public roots; no
  // cookie, credential or identifier of the user is sent. A transport failure (name
  // lookup, connection, TLS, time limit, too many redirects, body too long) is an error;
  // any HTTP status, 4xx and 5xx included, is a response.
  virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
};

}  // namespace larkspan
