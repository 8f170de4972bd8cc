// Connections of our own to the X display, apart from SDL's: for giving a window the
// keyboard focus where no window manager does (x11_window_focus.h), for asking a window
// manager to show a window full screen, and for telling whether the display went away.
#pragma once

#include <cstdint>

struct SDL_Window;
struct xcb_connection_t;

namespace platform {

// A connection of our own to the X display DISPLAY names, and the root window of its
// screen; null when there is none (no DISPLAY, no server, a screen the server lacks).
xcb_connection_t* ConnectToScreen(std::uint32_t* root);
// Gives the keyboard focus to the window; when the window goes, the keyboard follows the pointer.
void GiveFocus(xcb_connection_t* connection, std::uint32_t window);
// Marks the unmapped X11 window as one to be shown full screen (_NET_WM_STATE_FULLSCREEN), for
// a window manager to cover the whole screen with it, panels too, when it is mapped;
// done when this returns, so a map sent afterwards on another connection comes after it.
void AskFullScreen(SDL_Window* window);
// Whether the connection is broken (the server gone), after a round trip to find out.
bool ConnectionLost(xcb_connection_t* connection);

// A connection of our own to the X display while one lives, to tell whether the display
// went away meanwhile (as under a message box, whose own connection is in its child).
class X11DisplayWatch {
 public:
  X11DisplayWatch() : connection_(ConnectToScreen(&root_)) {}
  ~X11DisplayWatch();
  X11DisplayWatch(const X11DisplayWatch&) = delete;
  X11DisplayWatch& operator=(const X11DisplayWatch&) = delete;

  bool Lost() const { return connection_ && ConnectionLost(connection_); }

 private:
  std::uint32_t root_ = 0;
  xcb_connection_t* connection_;
};

}  // namespace platform
