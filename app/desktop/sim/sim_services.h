#pragma once
// The simulator's system services, in memory and deterministic: clipboard, clock, the
// global-shortcut service, starting at sign-in, the browser, HTTP, files, keys, hooks,
// threads and the single-instance guard. Each records what the program asked of it and
// can be told to fail, so scripts can check both.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "larkspan/atomic_file.h"
#include "larkspan/clipboard_port.h"
#include "larkspan/clock.h"
#include "larkspan/data_file.h"
#include "larkspan/services.h"
#include "platform/foreground.h"
#include "platform/input.h"
#include "platform/instance.h"
#include "platform/threads.h"

namespace larkspan::sim {

class SimClock final : public Clock {
 public:
  explicit SimClock(std::int64_t now) : now_(now) {}
  std::int64_t now_ms() const override { return now_.load(); }
  void set(std::int64_t now) { now_.store(now < 0 ? 0 : now); }

 private:
  std::atomic<std::int64_t> now_;
};

class SimClipboard final : public ClipboardPort {
 public:
  std::optional<std::uint32_t> sequence() override;
  Reading read() override;
  Status write_text(std::string_view text) override;

  void notify_changes(std::function<void()> changed) override;

  // Another application copies: text (or, with nothing, content without text).
  void copy(std::optional<std::string> text, bool opt_out);
  // Tells the program of a change, as a system with change notifications does; the
  // simulator does so only when a request asks for it.
  void notify();
  void set_fail_writes(bool fail);

  struct State {
    std::optional<std::string> text;
    std::uint32_t seq = 0;
    std::uint64_t writes = 0;  // successful writes made by the program
  };
  State state() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
  bool opt_out_ = false;
  std::uint32_t seq_ = 0;
  std::uint64_t writes_ = 0;
  bool fail_writes_ = false;
  std::function<void()> changed_;
};

// The data folder's files: the real atomic write, or a refusal like a full disk.
// The data files as the program reaches them, with two faults a test can set: a disk
// that refuses every write, and files another program holds open without sharing, which
// can then be neither read, moved nor replaced (as on Windows).
class SimFiles {
 public:
  FileWriter writer();
  DataFileAccess access();
  void set_fail(bool fail) { fail_.store(fail); }
  void set_held(std::set<std::filesystem::path> held);

 private:
  std::optional<Error> held_error(const std::filesystem::path& path) const;

  std::atomic<bool> fail_{false};
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> held_;
};

class SimShortcuts final : public ShortcutService {
 public:
  Result<ShortcutValue> to_value(std::string_view spec) override;
  Status register_shortcut(const ShortcutValue& value, std::function<void()> on_press) override;
  Status unregister_shortcut(const ShortcutValue& value) override;

  // Specs another program holds from now on.
  void set_taken(const std::set<std::string>& specs);
  // The canonical spec registered now, if any.
  std::optional<std::string> registered() const;
  // Presses the registered shortcut; false when there is none with that spec.
  bool press(std::string_view spec);

 private:
  mutable std::mutex mutex_;
  std::set<std::string> taken_;
  std::map<std::string, std::function<void()>, std::less<>> registered_;
};

class SimAutostart final : public AutostartService {
 public:
  std::optional<bool> state() override;
  Status set(bool on) override;
  // Nothing: the Run key can be neither read nor written.
  void set_state(std::optional<bool> state);

 private:
  std::mutex mutex_;
  std::optional<bool> state_ = false;
};

class SimBrowser final : public BrowserLauncher {
 public:
  bool launch(const std::string& address) override;
  std::vector<std::string> opened() const;
  // While set, no browser starts (the address is not recorded).
  void set_fail(bool fail);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  bool fail_ = false;
};

class SimHttp final : public HttpClient {
 public:
  Result<HttpResponse> get(const HttpRequest& request) override;
  // The next GET gets this; status 0: the connection fails.
  void serve(int status, std::string body);

