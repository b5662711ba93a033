#pragma once
// The simulator's requests for the main window, the tray, the window shortcut, key
// injection and the program's timed threads:
//   {"window": LABEL}                     the window's state
//   {"monitors": [{"x","y","w","h","scale"}, ...]}  work areas, the first is the primary
//   {"cursor": [X, Y]}, {"buttons": {"left": BOOL}}
//   {"shortcut": "press"}                 the window shortcut, key down then up
//   {"tray": ID | "click" | true}         choose an entry, click the icon, list the menu
//   {"tray": "tooltip"}                   the icon's tooltip now
//   {"event": {"window", "kind", "x", "y"}}  a window event (moved, close, focus, blur,
//                                        page_lost, page_back: its web engine ended, made again)
//   {"event": {"window", "kind": "state", "max", "full", "min"}}  the system changed the
//                                        window's state (each member optional)
//   {"wait": MS}                          let simulated time pass for the timed threads
//   {"injected": true}, {"quit": true}
//   {"notifications": true}               the desktop notifications shown so far, each
//                                        {"summary", "body"}
namespace larkspan::sim {

class Simulator;

void add_window_requests(Simulator& simulator);

}  // namespace larkspan::sim
