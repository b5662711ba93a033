#include "wayland_session.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ext-data-control-v1-client.h"
#include "larkspan/diagnostics.h"
#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace larkspan::linux_backend {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

namespace {

// How long a write waits for the compositor to announce the new selection.
constexpr auto announce_wait = std::chrono::milliseconds(500);

// The types the program's text is offered as: the MIME type Wayland clients ask for,
// and the X11 names XWayland's clients know it by.
constexpr const char* offered_types[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT",
                                         "STRING"};

WaylandSession* session_of(void* data) { return static_cast<WaylandSession*>(data); }

// ext_data_control_v1 is the standardised copy of zwlr_data_control_unstable_v1: the same
// interfaces under other names, with the same requests and events in the same order.
// One code path serves both: only the objects the manager creates need the interface of
// their own protocol (the offers the device introduces take theirs from the device);
// every other request and every event is the same message on either.
static_assert(EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE ==
              ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE == ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_DESTROY == ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION == ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_DESTROY == ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_OFFER == ZWLR_DATA_CONTROL_SOURCE_V1_OFFER);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_DESTROY == ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_OFFER_V1_RECEIVE == ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE);
static_assert(EXT_DATA_CONTROL_OFFER_V1_DESTROY == ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);
static_assert(sizeof(ext_data_control_device_v1_listener) == sizeof(zwlr_data_control_device_v1_listener));
static_assert(sizeof(ext_data_control_source_v1_listener) == sizeof(zwlr_data_control_source_v1_listener));
static_assert(sizeof(ext_data_control_offer_v1_listener) == sizeof(zwlr_data_control_offer_v1_listener));

// A new object of the manager's: `opcode` names the request, `ext` its protocol.
wl_proxy* create_from_manager(zwlr_data_control_manager_v1* manager, std::uint32_t opcode, bool ext,
                              wl_seat* seat) {
  auto* proxy = reinterpret_cast<wl_proxy*>(manager);
  const bool device = opcode == ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE;
  const wl_interface* interface =
      device ? (ext ? &ext_data_control_device_v1_interface : &zwlr_data_control_device_v1_interface)
             : (ext ? &ext_data_control_source_v1_interface : &zwlr_data_control_source_v1_interface);
  if (device)
    return wl_proxy_marshal_flags(proxy, opcode, interface, wl_proxy_get_version(proxy), 0, nullptr, seat);
  return wl_proxy_marshal_flags(proxy, opcode, interface, wl_proxy_get_version(proxy), 0, nullptr);
}

const wl_registry_listener registry_listener{
    .global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                 std::uint32_t version) { session_of(data)->on_global(registry, name, interface, version); },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const zwlr_data_control_offer_v1_listener offer_listener{
    .offer = [](void* data, zwlr_data_control_offer_v1* offer,
                const char* mime_type) { session_of(data)->on_offer_mime(offer, mime_type); },
};

const zwlr_data_control_device_v1_listener device_listener{
    .data_offer = [](void* data, zwlr_data_control_device_v1*,
                     zwlr_data_control_offer_v1* offer) { session_of(data)->on_data_offer(offer); },
    .selection = [](void* data, zwlr_data_control_device_v1*,
                    zwlr_data_control_offer_v1* offer) { session_of(data)->on_selection(offer); },
    .finished = [](void* data, zwlr_data_control_device_v1*) { session_of(data)->on_device_finished(); },
    // PRIMARY is not watched: only what the user copies on purpose is kept.
    .primary_selection =
        [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
          session_of(data)->on_primary_selection(offer);
        },
};

const zwlr_data_control_source_v1_listener source_listener{
    .send = [](void* data, zwlr_data_control_source_v1* source, const char* mime_type,
               std::int32_t fd) { session_of(data)->on_source_send(source, mime_type, fd); },
    .cancelled = [](void* data,
                    zwlr_data_control_source_v1* source) { session_of(data)->on_source_cancelled(source); },
};

const zwlr_foreign_toplevel_handle_v1_listener toplevel_listener{
    .title = [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
    .app_id = [](void* data, zwlr_foreign_toplevel_handle_v1* handle,
                 const char* app_id) { session_of(data)->on_toplevel_app_id(handle, app_id); },
    .output_enter = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .output_leave = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .state =
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
          bool activated = false;
          const auto* values = static_cast<const std::uint32_t*>(states->data);
          for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
            if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
          }
          session_of(data)->on_toplevel_state(handle, activated);
        },
    .done = [](void*, zwlr_foreign_toplevel_handle_v1*) {},
    .closed = [](void* data,
                 zwlr_foreign_toplevel_handle_v1* handle) { session_of(data)->on_toplevel_closed(handle); },
    .parent = [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
};

