// Another X client around Ctrl+V, for the quick-paste end-to-end test.
//   ctrl_v_grabber probe: whether some client holds an XInput 2 grab of Ctrl+V on the
//     window that has the focus, or on the root window; prints "free" or "taken".
//   ctrl_v_grabber hold: grabs Ctrl+V on the root window with the core protocol, as a
//     program's global shortcut does; prints "held", then "v" for each V press it gets,
//     until it is ended.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int last_error = 0;
int record_error(Display*, XErrorEvent* e) {
  last_error = e->error_code;
  return 0;
}

std::vector<unsigned> ctrl_states(Display* d) {
  const unsigned num_lock = XkbKeysymToModifiers(d, XK_Num_Lock);
  return {ControlMask, ControlMask | LockMask, ControlMask | num_lock, ControlMask | LockMask | num_lock};
}

bool xi2_taken(Display* d, int keyboard, int keycode, Window window) {
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
  XISetMask(bits.data(), XI_KeyPress);
  XIEventMask mask{keyboard, static_cast<int>(bits.size()), bits.data()};
  std::vector<XIGrabModifiers> mods;
  for (unsigned m : ctrl_states(d)) mods.push_back({static_cast<int>(m), 0});
  const int failed = XIGrabKeycode(d, keyboard, keycode, window, XIGrabModeAsync, XIGrabModeAsync, False,
                                   &mask, static_cast<int>(mods.size()), mods.data());
  XIUngrabKeycode(d, keyboard, keycode, window, static_cast<int>(mods.size()), mods.data());
  XSync(d, False);
  return failed != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "probe") != 0 && std::strcmp(argv[1], "hold") != 0)) {
    std::fputs("usage: ctrl_v_grabber probe|hold\n", stderr);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 1;
  XSetErrorHandler(record_error);
  const int v = XKeysymToKeycode(d, XK_v);
  const Window root = DefaultRootWindow(d);
  if (std::strcmp(argv[1], "probe") == 0) {
    int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success)
      return 1;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(d, XIAllMasterDevices, &count);
    std::vector<int> keyboards;
    for (int i = 0; i < count; ++i)
      if (devices[i].use == XIMasterKeyboard) keyboards.push_back(devices[i].deviceid);
    XIFreeDeviceInfo(devices);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    bool taken = false;
    for (int keyboard : keyboards) {
      if (focus != None && focus != PointerRoot) taken = taken || xi2_taken(d, keyboard, v, focus);
      taken = taken || xi2_taken(d, keyboard, v, root);
    }
    std::puts(taken ? "taken" : "free");
    return 0;
  }
  for (unsigned m : ctrl_states(d)) XGrabKey(d, v, m, root, False, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  if (last_error != 0) {
    std::puts("refused");
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == KeyPress && static_cast<int>(e.xkey.keycode) == v) {
      std::puts("v");
      std::fflush(stdout);
    }
  }
}
