#include "larkspan/store.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "larkspan/unicode.h"

namespace larkspan {

std::string_view kind_name(Kind kind) { return kind == Kind::Pinned ? "Pinned" : "Captured"; }

History::History(std::uint32_t keep_days) : keep_ms_(static_cast<std::int64_t>(keep_days) * ms_per_day) {}

AddOutcome History::add(std::string_view text, std::uint64_t seq, bool opt_out, std::int64_t now) {
  const AddOutcome outcome = add_reading(text, seq, opt_out, now);
  // A repeat is no skipped copy: its text is in the history already.
  const bool repeat = outcome.type == AddOutcome::Type::Refused &&
                      (outcome.refusal.type == Refusal::Type::AlreadyAtTop ||
                       outcome.refusal.type == Refusal::Type::AlreadyPinned);
  if (outcome.type == AddOutcome::Type::Refused && !repeat) {
    last_refusal_ = outcome.refusal;
    last_refusal_seq_ = seq;
    if (refusals_unseen_ < std::numeric_limits<std::uint32_t>::max()) ++refusals_unseen_;
  }
  return outcome;
}

AddOutcome History::add_reading(std::string_view text, std::uint64_t seq, bool opt_out, std::int64_t now) {
  // The first reading since the start is what the clipboard held when the program
  // started, no copy of the user's: when the history already holds it, it passes
  // silently and moves nothing (below).
  const bool first_since_start = !read_since_start_;
  read_since_start_ = true;
  // 1. Already seen: the program's own write, or an unchanged clipboard.
  if (const auto* own = std::get_if<OwnWrite>(&last_seen_); own && own->text == text)
    return AddOutcome::ignored();
  if (const auto* seen = std::get_if<Observed>(&last_seen_); seen && seen->seq == seq)
    return AddOutcome::ignored();
  // A new clipboard content: whatever was refused before is no longer on it.
  forget_refused();
  // 2. Expired captures go before the newest item is looked at.
  expire(now);
  // 3. A reading taken while paused passes silently but counts as seen: what was copied
  // during the pause (a password, typically) is not taken after the resume; the next
  // copy is.
  if (paused_) {
    last_seen_ = Observed{seq};
    return AddOutcome::ignored();
  }
  // 4. A blank reading passes silently and leaves the marker alone.
  if (larkspan::trim(text).empty()) return AddOutcome::ignored();
  // 6. From here on the reading counts as seen, whatever becomes of it.
  last_seen_ = Observed{seq};
  if (text.size() > max_bytes_) return AddOutcome::refused(Refusal::too_big(text.size(), max_bytes_));
  if (opt_out) return AddOutcome::refused(Refusal::opted_out());
  // One copy of each text: a repeat of the newest item is refused, a repeat of a pin
  // leaves the pin where it is, and a repeat of an older capture brings that text to the
  // top as a new capture. Looked at before the secret detectors: a text the history
  // holds was kept on purpose.
  if (!items_.empty() && items_.front().text == text)
    return first_since_start ? AddOutcome::ignored() : AddOutcome::refused(Refusal::already_at_top());
  const auto same = [&](const Item& i) { return i.text == text; };
  if (std::any_of(items_.begin(), items_.end(), same)) {
    if (first_since_start) return AddOutcome::ignored();
    if (std::any_of(items_.begin(), items_.end(),
                    [&](const Item& i) { return i.kind == Kind::Pinned && same(i); }))
      return AddOutcome::refused(Refusal::already_pinned());
    return AddOutcome::added(put_in_front(text, now));
  }
  if (auto secret = detect_secret(text)) {
    held_refused_.emplace(HeldRefusal{std::string(text), seq});
    return AddOutcome::refused(Refusal::looks_like(*secret));
  }
  return AddOutcome::added(put_in_front(text, now));
}

std::uint64_t History::put_in_front(std::string_view text, std::int64_t now) {
  // The older captures of the same text go (a history written before there was one
  // copy of each text may hold several); the text comes back as a new capture, with a
  // new id, so ids keep the order of the captures. Pins are never touched here.
  std::erase_if(items_, [&](const Item& i) { return i.kind == Kind::Captured && i.text == text; });
  const std::uint64_t id = next_id_++;
  items_.push_front(Item{id, std::string(text), now, Kind::Captured});
  trim();
  return id;
}

void History::note_own_write(std::string_view text) {
  read_since_start_ = true;
  forget_refused();
  last_seen_ = OwnWrite{std::string(text)};
}

std::optional<std::uint64_t> History::keep_refused(std::int64_t now) {
  if (!held_refused_) return std::nullopt;
  expire(now);
  // An undo may have brought the same text back since the refusal: a pin of it stays as
  // it is, and counts as kept.
  const std::string_view text = held_refused_->text;
  auto pin = std::find_if(items_.begin(), items_.end(),
                          [&](const Item& i) { return i.kind == Kind::Pinned && i.text == text; });
  const std::uint64_t id = pin != items_.end() ? pin->id : put_in_front(text, now);
  forget_refused();
  return id;
}

void History::no_text_on_clipboard(std::uint64_t seq) {
  read_since_start_ = true;
  if (last_refusal_ && last_refusal_seq_ != seq) last_refusal_.reset();
  if (held_refused_ && held_refused_->seq != seq) forget_refused();
}

void History::forget_refused() {
  // What was refused is no longer on the clipboard (or has just been kept).
  last_refusal_.reset();
  if (!held_refused_) return;
  // Wiped through a volatile pointer so the stores are not optimised away: a text that
  // looked like a secret should not linger in freed memory.
  volatile char* bytes = held_refused_->text.data();
  for (std::size_t i = 0; i < held_refused_->text.size(); ++i) bytes[i] = 0;
  held_refused_.reset();
}

std::size_t History::expire(std::int64_t now) {
  const auto before = items_.size();
  std::erase_if(items_, [&](const Item& item) {
    // An item dated in the future (clock set back) stays. The age is taken in unsigned
    // arithmetic, where it always fits: a hand-edited `at` near the 64-bit limits must
    // not overflow.
    if (item.kind != Kind::Captured || item.at > now) return false;
    const std::uint64_t age = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(item.at);
    return age >= static_cast<std::uint64_t>(keep_ms_);
  });
  return before - items_.size();
}

void History::trim() {
  std::size_t captured = 0;
  std::erase_if(items_, [&](const Item& item) {
    if (item.kind != Kind::Captured) return false;
    return captured++ >= captured_cap;
  });
}

PinResult History::pin(std::uint64_t id) {
  const auto pinned = static_cast<std::size_t>(
      std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.kind == Kind::Pinned; }));
  auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == id; });
  if (it == items_.end()) return {PinResult::Type::NotFound, 0};
  if (it->kind == Kind::Pinned) return {PinResult::Type::AlreadyPinned, 0};
  if (pinned >= pinned_cap) return {PinResult::Type::Full, pinned_cap};
  it->kind = Kind::Pinned;
  return {PinResult::Type::Pinned, 0};
}

