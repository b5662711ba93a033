#pragma once
// Small stand-ins for the quick-paste tests that run without a platform: the physical
// key state, a recording event sink and other applications' windows.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/foreground.h"
#include "platform/input.h"
#include "quick/quick_event.h"

namespace larkspan::desktop::quick::testing {

// Keys held down; a generic modifier code reads as down when either side's key is.
class FakeKeys final : public platform::Keyboard {
 public:
  FakeKeys() = default;
  explicit FakeKeys(std::set<std::uint16_t> held) : held(std::move(held)) {}

  bool is_down(std::uint16_t vk) override {
    reads.push_back(vk);
    return platform::reads_down(vk, [this](std::uint16_t code) { return held.contains(code); });
  }
  std::uint32_t send(std::span<const platform::KeyStroke> strokes) override {
    batches.emplace_back(strokes.begin(), strokes.end());
    return static_cast<std::uint32_t>(strokes.size());
  }
  std::uint32_t double_click_ms() override { return double_click; }

  std::set<std::uint16_t> held;
  std::vector<std::uint16_t> reads;
  std::vector<std::vector<platform::KeyStroke>> batches;
  std::uint32_t double_click = 500;
};

class RecordingSink final : public QuickSink {
 public:
  void send(const QuickEvent& event) override { sent.push_back(event); }
  std::vector<QuickEvent> sent;
};

// Other applications' windows, by id.
class FakeForeground final : public platform::Foreground {
 public:
  struct Window {
    std::optional<platform::Rect> rect;
    platform::NativeWindow focus = 0;
    std::optional<platform::CaretAnchor> caret;
    std::optional<platform::Rect> acc_caret;
    std::optional<platform::Rect> acc_focus;  // the focused control, by accessibility
    bool thread_info = true;
  };

  std::optional<platform::CursorPosition> cursor_position() override { return pointer; }
  platform::NativeWindow foreground_window() override { return front; }
  std::optional<platform::GuiThreadInfo> gui_thread_info(platform::NativeWindow id) override {
    auto it = windows.find(id);
    if (it == windows.end() || !it->second.thread_info) return std::nullopt;
    return platform::GuiThreadInfo{it->second.focus, it->second.caret};
  }
  std::optional<platform::Rect> accessible_caret(platform::NativeWindow id) override {
    asked_accessibility.push_back(id);
    auto it = windows.find(id);
    return it == windows.end() ? std::nullopt : it->second.acc_caret;
  }
  std::optional<platform::Rect> window_rect(platform::NativeWindow id) override {
    auto it = windows.find(id);
    return it == windows.end() ? std::nullopt : it->second.rect;
  }
  std::optional<platform::Rect> accessible_focus_rect(platform::NativeWindow id) override {
    auto it = windows.find(id);
    return it == windows.end() ? std::nullopt : it->second.acc_focus;
  }
  void set_foreground_window(platform::NativeWindow id) override {
    if (windows.contains(id)) front = id;
  }

  platform::NativeWindow front = 0;
  std::optional<platform::CursorPosition> pointer;
  std::map<platform::NativeWindow, Window> windows;
  std::vector<platform::NativeWindow> asked_accessibility;
};

}  // namespace larkspan::desktop::quick::testing
