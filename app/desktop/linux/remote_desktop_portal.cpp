#include "remote_desktop_portal.h"

#include <fstream>

#include "larkspan/diagnostics.h"

namespace larkspan::linux_backend {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* remote_desktop = "org.freedesktop.portal.RemoteDesktop";
// Device types and persist modes, as the interface numbers them.
constexpr std::uint32_t keyboard_device = 1;
constexpr std::uint32_t persist_until_revoked = 2;
// A key press is one short call; a portal that takes longer is not answering.
constexpr int call_timeout_ms = 1000;
// How long the portal's dialog may take to close once answered and give the focus back.
constexpr std::chrono::milliseconds dialog_closing{400};

struct Pending {
  RemoteDesktopPortal* portal;
  void (RemoteDesktopPortal::*answered)(std::uint32_t, GVariant*);
  GDBusConnection* bus;
  guint subscription = 0;
};

}  // namespace

RemoteDesktopPortal::RemoteDesktopPortal(std::optional<std::filesystem::path> token_file)
    : token_file_(std::move(token_file)) {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ == nullptr) return;
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

RemoteDesktopPortal::~RemoteDesktopPortal() {
  if (thread_.joinable()) {
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  if (context_ != nullptr) g_main_context_unref(context_);
  if (bus_ != nullptr) g_object_unref(bus_);
}

bool RemoteDesktopPortal::offers_keyboard() {
  {
    std::lock_guard lock(mutex_);
    if (offers_) return *offers_;
  }
  bool offers = false;
  if (bus_ != nullptr) {
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", remote_desktop, "AvailableDeviceTypes"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, call_timeout_ms, nullptr, nullptr);
    if (answer != nullptr) {
      GVariant* value = nullptr;
      g_variant_get(answer, "(v)", &value);
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        offers = (g_variant_get_uint32(value) & keyboard_device) != 0;
      }
      g_variant_unref(value);
      g_variant_unref(answer);
    }
  }
  std::lock_guard lock(mutex_);
  offers_ = offers;
  return offers;
}

std::optional<std::string> RemoteDesktopPortal::stored_token() const {
  if (!token_file_) return std::nullopt;
  std::ifstream in(*token_file_);
  std::string token;
  if (!std::getline(in, token) || token.empty()) return std::nullopt;
  return token;
}

void RemoteDesktopPortal::start_if_remembered() {
  if (stored_token() && offers_keyboard()) start();
}

void RemoteDesktopPortal::start() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Starting || state_ == State::Running || context_ == nullptr) return;
    state_ = State::Starting;
  }
  g_main_context_invoke(
      context_,
      [](gpointer self) {
        auto* portal = static_cast<RemoteDesktopPortal*>(self);
        const std::string token = "larkspan" + std::to_string(++portal->next_token_);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
        portal->request("CreateSession", g_variant_new("(a{sv})", &options), token,
                        &RemoteDesktopPortal::created);
        return G_SOURCE_REMOVE;
      },
      this);
}

void RemoteDesktopPortal::request(const char* method, GVariant* parameters, const std::string& token,
                                  void (RemoteDesktopPortal::*answered)(std::uint32_t, GVariant*)) {
  // The answer comes as a Response signal on a request object whose path the caller can
  // tell in advance; subscribing before the call (its match rule reaches the bus first,
  // on the same connection) means it cannot be missed.
  std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;  // without the ':'
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  const std::string path = std::string(portal_path) + "/request/" + sender + "/" + token;
  auto* pending = new Pending{this, answered, bus_};
  pending->subscription = g_dbus_connection_signal_subscribe(
      bus_, portal_name, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         gpointer data) {
        auto* p = static_cast<Pending*>(data);
        guint32 response = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        RemoteDesktopPortal* portal = p->portal;
        auto answered = p->answered;
        g_dbus_connection_signal_unsubscribe(p->bus, p->subscription);  // frees p
        (portal->*answered)(response, results);
        g_variant_unref(results);
      },
      pending, [](gpointer data) { delete static_cast<Pending*>(data); });
  GError* error = nullptr;
  GVariant* answer =
      g_dbus_connection_call_sync(bus_, portal_name, portal_path, remote_desktop, method, parameters,
                                  G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (answer == nullptr) {
    log_line(std::string("the desktop portal refused remote keyboard control (") + method + ": " +
             (error != nullptr ? error->message : "no answer") + ")");
    if (error != nullptr) g_error_free(error);
    g_dbus_connection_signal_unsubscribe(bus_, pending->subscription);
    finish(State::Refused);
    return;
  }
  g_variant_unref(answer);
}

