// The display connection going away (the X server or the Wayland compositor ended) while
// the program runs. The host then ends the program as if its window were closed: one line
// on standard error, WM_CLOSE, the normal release of everything, exit code 0.
//
// Xlib ends the process itself (exit code 1) once its IO error handler returns, unless
// the display's exit was taken over beforehand; after that its calls on the lost display
// return at once. SDL's Wayland driver sends SDL_QUIT when the compositor goes away.
#pragma once

struct SDL_Window;

namespace platform {

// Installs the IO error handler that notices a lost X display, and ignores SIGPIPE unless
// it is handled already; call once SDL's video is up. On a lost display the handler wakes
// SDL's event wait with an SDL_QUIT, and the program is given two seconds to end that way
// before it is ended with exit code 0 (a wait of SDL's on the lost server never ends).
void WatchDisplayConnection();
// Takes over Xlib's exit for the display of the window, SDL's own, so that the program
// carries on after a loss; a window not on X11 needs nothing.
void TakeOverDisplayExit(SDL_Window* window);
// The display taken over is closed (SDL's video stopped).
void ForgetDisplay();
// While one lives, a lost X display ends the process at once with the one line and exit
// code 0: the host is taking its window or video down, and SDL's waits for the server on
// that way would never end.
class EndAtOnceOnLoss {
 public:
  EndAtOnceOnLoss();
  ~EndAtOnceOnLoss();
  EndAtOnceOnLoss(const EndAtOnceOnLoss&) = delete;
  EndAtOnceOnLoss& operator=(const EndAtOnceOnLoss&) = delete;
};
// Whether SDL's X display was lost. SDL's X11 driver then waits for ever on its way out
// (for the window's unmapping as it destroys it), so its windows and video are left as
// they are: the process ends soon after.
bool XDisplayLost();
// Whether the display connection was lost: the X display, or the Wayland display of
// the window (a protocol error is no loss: the connection ends because this program erred).
bool DisplayWentAway(SDL_Window* window);
// Whether the Wayland display of the window ended the connection for a protocol error.
// SDL then sends SDL_QUIT too, and the host ends the program as for a lost display.
bool WaylandProtocolError(SDL_Window* window);
// Writes the one line saying the display went away (or, where the X server still takes
// connections, that it closed the program's, as xkill makes it do), the first time only.
void ReportDisplayLoss();
// Writes the one line naming the protocol error with the Wayland library's own message.
void ReportWaylandProtocolError();

}  // namespace platform
