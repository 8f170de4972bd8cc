// Watches the root window's children on a connection of its own: xcb answers errors as
// values rather than ending the process, and the thread never touches SDL's connection.
#include "platform/sdl/x11_focus.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace platform {
namespace {

// The window's name (WM_NAME), or empty.
std::string WindowName(xcb_connection_t* c, xcb_window_t window) {
  xcb_get_property_cookie_t cookie =
      xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
  std::string name;
  if (reply) {
    name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply));
    std::free(reply);
  }
  return name;
}

}  // namespace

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

X11BoxFocus::X11BoxFocus(const char* title) : title_(title) {
  connection_ = ConnectToScreen(&root_);
  if (!connection_) return;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  // A round trip: the server watches for us before the box can be mapped.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11BoxFocus::Start() {
  if (!connection_) return;
  try {
    watcher_ = std::thread([this] { Watch(); });
  } catch (const std::exception&) {
    // No thread to spare (a process limit, or no memory for its stack): the box is shown
    // without anyone giving it the focus.
  }
}

X11BoxFocus::~X11BoxFocus() {
  stop_ = true;
  if (watcher_.joinable()) watcher_.join();
  if (connection_) xcb_disconnect(connection_);
}

void X11BoxFocus::Watch() {
  pollfd input = {xcb_get_file_descriptor(connection_), POLLIN, 0};
  while (!stop_ && !xcb_connection_has_error(connection_)) {
    poll(&input, 1, 50);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
      const bool found = (event->response_type & 0x7F) == XCB_MAP_NOTIFY && map->event == root_ &&
                         !map->override_redirect && WindowName(connection_, map->window) == title_;
      if (found) {
        GiveFocus(connection_, map->window);
      }
      std::free(event);
      if (found) return;
    }
  }
}

}  // namespace platform
