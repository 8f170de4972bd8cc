// The display connection of an SDL window, waited on for input. SDL_WaitEvent is not used
// where this is: on X11, SDL 2 wakes its own wait with a message sent to the window from a
// second connection of its own, which the server may take only after the window is gone,
// and Xlib then ends the process for the bad window.
#pragma once

struct SDL_Window;
struct _XDisplay;
struct wl_display;

namespace platform {

class DisplayInput {
 public:
  // Knows nothing of a window on neither X11 nor Wayland.
  explicit DisplayInput(SDL_Window* window);

  bool Known() const { return fd_ >= 0; }

  // Waits until the display sends something, at most that long (-1: for ever); false when
  // the connection is closed.
  bool Wait(int milliseconds) const;

 private:
  _XDisplay* x11_ = nullptr;
  wl_display* wayland_ = nullptr;
  int fd_ = -1;
};

}  // namespace platform
