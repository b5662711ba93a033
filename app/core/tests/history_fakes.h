#pragma once
// Stand-ins for what the history core reaches outside itself: the clipboard, the event
// emitter, the clock, the stderr lines and a scratch folder.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "larkspan/clipboard_port.h"
#include "larkspan/clock.h"
#include "larkspan/diagnostics.h"
#include "larkspan/events.h"
#include "temp_folder.h"

namespace larkspan::core_testing {

// An in-memory clipboard; every write (ours or "another application's") bumps the
// sequence number as a real clipboard does.
class FakeClipboard : public ClipboardPort {
 public:
  std::optional<std::uint32_t> sequence() override {
    if (!cheap_sequence) return std::nullopt;
    return seq;
  }
  Reading read() override {
    ++reads;
    return Reading{text, opt_out, seq};
  }
  Status write_text(std::string_view t) override {
    writes.emplace_back(t);
    if (fail_writes) return Error{"the clipboard is busy"};
    text = std::string(t);
    opt_out = false;
    ++seq;
    return {};
  }
  void notify_changes(std::function<void()> f) override { changed = std::move(f); }
  bool notifies_changes() const override { return notifying && changed != nullptr; }
  // The system stops telling of changes: as a real port does, it says so once more.
  void lose_notifications() {
    notifying = false;
    if (changed) changed();
  }
  // Another application copies.
  void copy(std::string t, bool marked_opt_out = false) {
    text = std::move(t);
    opt_out = marked_opt_out;
    ++seq;
  }

  std::optional<std::string> text;
  bool opt_out = false;
  std::uint32_t seq = 1;
  bool fail_writes = false;
  bool cheap_sequence = true;  // false: a port that can only tell by reading
  int reads = 0;
  std::vector<std::string> writes;
  bool notifying = false;  // with `changed` set: change notifications are live
  std::function<void()> changed;
};

class RecordingSink : public EventSink {
 public:
  void emit(std::string_view event, const nlohmann::ordered_json& payload,
            std::optional<std::string_view>) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), payload);
  }
  std::vector<std::pair<std::string, nlohmann::json>> take() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }

  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
};

class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t start = 1'700'000'000'000) : now(start) {}
  std::int64_t now_ms() const override { return now.load(); }
  std::atomic<std::int64_t> now;
};

// Collects the "clip: " lines for the lifetime of the object.
class LogCapture {
 public:
  LogCapture() {
    set_log_destination([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { set_log_destination({}); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The scratch folder and file helpers are the shared ones of temp_folder.h.
using ScratchFolder = testing::TempFolder;
inline std::string file_bytes(const std::filesystem::path& path) { return testing::read_bytes(path); }
inline void put_file(const std::filesystem::path& path, std::string_view bytes) {
  testing::write_bytes(path, bytes);
}

}  // namespace larkspan::core_testing
