#include "platform/host/sdl/x11/display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string_view>

namespace platform {
namespace {

pid_t watcher = 0;             // the process that installed the handler
Display* takenOver = nullptr;  // SDL's display, whose exit is ours
bool xDisplayLost = false;
volatile std::sig_atomic_t reported = 0;
int endingAtOnce = 0;  // EndAtOnceOnLoss guards alive
char lossLine[256];    // the line ReportDisplayLoss writes
int lossLineLength = 0;

// How long the program has to end after its X display was lost before it is ended. Xlib
// carries on after a loss, but a wait of SDL's for an event from the server (as when a
// window is destroyed) then never ends: a loss in the middle of one would hang for ever.
constexpr unsigned kSecondsToEnd = 2;

void EndNow(int) {
  if (!reported) {
    reported = 1;
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, lossLine, lossLineLength);
  }
  _exit(0);
}

// Whether the X server of the display still takes a connection: then it closed the lost
// one itself, as it does for a client that xkill names.
bool ServerStillThere(Display* display) {
  xcb_connection_t* connection = xcb_connect(DisplayString(display), nullptr);
  const bool there = !xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  return there;
}

// `lostX`: the X display whose connection was lost, else null.
void FormatLossLine(Display* lostX) {
  const char* x = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const bool closed = lostX && ServerStillThere(lostX);
  const int length = std::snprintf(
      lossLine, sizeof lossLine, "sdl host: %s (%s \"%s\"); ending as if the window were closed\n",
      closed ? "the X server closed the program's connection, as xkill does" : "the display went away",
      driver == "wayland" ? "WAYLAND_DISPLAY" : "DISPLAY",
      driver == "wayland" ? (wayland ? wayland : "") : (x ? x : ""));
  lossLineLength = length < 0 ? 0 : length < int(sizeof lossLine) ? length : int(sizeof lossLine) - 1;
}

void CarryOn(Display*, void*) {}

int OnIoError(Display* display) {
  // SDL shows its message box in a child process with a display of its own; the child
  // ends quietly and the parent, finding its own connection lost too, says so.
  if (getpid() != watcher) _exit(1);
  xDisplayLost = true;
  FormatLossLine(display);
  if (endingAtOnce > 0) EndNow(0);
  if (display != takenOver) {
    // A display opened before the program's window existed: Xlib would end the process
    // on return, and nothing is there to release yet.
    ReportDisplayLoss();
    _exit(0);
  }
  SDL_Event quit = {};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  struct sigaction end = {};
  end.sa_handler = EndNow;
  sigaction(SIGALRM, &end, nullptr);
  alarm(kSecondsToEnd);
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

EndAtOnceOnLoss::EndAtOnceOnLoss() {
  ++endingAtOnce;
}

EndAtOnceOnLoss::~EndAtOnceOnLoss() {
  --endingAtOnce;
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
  if (lossLineLength == 0) FormatLossLine(nullptr);
  reported = 1;
  std::fputs(lossLine, stderr);
  std::fflush(stderr);
}

}  // namespace platform
