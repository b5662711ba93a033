#include "grab_session.h"

#include <algorithm>

namespace larkspan::linux_backend {

namespace {
// How many grabbed events to remember while their raw twin is still to come.
constexpr std::size_t handled_memory = 16;
}  // namespace

bool GrabSession::keeping() const { return procedures_.keeping ? procedures_.keeping() : kept_down_.any(); }

bool GrabSession::decide(const XiKeyEvent& event, std::int64_t now_ms) {
  platform::KeyEvent key;
  key.vk = event.vk;
  key.down = event.down;
  key.injected = event.xtest;
  key.ours = event.xtest && own_.claim(event.keycode, event.down, now_ms);
  key.time_ms = event.time;
  return procedures_.keyboard && procedures_.keyboard(key);
}

void GrabSession::hand_on_pending(std::int64_t now_ms, bool all) {
  // The procedure's answer for a raw event is only looked at for its record: the key has
  // already gone its way.
  while (!pending_.empty() && (all || pending_.front().until <= now_ms)) {
    const XiKeyEvent event = pending_.front().event;
    pending_.pop_front();
    (void)decide(event, now_ms);
  }
}

void GrabSession::on_raw(const XiKeyEvent& event, std::int64_t now_ms) {
  auto twin = std::find_if(handled_grabbed_.begin(), handled_grabbed_.end(),
                           [&](const XiKeyEvent& done) { return twins(done, event); });
  if (twin != handled_grabbed_.end()) {
    handled_grabbed_.erase(twin);
    return;
  }
  if (parked_) {
    // Behind the parked press: decided now, since the hold waits for exactly these keys.
    hand_on_pending(now_ms, true);
    decided_early_.push_back({event, decide(event, now_ms)});
    return;
  }
  const bool may_have_twin = event.keycode == v_keycode_ || passive_active_ || keyboard_grabbed_;
  if (!may_have_twin && pending_.empty()) {
    (void)decide(event, now_ms);
    return;
  }
  // Behind a waiting event it waits too (until: as soon as the ones before it go).
  const std::int64_t wait = keyboard_grabbed_ ? grabbed_twin_wait_ms : twin_wait_ms;
  pending_.push_back({event, may_have_twin ? now_ms + wait : now_ms});
}

GrabAnswer GrabSession::on_grabbed(const XiKeyEvent& event, std::int64_t now_ms) {
  auto early = std::find_if(decided_early_.begin(), decided_early_.end(),
                            [&](const Decided& d) { return twins(d.event, event); });
  std::optional<bool> decided;
  if (early != decided_early_.end()) {
    // Typed during a hold that became a bubble: the procedure has seen it already.
    decided = early->swallow;
    decided_early_.erase(decided_early_.begin(), early + 1);
  }
  auto twin =
      std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return twins(p.event, event); });
  if (twin != pending_.end()) {
    // What came before it goes first; the twin itself is this event.
    const auto before = twin - pending_.begin();
    for (std::ptrdiff_t i = 0; i < before; ++i) {
      const XiKeyEvent earlier = pending_.front().event;
      pending_.pop_front();
      (void)decide(earlier, now_ms);
    }
    pending_.pop_front();
  } else if (!decided) {
    hand_on_pending(now_ms, true);
    handled_grabbed_.push_back(event);
    if (handled_grabbed_.size() > handled_memory) handled_grabbed_.pop_front();
  }

  const bool swallow = decided ? *decided : decide(event, now_ms);
  if (event.keycode < kept_down_.size()) {
    if (!event.down) {
      kept_down_.reset(event.keycode);
    } else if (swallow) {
      kept_down_.set(event.keycode);
    }
  }
  if (event.keycode == v_keycode_) passive_active_ = event.down && swallow;

  GrabAnswer answer;
  if (swallow && !decided && procedures_.holding && procedures_.holding()) {
    // A hold is being timed: the keyboard waits on this press (settle_park).
    parked_ = true;
    answer.park = true;
    return answer;
  }
  answer.keep = swallow;
  const bool want = keeping();
  if (swallow) {
    if (want && !keyboard_grabbed_) {
      answer.grab = GrabChange::Take;
      keyboard_grabbed_ = true;
    } else if (!want && keyboard_grabbed_) {
      answer.grab = GrabChange::Release;
      keyboard_grabbed_ = false;
    }
    return answer;
  }
  // A replay ends every grab of the keyboard, passive or not: while the procedures still
  // keep keys (a modifier pressed with the bubble open), it is taken again at once.
  passive_active_ = false;
  keyboard_grabbed_ = want;
  if (want) answer.grab = GrabChange::Take;
  return answer;
}

std::optional<GrabAnswer> GrabSession::settle_park() {
  if (!parked_ || (procedures_.holding && procedures_.holding())) return std::nullopt;
  parked_ = false;
  GrabAnswer answer;
  if (keeping()) {
    // The hold time ran out: the bubble has the keys, beginning with this V.
    answer.keep = true;
    if (!keyboard_grabbed_) answer.grab = GrabChange::Take;
    keyboard_grabbed_ = true;
    kept_down_.set(v_keycode_ < kept_down_.size() ? v_keycode_ : 0);
    return answer;
  }
  // An ordinary paste: the original V press goes to the application, and the keys
  // behind it follow as typed; none of them comes to this thread again.
  passive_active_ = false;
  kept_down_.reset(v_keycode_ < kept_down_.size() ? v_keycode_ : 0);
  decided_early_.clear();
  return answer;
}

GrabChange GrabSession::on_tick(std::int64_t now_ms) {
  hand_on_pending(now_ms, false);
  if (keyboard_grabbed_ && !keeping()) {
    keyboard_grabbed_ = false;
    return GrabChange::Release;
  }
  return GrabChange::None;
}

std::optional<std::int64_t> GrabSession::next_deadline() const {
  if (pending_.empty() || parked_) return std::nullopt;
  return pending_.front().until;
}

}  // namespace larkspan::linux_backend
