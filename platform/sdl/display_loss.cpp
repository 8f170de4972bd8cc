#include "platform/sdl/display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <string_view>


namespace platform {
namespace {

pid_t watcher = 0;             // the process that installed the handler
Display* takenOver = nullptr;  // SDL's display, whose exit is ours
bool xDisplayLost = false;
bool reported = false;

void CarryOn(Display*, void*) {}

int OnIoError(Display* display) {
  // SDL shows its message box in a child process with a display of its own; the child
  // ends quietly and the parent, finding its own connection lost too, says so.
  if (getpid() != watcher) _exit(1);
  xDisplayLost = true;
  if (display != takenOver) {
    // A display opened before the program's window existed: Xlib would end the process
    // on return, and nothing is there to release yet.
    ReportDisplayLoss();
    _exit(0);
  }
  SDL_Event quit = {};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  return 0;
}

}  // namespace

void WatchDisplayConnection() {
  if (watcher != 0) return;
  watcher = getpid();
  XSetIOErrorHandler(OnIoError);
  // xcb writes to the X server's socket without MSG_NOSIGNAL: a write to a server gone
  // must fail as an error that the handler above sees, not end the process with SIGPIPE.
  // A handler someone else installed is left alone.
  struct sigaction action = {};
  if (sigaction(SIGPIPE, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, nullptr);
  }
}

void TakeOverDisplayExit(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  takenOver = info.info.x11.display;
  XSetIOErrorExitHandler(takenOver, CarryOn, nullptr);
}

void ForgetDisplay() {
  takenOver = nullptr;
}

bool XDisplayLost() {
  return xDisplayLost;
}

// The error that ended the window's Wayland connection (an errno value), 0 when none did
// or the window is not on Wayland.
int WaylandError(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return 0;
  return wl_display_get_error(info.info.wl.display);
}

bool DisplayWentAway(SDL_Window* window) {
  if (xDisplayLost) return true;
  const int error = WaylandError(window);
  return error != 0 && error != EPROTO;
}

bool WaylandProtocolError(SDL_Window* window) {
  return WaylandError(window) == EPROTO;
}

void ReportWaylandProtocolError() {
  // The Wayland library has already written its own line naming the error.
  std::fprintf(stderr, "sdl host: a Wayland protocol error (above); ending as if the window were closed\n");
  std::fflush(stderr);
}

void ReportDisplayLoss() {
  if (reported) return;
  reported = true;
  const char* x = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  std::fprintf(stderr, "sdl host: the display went away (%s \"%s\"); ending as if the window were closed\n",
               driver == "wayland" ? "WAYLAND_DISPLAY" : "DISPLAY",
               driver == "wayland" ? (wayland ? wayland : "") : (x ? x : ""));
  std::fflush(stderr);
}

}  // namespace platform
