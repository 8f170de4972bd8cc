// xcb answers errors as values rather than ending the process, and a connection of our
// own is never touched by SDL.
#include "platform/host/sdl/x11/own_connections.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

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

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace

void AskFullScreen(SDL_Window* sdlWindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const auto window = static_cast<xcb_window_t>(info.info.x11.window);
  std::uint32_t root = 0;
  xcb_connection_t* connection = ConnectToScreen(&root);
  if (!connection) return;
  const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t fullScreen = Atom(connection, "_NET_WM_STATE_FULLSCREEN");
  if (state != XCB_ATOM_NONE && fullScreen != XCB_ATOM_NONE) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 1, &fullScreen);
    // The window manager's state request: data 0 the action (1, add), data 3 the source (1, an app).
    xcb_client_message_event_t ask = {};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = window;
    ask.type = state;
    ask.data.data32[0] = 1;
    ask.data.data32[1] = fullScreen;
    ask.data.data32[3] = 1;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
  }
  ConnectionLost(connection);  // a round trip: the property is set
  xcb_disconnect(connection);
}

bool ConnectionLost(xcb_connection_t* connection) {
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  return xcb_connection_has_error(connection) != 0;
}

X11ScreenCover::X11ScreenCover() : connection_(ConnectToScreen(&root_)) {
  if (!connection_) return;
  xcb_get_geometry_reply_t* screen =
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
  if (!screen) return;
  // No background: mapped, it leaves the pixels on the screen as they are. Override-redirect:
  // no window manager moves it, gives it a frame or the focus.
  window_ = xcb_generate_id(connection_);
  const std::uint32_t overrideRedirect = 1;
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, screen->width, screen->height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                    &overrideRedirect);
  std::free(screen);
  xcb_map_window(connection_, window_);
  ConnectionLost(connection_);  // a round trip: it covers the screen now
}

X11ScreenCover::~X11ScreenCover() {
  if (!connection_) return;
  if (window_) xcb_destroy_window(connection_, window_);
  xcb_disconnect(connection_);  // sends what is left
}

X11DisplayWatch::~X11DisplayWatch() {
  if (connection_) xcb_disconnect(connection_);
}

}  // namespace platform
