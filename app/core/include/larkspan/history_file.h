#pragma once
// history.json: its compact format, the start-up restore and the serialised saves.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "larkspan/atomic_file.h"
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

// Fills a fresh store at start: removes the temporary files of a killed save, repairs
// repeated ids, raises next_id above the largest id, expires and trims, and logs the
// "could not be read" or "aged out" line. A missing file leaves the store empty without
// a word; a damaged one is moved aside (keep_damaged_file) before any save can replace
// it, and the line names the kept copy.
void load_history(const std::filesystem::path& path, History& history, std::int64_t now);

// The history file of a running program: its path, the writer the bytes go through and
// the lock that keeps two saves from overlapping.
class HistoryFile {
 public:
  explicit HistoryFile(std::filesystem::path path, FileWriter writer = write_atomically);

  const std::filesystem::path& path() const { return path_; }

  // Copies the store under its lock (only for the copy), then encodes and writes it
  // with the save lock held, so saves run one after the other and the last to finish
  // holds the latest state. A failure is logged ("could not save history: ...") and
  // returned; the store is never changed.
  Status save(const Guarded<History>& history);

  // Replaces the writer (the simulator makes writes fail with it).
  void set_writer(FileWriter writer);

 private:
  std::filesystem::path path_;
  std::mutex save_lock_;  // held from the copy to the end of the write
  FileWriter writer_;
};

// Saves the history; failures are only logged.
inline void save_history(HistoryFile& file, const Guarded<History>& history) { (void)file.save(history); }

}  // namespace larkspan
