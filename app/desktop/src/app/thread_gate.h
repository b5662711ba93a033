#pragma once
// Lets the App wait at shutdown for the threads that use it (the watcher, a command
// that blocks). A thread's body enters the gate before it touches the App and holds its
// pass until it is done. `close` shuts the gate and waits until every holder has left;
// a body that had not entered by then never does (its `enter` comes back empty), so it
// returns without touching the App. The state is shared, so a body may outlive the App.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace larkspan::desktop {

class ThreadGate {
  struct State {
    std::mutex mutex;
    std::condition_variable left;
    std::size_t inside = 0;
    bool closed = false;
  };

 public:
  class Pass {
   public:
    Pass() = default;
    Pass(Pass&& other) noexcept : state_(std::move(other.state_)) {}
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;
    ~Pass() {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      if (--state_->inside == 0) state_->left.notify_all();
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
      std::lock_guard lock(state_->mutex);
      if (state_->closed) return Pass();
      ++state_->inside;
      return Pass(state_);
    }

   private:
    friend class ThreadGate;
    explicit Entry(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  Entry entry() const { return Entry(state_); }

  void close() {
    std::unique_lock lock(state_->mutex);
    state_->closed = true;
    state_->left.wait(lock, [&] { return state_->inside == 0; });
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace larkspan::desktop
