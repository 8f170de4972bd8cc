// xcb answers errors as values rather than ending the process, and a connection of our
// own is never touched by SDL.
#include "platform/host/sdl/x11_focus.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

xcb_connection_t* ConnectToScreen(std::uint32_t* root) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {  // DISPLAY names a screen the server does not have
    xcb_disconnect(connection);
    return nullptr;
  }
  *root = screens.data->root;
  return connection;
}

void GiveFocus(xcb_connection_t* connection, std::uint32_t window) {
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  xcb_flush(connection);
}

bool ConnectionLost(xcb_connection_t* connection) {
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  return xcb_connection_has_error(connection) != 0;
}

X11DisplayWatch::~X11DisplayWatch() {
  if (connection_) xcb_disconnect(connection_);
}

}  // namespace platform
