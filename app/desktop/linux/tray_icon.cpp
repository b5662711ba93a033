#include "tray_icon.h"

#include "x11.h"
#include <libayatana-appindicator/app-indicator.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data_folder.h"
#include "pages/embedded_files.h"
#include "key_symbols.h"
#include "larkspan/atomic_file.h"
#include "larkspan/build_config.h"
#include "larkspan/shortcut.h"

namespace larkspan::linux_backend {
namespace fs = std::filesystem;

namespace {

bool session_bus_reachable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  auto runtime = runtime_dir();
  std::error_code ec;
  return runtime && fs::exists(*runtime / "bus", ec);
}

// A panel that shows indicators owns this name on the session bus.
bool indicator_host_running() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      1000, nullptr, &error);
  bool running = false;
  if (answer != nullptr) {
    gboolean owned = FALSE;
    g_variant_get(answer, "(b)", &owned);
    running = owned;
    g_variant_unref(answer);
  }
  g_clear_error(&error);
  g_object_unref(bus);
  return running;
}

// An older system tray (XEmbed), which the indicator library falls back to.
bool xembed_tray_running() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, name.c_str(), False)) != None;
}

constexpr const char* running_icon = "larkspan";
constexpr const char* paused_icon = "larkspan-paused";

// Indicator hosts load the icon by name from a folder: the embedded icons (the program's
// and its paused look) are written to a folder of this session.
Result<fs::path> write_icons() {
  Result<fs::path> session = session_folder();
  if (!session) return Error{"the tray needs the app icon"};
  fs::path dir = *session / (std::string(build::app_id) + "-icons");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error{"the tray needs the app icon"};
  for (const char* name : {running_icon, paused_icon}) {
    const std::string file = std::string(name) + ".svg";
    const pages::EmbeddedFile* icon = pages::find_embedded(pages::icon_files(), file);
    if (icon == nullptr) return Error{"the tray needs the app icon"};
    Status written =
        write_atomically(dir / file, std::string_view(reinterpret_cast<const char*>(icon->data), icon->size));
    if (!written) return Error{"the tray needs the app icon"};
  }
  return dir;
}

void add_accelerator(GtkWidget* item, const std::string& spec) {
  std::optional<Shortcut> shortcut = decode_shortcut(spec);
  if (!shortcut) return;
  unsigned long key = keysym_of(shortcut->key);
  if (key == 0) return;
  int mods = 0;
  if (shortcut->ctrl_down()) mods |= GDK_CONTROL_MASK;
  if (shortcut->has(kSuper)) mods |= GDK_SUPER_MASK;
  if (shortcut->has(kAlt)) mods |= GDK_MOD1_MASK;
  if (shortcut->has(kShift)) mods |= GDK_SHIFT_MASK;
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  if (label != nullptr && GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), static_cast<guint>(key), GdkModifierType(mods));
  }
}

}  // namespace

TrayIcon::TrayIcon(std::function<void(std::string_view)> on_menu) : on_menu_(std::move(on_menu)) {}

TrayIcon::~TrayIcon() {
  remove();
  if (menu_ != nullptr) g_object_unref(menu_);
}

Status TrayIcon::create(const platform::TrayConfig& config) {
  if (!session_bus_reachable()) return Error{"this session has no message bus for a tray icon"};
  Result<fs::path> icon_dir = write_icons();
  if (!icon_dir) return icon_dir.error();
  host_present_ = indicator_host_running() || xembed_tray_running();

  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);
  GtkWidget* open_item = nullptr;
  for (const auto& entry : config.menu) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case platform::MenuEntryKind::Separator:
        item = gtk_separator_menu_item_new();
        break;
      case platform::MenuEntryKind::Check:
        item = gtk_check_menu_item_new_with_label(entry.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
        break;
      case platform::MenuEntryKind::Item:
        item = gtk_menu_item_new_with_label(entry.text.c_str());
        break;
    }
    gtk_widget_set_sensitive(item, entry.enabled);
    if (entry.accelerator) add_accelerator(item, *entry.accelerator);
    if (!entry.id.empty()) {
      g_object_set_data_full(G_OBJECT(item), "larkspan-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
      items_[entry.id] = item;
      if (entry.id == "open") open_item = item;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);

  indicator_ = app_indicator_new_with_path(build::app_id, running_icon,
                                           APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir->c_str());
  app_indicator_set_title(indicator_, config.tooltip.c_str());
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  if (open_item != nullptr) app_indicator_set_secondary_activate_target(indicator_, open_item);
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return {};
}

Result<bool> TrayIcon::checked(std::string_view id) const {
  auto found = items_.find(id);
  if (found == items_.end() || !GTK_IS_CHECK_MENU_ITEM(found->second)) return Error{"no such check entry"};
  return static_cast<bool>(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(found->second)));
}

Status TrayIcon::set_checked(std::string_view id, bool checked) {
  auto found = items_.find(id);
  if (found == items_.end() || !GTK_IS_CHECK_MENU_ITEM(found->second)) return Error{"no such check entry"};
  // Setting a different mark activates the item; this is not the user's choice, so the
  // handler is held back meanwhile.
  g_signal_handlers_block_by_func(found->second, reinterpret_cast<gpointer>(on_activate), this);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(found->second), checked);
  g_signal_handlers_unblock_by_func(found->second, reinterpret_cast<gpointer>(on_activate), this);
  return {};
}

void TrayIcon::set_paused(bool paused) {
  if (indicator_ == nullptr) return;
  // The description is what a screen reader says for the icon.
  app_indicator_set_icon_full(indicator_, paused ? paused_icon : running_icon,
                              paused ? "Larkspan \u2014 capture paused" : "Larkspan");
}

void TrayIcon::set_tooltip(std::string_view text) {
  if (indicator_ != nullptr) app_indicator_set_title(indicator_, std::string(text).c_str());
}

void TrayIcon::remove() {
  if (indicator_ == nullptr) return;
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator_);
  indicator_ = nullptr;
}

void TrayIcon::on_activate(GtkMenuItem* item, gpointer data) {
  auto* self = static_cast<TrayIcon*>(data);
  // A check item has already flipped its mark when "activate" reaches us.
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "larkspan-id"));
  if (id != nullptr && self->on_menu_) self->on_menu_(id);
}

}  // namespace larkspan::linux_backend
