#include "sim_services.h"

#include "larkspan/shortcut.h"

namespace larkspan::sim {

std::optional<std::uint32_t> SimClipboard::sequence() {
  std::lock_guard lock(mutex_);
  return seq_;
}

Reading SimClipboard::read() {
  std::lock_guard lock(mutex_);
  return Reading{text_, opt_out_, seq_};
}

Status SimClipboard::write_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (fail_writes_) return Error{"the clipboard is held open by another program"};
  text_ = std::string(text);
  opt_out_ = false;
  ++seq_;
  ++writes_;
  return {};
}

void SimClipboard::copy(std::optional<std::string> text, bool opt_out) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
  opt_out_ = opt_out;
  ++seq_;
}

void SimClipboard::notify_changes(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  changed_ = std::move(changed);
}

void SimClipboard::notify() {
  std::function<void()> changed;
  {
    std::lock_guard lock(mutex_);
    changed = changed_;
  }
  if (changed) changed();
}

void SimClipboard::set_fail_writes(bool fail) {
  std::lock_guard lock(mutex_);
  fail_writes_ = fail;
}

SimClipboard::State SimClipboard::state() const {
  std::lock_guard lock(mutex_);
  return State{text_, seq_, writes_};
}

FileWriter SimFiles::writer() {
  return [this](const std::filesystem::path& path, std::string_view bytes) -> Status {
    if (fail_.load())
      return Error{"cannot write " + path.string() + ": No space left on device", Fault::DiskFull};
    if (auto held = held_error(path)) return Error{"cannot replace " + path.string() + ": " + held->message};
    return write_atomically(path, bytes);
  };
}

DataFileAccess SimFiles::access() {
  return DataFileAccess{
      .read = [this](const std::filesystem::path& path) -> Result<std::optional<std::string>> {
        if (auto held = held_error(path)) return *held;
        return read_data_file(path);
      },
      .keep_aside = [this](const std::filesystem::path& path,
                           std::int64_t now) -> Result<std::filesystem::path> {
        if (auto held = held_error(path)) return *held;
        return keep_damaged_file(path, now);
      },
  };
}

void SimFiles::set_held(std::set<std::filesystem::path> held) {
  std::lock_guard lock(mutex_);
  held_ = std::move(held);
}

std::optional<Error> SimFiles::held_error(const std::filesystem::path& path) const {
  std::lock_guard lock(mutex_);
  if (!held_.contains(path.lexically_normal())) return std::nullopt;
  return Error{"The process cannot access the file because it is being used by another process."};
}

Result<ShortcutValue> SimShortcuts::to_value(std::string_view spec) {
  auto shortcut = decode_shortcut(spec);
  if (!shortcut) return Error{"Couldn't read the shortcut " + std::string(spec)};
  // The canonical spec is the value's text, so "taken" and "registered" speak in specs.
  return ShortcutValue{shortcut->modifiers, 0, shortcut->spec()};
}

Status SimShortcuts::register_shortcut(const ShortcutValue& value, std::function<void()> on_press) {
  std::lock_guard lock(mutex_);
  if (taken_.contains(value.text) || registered_.contains(value.text)) {
    return shortcut_taken(value);
  }
  registered_.emplace(value.text, std::move(on_press));
  return {};
}

Status SimShortcuts::unregister_shortcut(const ShortcutValue& value) {
  std::lock_guard lock(mutex_);
  if (registered_.erase(value.text) == 0) return Error{"the shortcut is not registered"};
  return {};
}

void SimShortcuts::set_taken(const std::set<std::string>& specs) {
  // Kept in canonical form, the form registrations are compared in, so that a script's
  // "alt+ctrl+j" takes the same combination as the panel's "Ctrl+Alt+J".
  std::set<std::string> canonical;
  for (const std::string& spec : specs) {
    auto shortcut = decode_shortcut(spec);
    canonical.insert(shortcut ? shortcut->spec() : spec);
  }
  std::lock_guard lock(mutex_);
  taken_ = std::move(canonical);
}

std::optional<std::string> SimShortcuts::registered() const {
  std::lock_guard lock(mutex_);
  if (registered_.empty()) return std::nullopt;
  return registered_.begin()->first;
}

bool SimShortcuts::press(std::string_view spec) {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    auto it = registered_.find(spec);
    if (it == registered_.end()) return false;
    handler = it->second;
  }
  handler();
  return true;
}

std::optional<bool> SimAutostart::state() {
  std::lock_guard lock(mutex_);
  return state_;
}

Status SimAutostart::set(bool on) {
  std::lock_guard lock(mutex_);
  if (!state_) return Error{"the Run key cannot be written"};
  state_ = on;
  return {};
}

