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
// Asks for the X11 window to be shown full screen (_NET_WM_STATE_FULLSCREEN), for a window
// manager to cover the whole screen with it, panels too: an unmapped window is marked so
// for when it is mapped, a mapped one is asked for by a message to the root. Done when this
// returns, so a map sent afterwards on another connection comes after it.
void AskFullScreen(SDL_Window* window);
// Whether the connection is broken (the server gone), after a round trip to find out.
bool ConnectionLost(xcb_connection_t* connection);

// While one lives, a window of our own covers the whole X screen, above every other, without
// drawing: the screen keeps showing what it showed, whatever windows beneath it do (a window
// taken down and made again). When it goes, the windows under it are told to draw again.
// Nothing on a display that is not X11.
class X11ScreenCover {
 public:
  X11ScreenCover();
  ~X11ScreenCover();
  X11ScreenCover(const X11ScreenCover&) = delete;
  X11ScreenCover& operator=(const X11ScreenCover&) = delete;

 private:
  std::uint32_t root_ = 0;
  xcb_connection_t* connection_;
  std::uint32_t window_ = 0;
};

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
