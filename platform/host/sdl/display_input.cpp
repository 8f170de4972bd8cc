#include "platform/host/sdl/display_input.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>

namespace platform {

DisplayInput::DisplayInput(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return;
  if (info.subsystem == SDL_SYSWM_X11) {
    x11_ = info.info.x11.display;
    fd_ = ConnectionNumber(x11_);
  } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
    wayland_ = info.info.wl.display;
    fd_ = wl_display_get_fd(wayland_);
  }
}

bool DisplayInput::Wait(int milliseconds) const {
  if (x11_) XFlush(x11_);
  // A thread of SDL's own may read the Wayland connection for its queue, and with it what
  // comes for SDL's queue: this wait takes part as a reader, so that no other reads until
  // it has read or given up, and what comes wakes it. What is queued already is SDL's to
  // take at once.
  if (wayland_ && wl_display_prepare_read(wayland_) != 0) return true;
  if (wayland_) wl_display_flush(wayland_);
  pollfd input = {fd_, POLLIN, 0};
  while (poll(&input, 1, milliseconds) < 0 && errno == EINTR) {
  }
  const bool open = (input.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
  if (!wayland_) return open;
  if (open && (input.revents & POLLIN) != 0) return wl_display_read_events(wayland_) == 0;
  wl_display_cancel_read(wayland_);
  return open;
}

}  // namespace platform
