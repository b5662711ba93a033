#pragma once
// The settings record, its file settings.json, and the two forms it is used in:
// the stored record (exactly what was loaded or last written, values that are not
// allowed included) and the effective record (the stored one passed through
// `normalise`), which everything that acts on a setting uses.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "larkspan/atomic_file.h"
#include "larkspan/clock.h"
#include "larkspan/data_file.h"
#include "larkspan/guarded.h"
#include "larkspan/history_file.h"
#include "larkspan/result.h"
#include "larkspan/store.h"

namespace larkspan {

// The main window's outer top-left corner in physical screen pixels.
struct WindowPos {
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const WindowPos&, const WindowPos&) = default;
};

// The thirteen fields in declaration order, which is also their order in settings.json
// and in the settings view. Members hold the defaults.
struct Settings {
  std::string hotkey = "CmdOrCtrl+Shift+V";
  bool auto_paste = false;
  std::uint32_t keep_days = 1;
  std::string quick = "hold";
  std::string quick_pick = "sticky";
  std::uint32_t quick_hold_ms = 400;
  std::string quick_at = "caret";
  std::uint32_t quick_count = 5;
  std::string quick_close = "outside";
  // Ask the desktop to switch accessibility on for every application, so that those
  // that report their text cursor only then (browsers, Qt) report it to the bubble.
  bool caret_everywhere = false;
  std::string window_at = "last";
  std::optional<WindowPos> window_pos;
  std::uint32_t rev = 0;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// Records written by this version carry this revision; older ones are migrated once.
inline constexpr std::uint32_t settings_rev = 74;

inline std::filesystem::path settings_path(const std::filesystem::path& data_folder) {
  return data_folder / "settings.json";
}

// The record as a JSON object, members in declaration order (used by the file and by
// the settings view).
nlohmann::ordered_json settings_to_json(const Settings& settings);

// The bytes of settings.json: pretty, two-space indent, no final line break.
std::string encode_settings(const Settings& settings);

// Reads settings.json's bytes. A member given twice, a value of the wrong type (null
// included, except for window_pos), a negative, fractional or too large number, a bad
// window_pos, invalid UTF-8, non-JSON or trailing bytes make the whole file unreadable.
// Missing members take their defaults; unknown members are ignored.
Result<Settings> decode_settings(std::string_view bytes);

// The longest keep period the user can choose.
inline constexpr std::uint32_t longest_keep_days = 30;

// Reads settings.json from the data folder and migrates a record older than
// settings_rev, writing it back at once through `writer` (a failed write is ignored).
// Returns the stored record. A missing file gives the defaults without a word. A file
// that exists but cannot be read is moved aside (keep_damaged_file, stamped with `now`)
// before anything replaces it, with a "clip: " line naming the kept copy; the defaults
// are used then, with the longest keep period, so the damage never makes history items
// expire early. Temporary files of a killed save are removed first.
Settings load_settings(const std::filesystem::path& data_folder, std::int64_t now,
                       const FileWriter& writer = write_atomically);

// load_settings, read through `access`, and whether the file is there but could neither
// be read nor moved aside: then nothing has replaced it, and SettingsStore::leave_unread
// keeps the saves that follow from replacing it.
struct SettingsLoad {
  Settings stored;
  bool left_unread = false;
};
SettingsLoad load_settings_file(const std::filesystem::path& data_folder, std::int64_t now,
                                const FileWriter& writer, const DataFileAccess& access);

// The effective record: every value that is not allowed replaced by a permitted one.
// Pure.
Settings normalise(const Settings& stored);

// The stored record of the running program, behind the settings lock, and its file.
// The settings lock is held only to copy or replace the record; nothing else happens
// under it.
class SettingsStore {
 public:
  SettingsStore(std::filesystem::path file, Settings stored, FileWriter writer = write_atomically);

  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // A copy of the stored record.
  Settings stored() const;
  // normalise(stored()), normalised outside the lock.
  Settings effective() const;

  // The main window moved in its normal state: memory only, the file is written by the
  // next save.
  void set_window_pos(WindowPos pos);

  // What save_settings does: the record replaces the stored one, then the file is
  // written outside the lock. A failed write is logged ("could not save settings: ...")
  // and returned; the new record stays in memory either way. `window_pos` is taken from
  // the stored record as it is at the moment of the replacement: only the window's moves
  // change it, and a move made while a change was being prepared must not be undone.
  Status replace(Settings next);

  // Serialises whole changes (settings_set, autostart_set, the window-position save):
  // each copies the record at its start and replaces it at its end, so two of them must
  // not run interleaved or one would undo the other's fields. Never take it while
  // holding the settings, history or shortcut lock.
  std::mutex& change_lock() { return change_lock_; }

  // Replaces the writer (the simulator makes writes fail with it).
  void set_writer(FileWriter writer);

  // The file could neither be read nor moved aside at start: each save first tries it
  // again, and writes only once it is gone or has been moved aside (a file that can be
  // read by then is moved aside too: this run never used it). Until then a save fails
  // with its line and the change stays in memory.
  void leave_unread(DataFileAccess access, const Clock& clock);

  // Why the latest save failed; nothing once a save has succeeded (or before the first).
  std::optional<Error> save_failure() const { return failure_.copy(); }

 private:
  FileWriter writer() const;
  // Under the change lock: true once nothing unread is left at the path.
  Status settle_unread();

  struct Unread {
    bool left = false;
    DataFileAccess access;
    const Clock* clock = nullptr;
  };
  Guarded<Unread> unread_;

  std::filesystem::path path_;
  Guarded<Settings> record_;
  Guarded<FileWriter> writer_;
  std::mutex change_lock_;
  Guarded<std::optional<Error>> failure_;
};

// save_settings: replaces the stored record and writes settings.json (failure logged,
// the change stays in memory), then applies the effective keep period to the history and
// saves the history file. The settings and history locks are taken one after the other,
// never together. Call with the change lock held.
void save_settings(SettingsStore& store, const Settings& next, Guarded<History>& history,
                   HistoryFile& history_file);

}  // namespace larkspan
