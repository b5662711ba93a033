#pragma once
// Lets the App wait at shutdown for the threads that use it (the watcher, a command
// that blocks, each call of a hook procedure). A thread's body enters the gate before it
// touches the App and holds its pass until it is done. `close` shuts the gate and waits
// until every holder has left; a body that had not entered by then never does (its
// `enter` comes back empty), so it returns without touching the App. The state is
// shared, so a body may outlive the App.
//
// Entering and leaving take no lock: the hook procedures enter once per input event,
// inside the system's input path, and must never wait for a thread that holds something.
// The last holder to leave a closed gate posts a WakeSignal, which keeps a post made
// before `close` sleeps (std::atomic::wait lost that wake-up on the Windows toolchain).
#include <atomic>
#include <cstddef>
#include <memory>

#include "wake_signal.h"

namespace larkspan::desktop {

class ThreadGate {
  struct State {
    std::atomic<std::size_t> inside{0};
    std::atomic<bool> closed{false};
    os::WakeSignal emptied;

    void leave() {
      // Only a closed gate has anyone waiting for the last holder.
      if (inside.fetch_sub(1) == 1 && closed.load()) emptied.post();
    }
  };

 public:
  class Pass {
   public:
    Pass() = default;
    Pass(Pass&& other) noexcept : state_(std::move(other.state_)) {}
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;
    ~Pass() {
      if (state_) state_->leave();
    }
    explicit operator bool() const { return state_ != nullptr; }

   private:
    friend class ThreadGate;
    explicit Pass(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // What a thread's body captures: entering needs no App.
  class Entry {
   public:
    Pass enter() const {
      // Counted in first, then the gate looked at: `close` sets the flag first, then
      // counts, so one of the two always sees the other (sequentially consistent).
      state_->inside.fetch_add(1);
      if (state_->closed.load()) {
        state_->leave();
        return Pass();
      }
      return Pass(state_);
    }

   private:
    friend class ThreadGate;
    explicit Entry(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  Entry entry() const { return Entry(state_); }

  // Called once, by the one thread that owns the gate. A post from a body that entered
  // after the close (and left at once) only makes the loop look again.
  void close() {
    state_->closed.store(true);
    while (state_->inside.load() != 0) state_->emptied.wait(std::nullopt);
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace larkspan::desktop