const zwlr_foreign_toplevel_manager_v1_listener toplevel_manager_listener{
    .toplevel = [](void* data, zwlr_foreign_toplevel_manager_v1*,
                   zwlr_foreign_toplevel_handle_v1* handle) { session_of(data)->on_toplevel(handle); },
    .finished = [](void*, zwlr_foreign_toplevel_manager_v1*) {},
};

// Writes the whole text into a reader's pipe and closes it. On a thread of its own: a
// reader that reads slowly (or never) must not hold up the connection's thread.
void serve_text(std::shared_ptr<const std::string> text, int fd) {
  std::thread([text = std::move(text), fd] {
    UniqueFd out(fd);
    std::size_t done = 0;
    while (done < text->size()) {
      ssize_t n = ::write(out.get(), text->data() + done, text->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the reader went away
      done += static_cast<std::size_t>(n);
    }
  }).detach();
}

std::uint32_t now_ms() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// The virtual keyboard's layout and the modifier state its key presses build up.
struct WaylandSession::KeyState {
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  ~KeyState() {
    if (state != nullptr) xkb_state_unref(state);
    if (keymap != nullptr) xkb_keymap_unref(keymap);
    if (context != nullptr) xkb_context_unref(context);
  }
};

std::unique_ptr<WaylandSession> WaylandSession::connect() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    log_line(std::string("could not connect to the Wayland compositor ") + name +
             ": the X11 clipboard is used");
    return nullptr;
  }
  std::unique_ptr<WaylandSession> session(new WaylandSession(display));
  if (!session->set_up()) return nullptr;
  return session;
}

WaylandSession::WaylandSession(wl_display* display) : display_(display) {}

bool WaylandSession::set_up() {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &registry_listener, this);
  // The first round trip lists the globals; the second delivers what binding them
  // announced (the current selection, the open windows).
  if (wl_display_roundtrip(display_) < 0) return false;
  if (data_manager_ != nullptr && seat_ != nullptr) {
    device_ = reinterpret_cast<zwlr_data_control_device_v1*>(create_from_manager(
        data_manager_, ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE, ext_data_control_, seat_));
    zwlr_data_control_device_v1_add_listener(device_, &device_listener, this);
  }
  if (keyboard_manager_ != nullptr && seat_ != nullptr) {
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager_, seat_);
    if (!upload_keymap()) {
      zwp_virtual_keyboard_v1_destroy(keyboard_);
      keyboard_ = nullptr;
    }
  }
  if (toplevel_manager_ != nullptr) {
    zwlr_foreign_toplevel_manager_v1_add_listener(toplevel_manager_, &toplevel_manager_listener, this);
  }
  if (wl_display_roundtrip(display_) < 0) return false;
  if (!wake_.valid()) return false;
  thread_ = std::thread([this] { loop(); });
  return true;
}

