#include "platform/host/sdl/sdl_host.h"

#include <SDL.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/host/sdl/box/modal_box.h"
#include "platform/host/sdl/process/closing_signals.h"
#include "platform/host/sdl/wayland/libdecor_notice.h"
#include "platform/host/sdl/wayland/wayland_messages.h"
#include "platform/host/sdl/wayland/wayland_probe.h"
#include "platform/host/sdl/x11/display_loss.h"
#include "platform/host/sdl/x11/own_connections.h"
#include "platform/host/sdl/x11/x11_background.h"
#include "platform/host/sdl/x11/x11_errors.h"
#include "platform/pixels/pixels.h"

namespace platform {
namespace {

// Whether 16 MB more of address space cannot be had. SDL, short of memory, names what it
// was asking for when it ran out (a parameter it found missing, a driver it did not find).
bool MemoryShort() {
  constexpr std::size_t kProbe = std::size_t{16} << 20;
  void* probe = mmap(nullptr, kProbe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return true;
  munmap(probe, kProbe);
  return false;
}

void ReportSdlError(const char* what) {
  std::fprintf(stderr, "sdl host: %s: %s\n", what,
               MemoryShort() ? "there is not enough memory" : SDL_GetError());
}

bool IsSet(const char* variable) {
  const char* value = SDL_getenv(variable);
  return value && *value;
}

constexpr const char* kNoDisplaySet = "neither DISPLAY nor WAYLAND_DISPLAY is set";

// A variable's value in quotes, or "unset".
std::string Described(const char* variable) {
  return IsSet(variable) ? std::string("\"") + SDL_getenv(variable) + "\"" : "unset";
}

// What the Wayland compositor lacks, where the host left Wayland out for it (wayland_probe.h).
const char* waylandLack = nullptr;

// WAYLAND_DISPLAY's value, and why the host left that compositor out.
std::string DescribedWayland() {
  return Described("WAYLAND_DISPLAY") +
         (waylandLack ? std::string(", a compositor with ") + waylandLack : "");
}

// SDL tries its video drivers in turn until one starts, and some write to standard error
// on the way (Wayland's client library outside a Wayland session). So unless the user
// named drivers (SDL_VIDEODRIVER), SDL is offered only those whose display is there, in
// its own order; the drivers that draw into memory show a user nothing and are left out.
// False, with the reason on standard error, when no driver is left.
bool ChooseVideoDrivers(std::string& chosen) {
  const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (named && chosen != named) return true;
  std::string drivers;
  waylandLack = nullptr;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string driver = SDL_GetVideoDriver(i);
    bool usable = driver == "x11"       ? IsSet("DISPLAY")
                  : driver == "wayland" ? IsSet("WAYLAND_DISPLAY")
                                        : driver != "offscreen" && driver != "dummy" && driver != "evdev";
    if (usable && driver == "wayland") usable = (waylandLack = WaylandCompositorLack()) == nullptr;
    if (usable) drivers += (drivers.empty() ? "" : ",") + driver;
  }
  if (drivers.empty()) {
    if (waylandLack) {
      std::fprintf(stderr, "sdl host: no video: no display found (DISPLAY unset, WAYLAND_DISPLAY %s)\n",
                   DescribedWayland().c_str());
    } else {
      std::fprintf(stderr, "sdl host: no video: no display found (%s)\n", kNoDisplaySet);
    }
    return false;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  chosen = drivers;
  return true;
}

// SDL 2 writes only critical lines of its own to standard error; SDL 3 (also under SDL2's
// names) writes its errors too, such as one for a Wayland compositor gone, which the host
// reports in its own words. SDL 2's quiet is kept unless the user asks with SDL_LOGGING.
void KeepSdlQuiet() {
  if (IsSet("SDL_LOGGING")) return;
  for (const int category : {SDL_LOG_CATEGORY_ERROR, SDL_LOG_CATEGORY_SYSTEM, SDL_LOG_CATEGORY_AUDIO,
                             SDL_LOG_CATEGORY_VIDEO, SDL_LOG_CATEGORY_RENDER, SDL_LOG_CATEGORY_INPUT})
    SDL_LogSetPriority(category, SDL_LOG_PRIORITY_CRITICAL);
}

}  // namespace

SdlHost::SdlHost(const SdlHostOptions& options) : options_(options), presenter_(options.vsync) {}

SdlHost::~SdlHost() {
  CloseDisplay();
  while (videoUsers_ > 0) StopVideo();
  const EndAtOnceOnLoss ending;
  if (!XDisplayLost()) SDL_Quit();
}

bool SdlHost::StartVideo() {
  KeepWaylandMessages();  // the look at the compositor's too
  if (videoUsers_ == 0 && !ChooseVideoDrivers(driversChosen_)) return false;
  // The window's surface is its own memory, not a hidden OpenGL texture; a user's
  // SDL_FRAMEBUFFER_ACCELERATION comes first.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A borderless full-screen window has no decorations to draw.
  if (!options_.window) SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
  KeepSdlQuiet();
  HandleXErrors();
  // SDL3 has no such hint and starts libdecor anyway (libdecor_notice.h).
  if (!WithoutLibdecorNotice([] { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; })) {
    // The Wayland library's reason, which it would have written itself.
    if (const std::string wayland = LastWaylandMessage(); !wayland.empty()) {
      const std::string sdl = SDL_GetError();
      SDL_SetError("%s; the Wayland library: %s", sdl.c_str(), wayland.c_str());
    }
    // SDL's refusal names only the drivers it tried; a user needs to know what display
    // was looked for.
    const char* drivers = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (drivers && driversChosen_ == drivers) {
      std::fprintf(stderr,
                   "sdl host: no video: no display could be opened (DISPLAY %s, WAYLAND_DISPLAY %s; %s)\n",
                   Described("DISPLAY").c_str(), DescribedWayland().c_str(), SDL_GetError());
    } else {
      ReportSdlError("no video");
    }
    return false;
  }
  ++videoUsers_;
  displayReached_ = true;
  WriteWaylandMessages();
  WatchDisplayConnection();
  if (!waker_) {
    waker_ = std::make_unique<ClosingSignalWaker>(PushClosingSignalEvent);
  }
  SDL_ShowCursor(cursorVisible_ ? SDL_ENABLE : SDL_DISABLE);
  return true;
}

void SdlHost::StopVideo() {
  if (videoUsers_ == 0) return;
  if (--videoUsers_ == 0) {
    CloseDisplay();
    waker_.reset();
  }
  if (XDisplayLost()) return;
  const EndAtOnceOnLoss ending;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (videoUsers_ == 0) ForgetDisplay();
}

bool SdlHost::OpenDisplay(int width, int height, int bitsPerPixel, DDPIXELFORMAT* layout) {
  if (videoUsers_ == 0 || bitsPerPixel != 16 || width <= 0 || height <= 0) return false;
  CloseDisplay();
  // SDL's renderers, the renderer way's and the one SDL may draw its window surface with,
  // do not wait for the refresh of their own: the host's vertical sync decides
  // (ways/renderer.cpp).
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (options_.window) {
    // Smaller than the picture, its text would be scaled past reading.
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(options_.windowWidth, width), std::max(options_.windowHeight, height),
                               SDL_WINDOW_RESIZABLE);
    if (window_) SDL_SetWindowMinimumSize(window_, width, height);
  } else {
    // The window is made at the desktop's place and size: where no window manager acts on
    // full screen, nothing else would move or size it. On X11 the window manager is asked
    // for full screen before the window is mapped, rather than through SDL, which waits up
    // to a tenth of a second for the manager's answer when the window is made and again
    // when it goes; the window then covers the screen from its first frame on.
    SDL_Rect desktop;
    if (SDL_GetDisplayBounds(0, &desktop) != 0) desktop = {0, 0, width, height};
    const bool x11 = SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    window_ =
        SDL_CreateWindow(title_.c_str(), desktop.x, desktop.y, desktop.w, desktop.h,
                         SDL_WINDOW_BORDERLESS | (x11 ? SDL_WINDOW_HIDDEN : SDL_WINDOW_FULLSCREEN_DESKTOP));
    if (window_ && x11) {
      AskFullScreen(window_);
      SDL_ShowWindow(window_);
    }
  }
  if (window_) {
    TakeOverDisplayExit(window_);
  }
  if (!window_ || !presenter_.Open(window_, width, height)) {
    ReportSdlError("cannot open the display");
    CloseDisplay();
    return false;
  }
  WatchWindow();
  *layout = kFormat565;
  return true;
}

// An OpenGL renderer makes SDL create the window again: only then is its X window the one
// shown.
void SdlHost::WatchWindow() {
  WatchOwnXWindow(window_);
  GiveBlackBackground(window_);
  focus_ = std::make_unique<X11WindowFocus>(window_);
}

// When the GPU check has answered that a GPU scales, its way takes over with this frame.
// On X11 SDL takes the window down and makes it again for it: a cover keeps the last frame
// on the screen meanwhile, so no black shows, and when it goes the window, exposed, draws
// the frame again; a window manager is asked anew to show it full screen.
void SdlHost::Present(const std::uint8_t* pixels, long pitch) {
  if (!presenter_.GpuAnswered()) {
    presenter_.Present(pixels, pitch);
    return;
  }
  std::optional<X11ScreenCover> cover;
  if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) cover.emplace();
  ClosingOwnXWindow();
  focus_.reset();
  presenter_.SwitchToGpu();
  if (!options_.window) AskFullScreen(window_);
  WatchWindow();
  presenter_.Present(pixels, pitch);
}

