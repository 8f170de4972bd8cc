#include "platform/host/sdl/x11/x11_window_focus.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/host/sdl/process/closing_signals.h"
#include "platform/host/sdl/x11/own_connections.h"
#include "platform/host/sdl/x11/x11_errors.h"

namespace platform {

X11WindowFocus::X11WindowFocus(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  connection_ = ConnectToScreen(&root_);
  if (!connection_) return;
  window_ = static_cast<std::uint32_t>(info.info.x11.window);
  displayInput_ = ConnectionNumber(info.info.x11.display);
  constexpr const char* kCheck = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, std::strlen(kCheck), kCheck), nullptr);
  checkAtom_ = atom ? atom->atom : 0;
  std::free(atom);
  // Focus changes to and from the root and the window tell who holds the focus; the
  // root's children being unmapped tell when the holder goes; the window's structure, when
  // it is destroyed, wherever a window manager put it.
  const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
  const std::uint32_t windowMask = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootMask);
  xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &windowMask);
  holder_ = TopLevel(Focus());
  // No way to wake the watcher, no watcher: the window still takes the focus when mapped or clicked.
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) return;
  const ClosingSignalsBlocked blocked;  // they are the main thread's to take
  try {
    watcher_ = std::thread([this] { Watch(); });
  } catch (const std::system_error&) {
    // No thread to spare: the window still takes the focus when mapped or clicked.
  }
}

X11WindowFocus::~X11WindowFocus() {
  stop_ = true;
  if (watcher_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    watcher_.join();
  }
  if (wake_ >= 0) close(wake_);
  if (connection_) xcb_disconnect(connection_);
}

void X11WindowFocus::Take() {
  if (!connection_ || xcb_connection_has_error(connection_) || ManagerRuns()) return;
  GiveFocus(connection_, window_);
}

// The root's _NET_SUPPORTING_WM_CHECK names a window that exists.
bool X11WindowFocus::ManagerRuns() {
  if (!connection_ || checkAtom_ == 0) return false;
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, root_, checkAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr);
  std::uint32_t check = 0;
  if (property && xcb_get_property_value_length(property) == 4) {
    std::memcpy(&check, xcb_get_property_value(property), 4);
  }
  std::free(property);
  if (check == 0) return false;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, check), nullptr);
  std::free(attributes);
  return attributes != nullptr;
}

void X11WindowFocus::EndIfDestroyed() {
  if (!connection_ || xcb_connection_has_error(connection_)) return;
  xcb_generic_error_t* error = nullptr;
  std::free(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window_), &error));
  if (error) NoteOwnXWindowLoss(error->error_code, window_);
  std::free(error);
}

// The server closes a client's connection before it destroys the client's windows.
bool X11WindowFocus::DisplayClosed() const {
  pollfd input = {displayInput_, POLLRDHUP, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::uint32_t X11WindowFocus::Focus() {
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
  const std::uint32_t focus = reply ? reply->focus : XCB_NONE;
  std::free(reply);
  return focus;
}

bool X11WindowFocus::Unheld(std::uint32_t focus) const {
  return focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root_;
}

// The root's child that holds the window; 0 for nobody in particular or a window gone.
std::uint32_t X11WindowFocus::TopLevel(std::uint32_t window) {
  while (!Unheld(window)) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    const std::uint32_t parent = tree ? tree->parent : XCB_NONE;
    std::free(tree);
    if (parent == root_) return window;
    window = parent;
  }
  return 0;
}

void X11WindowFocus::Watch() {
  // The X connection, and the wake-up that ends the watch at once.
  pollfd inputs[] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}};
  while (!stop_ && !xcb_connection_has_error(connection_)) {
    poll(inputs, 2, -1);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      const int type = event->response_type & 0x7F;
      if (type == 0) {
        // A window asked after (the focus's holder, the manager's check window) may be gone.
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        NoteOwnXWindowLoss(error->error_code, error->resource_id);
      } else if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
        // A window that got the focus is its holder; the focus falling to nobody keeps
        // the holder it had, to be matched with the window that goes.
        if (const std::uint32_t top = TopLevel(Focus())) holder_ = top;
      } else if (type == XCB_DESTROY_NOTIFY) {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (destroyed->window == window_ && !DisplayClosed()) NoteOwnXWindowLoss(XCB_WINDOW, window_);
      } else if (type == XCB_UNMAP_NOTIFY) {
        const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        if (unmap->event == root_ && unmap->window == holder_ && holder_ != window_) {
          holder_ = 0;
          if (Unheld(Focus())) Take();
        }
      }
      std::free(event);
    }
  }
}

}  // namespace platform