WaylandSession::~WaylandSession() {
  if (thread_.joinable()) {
    stopping_ = true;
    wake_.wake();
    thread_.join();
  }
  // Our selection ends with the connection: the compositor clears the clipboard, as an
  // X11 selection ends with its owner.
  if (source_ != nullptr) zwlr_data_control_source_v1_destroy(source_);
  if (primary_source_ != nullptr) zwlr_data_control_source_v1_destroy(primary_source_);
  if (offer_ != nullptr) zwlr_data_control_offer_v1_destroy(offer_);
  for (auto& [offer, types] : introduced_) zwlr_data_control_offer_v1_destroy(offer);
  if (device_ != nullptr) zwlr_data_control_device_v1_destroy(device_);
  if (data_manager_ != nullptr) zwlr_data_control_manager_v1_destroy(data_manager_);
  if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
  if (keyboard_manager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(keyboard_manager_);
  for (auto& [handle, toplevel] : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(handle);
  if (toplevel_manager_ != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(toplevel_manager_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void WaylandSession::on_global(wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
  const std::string_view which(interface);
  if (which == wl_seat_interface.name && seat_ == nullptr) {
    // The first seat: the one the user's keyboard belongs to on every desktop there is.
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (which == ext_data_control_manager_v1_interface.name) {
    // The standard one wins where both are offered.
    if (data_manager_ != nullptr) zwlr_data_control_manager_v1_destroy(data_manager_);
    data_manager_ = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &ext_data_control_manager_v1_interface, 1));
    ext_data_control_ = true;
  } else if (which == zwlr_data_control_manager_v1_interface.name && !ext_data_control_) {
    // Version 2 only adds PRIMARY, which is asked for so that its offers can be let go.
    data_manager_ = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, std::min(version, 2u)));
  } else if (which == zwp_virtual_keyboard_manager_v1_interface.name) {
    keyboard_manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (which == zwlr_foreign_toplevel_manager_v1_interface.name) {
    toplevel_manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
  }
}

void WaylandSession::loop() {
  for (;;) {
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    int ready = poll(fds, 2, -1);
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(display_) < 0) {
        lost();
        return;
      }
    } else {
      wl_display_cancel_read(display_);
    }
    if (stopping_) return;
    if (wl_display_dispatch_pending(display_) < 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
      lost();
      return;
    }
  }
}

void WaylandSession::lost() {
  int code = wl_display_get_error(display_);
  log_line("the connection to the Wayland compositor was lost (" + std::string(std::strerror(code)) +
           "): the clipboard is no longer watched");
  mark_dead();
}

void WaylandSession::mark_dead() {
  // Set under the lock the writers' wait reads it under: set outside it, the notify could
  // land between a writer's look and its sleep, and that writer would wait out its time.
  {
    std::lock_guard lock(mutex_);
    alive_ = false;
  }
  announced_.notify_all();
  notify();
}

void WaylandSession::notify() {
  std::lock_guard lock(listener_mutex_);
  if (listener_) listener_();
}

void WaylandSession::set_change_listener(std::function<void()> listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

// --- The clipboard ---

void WaylandSession::on_data_offer(zwlr_data_control_offer_v1* offer) {
  zwlr_data_control_offer_v1_add_listener(offer, &offer_listener, this);
  std::lock_guard lock(mutex_);
  introduced_[offer];
}

void WaylandSession::on_offer_mime(zwlr_data_control_offer_v1* offer, const char* mime_type) {
  std::lock_guard lock(mutex_);
  auto found = introduced_.find(offer);
  if (found != introduced_.end()) found->second.emplace_back(mime_type);
}

void WaylandSession::on_selection(zwlr_data_control_offer_v1* offer) {
  {
    std::lock_guard lock(mutex_);
    if (offer_ != nullptr) zwlr_data_control_offer_v1_destroy(offer_);
    offer_ = offer;
    offer_types_.clear();
    if (offer != nullptr) {
      auto found = introduced_.find(offer);
      if (found != introduced_.end()) {
        offer_types_ = std::move(found->second);
        introduced_.erase(found);
      }
    }
    // The compositor cancels a replaced source before it announces the new selection, so
    // while ours is alive the announcement is of ours.
    source_announced_ = source_ != nullptr && offer != nullptr;
    ++changes_;
  }
  announced_.notify_all();
  notify();
}

void WaylandSession::on_primary_selection(zwlr_data_control_offer_v1* offer) {
  // PRIMARY is not watched: only what the user copies on purpose is kept.
  if (offer == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    introduced_.erase(offer);
  }
  zwlr_data_control_offer_v1_destroy(offer);
}

void WaylandSession::on_device_finished() {
  log_line("the Wayland compositor ended the clipboard's watch (the seat went away)");
  mark_dead();
}

void WaylandSession::on_source_send(zwlr_data_control_source_v1* source, const char*, int fd) {
  std::shared_ptr<const std::string> text;
  {
    std::lock_guard lock(mutex_);
    if (source == source_) text = source_text_;
    if (source == primary_source_) text = primary_text_;
  }
  if (!text) {
    close(fd);
    return;
  }
  serve_text(std::move(text), fd);
}

void WaylandSession::on_source_cancelled(zwlr_data_control_source_v1* source) {
  {
    std::lock_guard lock(mutex_);
    if (source == source_) {
      source_ = nullptr;
      source_text_.reset();
      source_announced_ = false;
    }
    if (source == primary_source_) {
      primary_source_ = nullptr;
      primary_text_.reset();
    }
  }
  zwlr_data_control_source_v1_destroy(source);
}

WaylandSession::Selection WaylandSession::selection() {
  std::lock_guard lock(mutex_);
  Selection s;
  s.counter = changes_.load();
  s.offered = offer_ != nullptr;
  s.mime_types = offer_types_;
  if (source_announced_ && source_text_) s.own_text = *source_text_;
  return s;
}

std::optional<UniqueFd> WaylandSession::receive(std::uint32_t counter, const std::string& mime_type) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  {
    std::lock_guard lock(mutex_);
    if (offer_ == nullptr || changes_.load() != counter) return std::nullopt;
    zwlr_data_control_offer_v1_receive(offer_, mime_type.c_str(), write_end.get());
  }
  // The request carries a copy of the descriptor; ours must close for the reader to see
  // the end of the data.
  wl_display_flush(display_);
  return read_end;
}

Status WaylandSession::set_selection(std::string_view text) {
  if (!alive_ || device_ == nullptr) return Error{"there is no connection to the Wayland compositor"};
  auto shared = std::make_shared<const std::string>(text);
  std::unique_lock lock(mutex_);
  auto* source = reinterpret_cast<zwlr_data_control_source_v1*>(create_from_manager(
      data_manager_, ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE, ext_data_control_, nullptr));
  zwlr_data_control_source_v1_add_listener(source, &source_listener, this);
  for (const char* type : offered_types) zwlr_data_control_source_v1_offer(source, type);
  // The previous source stays until the compositor cancels it.
  source_ = source;
  source_text_ = shared;
  source_announced_ = false;
  zwlr_data_control_device_v1_set_selection(device_, source);
  wl_display_flush(display_);
  if (!announced_.wait_for(lock, announce_wait,
                           [&] { return source_announced_ || source_ != source || !alive_; })) {
    return Error{"the Wayland compositor did not answer in time"};
  }
  if (source_ != source) return Error{"another application took the clipboard at once"};
  if (!alive_) return Error{"the connection to the Wayland compositor was lost"};
  return {};
}

Status WaylandSession::offer_primary() {
  if (!alive_ || device_ == nullptr) return Error{"there is no connection to the Wayland compositor"};
  std::lock_guard lock(mutex_);
  if (!source_text_ || !source_announced_) return Error{"the program does not own the clipboard"};
  if (!ext_data_control_ && zwlr_data_control_device_v1_get_version(device_) < 2) {
    return Error{"the compositor has no PRIMARY for clipboard tools"};
  }
  auto* primary = reinterpret_cast<zwlr_data_control_source_v1*>(create_from_manager(
      data_manager_, ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE, ext_data_control_, nullptr));
  zwlr_data_control_source_v1_add_listener(primary, &source_listener, this);
  for (const char* type : offered_types) zwlr_data_control_source_v1_offer(primary, type);
  primary_source_ = primary;
  primary_text_ = source_text_;
  zwlr_data_control_device_v1_set_primary_selection(device_, primary);
  wl_display_flush(display_);
  return {};
}

// --- Key presses ---

bool WaylandSession::upload_keymap() {
  auto keys = std::make_unique<KeyState>();
  keys->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (keys->context == nullptr) return false;
  // A US layout: the paste keys are named by their place on it, whatever layout the
  // user's own keyboard has.
  xkb_rule_names names{.rules = "evdev", .model = "pc105", .layout = "us", .variant = "", .options = ""};
  keys->keymap = xkb_keymap_new_from_names(keys->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keys->keymap == nullptr) return false;
  keys->state = xkb_state_new(keys->keymap);
  if (keys->state == nullptr) return false;
  char* text = xkb_keymap_get_as_string(keys->keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (text == nullptr) return false;
  const std::size_t size = std::strlen(text) + 1;
  UniqueFd fd(memfd_create("larkspan-keymap", MFD_CLOEXEC));
  bool written = fd && ::write(fd.get(), text, size) == static_cast<ssize_t>(size);
  std::free(text);
  if (!written) return false;
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd.get(),
                                 static_cast<std::uint32_t>(size));
  key_state_ = std::move(keys);
  return true;
}

std::uint32_t WaylandSession::send_keys(std::span<const WaylandKey> keys) {
  if (keyboard_ == nullptr || !alive_) return 0;
  std::lock_guard lock(keys_mutex_);
  xkb_state* state = key_state_->state;
  std::uint32_t sent = 0;
  for (const WaylandKey& key : keys) {
    const std::uint32_t time = now_ms();
    zwp_virtual_keyboard_v1_key(keyboard_, time, key.code,
                                key.down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // xkb numbers keys 8 above the kernel's codes.
    if (xkb_state_update_key(state, key.code + 8, key.down ? XKB_KEY_DOWN : XKB_KEY_UP) != 0) {
      zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                        xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                        xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                        xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    ++sent;
  }
  if (wl_display_flush(display_) < 0) return 0;
  return alive_ ? sent : 0;
}

// --- The windows ---

void WaylandSession::on_toplevel(zwlr_foreign_toplevel_handle_v1* handle) {
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevel_listener, this);
  std::lock_guard lock(mutex_);
  toplevels_[handle];
}

void WaylandSession::on_toplevel_app_id(zwlr_foreign_toplevel_handle_v1* handle, const char* app_id) {
  std::lock_guard lock(mutex_);
  toplevels_[handle].app_id = app_id;
}

void WaylandSession::on_toplevel_state(zwlr_foreign_toplevel_handle_v1* handle, bool activated) {
  std::lock_guard lock(mutex_);
  toplevels_[handle].activated = activated;
}

void WaylandSession::on_toplevel_closed(zwlr_foreign_toplevel_handle_v1* handle) {
  {
    std::lock_guard lock(mutex_);
    toplevels_.erase(handle);
  }
  zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

std::optional<std::string> WaylandSession::focused_app_id() {
  std::lock_guard lock(mutex_);
  for (const auto& [handle, toplevel] : toplevels_) {
    if (toplevel.activated && !toplevel.app_id.empty()) return toplevel.app_id;
  }
  return std::nullopt;
}

}  // namespace larkspan::linux_backend
