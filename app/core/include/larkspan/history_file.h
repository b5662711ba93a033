#pragma once
// history.json: its compact format, the start-up restore and the serialised saves.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "larkspan/atomic_file.h"
#include "larkspan/clock.h"
#include "larkspan/data_file.h"
#include "larkspan/guarded.h"
#include "larkspan/result.h"
#include "larkspan/store.h"

namespace larkspan {

// The file's bytes for a snapshot: compact JSON, members in a fixed order, no final
// line break. Invalid UTF-8 in a text (which the store never holds) would be written
// as U+FFFD, so the file always stays readable.
std::string encode_history(const Snapshot& snapshot);

// Reads the file's bytes by the strict rules: any fault makes the whole file unreadable.
// Ids are not repaired here.
Result<Snapshot> decode_history(std::string_view bytes);

// The largest history.json the limits can produce: 1,500 items (1,000 captured and 500
// pinned), each text 64 KB written at JSON's worst (every byte a control character,
// "\u00XX", six bytes for one), each item's other members ({"id":,"text":"","at":,
// "kind":"Captured"} with numbers of 20 digits: under 128 bytes) and the top level. A
// larger file was not written by this program's limits: it is kept aside unread rather
// than read into memory.
inline constexpr std::uint64_t max_history_file_bytes =
    (captured_cap + pinned_cap) * (default_max_bytes * 6 + 128) + 128;

// Where the saves go while history.json exists but can neither be read nor moved aside
// (another program holds it open): "history-pending.json" beside it. Its items join the
// history as soon as history.json can be read again, at a save or at the next start.
std::filesystem::path pending_history_path(const std::filesystem::path& path);

// What the start found, for the saves that follow.
struct HistoryLoad {
  // history.json is there but could neither be read nor kept aside: no save may replace
  // it until it can be read (or moved aside) again.
  bool left_unread = false;
  // The pending file is on the disk and its items are in the store; the first save to
  // history.json removes it.
  bool pending_on_disk = false;
  // The pending file could neither be read nor kept aside either: it is not written.
  bool pending_unread = false;
  // history.json holds more items than the limits keep, and its full copy could not be
  // made: it is not replaced (the saves go to the pending file) until the copy is made.
  bool over_caps_unkept = false;
};

// Fills a fresh store at start: removes the temporary files of a killed save, repairs
// repeated ids, raises next_id above the largest id, expires and trims, and logs the
// "could not be read" or "aged out" line. A file with more items than the limits keep is
// copied whole to "history.json.over-caps-<stamp>" before the store drops them, with a
// line that counts them; a file larger than max_history_file_bytes is moved there
// unread. A symbolic link is never followed: it is left as it is and never replaced. A missing file leaves
// the store empty without a word; a damaged one is moved aside (keep_damaged_file) before any save can
// replace it, and the line names the kept copy; one that cannot be moved either is left as it is and reported
// in the result, so that the saves leave it alone. The items of a pending file (saved while history.json
// could not be read) join the store as the newer ones.
HistoryLoad load_history(const std::filesystem::path& path, History& history, std::int64_t now,
                         const DataFileAccess& access = {});

// The items of `older` (another copy of the history, read later) put after those of the
// store, with ids of their own above the store's, then expired and trimmed. The store's
// items keep their ids: the windows may be showing them. Returns how many were added;
// `over_caps`, when given, receives how many items the count limits dropped.
std::size_t join_older_history(History& history, Snapshot older, std::int64_t now,
                               std::size_t* over_caps = nullptr);

// Copies a history file that holds more items than the limits keep to
// "<file>.over-caps-<stamp>" beside it.
Result<std::filesystem::path> keep_over_caps_copy(const std::filesystem::path& file, std::int64_t now);

// The history file of a running program: its path, the writer the bytes go through and
// the lock that keeps two saves from overlapping.
class HistoryFile {
 public:
  explicit HistoryFile(std::filesystem::path path, FileWriter writer = write_atomically);
  // A file the start could not read: `load` is what load_history found; `access` and
  // `clock` serve the retries of the saves that follow.
  HistoryFile(std::filesystem::path path, FileWriter writer, const HistoryLoad& load, DataFileAccess access,
              const Clock& clock);

  const std::filesystem::path& path() const { return path_; }

  // Copies the store under its lock (only for the copy), then encodes and writes it
  // with the save lock held, so saves run one after the other and the last to finish
  // holds the latest state. A failure is logged ("could not save history: ...") and
  // returned; the store is never changed.
  //
  // While history.json is left unread, each save first tries it again: if it can be
  // read now, its items join the store (as the older ones) and the save replaces it; if
  // it is damaged but can be moved aside now, it is; otherwise the save goes to the
  // pending file and history.json stays as it is.
  Status save(Guarded<History>& history);

  // Replaces the writer (the simulator makes writes fail with it).
  void set_writer(FileWriter writer);

  // Why the latest save failed; nothing once a save has succeeded (or before the first).
  std::optional<Error> save_failure() const { return failure_.copy(); }

 private:
  // Under the save lock: tries the unread file again; may add its items to the store.
  void retry_unread(Guarded<History>& history, std::int64_t now);

  std::filesystem::path path_;
  std::mutex save_lock_;  // held from the copy to the end of the write
  FileWriter writer_;
  HistoryLoad state_;
  DataFileAccess access_;
  const Clock* clock_ = nullptr;
  bool told_pending_ = false;  // the line about saving to the pending file has been written
  // Its own lock: the windows ask for it while a long save may hold the save lock.
  Guarded<std::optional<Error>> failure_;
};

// Saves the history; failures are only logged.
inline void save_history(HistoryFile& file, Guarded<History>& history) { (void)file.save(history); }

}  // namespace larkspan