  struct Made {
    std::string url;
    std::string agent;
  };
  std::vector<Made> requests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<HttpResponse> served_;
  std::vector<Made> requests_;
};

class SimKeyboard final : public platform::Keyboard {
 public:
  bool is_down(std::uint16_t vk) override;
  std::uint32_t send(std::span<const platform::KeyStroke> strokes) override;
  std::uint32_t double_click_ms() override { return double_click_ms_.load(); }
  void set_double_click_ms(std::uint32_t ms) { double_click_ms_.store(ms); }

  void set_down(std::uint16_t vk, bool down);
  std::vector<platform::KeyStroke> sent() const;
  // Each send call's strokes, in order.
  std::vector<std::vector<platform::KeyStroke>> batches() const;
  // While set, the system takes one stroke fewer than asked (a refused injection).
  void set_fail_sends(bool fail);

 private:
  mutable std::mutex mutex_;
  std::set<std::uint16_t> down_;
  std::vector<platform::KeyStroke> sent_;
  std::vector<std::vector<platform::KeyStroke>> batches_;
  bool fail_sends_ = false;
  std::atomic<std::uint32_t> double_click_ms_{500};
};

// Hooks are "installed" but deliver nothing on their own; the simulator calls the
// procedures it was given directly. A refused hook keeps no procedure.
class SimHooks final : public platform::InputHooks {
 public:
  void run(const platform::HookProcedures& procedures,
           const std::function<void(platform::HooksInstalled)>& installed) override;
  const platform::HookProcedures& procedures() const { return procedures_; }
  // Set before the hook thread runs: the system refuses that hook.
  bool refuse_keyboard = false;
  bool refuse_mouse = false;

 private:
  platform::HookProcedures procedures_;
};

// Other applications' windows, by id (1 and up), as a script describes them.
class SimForeground final : public platform::Foreground {
 public:
  struct AppWindow {
    platform::Rect rect;
    platform::NativeWindow focus = 0;
    std::optional<platform::CaretAnchor> caret;  // screen pixels
    std::optional<platform::Rect> acc_caret;     // accLocation's left, top, width, height
    bool thread_info = true;
    std::optional<std::string> window_class;
  };

  // The pointer the simulated shell has ({"cursor": [X, Y]}).
  explicit SimForeground(const platform::CursorPosition& pointer) : pointer_(pointer) {}
  std::optional<platform::CursorPosition> cursor_position() override;
  platform::NativeWindow foreground_window() override;
  std::optional<platform::GuiThreadInfo> gui_thread_info(platform::NativeWindow window) override;
  std::optional<platform::Rect> accessible_caret(platform::NativeWindow window) override;
  std::optional<platform::Rect> window_rect(platform::NativeWindow window) override;
  // A window that does not exist (any more) changes nothing.
  void set_foreground_window(platform::NativeWindow window) override;
  std::optional<std::string> window_class(platform::NativeWindow window) override;

  void put(platform::NativeWindow id, AppWindow window);
  // The user brings the window to the front (0: no window is in front).
  void bring_to_front(platform::NativeWindow id);
  // The window closes; if it was in front, no window is.
  void remove(platform::NativeWindow id);
  bool exists(platform::NativeWindow id) const;

 private:
  mutable std::mutex mutex_;
  std::map<platform::NativeWindow, AppWindow> windows_;
  platform::NativeWindow front_ = 0;
  const platform::CursorPosition& pointer_;
};

// Threads are not run: their bodies are kept by name, and the simulator moves the
// program itself (the watcher one turn at a time).
class SimThreads final : public platform::Threads {
 public:
  Status start(std::string_view name, std::function<void()> body) override;

  struct Started {
    std::string name;
    std::function<void()> body;
  };
  std::vector<Started>& started() { return started_; }
  // Runs the bodies of the threads of this name started so far, one after another on
  // the calling thread, and forgets them (the simulator runs each command thread so).
  void run_started(std::string_view name);
  // Threads of this name cannot be started (the system refuses), when set.
  std::optional<std::string> refuse;

 private:
  std::vector<Started> started_;
};

class SimInstanceGuard final : public platform::InstanceGuard {
 public:
  Result<bool> acquire(std::function<void()> on_second_launch) override;
  // A second copy starts.
  void second_launch();

 private:
  std::function<void()> on_second_launch_;
};

}  // namespace larkspan::sim
