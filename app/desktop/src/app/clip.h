#pragma once
// `Clip`: the shared state of the running program, created once by setup and reached
// by every command, handler and thread through the App. Each locked member has its own
// lock; no code holds two of them at once, and nothing is written or emitted while the
// history lock is held.
#include <filesystem>

#include "larkspan/guarded.h"
#include "larkspan/history_file.h"
#include "larkspan/settings.h"
#include "larkspan/store.h"
#include "larkspan/watcher.h"

namespace larkspan::desktop {

// What the start found in the history file, and what the saves retry it with.
struct HistoryFileStart {
  HistoryLoad load;
  DataFileAccess access;
  const Clock& clock;
};

struct Clip {
  Clip(WatcherSender watcher_sender, const std::filesystem::path& folder, History loaded_history,
       Settings stored_settings, const FileWriter& writer, const HistoryFileStart& start)
      : watcher(std::move(watcher_sender)),
        history_path(folder / "history.json"),
        data_folder(folder),
        history(std::move(loaded_history)),
        settings(settings_path(folder), std::move(stored_settings), writer),
        history_file(history_path, writer, start.load, start.access, start.clock) {}

  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

  // Requests for the clipboard watcher (writes); the watcher holds the receiving end.
  WatcherSender watcher;
  std::filesystem::path history_path;
  std::filesystem::path data_folder;
  Guarded<History> history;
  // The stored settings record behind the settings lock, and settings.json.
  SettingsStore settings;
  // history.json with the lock that keeps saves from overlapping.
  HistoryFile history_file;
  // What the last removal or clear took, held while the window offers to undo it. Its
  // own lock, never taken together with the history's.
  struct UndoShelf {
    Removed removed;
    std::int64_t until = 0;  // clip_undo puts it back only before this time
  };
  Guarded<UndoShelf> undo;
};

}  // namespace larkspan::desktop
