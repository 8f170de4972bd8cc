// Keyboard focus for a message box on an X display with no window manager. There nobody
// gives a new window the focus, so Return would not reach SDL's box; while one of these
// lives it watches for a top-level window with the given title to be mapped and gives it
// the focus. Under a window manager the box is put in a frame and the manager decides,
// so nothing is done. Without an X display, or with no thread to spare, it does nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct xcb_connection_t;

namespace platform {

// A connection of our own to the X display DISPLAY names, and the root window of its
// screen; null when there is none (no DISPLAY, no server, a screen the server lacks).
xcb_connection_t* ConnectToScreen(std::uint32_t* root);
// Gives the keyboard focus to the window; when the window goes, the keyboard follows the pointer.
void GiveFocus(xcb_connection_t* connection, std::uint32_t window);
// Whether the connection is broken (the server gone), after a round trip to find out.
bool ConnectionLost(xcb_connection_t* connection);

class X11BoxFocus {
 public:
  // Subscribes to the mappings before the box is shown, so its mapping cannot be missed.
  explicit X11BoxFocus(const char* title);
  ~X11BoxFocus();
  X11BoxFocus(const X11BoxFocus&) = delete;
  X11BoxFocus& operator=(const X11BoxFocus&) = delete;

  // Starts the thread that gives the box the focus: once the box's process exists, as no
  // process should be forked while another thread runs.
  void Start();

  // Whether the X display went away while the box was up.
  bool DisplayLost() const { return connection_ && ConnectionLost(connection_); }

 private:
  void Watch();

  std::string title_;
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

}  // namespace platform
