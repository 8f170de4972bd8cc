/*
 * Asks the compositor, over short-lived connections, what it offers. Both queries listen to the
 * registry and let round trips run the callbacks, which write into a struct on the caller's stack.
 * One query notes whether an output and a seat are announced; the other binds the seats and
 * gathers their capabilities. Failing to connect or to get an answer never counts as a lack.
 */
#include "platform/host/sdl/wayland/wayland_probe.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <vector>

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

// The seats bound, and their capabilities.
struct Seats {
  std::vector<wl_seat*> bound;
  std::uint32_t capabilities = 0;  // of all of them
};

void OnSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
  // Merged, not assigned, so a seat without a keyboard can't hide another's: pointer 1 and
  // keyboard 2 give 3.
  static_cast<Seats*>(data)->capabilities |= capabilities;
}

void OnSeatName(void*, wl_seat*, const char*) {}

constexpr wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

void OnSeatGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                  std::uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) != 0) return;
  auto* seats = static_cast<Seats*>(data);
  // Version 1 already carries capabilities; the name event comes only from version 2.
  auto* seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  wl_seat_add_listener(seat, &kSeatListener, seats);
  seats->bound.push_back(seat);
}

constexpr wl_registry_listener kSeatRegistryListener = {OnSeatGlobal, OnGlobalRemoved};

}  // namespace

const char* WaylandCompositorLack() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  Offered offered;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &offered);
  // The registry's announcements arrive before the round trip ends, so both flags are settled
  // here.
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return nullptr;
  // Output is tested first, so a compositor lacking both is reported as "no output".
  if (!offered.output) return "no output";
  if (!offered.seat) return "no seat";
  return nullptr;
}

bool SeatHasKeyboard(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version before filling the struct.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return true;
  // On a connection of its own: nothing is read from SDL's for it.
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return true;
  wl_registry* registry = wl_display_get_registry(display);
  Seats seats;
  wl_registry_add_listener(registry, &kSeatRegistryListener, &seats);
  // The first answer names the seats, the second brings their capabilities.
  const bool answered = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
  // The proxies go before the connection they belong to.
  for (wl_seat* seat : seats.bound) wl_seat_destroy(seat);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  // An unanswered query counts as having a keyboard.
  return !answered || (seats.capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
}

}  // namespace platform
