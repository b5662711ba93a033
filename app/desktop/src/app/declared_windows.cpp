#include "app/declared_windows.h"

namespace larkspan::desktop {

std::vector<platform::WindowConfig> declared_windows() {
  platform::WindowConfig main;
  main.label = std::string(main_window_label);
  main.page = "index.html";
  main.title = "Larkspan";
  main.width = 420;
  main.height = 540;
  main.min_width = 360;
  main.min_height = 420;
  main.decorations = false;  // the page draws its own bar
  main.focus_on_show = true;
  main.background = "#121212";
  // Floating: a palette above other windows, without a taskbar button.
  main.always_on_top = true;
  main.skip_taskbar = true;
  main.shadow = false;
  main.visible = false;
  // Hidden most of the day: what only drawing needs is given back meanwhile.
  main.rests_while_hidden = true;

  platform::WindowConfig pick;
  pick.label = std::string(bubble_window_label);
  pick.page = "pick.html";
  pick.title = "Larkspan — Quick paste";
  pick.width = 900;  // replaced by pick_fit at every opening
  pick.height = 60;
  pick.resizable = false;
  pick.maximizable = false;
  pick.decorations = false;
  pick.transparent = true;
  // The keyboard stays with the application the bubble pastes into.
  pick.focusable = false;
  pick.focus_on_show = false;
  pick.always_on_top = true;
  pick.skip_taskbar = true;
  pick.visible = false;
  pick.page_on_demand = true;

  return {main, pick};
}

}  // namespace larkspan::desktop
