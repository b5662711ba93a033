#pragma once
// Key presses into Wayland applications through the desktop portal's RemoteDesktop
// interface (org.freedesktop.portal.RemoteDesktop on the session bus), for compositors
// that offer no virtual keyboard to clients but have a portal that does (KDE Plasma,
// GNOME with its portal).
//
// The portal asks the user once, in its own dialog, whether the program may control the
// keyboard; the answer is kept as a restore token in the data folder, so that later
// starts get the session without asking (persist mode "until revoked"). The session is
// set up on a thread of its own with its own GLib main context, where the portal's
// answers (Response signals) arrive; key presses are sent from the calling thread once
// the session runs.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include <gio/gio.h>

namespace larkspan::linux_backend {

// One press or release of an X keysym (XK_Control_L, XK_v, …).
struct KeysymStroke {
  std::uint32_t keysym = 0;
  bool down = true;
};

class RemoteDesktopPortal {
 public:
  // `token_file`: where the restore token is kept; nothing to keep none.
  explicit RemoteDesktopPortal(std::optional<std::filesystem::path> token_file);
  ~RemoteDesktopPortal();
  RemoteDesktopPortal(const RemoteDesktopPortal&) = delete;
  RemoteDesktopPortal& operator=(const RemoteDesktopPortal&) = delete;

  // Whether the session bus has the portal and it offers a keyboard. Asked of the bus
  // once; any thread.
  bool offers_keyboard();
  // Sets the session up now, in the background, when a restore token from an earlier
  // start lets the portal grant it without asking the user.
  void start_if_remembered();
  // Presses the keys in order; returns how many the portal took. Sets the session up
  // first, waiting for it at most `wait`: the first time the portal's dialog is open for
  // longer, and this paste fails (and says so) while the session goes on starting for
  // the next one. Keys after a session set up just now wait a moment more, for the
  // dialog to give the focus back.
  std::uint32_t send(std::span<const KeysymStroke> keys,
                     std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

 private:
  enum class State { Idle, Starting, Running, Refused };
  void start();  // on any thread: begins the set-up on the portal's thread
  // On the portal's thread.
  void request(const char* method, GVariant* parameters, const std::string& token,
               void (RemoteDesktopPortal::*answered)(std::uint32_t, GVariant*));
  void created(std::uint32_t response, GVariant* results);
  void selected(std::uint32_t response, GVariant* results);
  void started(std::uint32_t response, GVariant* results);
  void finish(State state);
  std::optional<std::string> stored_token() const;

  std::optional<std::filesystem::path> token_file_;
  GDBusConnection* bus_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::uint32_t next_token_ = 0;  // the portal's thread only

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Idle;   // guarded by mutex_
  std::string session_;         // guarded by mutex_; the session's object path
  std::optional<bool> offers_;  // guarded by mutex_
};

}  // namespace larkspan::linux_backend
