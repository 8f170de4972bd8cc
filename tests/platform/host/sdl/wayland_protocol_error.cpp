/*
 * Sends an invalid request over SDL's own Wayland connection, without awaiting the compositor's
 * reply.
 */
#include "tests/platform/host/sdl/wayland_protocol_error.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

namespace testing_support {

bool CauseWaylandProtocolError(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads this version, so it is set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
  wl_surface_set_buffer_scale(info.info.wl.surface, 0);
  // The request stays in the client's buffer until flushed.
  return wl_display_flush(info.info.wl.display) >= 0;
}

}  // namespace testing_support
