// The X11 services against the private server with_xvfb.sh starts: the clipboard port
// and the global-shortcut service.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "larkspan/watcher.h"
#include "selection_owner.h"
#include "x11.h"
#include "clipboard.h"
#include "shortcut_service.h"
#include "keyboard.h"

namespace lb = larkspan::linux_backend;
using namespace std::chrono_literals;

namespace {

// As in the program: several threads here hold X connections of their own, which Xlib
// only allows when told before its first call.
const bool x_threads_ready = XInitThreads() != 0;

// Another client that owns CLIPBOARD and offers exactly the targets it is given.
class OtherOwner {
 public:
  explicit OtherOwner(const std::map<std::string, std::string>& offers) {
    d_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
    for (const auto& [name, bytes] : offers) offers_[XInternAtom(d_, name.c_str(), False)] = bytes;
    XSetSelectionOwner(d_, clipboard, window_, CurrentTime);
    XSync(d_, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~OtherOwner() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(d_);
  }

 private:
  void serve() {
    Atom targets = XInternAtom(d_, "TARGETS", False);
    while (!stop_) {
      while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = None;
        if (r.target == targets) {
          std::vector<Atom> list = {targets};
          for (auto& [atom, _] : offers_) list.push_back(atom);
          XChangeProperty(d_, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
          reply.property = r.property;
        } else if (auto found = offers_.find(r.target); found != offers_.end()) {
          XChangeProperty(d_, r.requestor, r.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(found->second.data()),
                          static_cast<int>(found->second.size()));
          reply.property = r.property;
        }
        XSendEvent(d_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(d_);
      }
      pollfd fd{ConnectionNumber(d_), POLLIN, 0};
      poll(&fd, 1, 20);
    }
  }

  Display* d_;
  Window window_;
  std::map<Atom, std::string> offers_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// Reads until the port has noticed the owner change that the test just caused; the
// text as the watcher takes it (cut at its first NUL, invalid bytes replaced).
larkspan::Reading read_after_change(lb::X11ClipboardPort& port, std::uint32_t before) {
  for (int i = 0; i < 200; ++i) {
    larkspan::Reading reading = port.read();
    if (reading.seq != before) {
      if (reading.text) reading.text = larkspan::clipboard_text(*reading.text);
      return reading;
    }
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

struct ClipboardPort : ::testing::Test {
  lb::SelectionOwner owner;
  lb::X11ClipboardPort port{owner};
  void SetUp() override {
    ASSERT_TRUE(x_threads_ready);
    ASSERT_TRUE(owner.running());
  }
};

}  // namespace

TEST_F(ClipboardPort, ReadsUtf8CutAtNulWithInvalidBytesReplaced) {
  struct Case {
    std::string offered;
    std::string read;
  };
  const Case cases[] = {
      {"plain words", "plain words"},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
      {std::string("before\0after", 12), "before"},
  };
  for (const auto& c : cases) {
    std::uint32_t before = *port.sequence();
    OtherOwner other(std::map<std::string, std::string>{{"UTF8_STRING", c.offered}});
    larkspan::Reading reading = read_after_change(port, before);
    EXPECT_EQ(reading.text, c.read);
    EXPECT_FALSE(reading.opt_out);
  }
}

TEST_F(ClipboardPort, ThePasswordManagerHintSecretIsTheOptOut) {
  {
    std::uint32_t before = *port.sequence();
    OtherOwner other({{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}});
    larkspan::Reading reading = read_after_change(port, before);
    EXPECT_EQ(reading.text, "hunter2");
    EXPECT_TRUE(reading.opt_out);
  }
  std::uint32_t before = *port.sequence();
  OtherOwner other({{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "public"}});
  larkspan::Reading reading = read_after_change(port, before);
  EXPECT_EQ(reading.text, "hunter2");
  EXPECT_FALSE(reading.opt_out);
}

TEST_F(ClipboardPort, OnlyTextCountsAndTheCounterStandsWhileNothingChanges) {
  std::uint32_t before = *port.sequence();
  OtherOwner other(std::map<std::string, std::string>{{"image/png", "\x89PNG"}});
  EXPECT_EQ(read_after_change(port, before).text, std::nullopt);
  std::optional<std::uint32_t> seq = port.sequence();
  EXPECT_NE(seq, before);
  std::this_thread::sleep_for(100ms);
  larkspan::Reading again = port.read();
  EXPECT_EQ(again.text, std::nullopt);
  EXPECT_EQ(again.seq, seq);
  EXPECT_EQ(port.sequence(), seq);
}

TEST_F(ClipboardPort, WritesAreServedToOtherClientsUntilTheyTakeOver) {
  std::uint32_t before = *port.sequence();
  ASSERT_TRUE(port.write_text("from the program ✓").ok());
  EXPECT_EQ(run("xclip -selection clipboard -o"), "from the program ✓");
  EXPECT_EQ(read_after_change(port, before).text, "from the program ✓");

  before = *port.sequence();
  run("printf 'someone else' | xclip -selection clipboard -i >/dev/null 2>&1");
  EXPECT_EQ(read_after_change(port, before).text, "someone else");
  EXPECT_EQ(owner.owned_text(), std::nullopt);
}

TEST_F(ClipboardPort, EveryNewOwnerIsToldAsItHappensUntilTheListenerIsRemoved) {
  std::mutex mutex;
  std::condition_variable told;
  int changes = 0;
  EXPECT_FALSE(port.notifies_changes());
  port.notify_changes([&] {
    std::lock_guard lock(mutex);
    ++changes;
    told.notify_all();
  });
  EXPECT_TRUE(port.notifies_changes());  // the server has XFixes: the watcher's tick may be long
  auto wait_for = [&](int count) {
    std::unique_lock lock(mutex);
    return told.wait_for(lock, 20s, [&] { return changes >= count; });
  };
  {
    OtherOwner other(std::map<std::string, std::string>{{"UTF8_STRING", "copied elsewhere"}});
    EXPECT_TRUE(wait_for(1)) << "no change notification for another client's copy";
  }
  ASSERT_TRUE(port.write_text("the program's own").ok());
  EXPECT_TRUE(wait_for(2)) << "the program's own write is a change too";
  port.notify_changes({});
  EXPECT_FALSE(port.notifies_changes());
  const int before = changes;
  const std::uint32_t seq = *port.sequence();
  OtherOwner later(std::map<std::string, std::string>{{"UTF8_STRING", "after the end"}});
  read_after_change(port, seq);
  std::lock_guard lock(mutex);
  EXPECT_EQ(changes, before);
}

TEST_F(ClipboardPort, ALargeTextArrivesWhole) {
  // Several megabytes: the owner hands it over in pieces (INCR).
  std::string big(3 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = 'y';
  char path[] = "/tmp/larkspan-big-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_EQ(write(fd, big.data(), big.size()), static_cast<ssize_t>(big.size()));
  close(fd);
  std::uint32_t before = *port.sequence();
  run(std::string("xclip -selection clipboard -i >/dev/null 2>&1 < ") + path);
  unlink(path);
  auto text = read_after_change(port, before).text;
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), big.size());
  EXPECT_TRUE(*text == big);
}

namespace {

struct ShortcutService : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  // Presses Ctrl+Shift+V (and whatever else) through XTest on a connection of its own.
  static void press(std::initializer_list<std::pair<KeySym, bool>> strokes) {
    Display* d = XOpenDisplay(nullptr);
    for (auto [sym, down] : strokes) XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
  }
  static void pump(const std::function<bool()>& until) {
    for (int i = 0; i < 300 && !until(); ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {}
      std::this_thread::sleep_for(5ms);
    }
    while (g_main_context_iteration(nullptr, FALSE)) {}
  }

  // Starts the service and registers the shortcut `text`, counting its presses.
  void count_presses_of(const char* text) {
    auto started = lb::X11ShortcutService::start();
    ASSERT_TRUE(started.ok());
    service.reset(*started);
    auto value = service->to_value(text);
    ASSERT_TRUE(value.ok());
    ASSERT_TRUE(service->register_shortcut(*value, [this] { ++presses; }).ok());
  }
  std::unique_ptr<lb::X11ShortcutService> service;
  int presses = 0;
};

}  // namespace

TEST_F(ShortcutService, AGrabHeldByAnotherClientIsReportedAsTaken) {
  auto started = lb::X11ShortcutService::start();
  ASSERT_TRUE(started.ok());
  std::unique_ptr<lb::X11ShortcutService> service(*started);
  auto value = service->to_value("CmdOrCtrl+Shift+V");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value->text, "Ctrl+Shift+V");

  Display* other = XOpenDisplay(nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XK_v), ControlMask | ShiftMask, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  auto refused = service->register_shortcut(*value, [] {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "HotKey already registered: Ctrl+Shift+V");
  XCloseDisplay(other);  // its grabs go with it

  int presses = 0;
  ASSERT_TRUE(service->register_shortcut(*value, [&] { ++presses; }).ok());
  press({{XK_Control_L, true}, {XK_Shift_L, true}, {XK_v, true}, {XK_v, false}});
  pump([&] { return presses == 1; });
  EXPECT_EQ(presses, 1);
  // Held down, the key repeats; only the first press counts.
  press(
      {{XK_v, true}, {XK_v, true}, {XK_v, true}, {XK_v, false}, {XK_Shift_L, false}, {XK_Control_L, false}});
  pump([&] { return presses == 2; });
  EXPECT_EQ(presses, 2);
  // With Caps Lock on the shortcut still works.
  press({{XK_Caps_Lock, true},
         {XK_Caps_Lock, false},
         {XK_Control_L, true},
         {XK_Shift_L, true},
         {XK_v, true},
         {XK_v, false},
         {XK_Shift_L, false},
         {XK_Control_L, false},
         {XK_Caps_Lock, true},
         {XK_Caps_Lock, false}});
  pump([&] { return presses == 3; });
  EXPECT_EQ(presses, 3);

  ASSERT_TRUE(service->unregister_shortcut(*value).ok());
  press({{XK_Control_L, true},
         {XK_Shift_L, true},
         {XK_v, true},
         {XK_v, false},
         {XK_Shift_L, false},
         {XK_Control_L, false}});
  pump([] { return false; });
  EXPECT_EQ(presses, 3);
}

TEST_F(ShortcutService, TheInjectedCtrlVArrivesAsOnePressAndKeyStateIsRead) {
  ASSERT_NO_FATAL_FAILURE(count_presses_of("Ctrl+V"));

  namespace vk = larkspan::platform::vk;
  lb::XTestKeyboard keyboard;
  EXPECT_FALSE(keyboard.is_down(vk::control));
  const larkspan::platform::KeyStroke hold[] = {{vk::control, true}};
  ASSERT_EQ(keyboard.send(hold), 1u);
  EXPECT_TRUE(keyboard.is_down(vk::control));
  const larkspan::platform::KeyStroke rest[] = {{vk::v, true}, {vk::v, false}, {vk::control, false}};
  ASSERT_EQ(keyboard.send(rest), 3u);
  EXPECT_FALSE(keyboard.is_down(vk::control));
  pump([&] { return presses == 1; });
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(keyboard.is_down(vk::left_button));
}

// A paste sent as V alone counts on the user's Ctrl; when that Ctrl is up by the time
// the keys go out (let go while the choice was being written), the keyboard presses its
// own around V, so the application gets Ctrl+V and never a bare "v".
TEST_F(ShortcutService, AVThatCountedOnTheUsersCtrlStillArrivesAsCtrlV) {
  ASSERT_NO_FATAL_FAILURE(count_presses_of("Ctrl+V"));

  namespace vk = larkspan::platform::vk;
  lb::XTestKeyboard keyboard;
  const larkspan::platform::KeyStroke v_alone[] = {{vk::v, true}, {vk::v, false}};
  ASSERT_EQ(keyboard.send(v_alone), 2u);
  pump([&] { return presses == 1; });
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(keyboard.is_down(vk::control));
}

// The keyboard grab that a press starts can end before the key comes up (a toolkit
// lets go of grabs when a window is shown or a menu closes; a window manager takes the
// keyboard): the release then goes to another window. The next press is still a press.
TEST_F(ShortcutService, APressWhoseReleaseWentElsewhereDoesNotSwallowTheNext) {
  ASSERT_NO_FATAL_FAILURE(count_presses_of("Ctrl+Shift+V"));

  for (int round = 1; round <= 3; ++round) {
    press({{XK_Control_L, true}, {XK_Shift_L, true}, {XK_v, true}});
    pump([&] { return presses == round; });
    ASSERT_EQ(presses, round);
    // The program's own connection lets go of the keyboard, as the toolkit does.
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XUngrabKeyboard(d, CurrentTime);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
    XIUngrabDevice(d, gdk_x11_device_get_id(keyboard), CurrentTime);
    XSync(d, False);
    press({{XK_v, false}, {XK_Shift_L, false}, {XK_Control_L, false}});
    pump([] { return false; });
  }
  EXPECT_EQ(presses, 3);
}

// A new keyboard map (a layout switch, xmodmap, a virtual keyboard's own map) moves the
// shortcut's symbol to another key: the shortcut follows it.
TEST_F(ShortcutService, TheShortcutFollowsItsKeyToAnotherKeycode) {
  ASSERT_NO_FATAL_FAILURE(count_presses_of("Ctrl+Alt+V"));

  Display* other = XOpenDisplay(nullptr);
  const KeyCode v_code = XKeysymToKeycode(other, XK_v);
  const KeyCode b_code = XKeysymToKeycode(other, XK_b);
  auto map_key = [&](KeyCode code, KeySym lower, KeySym upper) {
    KeySym syms[] = {lower, upper};
    XChangeKeyboardMapping(other, code, 2, syms, 1);
  };
  map_key(v_code, XK_b, XK_B);
  map_key(b_code, XK_v, XK_V);
  XSync(other, False);
  // GDK hears of the change and the service grabs again.
  pump([] { return false; });

  auto tap = [&](KeyCode code) {
    for (auto [c, down] : {std::pair{XKeysymToKeycode(other, XK_Control_L), true},
                           {XKeysymToKeycode(other, XK_Alt_L), true},
                           {code, true},
                           {code, false},
                           {XKeysymToKeycode(other, XK_Alt_L), false},
                           {XKeysymToKeycode(other, XK_Control_L), false}}) {
      XTestFakeKeyEvent(other, c, down, CurrentTime);
    }
    XSync(other, False);
  };
  tap(v_code);  // types B now
  pump([] { return false; });
  EXPECT_EQ(presses, 0);
  tap(b_code);  // types V now
  pump([&] { return presses == 1; });
  EXPECT_EQ(presses, 1);

  map_key(v_code, XK_v, XK_V);
  map_key(b_code, XK_b, XK_B);
  XSync(other, False);
  pump([] { return false; });
  tap(v_code);
  pump([&] { return presses == 2; });
  EXPECT_EQ(presses, 2);
  XCloseDisplay(other);
}
