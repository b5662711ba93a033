// A Wayland application that copies, for the Wayland tests: sets the compositor's
// clipboard (through data control, so without a window) to a source that offers each
// given MIME type with its own content, as password managers offer their marker type
// beside the text, and serves it until another client takes the clipboard over.
//
// usage: wayland_copy TYPE CONTENT [TYPE CONTENT]...
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "wlr-data-control-unstable-v1-client.h"

namespace {

struct State {
  wl_seat* seat = nullptr;
  zwlr_data_control_manager_v1* manager = nullptr;
  std::map<std::string, std::string> offered;
  bool cancelled = false;
};

const wl_registry_listener registry_listener{
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
          auto* state = static_cast<State*>(data);
          if (std::strcmp(interface, wl_seat_interface.name) == 0 && state->seat == nullptr) {
            state->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
          } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
            state->manager = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
          }
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const zwlr_data_control_source_v1_listener source_listener{
    .send =
        [](void* data, zwlr_data_control_source_v1*, const char* mime_type, std::int32_t fd) {
          auto* state = static_cast<State*>(data);
          const std::string& content = state->offered[mime_type];
          (void)!write(fd, content.data(), content.size());
          close(fd);
        },
    .cancelled = [](void* data,
                    zwlr_data_control_source_v1*) { static_cast<State*>(data)->cancelled = true; },
};

}  // namespace

int main(int argc, char** argv) {
  State state;
  if (argc < 3 || argc % 2 == 0) {
    std::fputs("usage: wayland_copy TYPE CONTENT [TYPE CONTENT]...\n", stderr);
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) state.offered[argv[i]] = argv[i + 1];
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return 1;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &state);
  wl_display_roundtrip(display);
  if (state.seat == nullptr || state.manager == nullptr) {
    std::fputs("wayland_copy: the compositor offers no data control\n", stderr);
    return 1;
  }
  zwlr_data_control_device_v1* device =
      zwlr_data_control_manager_v1_get_data_device(state.manager, state.seat);
  zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(state.manager);
  zwlr_data_control_source_v1_add_listener(source, &source_listener, &state);
  for (const auto& [type, content] : state.offered) zwlr_data_control_source_v1_offer(source, type.c_str());
  zwlr_data_control_device_v1_set_selection(device, source);
  while (!state.cancelled && wl_display_dispatch(display) >= 0) {}
  zwlr_data_control_source_v1_destroy(source);
  zwlr_data_control_device_v1_destroy(device);
  wl_display_disconnect(display);
  return 0;
}