void SdlHost::CloseDisplay() {
  const EndAtOnceOnLoss ending;
  if (window_ && closingHook_) closingHook_();
  if (window_) ClosingOwnXWindow();
  presenter_.Close();
  focus_.reset();
  if (window_ && !XDisplayLost()) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void SdlHost::ShowMessageBox(const char* text, const char* caption) {
  // Standard error first: without a display the box cannot appear, and the user still reads it.
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
  // The box needs a display that video has reached; with none the line above is all. The
  // user who asked the program to end before it could show the box does not get it either.
  if (!displayReached_ || ClosingSignal() != 0) return;
  WatchDisplayConnection();
  const X11DisplayWatch display;
  const bool signalled = ShowModalBox(caption, text, videoUsers_ > 0);
  if (display.Lost()) {
    ReportDisplayLoss();
  } else if (signalled && videoUsers_ > 0) {
    // A signal closed the box: the program is told to end, as SDL tells it at other moments.
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
}

void SdlHost::SetWindowTitle(const char* title) {
  title_ = title;
  if (window_) SDL_SetWindowTitle(window_, title);
}

// The program may decide on the cursor before video is up; it is applied then.
void SdlHost::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  if (videoUsers_ > 0) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

namespace {

// The desktop's size while video is up, else the size the program asks for.
SDL_Point DesktopSize(bool videoUp, SDL_Window* window) {
  SDL_DisplayMode mode;
  const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (videoUp && SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) return {mode.w, mode.h};
  return {640, 480};
}

}  // namespace

int SdlHost::ScreenWidth() {
  return DesktopSize(videoUsers_ > 0, window_).x;
}
int SdlHost::ScreenHeight() {
  return DesktopSize(videoUsers_ > 0, window_).y;
}

std::uint64_t SdlHost::Microseconds() {
  return MonotonicMicroseconds();
}

}  // namespace platform
