#pragma once
// The messages from the hook procedures and the bubble's commands to the quick-paste
// worker.
#include <cstdint>

namespace larkspan::desktop::quick {

struct QuickEvent {
  enum class Kind : std::uint8_t {
    HoldStarted,        // hold mode: Ctrl+V pressed
    Tap,                // V released, or another key pressed, while holding
    CtrlReleasedEarly,  // Ctrl released while holding
    ChordPressed,       // chord mode: Ctrl+Shift+V pressed
    Next,
    Previous,
    First,
    Last,
    ChooseLit,
    ChooseAt,  // `index`
    HoverAt,   // `index`
    Cancel,
    // Holding, and another key was pressed: it was held back too, so that the paste
    // reaches the application before it. `index` is the key's virtual-key code.
    TapBeforeKey,
  };
  Kind kind = Kind::Cancel;
  std::uint64_t index = 0;

  bool operator==(const QuickEvent&) const = default;
};

// Where the producers post events. `send` never blocks and never fails where the caller
// could see it: an event with nowhere to go is dropped.
class QuickSink {
 public:
  virtual ~QuickSink() = default;
  virtual void send(const QuickEvent& event) = 0;
};

}  // namespace larkspan::desktop::quick
