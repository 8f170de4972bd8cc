#include "platform/host/sdl/x11/x11_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

std::atomic<std::uint32_t> ownWindow{0};
std::atomic<std::uint32_t> boxWindow{0};  // a message box's, while it is up
std::atomic<bool> closing{false};         // the host is destroying the window itself
std::atomic<bool> otherErrorWritten{false};

// The core protocol's error names, by code; an extension's errors have codes of 128 on.
const char* ErrorName(unsigned code) {
  static constexpr const char* kNames[] = {
      "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
      "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
      "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
  return code > 0 && code < sizeof kNames / sizeof kNames[0] ? kNames[code] : nullptr;
}

int OnXError(Display*, XErrorEvent* error) {
  NoteXError(error->error_code, static_cast<std::uint32_t>(error->resourceid), error->request_code,
             error->minor_code);
  return 0;
}

}  // namespace

void HandleXErrors() {
  XSetErrorHandler(OnXError);
}

void WatchOwnXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  ownWindow = static_cast<std::uint32_t>(info.info.x11.window);
  closing = false;
  // Every X event SDL reads is also given to the host, which looks for the DestroyNotify.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void WatchXBoxWindow(SDL_Window* box) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(box, &info) || info.subsystem != SDL_SYSWM_X11) return;
  boxWindow = static_cast<std::uint32_t>(info.info.x11.window);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void ClosingXBoxWindow() {
  boxWindow = 0;
}

bool NoteOwnXWindowLoss(unsigned code, std::uint32_t resource) {
  if ((code != BadWindow && code != BadDrawable) || resource == 0) return false;
  // The box first: shown in a process of its own after the program's window went, on a
  // connection that may be given the same window numbers as the program's was.
  const bool box = resource == boxWindow;
  if (!box && resource != ownWindow) return false;
  if (!box && closing) return true;
  const char* what = box ? "message box" : "window";
  // Seen by SDL's thread and the focus watcher's at once, it is told once: the other waits
  // for the end.
  static std::atomic<bool> told{false};
  if (told.exchange(true)) {
    for (;;) pause();
  }
  std::fprintf(stderr, "sdl host: the %s was destroyed by another program; ending as if it were closed\n",
               what);
  std::fflush(nullptr);
  _exit(0);
}

void ClosingOwnXWindow() {
  closing = true;
}

void NoteXError(unsigned code, std::uint32_t resource, unsigned major, unsigned minor) {
  if (NoteOwnXWindowLoss(code, resource) || otherErrorWritten.exchange(true)) return;
  char name[16];
  if (!ErrorName(code)) std::snprintf(name, sizeof name, "error %u", code);
  std::fprintf(stderr,
               "sdl host: X error %s (request %u.%u, resource 0x%x); going on (later X errors are not "
               "written)\n",
               ErrorName(code) ? ErrorName(code) : name, major, minor, static_cast<unsigned>(resource));
  std::fflush(stderr);
}

void NoteXEvent(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != DestroyNotify) return;
  const auto window = static_cast<std::uint32_t>(message.msg.x11.event.xdestroywindow.window);
  NoteOwnXWindowLoss(BadWindow, window);
}

}  // namespace platform
