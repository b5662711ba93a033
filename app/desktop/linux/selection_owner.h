#pragma once
// The program's side of the X11 CLIPBOARD selection: a thread with its own connection
// that takes ownership when the program writes a text, serves that text to every client
// that asks until another client takes ownership, and counts ownership changes (XFixes
// selection events) as the clipboard's change counter.
//
// PRIMARY is taken only on request, just before a paste into an application that pastes
// from there (xterm's Shift+Insert): taking it with every write would make GTK
// applications drop their own selection, so that a paste no longer replaces it.
//
// X11 has no clipboard store: whoever owns the selection must answer requests for as
// long as it owns it. The watcher thread only wakes every 350 ms, far too slowly to
// answer a paste, so the serving runs on this thread, which sleeps in poll() and costs
// nothing while idle.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "larkspan/result.h"
#include "selection_atoms.h"
#include "wake_event.h"
#include "x11_errors.h"

namespace larkspan::linux_backend {

class SelectionOwner {
 public:
  SelectionOwner();
  ~SelectionOwner();
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;

  // Whether the connection and the thread are up.
  bool running() const { return thread_.joinable(); }

  // Takes ownership of CLIPBOARD with this text; returns once the server has confirmed.
  Status write(std::string_view text);
  // Takes PRIMARY with the text served as CLIPBOARD now (until another client selects
  // something); returns once the server has confirmed. Fails while the program does not
  // own CLIPBOARD. Any thread.
  Status offer_primary();

  // The text this program serves now, if it owns the selection.
  std::optional<std::string> owned_text();

  // Bumped on every change of the selection's owner (ours included). Stays 0 when the
  // server has no XFixes, in which case `has_change_events` is false.
  std::uint32_t change_count() const { return changes_.load(); }
  // The window that owns CLIPBOARD while this program does.
  Window window() const { return window_; }
  bool has_change_events() const { return has_xfixes_; }
  // Called on this object's thread after every change of the selection's owner; empty
  // for none. Once this returns the previous listener is no longer running.
  void set_change_listener(std::function<void()> listener);

 private:
  void loop();
  void take_ownership();
  void take_primary();
  void serve(const XSelectionRequestEvent& request);
  Time server_time();

  OwnDisplay display_;
  Window window_ = 0;
  SelectionAtoms atoms_;
  int xfixes_event_base_ = 0;
  bool has_xfixes_ = false;
  WakeEvent wake_;
  std::thread thread_;
  std::atomic<std::uint32_t> changes_{0};
  std::mutex listener_mutex_;
  std::function<void()> listener_;  // guarded by listener_mutex_
  std::atomic<bool> stopping_{false};

  // Shared with writers; guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<std::string> pending_;  // a write waiting for the thread
  std::uint64_t writes_requested_ = 0;
  std::uint64_t writes_done_ = 0;
  bool last_write_ok_ = false;
  bool primary_wanted_ = false;  // an offer_primary waiting for the thread
  std::uint64_t primary_requested_ = 0;
  std::uint64_t primary_done_ = 0;
  std::optional<std::string> text_;          // what we serve while we own the selection
  std::optional<std::string> primary_text_;  // what we serve while we own PRIMARY
  Time owned_since_ = 0;
};

}  // namespace larkspan::linux_backend
