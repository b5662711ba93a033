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
#include <atomic>
#include <cstddef>
#include <memory>

namespace larkspan::desktop {

class ThreadGate {
  struct State {
    std::atomic<std::size_t> inside{0};
    std::atomic<bool> closed{false};

    void leave() {
      // Only a closed gate has anyone waiting for the last holder.
      if (inside.fetch_sub(1) == 1 && closed.load()) inside.notify_all();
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

  void close() {
    state_->closed.store(true);
    for (std::size_t n = state_->inside.load(); n != 0; n = state_->inside.load()) state_->inside.wait(n);
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace larkspan::desktop
