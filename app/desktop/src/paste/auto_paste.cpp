// After a choice in the main window: the window that was active before the main window
// was shown gets the keyboard focus back, explicitly, and once it has it (or after a
// bounded wait) paste is pressed there with the keys that application pastes with.
//
// Waiting for the window manager to refocus that window by itself is not enough: a
// double-click on a row chooses with its first click and hides the window, and its
// second click lands on whatever lay behind, which then takes the focus. So the focus
// is asked for again whenever something else has it, and paste is pressed only once
// the remembered window is active and no button is held.
#include "paste/auto_paste.h"

#include <chrono>

#include "app/app.h"
#include "paste/paste_keys.h"

namespace larkspan::desktop {
namespace {

using platform::NativeWindow;

constexpr std::string_view paste_failed_sentence =
    "Couldn\u2019t paste for you \u2014 it\u2019s on your clipboard, press Ctrl/\u2318+V.";

// Without a remembered window: time for the system to give the activation back by
// itself and for the watcher to write the clipboard.
constexpr std::chrono::milliseconds paste_delay{180};
// With one: how often the active window is looked at, and how long the wait may last
// before paste is pressed wherever the focus is.
constexpr std::chrono::milliseconds focus_poll{20};
constexpr std::chrono::milliseconds focus_limit{500};

void press_paste(App& app, NativeWindow into) {
  const PasteKeys keys = paste_keys_into(app, into);
  const auto strokes = paste_strokes(keys);
  // Always the full sequence: by now the user has let go of the keys that chose.
  if (app.platform.keyboard.send(strokes) != strokes.size()) {
    app.events().emit("clip:paste-failed", std::string(paste_failed_sentence));
    // The window has just closed: the user looks at the application, where the
    // desktop's notification reaches them.
    if (app.platform.notify) {
      app.platform.notify(
          "Couldn\u2019t paste for you",
          "The item is on your clipboard: press " + std::string(paste_keys_text(keys)) + " to paste it.");
    }
  }
}

struct FocusReturn {
  NativeWindow target = 0;
  std::uint32_t choice = 0;
  bool paste = false;
  std::chrono::milliseconds waited{0};
  NativeWindow last_seen = 0;  // the active window when the focus was last asked for
};

void await_focus(App& app, FocusReturn r) {
  if (app.paste_choice != r.choice) return;  // a later choice took over
  platform::Foreground& foreground = app.platform.foreground;
  const NativeWindow active = foreground.foreground_window();
  const bool button_held = app.platform.keyboard.is_down(platform::vk::left_button);
  if (active == r.target && !button_held) {
    if (r.paste) press_paste(app, active);
    return;
  }
  if (r.waited >= focus_limit) {
    // The window is gone or the system keeps the focus elsewhere: paste where it is.
    if (r.paste) press_paste(app, active);
    return;
  }
  if (active != r.target && active != r.last_seen) {
    // Something else took the focus since it was asked for (a click behind the window).
    foreground.set_foreground_window(r.target);
    r.last_seen = active;
  }
  r.waited += focus_poll;
  app.platform.shell.post_after(focus_poll, [&app, r] { await_focus(app, r); });
}

}  // namespace

PasteKeys paste_keys_into(App& app, NativeWindow into) {
  // Also for no window: the system may still know which application has the focus.
  const std::string window_class = app.platform.foreground.window_class(into).value_or("");
  const PasteKeys keys = paste_keys_for(window_class, app.settings().hotkey);
  if (pastes_from_primary(window_class, keys) && app.platform.offer_primary) app.platform.offer_primary();
  return keys;
}

void give_focus_back(App& app, bool paste) {
  const std::uint32_t choice = ++app.paste_choice;
  const NativeWindow target = app.paste_target;
  if (target == 0) {
    if (!paste) return;
    app.platform.shell.post_after(paste_delay, [&app, choice] {
      if (app.paste_choice == choice) press_paste(app, app.platform.foreground.foreground_window());
    });
    return;
  }
  FocusReturn r;
  r.target = target;
  r.choice = choice;
  r.paste = paste;
  app.platform.foreground.set_foreground_window(target);
  r.last_seen = app.platform.foreground.foreground_window();
  app.platform.shell.post_after(focus_poll, [&app, r] { await_focus(app, r); });
}

}  // namespace larkspan::desktop
