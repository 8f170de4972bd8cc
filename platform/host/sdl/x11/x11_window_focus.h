// Keyboard focus for the program's window on an X display with no window manager, where
// nobody else gives it: the window takes the focus when it is mapped again or clicked,
// and when the window that took the focus from it went away and left the focus to
// nobody (the root window, the pointer's window or none). A window the user gave the
// focus to keeps it. Where a window manager runs (the root's _NET_SUPPORTING_WM_CHECK
// names a live window), the manager decides and nothing is done.
//
// It works on an xcb connection of its own; a thread watches that connection for the
// focus going away with its holder, since the program may be waiting in SDL then. When
// the display is lost, it stops using the connection. The thread sleeps until an event
// comes or the watch ends, which wakes it at once. It also sees the window destroyed, which
// ends the process as the window's loss does (x11_errors.h) while SDL may wait for ever on
// a window that is gone; not when the server closed the program's own connection first
// (xkill, the server ending), which SDL's loss of the display tells.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

struct SDL_Window;
struct xcb_connection_t;

namespace platform {

class X11WindowFocus {
 public:
  // Does nothing for a window that is not on X11.
  explicit X11WindowFocus(SDL_Window* window);
  ~X11WindowFocus();
  X11WindowFocus(const X11WindowFocus&) = delete;
  X11WindowFocus& operator=(const X11WindowFocus&) = delete;

  // The window was mapped again or clicked: it takes the focus, unless a window
  // manager runs.
  void Take();
  // A window manager runs on the window's display (false for a window not on X11).
  bool ManagerRuns();
  // Asks the server, in a round trip, whether the window still exists; where another
  // program destroyed it, ends the process as the window's loss does. SDL may tell the
  // window unmapped before any sign of its end reaches the program.
  void EndIfDestroyed();

 private:
  std::uint32_t Focus();
  bool Unheld(std::uint32_t focus) const;
  bool DisplayClosed() const;  // SDL's connection, by the server  // the focus is with nobody in particular
  std::uint32_t TopLevel(std::uint32_t window);
  void Watch();

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint32_t window_ = 0;
  int displayInput_ = -1;        // SDL's own connection to the display
  std::uint32_t checkAtom_ = 0;  // _NET_SUPPORTING_WM_CHECK
  std::uint32_t holder_ = 0;     // the top-level window last seen with the focus (watcher only)
  std::atomic<bool> stop_{false};
  int wake_ = -1;  // an eventfd written when the watch ends
  std::thread watcher_;
};

}  // namespace platform
