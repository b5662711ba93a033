#include "wayland_clipboard.h"

#include "larkspan/unicode.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace larkspan::linux_backend {

namespace {

using Clock = std::chrono::steady_clock;
// How long one transfer may take before this tick gives up; the next tick asks again.
constexpr auto answer_limit = std::chrono::milliseconds(500);
// Anything larger is not kept anyway (the capture policy refuses text over 64 KB); this
// only bounds the memory a runaway transfer can take.
constexpr std::size_t transfer_cap = 64u << 20;

constexpr const char* password_hint = "x-kde-passwordManagerHint";

enum class Transfer { Ok, TimedOut, Failed };

// Reads the pipe to its end, within the time limit.
Transfer read_all(int fd, std::string& out) {
  const auto deadline = Clock::now() + answer_limit;
  char buffer[16384];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Transfer::TimedOut;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the deadline is checked above
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Transfer::Failed;
    if (n == 0) return Transfer::Ok;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > transfer_cap) return Transfer::Failed;
  }
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace

std::optional<std::string> text_type_of(const std::vector<std::string>& offered, bool& latin1) {
  latin1 = false;
  // UTF-8 first, by its MIME name (with or without spaces and any case) or its X11 name;
  // plain text without a charset is taken as UTF-8 too (the watcher repairs any invalid
  // bytes); Latin-1 last.
  for (const std::string& type : offered) {
    std::string name = ascii_lower(type);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    if (name == "text/plain;charset=utf-8" || type == "UTF8_STRING") return type;
  }
  for (const char* plain : {"text/plain", "TEXT"}) {
    if (std::find(offered.begin(), offered.end(), plain) != offered.end()) return std::string(plain);
  }
  if (std::find(offered.begin(), offered.end(), "STRING") != offered.end()) {
    latin1 = true;
    return std::string("STRING");
  }
  return std::nullopt;
}

std::optional<Reading> WaylandClipboardPort::read_selection(const WaylandSession::Selection& selection,
                                                            bool& changed) {
  changed = false;
  Reading reading;
  reading.seq = selection.counter;
  if (!selection.offered) return reading;  // the clipboard is empty
  if (selection.own_text) {
    // Our own write: no need to ask ourselves through the compositor.
    reading.text = selection.own_text;
    return reading;
  }
  bool latin1 = false;
  std::optional<std::string> type = text_type_of(selection.mime_types, latin1);
  if (!type) return reading;  // an image, files, …: no text

  auto transfer = [&](const std::string& mime, std::string& out) -> std::optional<Transfer> {
    std::optional<UniqueFd> pipe = session_.receive(selection.counter, mime);
    if (!pipe) {
      changed = true;
      return std::nullopt;
    }
    return read_all(pipe->get(), out);
  };

  std::string text;
  std::optional<Transfer> got = transfer(*type, text);
  if (!got || *got == Transfer::TimedOut) return std::nullopt;
  if (*got != Transfer::Ok) return reading;
  // The watcher cuts the text at its first NUL and repairs any invalid UTF-8.
  reading.text = latin1 ? latin1_to_utf8(text) : std::move(text);

  const auto& types = selection.mime_types;
  if (std::find(types.begin(), types.end(), password_hint) != types.end()) {
    std::string value;
    std::optional<Transfer> hint = transfer(password_hint, value);
    if (!hint || *hint == Transfer::TimedOut) return std::nullopt;
    if (*hint == Transfer::Ok) {
      while (!value.empty() && (value.back() == '\0' || value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
      }
      reading.opt_out = value == "secret";
    }
  }
  // Another selection was announced while this one was asked: its answers may mix two.
  if (session_.change_count() != selection.counter) {
    changed = true;
    return std::nullopt;
  }
  return reading;
}

std::optional<std::uint32_t> WaylandClipboardPort::sequence() { return session_.change_count(); }

Reading WaylandClipboardPort::read() {
  // A few tries while the selection keeps changing under the reading; then nothing this tick.
  for (int attempt = 0; attempt < 3; ++attempt) {
    WaylandSession::Selection selection = session_.selection();
    // While no new selection was announced, the last reading still holds.
    if (last_ && last_->seq == selection.counter) return *last_;
    bool changed = false;
    std::optional<Reading> reading = read_selection(selection, changed);
    if (changed) continue;
    if (!reading) break;  // no answer in time: the next tick asks again
    last_ = std::move(reading);
    return *last_;
  }
  last_.reset();
  return Reading{std::nullopt, false, session_.change_count()};
}

Status WaylandClipboardPort::write_text(std::string_view text) { return session_.set_selection(text); }

void WaylandClipboardPort::notify_changes(std::function<void()> changed) {
  notifying_ = static_cast<bool>(changed) && session_.alive();
  session_.set_change_listener(std::move(changed));
}

}  // namespace larkspan::linux_backend