void RemoteDesktopPortal::created(std::uint32_t response, GVariant* results) {
  const char* handle = nullptr;
  if (response != 0 || !g_variant_lookup(results, "session_handle", "&s", &handle)) {
    finish(State::Refused);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    session_ = handle;
  }
  const std::string token = "larkspan" + std::to_string(++next_token_);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(keyboard_device));
  g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(persist_until_revoked));
  if (std::optional<std::string> restore = stored_token()) {
    g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(restore->c_str()));
  }
  request("SelectDevices", g_variant_new("(oa{sv})", handle, &options), token,
          &RemoteDesktopPortal::selected);
}

void RemoteDesktopPortal::selected(std::uint32_t response, GVariant*) {
  if (response != 0) {
    finish(State::Refused);
    return;
  }
  std::string session;
  {
    std::lock_guard lock(mutex_);
    session = session_;
  }
  const std::string token = "larkspan" + std::to_string(++next_token_);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  request("Start", g_variant_new("(osa{sv})", session.c_str(), "", &options), token,
          &RemoteDesktopPortal::started);
}

void RemoteDesktopPortal::started(std::uint32_t response, GVariant* results) {
  std::uint32_t devices = 0;
  if (response != 0 || !g_variant_lookup(results, "devices", "u", &devices) ||
      (devices & keyboard_device) == 0) {
    log_line("the desktop portal did not grant the keyboard: paste it yourself with Ctrl+V");
    finish(State::Refused);
    return;
  }
  const char* restore = nullptr;
  if (token_file_ && g_variant_lookup(results, "restore_token", "&s", &restore)) {
    // The next start gets the session without asking. Only this program reads it.
    std::error_code ignored;
    std::filesystem::create_directories(token_file_->parent_path(), ignored);
    std::ofstream out(*token_file_, std::ios::trunc);
    out << restore << '\n';
    std::filesystem::permissions(
        *token_file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ignored);
  }
  finish(State::Running);
}

void RemoteDesktopPortal::finish(State state) {
  {
    std::lock_guard lock(mutex_);
    state_ = state;
  }
  changed_.notify_all();
}

std::uint32_t RemoteDesktopPortal::send(std::span<const KeysymStroke> keys, std::chrono::milliseconds wait) {
  if (!offers_keyboard()) return 0;
  bool was_running = false;
  {
    std::unique_lock lock(mutex_);
    // A refusal is not asked again at every paste: the user said no, or the portal cannot.
    if (state_ == State::Refused) return 0;
    was_running = state_ == State::Running;
  }
  start();
  std::string session;
  {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, wait, [&] { return state_ != State::Starting; })) {
      // The portal's dialog is still open: the user has not answered yet. The session
      // goes on starting for the next paste; this one is the user's.
      log_line(
          "the desktop portal is still asking whether Larkspan may press keys: this paste is left to you");
      return 0;
    }
    if (state_ != State::Running) return 0;
    session = session_;
  }
  // A session set up just now may have shown the portal's dialog, which took the focus:
  // the keys wait for it to close and hand the focus back to the window they are for.
  // (No Wayland client is told where the focus went, so this cannot be watched for.)
  if (!was_running) std::this_thread::sleep_for(dialog_closing);
  std::uint32_t sent = 0;
  for (const KeysymStroke& key : keys) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    GVariant* answer =
        g_dbus_connection_call_sync(bus_, portal_name, portal_path, remote_desktop, "NotifyKeyboardKeysym",
                                    g_variant_new("(oa{sv}iu)", session.c_str(), &options,
                                                  static_cast<gint32>(key.keysym), key.down ? 1u : 0u),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, nullptr);
    if (answer == nullptr) break;
    g_variant_unref(answer);
    ++sent;
  }
  return sent;
}

}  // namespace larkspan::linux_backend