void SimAutostart::set_state(std::optional<bool> state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

bool SimBrowser::launch(const std::string& address) {
  std::lock_guard lock(mutex_);
  if (fail_) return false;
  opened_.push_back(address);
  return true;
}

void SimBrowser::set_fail(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ = fail;
}

std::vector<std::string> SimBrowser::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

Result<HttpResponse> SimHttp::get(const HttpRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(Made{request.url, request.user_agent});
  if (served_.empty()) return Error{"could not connect to the server"};
  HttpResponse response = std::move(served_.front());
  served_.pop_front();
  if (response.status == 0) return Error{"could not connect to the server"};
  if (response.body.size() > request.max_body_bytes) return Error{"the response is too long"};
  return response;
}

void SimHttp::serve(int status, std::string body) {
  std::lock_guard lock(mutex_);
  served_.push_back(HttpResponse{status, std::move(body)});
}

std::vector<SimHttp::Made> SimHttp::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool SimKeyboard::is_down(std::uint16_t vk) {
  std::lock_guard lock(mutex_);
  return platform::reads_down(vk, [this](std::uint16_t code) { return down_.contains(code); });
}

std::uint32_t SimKeyboard::send(std::span<const platform::KeyStroke> strokes) {
  std::lock_guard lock(mutex_);
  sent_.insert(sent_.end(), strokes.begin(), strokes.end());
  batches_.emplace_back(strokes.begin(), strokes.end());
  const auto taken = static_cast<std::uint32_t>(strokes.size());
  return fail_sends_ && taken > 0 ? taken - 1 : taken;
}

std::vector<std::vector<platform::KeyStroke>> SimKeyboard::batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

void SimKeyboard::set_fail_sends(bool fail) {
  std::lock_guard lock(mutex_);
  fail_sends_ = fail;
}

void SimKeyboard::set_down(std::uint16_t vk, bool down) {
  std::lock_guard lock(mutex_);
  if (down) {
    down_.insert(vk);
  } else {
    down_.erase(vk);
  }
}

std::vector<platform::KeyStroke> SimKeyboard::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void SimHooks::run(const platform::HookProcedures& procedures,
                   const std::function<void(platform::HooksInstalled)>& installed) {
  const platform::HooksInstalled result{!refuse_keyboard, !refuse_mouse};
  installed(result);
  // Without the keyboard hook the thread ends, and its mouse hook goes with it.
  if (!result.keyboard) return;
  procedures_.keyboard = procedures.keyboard;
  procedures_.reinstalled = procedures.reinstalled;
  if (result.mouse) procedures_.mouse = procedures.mouse;
}

std::optional<platform::CursorPosition> SimForeground::cursor_position() { return pointer_; }

platform::NativeWindow SimForeground::foreground_window() {
  std::lock_guard lock(mutex_);
  return front_;
}

std::optional<platform::GuiThreadInfo> SimForeground::gui_thread_info(platform::NativeWindow window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end() || !it->second.thread_info) return std::nullopt;
  return platform::GuiThreadInfo{it->second.focus, it->second.caret};
}

std::optional<platform::Rect> SimForeground::accessible_caret(platform::NativeWindow window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return std::nullopt;
  return it->second.acc_caret;
}

std::optional<platform::Rect> SimForeground::window_rect(platform::NativeWindow window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return std::nullopt;
  return it->second.rect;
}

void SimForeground::set_foreground_window(platform::NativeWindow window) {
  std::lock_guard lock(mutex_);
  if (windows_.contains(window)) front_ = window;
}

std::optional<std::string> SimForeground::window_class(platform::NativeWindow window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return std::nullopt;
  return it->second.window_class;
}

void SimForeground::put(platform::NativeWindow id, AppWindow window) {
  std::lock_guard lock(mutex_);
  windows_.insert_or_assign(id, std::move(window));
}

void SimForeground::bring_to_front(platform::NativeWindow id) {
  std::lock_guard lock(mutex_);
  front_ = id;
}

void SimForeground::remove(platform::NativeWindow id) {
  std::lock_guard lock(mutex_);
  windows_.erase(id);
  if (front_ == id) front_ = 0;
}

bool SimForeground::exists(platform::NativeWindow id) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(id);
}

Status SimThreads::start(std::string_view name, std::function<void()> body) {
  if (refuse && *refuse == name) return Error{"the system has no resources for another thread"};
  started_.push_back(Started{std::string(name), std::move(body)});
  return {};
}

void SimThreads::run_started(std::string_view name) {
  std::vector<std::function<void()>> bodies;
  std::erase_if(started_, [&](Started& t) {
    if (t.name != name) return false;
    bodies.push_back(std::move(t.body));
    return true;
  });
  for (auto& body : bodies) body();
}

Result<bool> SimInstanceGuard::acquire(std::function<void()> on_second_launch) {
  on_second_launch_ = std::move(on_second_launch);
  return true;
}

void SimInstanceGuard::second_launch() {
  if (on_second_launch_) on_second_launch_();
}

}  // namespace larkspan::sim