bool History::unpin(std::uint64_t id, std::int64_t now) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == id; });
  if (it == items_.end() || it->kind != Kind::Pinned) return false;
  it->kind = Kind::Captured;
  it->at = now;
  return true;
}

bool History::remove(std::uint64_t id) { return take(id).has_value(); }

std::size_t History::clear() { return take_all().size(); }

std::optional<RemovedItem> History::take(std::uint64_t id) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == id; });
  if (it == items_.end()) return std::nullopt;
  const auto index = static_cast<std::size_t>(it - items_.begin());
  RemovedItem removed{std::move(*it), index, std::next(it) == items_.end() ? 0 : std::next(it)->id};
  items_.erase(it);
  return removed;
}

Removed History::take_all() {
  Removed removed;
  removed.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i)
    removed.push_back({std::move(items_[i]), i, i + 1 < items_.size() ? items_[i + 1].id : 0});
  items_.clear();
  return removed;
}

std::size_t History::put_back(const Removed& removed, std::int64_t now) {
  auto find = [&](std::uint64_t id) {
    return std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == id; });
  };
  std::size_t pinned = static_cast<std::size_t>(
      std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.kind == Kind::Pinned; }));
  // Pins are given back in store order while there is room for them.
  std::vector<Item> back;
  back.reserve(removed.size());
  for (const RemovedItem& r : removed) {
    Item item = r.item;
    if (item.kind == Kind::Pinned) {
      if (pinned < pinned_cap) {
        ++pinned;
      } else {
        item.kind = Kind::Captured;
        item.at = now;
      }
    }
    back.push_back(std::move(item));
  }
  // A text copied again since the removal is there already, once: the returning item
  // stays out, unless it is a pin and what is there a capture, which it replaces.
  std::vector<std::uint64_t> present;
  present.reserve(items_.size());
  for (const Item& i : items_) present.push_back(i.id);
  std::sort(present.begin(), present.end());
  auto copy_of = [&](const SharedText& text) {
    return std::find_if(items_.begin(), items_.end(), [&](const Item& i) {
      return i.text == text && std::binary_search(present.begin(), present.end(), i.id);
    });
  };
  // From the last to the first, so that an item followed by another removed one finds
  // that one already back in place.
  std::vector<std::uint64_t> ids;
  for (std::size_t k = removed.size(); k-- > 0;) {
    const RemovedItem& r = removed[k];
    if (find(r.item.id) != items_.end()) continue;
    if (auto copy = copy_of(r.item.text); copy != items_.end()) {
      if (back[k].kind != Kind::Pinned || copy->kind == Kind::Pinned) continue;
      items_.erase(copy);
    }
    auto at = items_.end();
    if (r.followed_by != 0) {
      at = find(r.followed_by);
      if (at == items_.end())
        at = items_.begin() + static_cast<std::ptrdiff_t>(std::min(r.index, items_.size()));
    }
    items_.insert(at, std::move(back[k]));
    ids.push_back(r.item.id);
  }
  expire(now);
  trim();
  return static_cast<std::size_t>(
      std::count_if(ids.begin(), ids.end(), [&](std::uint64_t id) { return find(id) != items_.end(); }));
}

std::optional<std::string> History::text_of(std::uint64_t id) const {
  for (const Item& item : items_)
    if (item.id == id) return item.text.str();
  return std::nullopt;
}

void History::set_paused(bool paused) { paused_ = paused; }

void History::set_keep_days(std::uint32_t keep_days) {
  keep_ms_ = static_cast<std::int64_t>(keep_days) * ms_per_day;
}

Snapshot History::snapshot() const {
  return Snapshot{std::vector<Item>(items_.begin(), items_.end()), next_id_};
}

void History::restore(std::vector<Item> items, std::uint64_t next_id) {
  items_.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  next_id_ = next_id;
}

}  // namespace larkspan
