#pragma once
// The program's own connection to the Wayland compositor, when it runs in a Wayland
// session ($WAYLAND_DISPLAY set): the windows and the tray stay on X11 (XWayland), but
// two things only the compositor can do go through here.
//
// - The clipboard, through the data-control protocol (ext_data_control_manager_v1, or the
//   older zwlr_data_control_manager_v1 that wlroots compositors and KDE Plasma offered
//   first; the objects of either are held as the latter's): the compositor tells every selection
//   change to this client whatever window has the focus, and lets it set the selection.
//   Through XWayland the program would see the Wayland clipboard only while an X11
//   window has the focus.
// - Key presses into Wayland applications, through a virtual keyboard
//   (zwp_virtual_keyboard_v1), with the application that has the focus known from the
//   foreign-toplevel list (zwlr_foreign_toplevel_manager_v1) so that a terminal gets its
//   own paste keys.
//
// The connection runs on a thread of its own that sleeps in poll() on the display's
// socket, like the X11 selection owner: a paste in another application asks this
// program for the text at any moment and must be answered at once, and the watcher
// thread only wakes on its tick. The GLib main loop could host the socket too, but then
// a busy main thread (a page loading, a modal menu) would stall every paste in the
// session. Other threads send requests directly (libwayland serialises them on the
// connection) and read what the thread has recorded under `mutex_`.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "larkspan/result.h"
#include "wake_event.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_proxy;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_source_v1;
struct zwlr_data_control_offer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace larkspan::linux_backend {

// A file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// One key event for the virtual keyboard: a Linux input key code (KEY_LEFTCTRL, …).
struct WaylandKey {
  std::uint32_t code = 0;
  bool down = true;
};

class WaylandSession {
 public:
  // Connects to the compositor named by $WAYLAND_DISPLAY; nothing when it is unset (a
  // plain X11 session: no Wayland socket is guessed) or the connection fails.
  static std::unique_ptr<WaylandSession> connect();
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  bool has_data_control() const { return device_ != nullptr; }
  bool has_virtual_keyboard() const { return keyboard_ != nullptr; }
  // Whether the connection is still up (a protocol error or the compositor's end closes it).
  bool alive() const { return alive_.load(); }

  // --- The clipboard ---

  // What the clipboard holds now, as the compositor last announced it.
  struct Selection {
    std::uint32_t counter = 0;  // bumped at every announcement
    bool offered = false;       // false: the clipboard is empty
    std::vector<std::string> mime_types;
    // Set when the selection is this program's own: the text it serves.
    std::optional<std::string> own_text;
  };
  Selection selection();
  std::uint32_t change_count() const { return changes_.load(); }
  // Asks the selection's owner to write it as `mime_type` into a new pipe, and returns
  // the pipe's reading end; nothing when the selection is no longer the one `counter`
  // names.
  std::optional<UniqueFd> receive(std::uint32_t counter, const std::string& mime_type);
  // Sets the selection to this text, served as UTF-8 text; returns once the compositor
  // has announced the selection. PRIMARY is left alone: a GTK application drops its own
  // selection when another client takes PRIMARY, and a paste would then not replace it.
  Status set_selection(std::string_view text);
  // Sets PRIMARY to the text of the program's own selection, for one paste into an
  // application that pastes from there (xterm's Shift+Insert); fails where the program's
  // selection is not the current one, or the compositor has no PRIMARY for clipboard tools.
  Status offer_primary();
  // Called on this object's thread after every announcement of a new selection, and
  // once more if the connection is lost; empty for none. Once this returns the previous
  // listener is no longer running.
  void set_change_listener(std::function<void()> listener);

  // --- Key presses ---

  // Presses and releases the keys on the virtual keyboard (US layout), in order; returns
  // how many were sent.
  std::uint32_t send_keys(std::span<const WaylandKey> keys);
  // The application id of the window that has the keyboard focus, as the compositor
  // names it ("foot", "firefox", an X11 window's class); nothing when unknown.
  std::optional<std::string> focused_app_id();

  // Event handlers (the protocol listeners call these; public for them only).
  void on_global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void on_data_offer(zwlr_data_control_offer_v1* offer);
  void on_offer_mime(zwlr_data_control_offer_v1* offer, const char* mime_type);
  void on_selection(zwlr_data_control_offer_v1* offer);
  void on_primary_selection(zwlr_data_control_offer_v1* offer);
  void on_device_finished();
  void on_source_send(zwlr_data_control_source_v1* source, const char* mime_type, int fd);
  void on_source_cancelled(zwlr_data_control_source_v1* source);
  void on_toplevel(zwlr_foreign_toplevel_handle_v1* handle);
  void on_toplevel_app_id(zwlr_foreign_toplevel_handle_v1* handle, const char* app_id);
  void on_toplevel_state(zwlr_foreign_toplevel_handle_v1* handle, bool activated);
  void on_toplevel_closed(zwlr_foreign_toplevel_handle_v1* handle);

 private:
  explicit WaylandSession(wl_display* display);
  bool set_up();
  bool upload_keymap();
  void loop();
  void lost();
  // The clipboard is no longer watched: wakes the writers waiting for an announcement.
  void mark_dead();
  void notify();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_data_control_manager_v1* data_manager_ = nullptr;
  bool ext_data_control_ = false;  // data_manager_ is an ext_data_control_manager_v1
  zwlr_data_control_device_v1* device_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboard_manager_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  zwlr_foreign_toplevel_manager_v1* toplevel_manager_ = nullptr;

  std::thread thread_;
  WakeEvent wake_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> alive_{true};
  std::atomic<std::uint32_t> changes_{0};

  std::mutex listener_mutex_;
  std::function<void()> listener_;  // guarded by listener_mutex_

  // The clipboard's state; guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable announced_;
  // Offers introduced and not yet announced, with their types.
  std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> introduced_;
  zwlr_data_control_offer_v1* offer_ = nullptr;  // the current selection's
  std::vector<std::string> offer_types_;
  zwlr_data_control_source_v1* source_ = nullptr;  // ours, while the compositor keeps it
  std::shared_ptr<const std::string> source_text_;
  bool source_announced_ = false;                          // the current selection is `source_`
  zwlr_data_control_source_v1* primary_source_ = nullptr;  // PRIMARY's, while it is ours
  std::shared_ptr<const std::string> primary_text_;

  // The virtual keyboard's modifiers; guarded by keys_mutex_.
  std::mutex keys_mutex_;
  struct KeyState;
  std::unique_ptr<KeyState> key_state_;

  // The windows and which one is active; guarded by mutex_.
  struct Toplevel {
    std::string app_id;
    bool activated = false;
  };
  std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels_;
};

}  // namespace larkspan::linux_backend
