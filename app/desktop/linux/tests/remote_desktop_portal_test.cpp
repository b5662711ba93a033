// The RemoteDesktop portal's keyboard against a stand-in portal on the test's private
// session bus: the session is set up as the interface asks (a request object per step,
// its answer a Response signal), the keys arrive in order, the restore token is kept for
// the next start, and a refusal is final.
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "larkspan/diagnostics.h"
#include "remote_desktop_portal.h"
#include "temp_folder.h"

namespace lb = larkspan::linux_backend;

namespace {

// Given as the Start answer: the stand-in never answers, as a dialog left open.
constexpr std::uint32_t no_answer = 99;

using larkspan::testing::TempFolder;

constexpr const char* portal_xml = R"(<node>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SelectDevices"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="NotifyKeyboardKeysym"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="i" direction="in"/><arg type="u" direction="in"/></method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
  </interface>
</node>)";

// The portal as the desktop runs it, on a connection and a thread of its own: it records
// what it was asked, grants the session (or refuses its start) and hands out a token.
class PortalStandIn {
 public:
  explicit PortalStandIn(std::uint32_t start_answer) : start_answer_(start_answer) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      set_up();
      {
        std::lock_guard lock(mutex_);
        ready_ = true;
      }
      changed_.notify_all();
      g_main_loop_run(loop_);
      if (connection_ != nullptr) {
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
      }
      g_main_context_pop_thread_default(context_);
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
  }
  ~PortalStandIn() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void set_up() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_ == nullptr) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(portal_xml, nullptr);
    static const GDBusInterfaceVTable vtable{
        .method_call =
            [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
              static_cast<PortalStandIn*>(self)->called(sender, method, parameters, invocation);
            },
        .get_property = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                           gpointer) -> GVariant* {
          return g_variant_new_uint32(1 | 2);
        },  // keyboard, pointer
        .set_property = nullptr,
        .padding = {},
    };
    g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (owned != nullptr) g_variant_unref(owned);
  }

  void called(const gchar* sender, const gchar* method, GVariant* parameters,
              GDBusMethodInvocation* invocation) {
    const std::string name(method);
    if (name == "NotifyKeyboardKeysym") {
      gint32 keysym = 0;
      guint32 state = 0;
      g_variant_get(parameters, "(&o@a{sv}iu)", nullptr, nullptr, &keysym, &state);
      record("key " + std::to_string(keysym) + (state != 0 ? " down" : " up"));
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    GVariant* options = g_variant_get_child_value(parameters, name == "CreateSession" ? 0
                                                              : name == "Start"       ? 2
                                                                                      : 1);
    const char* token = "none";
    g_variant_lookup(options, "handle_token", "&s", &token);
    std::string entry = name;
    const char* restore = nullptr;
    if (name == "SelectDevices") {
      guint32 types = 0;
      g_variant_lookup(options, "types", "u", &types);
      entry += " types=" + std::to_string(types);
      if (g_variant_lookup(options, "restore_token", "&s", &restore))
        entry += std::string(" restore=") + restore;
    }
    record(entry);
    std::string caller = sender + 1;
    for (char& c : caller) {
      if (c == '.') c = '_';
    }
    const std::string request = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    g_variant_unref(options);

    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    std::uint32_t response = 0;
    if (name == "CreateSession") {
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            g_variant_new_string("/org/freedesktop/portal/desktop/session/1/one"));
    } else if (name == "Start") {
      if (start_answer_ == no_answer) return;  // the dialog stays open
      response = start_answer_;
      g_variant_builder_add(&results, "{sv}", "devices", g_variant_new_uint32(1));
      g_variant_builder_add(&results, "{sv}", "restore_token", g_variant_new_string("token-of-the-grant"));
    }
    g_dbus_connection_emit_signal(connection_, sender, request.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(ua{sv})", response, &results), nullptr);
  }

  void record(std::string entry) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(entry));
  }

  std::uint32_t start_answer_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::vector<std::string> calls_;
};

const lb::KeysymStroke ctrl_v[] = {{XK_Control_L, true}, {XK_v, true}, {XK_v, false}, {XK_Control_L, false}};

}  // namespace

TEST(RemoteDesktopPortal, PressesTheKeysInOrderAndKeepsTheGrantForTheNextStart) {
  TempFolder folder;
  const auto token_file = folder.path() / "remote-desktop-token";
  {
    PortalStandIn portal(0);
    lb::RemoteDesktopPortal keyboard(token_file);
    ASSERT_TRUE(keyboard.offers_keyboard());
    EXPECT_EQ(keyboard.send(ctrl_v), 4u);
    const std::vector<std::string> expected{"CreateSession",
                                            "SelectDevices types=1",
                                            "Start",
                                            "key " + std::to_string(XK_Control_L) + " down",
                                            "key " + std::to_string(XK_v) + " down",
                                            "key " + std::to_string(XK_v) + " up",
                                            "key " + std::to_string(XK_Control_L) + " up"};
    EXPECT_EQ(portal.calls(), expected);
  }
  std::ifstream kept(token_file);
  std::string token;
  std::getline(kept, token);
  EXPECT_EQ(token, "token-of-the-grant");

  // The next start hands the token back, before any paste asks for the session.
  PortalStandIn portal(0);
  lb::RemoteDesktopPortal keyboard(token_file);
  keyboard.start_if_remembered();
  EXPECT_EQ(keyboard.send(std::span(ctrl_v, 1)), 1u);
  const auto calls = portal.calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], "SelectDevices types=1 restore=token-of-the-grant");
}

TEST(RemoteDesktopPortal, ARefusedStartFailsThePasteAndIsNotAskedAgain) {
  TempFolder folder;
  PortalStandIn portal(1);  // the user cancelled the dialog
  lb::RemoteDesktopPortal keyboard(folder.path() / "remote-desktop-token");
  EXPECT_EQ(keyboard.send(ctrl_v), 0u);
  EXPECT_EQ(keyboard.send(ctrl_v), 0u);
  const std::vector<std::string> expected{"CreateSession", "SelectDevices types=1", "Start"};
  EXPECT_EQ(portal.calls(), expected);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "remote-desktop-token"));
}

TEST(RemoteDesktopPortal, ADialogLeftOpenFailsThePasteAndSaysSo) {
  TempFolder folder;
  PortalStandIn portal(no_answer);
  lb::RemoteDesktopPortal keyboard(folder.path() / "remote-desktop-token");
  std::mutex mutex;
  std::vector<std::string> lines;
  larkspan::set_log_destination([&](std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  EXPECT_EQ(keyboard.send(ctrl_v, std::chrono::milliseconds(200)), 0u);
  larkspan::set_log_destination({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("still asking"), std::string::npos);
}

TEST(RemoteDesktopPortal, WithoutAPortalNothingIsSent) {
  lb::RemoteDesktopPortal keyboard(std::nullopt);
  EXPECT_FALSE(keyboard.offers_keyboard());
  EXPECT_EQ(keyboard.send(ctrl_v, std::chrono::milliseconds(100)), 0u);
}
