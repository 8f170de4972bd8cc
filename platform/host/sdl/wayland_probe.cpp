/*
 * Connects briefly to the compositor and names the first thing missing from its registry, an
 * output before a seat. The listener sets flags in a local struct while the round trip runs, and
 * the connection is closed before they are read.
 */
#include "platform/host/sdl/wayland_probe.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

struct Offered {
  bool output = false;
  bool seat = false;
};

void OnGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  auto* offered = static_cast<Offered*>(data);
  if (std::strcmp(interface, wl_output_interface.name) == 0) offered->output = true;
  if (std::strcmp(interface, wl_seat_interface.name) == 0) offered->seat = true;
}

void OnGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kListener = {OnGlobal, OnGlobalRemoved};

}  // namespace

const char* WaylandCompositorLack() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  Offered offered;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &offered);
  // Callbacks run only inside this call, while the struct they write to is still alive.
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  // Without this, a broken connection would pass for a missing output.
  if (!answered) return nullptr;
  if (!offered.output) return "no output";
  if (!offered.seat) return "no seat";
  return nullptr;
}

}  // namespace platform
