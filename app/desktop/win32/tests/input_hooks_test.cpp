#include "input_hooks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "key_recorder.h"
#include "keyboard.h"

namespace larkspan::win32 {
namespace {

// What the program's procedures saw. The hook thread runs until the process ends, so
// this outlives the test.
struct Seen {
  std::mutex mutex;
  std::vector<platform::KeyEvent> keys;
  std::vector<platform::MouseEvent> mice;
  platform::HooksInstalled installed;
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

TEST(Win32InputHooks, DeliversKeysAndWheelAndSwallowsWhatTheProcedureKeeps) {
  auto seen = std::make_shared<Seen>();
  auto procedures = std::make_shared<platform::HookProcedures>();
  procedures->keyboard = [seen](const platform::KeyEvent& e) {
    std::lock_guard lock(seen->mutex);
    seen->keys.push_back(e);
    return e.vk == 'Q';  // Q is kept from everyone after us
  };
  procedures->mouse = [seen](const platform::MouseEvent& e) {
    std::lock_guard lock(seen->mutex);
    if (e.action == platform::MouseAction::Wheel) seen->mice.push_back(e);
    return false;
  };
  // The recorder's hook goes in first, so the program's hook is asked before it.
  testing::KeyRecorder after;
  std::thread([seen, procedures] {
    Win32InputHooks().run(*procedures, [seen](platform::HooksInstalled installed) {
      seen->installed = installed;
      ::SetEvent(seen->ready);
    });
  }).detach();
  ASSERT_EQ(::WaitForSingleObject(seen->ready, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(seen->installed.keyboard);
  EXPECT_TRUE(seen->installed.mouse);

  Win32Keyboard keyboard;
  const std::array<platform::KeyStroke, 4> strokes{{{'Q', true}, {'Q', false}, {'W', true}, {'W', false}}};
  ASSERT_EQ(keyboard.send(strokes), 4u);
  INPUT wheel{};
  wheel.type = INPUT_MOUSE;
  wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
  wheel.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
  ASSERT_EQ(::SendInput(1, &wheel, sizeof wheel), 1u);
  // Another program's injected key carries no mark of ours.
  std::array<INPUT, 2> other{};
  for (auto& input : other) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = 'E';
  }
  other[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(::SendInput(2, other.data(), sizeof(INPUT)), 2u);

  // Only W (and E) get past the program's procedure.
  const auto passed = after.wait_for(4);
  ASSERT_EQ(passed.size(), 4u);
  EXPECT_EQ(passed[0].vk, static_cast<DWORD>('W'));
  EXPECT_EQ(passed[1].vk, static_cast<DWORD>('W'));

  std::lock_guard lock(seen->mutex);
  ASSERT_EQ(seen->keys.size(), 6u);
  EXPECT_EQ(seen->keys[0].vk, 'Q');
  EXPECT_TRUE(seen->keys[0].down);
  EXPECT_FALSE(seen->keys[1].down);
  for (const auto& key : seen->keys) EXPECT_TRUE(key.injected);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(seen->keys[i].ours) << "the program's own";
  EXPECT_EQ(seen->keys[4].vk, 'E');
  EXPECT_FALSE(seen->keys[4].ours) << "another program's";
  ASSERT_EQ(seen->mice.size(), 1u);
  EXPECT_EQ(seen->mice[0].wheel, -WHEEL_DELTA);
  EXPECT_TRUE(seen->mice[0].injected);
}

TEST(Win32InputHooks, TheHeartbeatTellsMissedInputFromIdleness) {
  struct Case {
    const char* name;
    DWORD last_input, last_seen;
    bool missed;
  };
  const Case cases[] = {
      {"the hooks saw the last input", 5000, 5000, false},
      {"the hooks saw something after it", 5000, 5200, false},
      {"input within the slack", 6000, 5000, false},
      {"input well after the last event seen", 6001, 5000, true},
      {"across the tick count's wrap", 500, 0xFFFFFF00u, false},
      {"missed across the wrap", 2000, 0xFFFFFF00u, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hooks_missed_input(c.last_input, c.last_seen, 1000), c.missed);
  }
}

}  // namespace
}  // namespace larkspan::win32
