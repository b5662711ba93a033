#pragma once
// Changing the settings from the settings panel: the partial record `Patch`, the checks
// and the rules that tie fields together, moving the window shortcut, and the settings
// view the panel redraws from. Also the window-position save, which goes through the
// same one-change-at-a-time path.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "larkspan/events.h"
#include "larkspan/guarded.h"
#include "larkspan/history_file.h"
#include "larkspan/hotkey.h"
#include "larkspan/result.h"
#include "larkspan/services.h"
#include "larkspan/settings.h"
#include "larkspan/store.h"

namespace larkspan {

// One change from the panel. Absent (or null) members leave their setting unchanged;
// `window_pos` and `rev` cannot be changed this way.
struct Patch {
  std::optional<std::string> hotkey;
  std::optional<bool> auto_paste;
  std::optional<std::uint32_t> keep_days;
  std::optional<std::string> quick;
  std::optional<std::string> quick_pick;
  std::optional<std::uint32_t> quick_hold_ms;
  std::optional<std::string> quick_at;
  std::optional<std::uint32_t> quick_count;
  std::optional<std::string> quick_close;
  std::optional<bool> caret_everywhere;
  std::optional<std::string> window_at;
};

// Decodes the `patch` argument (already read with parse_strict_json, which refuses a
// member given twice). A patch that is not an object, or a member of the wrong type
// (texts, booleans, whole numbers 0..4294967295) is an argument error naming the member.
// Members of other names are ignored.
Result<Patch> decode_patch(const nlohmann::json& patch);

// The members of the view that depend on the system the program runs on.
struct PlatformTraits {
  // Whether pasting for the user works without a permission the user must grant.
  bool paste_ready = true;
  // What the panel shows when paste_ready is false.
  std::string paste_hint;
  bool mac = false;
  // Whether quick paste (hooks and bubble) exists on this system.
  bool quick_available = true;
  // Where quick paste works, for a system where that needs saying; empty elsewhere.
  std::string quick_note;
  // Whether the program can switch accessibility on for the whole desktop
  // (`caret_everywhere`); the panel offers the setting only then.
  bool caret_everywhere_available = false;
  // What the panel shows under the shortcut controls about where the window shortcut
  // works (empty: it works everywhere). Set once the shortcut service has started.
  std::string shortcut_hint;
};

// The settings view: {"settings","saved","presets","keepDays","pasteReady","pasteHint",
// "mac","autostart","quickAvailable","quickHolds","quickCounts","quickCloses",
// "quickNote","caretEverywhere","shortcutHint"} in this order; `settings` is normalise(stored), `saved` the
// stored record as it is.
nlohmann::ordered_json settings_view(const Settings& stored, std::optional<bool> autostart,
                                     const PlatformTraits& traits);

// What a settings change reaches. References must outlive the calls.
struct SettingsServices {
  SettingsStore& settings;
  // The registered window shortcut; nullptr when the global-shortcut service did not
  // start (changes are then saved without registering anything).
  Hotkey* hotkey;
  Guarded<History>& history;
  HistoryFile& history_file;
  AutostartService& autostart;
  EventSink& events;
  // Called with the new effective record after every accepted change, before
  // "clip:changed" is emitted: hands the quick-paste values to the hooks.
  std::function<void(const Settings& effective)> on_applied;
  PlatformTraits traits;
};

// settings_get: the view, nothing changed.
nlohmann::ordered_json settings_get(SettingsServices& services);

// settings_set: checks the patch in a fixed order, applies the chord rule, moves the
// window shortcut when the effective one changes, saves the stored record with the patch
// applied, refreshes quick paste, emits "clip:changed" and answers with the view. Any
// refusal answers with one sentence and leaves the stored record, settings.json, the
// registered shortcut and quick paste exactly as they were. Changes run one at a time.
Result<nlohmann::ordered_json> settings_set(SettingsServices& services, const nlohmann::json& patch);

// autostart_set: turns starting at sign-in on or off and answers with the view, or with
// the service's failure sentence. Nothing in settings.json changes; no event.
Result<nlohmann::ordered_json> autostart_set(SettingsServices& services, bool on);

// open_accessibility: there is no permission to grant for pasting on these systems, so
// nothing is opened (the panel shows the button only when the view's `mac` is true).
inline bool open_accessibility() { return false; }

// The window-position save, after the main window was hidden by the shortcut or after it
// lost the focus: when the stored `window_at` is exactly "last" and a position is held,
// the stored record is saved; otherwise the position stays in memory. Runs as one
// settings change (never interleaved with settings_set). Any thread.
void save_window_pos(SettingsServices& services);

}  // namespace larkspan
