#pragma once
// The quick-paste worker: the one thread that times a hold, opens the bubble, moves its
// lit item, closes it and pastes the choice. Its work is written as steps that never
// block, so that the same code runs on the worker thread (`run`, which does the waiting)
// and in the simulator (`settle`, which moves it on simulated time).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "larkspan/watcher.h"
#include "paste/paste_keys.h"
#include "platform/foreground.h"
#include "quick/quick_channel.h"
#include "quick/quick_event.h"
#include "quick/key_record.h"

namespace larkspan::desktop {
class App;
}

namespace larkspan::desktop::quick {

// How long `choose` waits for the watcher's write, and how long it lets a window that
// was given the focus back settle before pressing paste.
inline constexpr std::int64_t write_ack_wait_ms = 500;
inline constexpr std::int64_t focus_settle_ms = 40;
// How long an opened bubble may wait for its page to show it (pick_fit). Past that the
// page is taken to be gone or hung: the bubble is cancelled and the held-back Ctrl+V
// pasted the ordinary way, so that keys are never held behind a bubble nobody sees.
inline constexpr std::int64_t show_limit_ms = 1000;

// The keys of an ordinary paste for a held-back V that the program presses itself: V
// (with Ctrl around it unless `ctrl_held`), with the Shift, Alt and Windows keys the
// record holds let go around it and pressed again after, then the press of `then` (when
// not 0) and its release when `then_released`.
std::vector<platform::KeyStroke> ordinary_paste_strokes(const KeyRecord& keys, bool ctrl_held,
                                                        std::uint16_t then, bool then_released);

class QuickWorker {
 public:
  explicit QuickWorker(App& app) : app_(app) {}

  enum class Waiting {
    Event,            // the next event, without a time limit
    EventOrDeadline,  // a hold: the next event or the end of the hold time
    Ack,              // a choice: the watcher's acknowledgement or its time limit
    Deadline,         // a choice: the window given the focus settles
  };
  Waiting waiting() const;
  // The end of the current wait on the worker's monotonic clock (milliseconds); none for
  // an event wait, and for a hold whose end cannot be represented.
  std::optional<std::int64_t> deadline() const;

  // What ended the wait. `now` is the monotonic clock at that moment.
  void on_event(const QuickEvent& event, std::int64_t now);
  void on_deadline(std::int64_t now);
  void on_ack(std::int64_t now);

  // Handles everything that is due at `now` without waiting: queued events, a passed
  // deadline, an arrived acknowledgement. Returns whether anything was handled.
  bool settle(QuickChannel& channel, std::int64_t now);
  // The worker thread's loop, on the steady clock, until the channel is closed.
  void run(QuickChannel& channel);

 private:
  // Opening: as Ready, with the page's time to show the bubble running.
  enum class State { Ready, Opening, Holding, AwaitingAck, Settling };

  void handle(const QuickEvent& event, std::int64_t now);
  // Tap, CtrlReleasedEarly, TapBeforeKey: the held-back V as the ordinary paste it was.
  void paste_ordinary(const QuickEvent& event);
  void choose(std::uint64_t index, std::int64_t now);
  void after_write(std::int64_t now);
  void open(std::string_view trigger, std::int64_t now);
  void not_shown();

  App& app_;
  State state_ = State::Ready;
  std::optional<std::int64_t> deadline_;
  std::optional<AckReceiver> ack_;
  platform::NativeWindow target_ = 0;
  // Known once the clipboard is written: the keys the target's application pastes with.
  PasteKeys paste_keys_ = PasteKeys::CtrlV;
};

}  // namespace larkspan::desktop::quick
