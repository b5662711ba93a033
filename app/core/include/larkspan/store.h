#pragma once
// The history store: every kept text with its id, time and kind, newest first, and the
// rules that decide what is kept, what is dropped and when items expire. It performs no
// input or output; callers save the file and emit events after an operation. It lives
// behind its own lock (Guarded<History>) and every operation runs with that lock held.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "larkspan/policy.h"
#include "larkspan/shared_text.h"

namespace larkspan {

enum class Kind { Captured, Pinned };

// "Captured" or "Pinned", as in the file and in the rows.
std::string_view kind_name(Kind kind);

struct Item {
  std::uint64_t id = 0;
  SharedText text;      // shared by the item's copies, never changed
  std::int64_t at = 0;  // milliseconds since 1970-01-01T00:00:00Z
  Kind kind = Kind::Captured;

  bool operator==(const Item&) const = default;
};

inline constexpr std::size_t captured_cap = 1000;
inline constexpr std::size_t pinned_cap = 500;
inline constexpr std::uint64_t default_max_bytes = 65536;
inline constexpr std::int64_t ms_per_day = 86'400'000;

struct AddOutcome {
  enum class Type { Added, Ignored, Refused };
  Type type = Type::Ignored;
  std::uint64_t id = 0;  // Added: the new item's id
  Refusal refusal;       // Refused: why

  static AddOutcome added(std::uint64_t id) { return {Type::Added, id, {}}; }
  static AddOutcome ignored() { return {Type::Ignored, 0, {}}; }
  static AddOutcome refused(Refusal why) { return {Type::Refused, 0, why}; }

  bool operator==(const AddOutcome&) const = default;
};

struct PinResult {
  enum class Type { Pinned, AlreadyPinned, NotFound, Full };
  Type type = Type::NotFound;
  std::size_t cap = 0;  // Full: the limit on pinned items (500)

  bool operator==(const PinResult&) const = default;
};

// What the store last saw on the clipboard, so one clipboard state is never offered twice.
struct OwnWrite {
  std::string text;  // the program itself has just put this text on the clipboard
  bool operator==(const OwnWrite&) const = default;
};
struct Observed {
  std::uint64_t seq = 0;  // the clipboard sequence number of the last evaluated reading
  bool operator==(const Observed&) const = default;
};
using LastSeen = std::variant<std::monostate, OwnWrite, Observed>;

// Items taken out of the store by a removal or a clear, kept so that the removal can be
// taken back: each with the place it had and the item that followed it then.
struct RemovedItem {
  Item item;
  std::size_t index = 0;          // its position before the removal
  std::uint64_t followed_by = 0;  // the id of the item after it then; 0 when it was last
};
using Removed = std::vector<RemovedItem>;  // in the store's order

// The copy a save takes under the lock.
struct Snapshot {
  std::vector<Item> items;  // store order, newest first
  std::uint64_t next_id = 1;
};

class History {
 public:
  explicit History(std::uint32_t keep_days = 1);

  // One clipboard reading, through the capture rules in their fixed order.
  AddOutcome add(std::string_view text, std::uint64_t seq, bool opt_out, std::int64_t now);
  // Called just before the program writes `text` to the clipboard.
  void note_own_write(std::string_view text);
  // The text `add` last refused as looking like a secret, while it is still on the
  // clipboard, can be kept all the same: it becomes a captured item (the id), once.
  // Nothing when there is no such text (never refused, already kept, or the clipboard
  // changed since).
  std::optional<std::uint64_t> keep_refused(std::int64_t now);
  bool holds_refused() const { return held_refused_.has_value(); }
  // The clipboard, at sequence number `seq`, gave no text to read. When it has changed
  // since the refusal (an image was copied, or it was emptied), the refused text is no
  // longer there to keep; a failed read of the same content keeps it.
  void no_text_on_clipboard(std::uint64_t seq);
  // The latest refusal, while the clipboard still holds what was refused: the window
  // shows it until the clipboard changes (or the text is kept anyway).
  const std::optional<Refusal>& last_refusal() const { return last_refusal_; }
  // How many readings were refused since the window last showed them (for the tray).
  std::uint32_t refusals_unseen() const { return refusals_unseen_; }
  void mark_refusals_seen() { refusals_unseen_ = 0; }
  // Removes captured items whose keep period has passed; returns how many.
  std::size_t expire(std::int64_t now);
  // Keeps the newest 1,000 captured items (and every pinned one).
  void trim();
  PinResult pin(std::uint64_t id);
  bool unpin(std::uint64_t id, std::int64_t now);
  bool remove(std::uint64_t id);
  std::size_t clear();
  // remove and clear, handing back what they took (nothing / empty when nothing was).
  std::optional<RemovedItem> take(std::uint64_t id);
  Removed take_all();
  // Puts removed items back where they were: before the item that followed them, or at
  // their old position when that item is gone. An id the store holds again is skipped,
  // and so is a text copied again since (one copy of each text), unless the item was a
  // pin and the copy a capture: the pin comes back and the capture goes.
  // The limits still hold afterwards: pins beyond the 500 come back as captures dated
  // `now` (as an unpin would leave them), expired captures go, and only the newest 1,000
  // captures stay. Returns how many of the items are back.
  std::size_t put_back(const Removed& removed, std::int64_t now);
  std::optional<std::string> text_of(std::uint64_t id) const;
  void set_paused(bool paused);
  bool paused() const { return paused_; }
  void set_keep_days(std::uint32_t keep_days);
  std::int64_t keep_ms() const { return keep_ms_; }
  std::size_t item_count() const { return items_.size(); }

  // Read access for the rows, the bubble and the file.
  const std::deque<Item>& items() const { return items_; }
  std::uint64_t next_id() const { return next_id_; }
  std::uint64_t max_bytes() const { return max_bytes_; }
  const LastSeen& last_seen() const { return last_seen_; }
  Snapshot snapshot() const;

  // Restore from the file (the caller has already repaired the ids): the items in file
  // order and the next id. Replaces whatever the store held.
  void restore(std::vector<Item> items, std::uint64_t next_id);

 private:
  std::deque<Item> items_;
  std::uint64_t next_id_ = 1;
  std::int64_t keep_ms_;
  std::uint64_t max_bytes_ = default_max_bytes;
  bool paused_ = false;
  LastSeen last_seen_;
  // Whether the clipboard has been read (or written by the program) since the start.
  bool read_since_start_ = false;
  // The refused text that may still be kept, in memory only and never saved: it lives
  // until it is kept or the clipboard changes, and is wiped when it goes.
  struct HeldRefusal {
    std::string text;
    std::uint64_t seq = 0;
  };
  std::optional<HeldRefusal> held_refused_;
  void forget_refused();
  std::optional<Refusal> last_refusal_;
  std::uint64_t last_refusal_seq_ = 0;
  std::uint32_t refusals_unseen_ = 0;
  AddOutcome add_reading(std::string_view text, std::uint64_t seq, bool opt_out, std::int64_t now);
  // Puts `text` at the front as a new capture dated `now` (the only copy of it among the
  // captures) and keeps the limits; returns its id.
  std::uint64_t put_in_front(std::string_view text, std::int64_t now);
};

}  // namespace larkspan
