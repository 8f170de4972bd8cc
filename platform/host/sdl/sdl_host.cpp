#include "platform/host/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/api/window.h"
#include "platform/host/sdl/closing_signals.h"
#include "platform/host/sdl/display_loss.h"
#include "platform/host/sdl/libdecor_notice.h"
#include "platform/host/sdl/modal_box.h"
#include "platform/host/sdl/way.h"
#include "platform/host/sdl/wayland_messages.h"
#include "platform/host/sdl/x11_errors.h"
#include "platform/host/sdl/x11_focus.h"

namespace platform {
namespace {

// The virtual-key code of a key, or 0 for a key the program's messages do not carry.
WPARAM VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<WPARAM>(key - SDLK_F1);
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<WPARAM>(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + static_cast<WPARAM>(key - SDLK_0);
  switch (key) {
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_RETURN:
      return VK_RETURN;
    case SDLK_SPACE:
      return VK_SPACE;
    default:
      return 0;
  }
}

void ReportSdlError(const char* what) {
  std::fprintf(stderr, "sdl host: %s: %s\n", what, SDL_GetError());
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

// SDL tries its video drivers in turn until one starts, and some write to standard error
// on the way (Wayland's client library outside a Wayland session). So unless the user
// named drivers (SDL_VIDEODRIVER), SDL is offered only those whose display is there, in
// its own order; the drivers that draw into memory show a user nothing and are left out.
// False, with the reason on standard error, when no driver is left.
bool ChooseVideoDrivers(std::string& chosen) {
  const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (named && chosen != named) return true;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string driver = SDL_GetVideoDriver(i);
    const bool usable = driver == "x11" ? IsSet("DISPLAY")
                        : driver == "wayland"
                            ? IsSet("WAYLAND_DISPLAY")
                            : driver != "offscreen" && driver != "dummy" && driver != "evdev";
    if (usable) drivers += (drivers.empty() ? "" : ",") + driver;
  }
  if (drivers.empty()) {
    std::fprintf(stderr, "sdl host: no video: no display found (%s)\n", kNoDisplaySet);
    return false;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  chosen = drivers;
  return true;
}

// Pushed by the closing-signal waker to end a wait for events; the host's only user event.
constexpr Uint32 kClosingSignalEvent = SDL_USEREVENT;
// How often a wait for events looks for a closing signal when no thread can wake it.
constexpr int kSignalLookMilliseconds = 100;

// Off by default: the screen then shows frames at its own pace.
constexpr const char* kShowEveryFrame = "ALPHABLEND_SHOW_EVERY_FRAME";

// The refresh rate of the window's display, 0 when it reports none.
int RefreshRate(SDL_Window* window) {
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0) return mode.refresh_rate;
  return 0;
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

SdlHost::SdlHost(const CommandLine& options)
    : options_(options), verticalSync_(options.vsync), started_(std::chrono::steady_clock::now()) {}

SdlHost::~SdlHost() {
  CloseDisplay();
  while (videoUsers_ > 0) StopVideo();
  const EndAtOnceOnLoss ending;
  if (!XDisplayLost()) SDL_Quit();
}

bool SdlHost::StartVideo() {
  if (videoUsers_ == 0 && !ChooseVideoDrivers(driversChosen_)) return false;
  // The window's surface is its own memory, not a hidden OpenGL texture; a user's
  // SDL_FRAMEBUFFER_ACCELERATION comes first.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A borderless full-screen window has no decorations to draw.
  if (!options_.window) SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
  KeepWaylandMessages();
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
                   Described("DISPLAY").c_str(), Described("WAYLAND_DISPLAY").c_str(), SDL_GetError());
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
    waker_ = std::make_unique<ClosingSignalWaker>([] {
      SDL_Event wake = {};
      wake.type = kClosingSignalEvent;
      SDL_PushEvent(&wake);
    });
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
  // The renderer's vertical sync follows the host's (renderer.cpp), not SDL's default.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (options_.window) {
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options_.windowWidth, options_.windowHeight, SDL_WINDOW_RESIZABLE);
  } else {
    // The window is made at the desktop's place and size: where no window manager acts on
    // full screen, nothing else would move or size it.
    SDL_Rect desktop;
    if (SDL_GetDisplayBounds(0, &desktop) != 0) desktop = {0, 0, width, height};
    window_ = SDL_CreateWindow(title_.c_str(), desktop.x, desktop.y, desktop.w, desktop.h,
                               SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
  }
  if (window_) {
    TakeOverDisplayExit(window_);
  }
  frameWidth_ = width;
  frameHeight_ = height;
  if (window_) {
    pace_ = PresentPace(PresentPace::IntervalOf(RefreshRate(window_)));
    everyFrame_ = SDL_GetHintBoolean(kShowEveryFrame, SDL_FALSE);
    way_ = ChooseWay(window_, {width, height, verticalSync_});
  }
  if (!way_) {
    ReportSdlError("cannot open the display");
    CloseDisplay();
    return false;
  }
  // An OpenGL renderer makes SDL create the window again: only now is its X window the one shown.
  WatchOwnXWindow(window_);
  focus_ = std::make_unique<X11WindowFocus>(window_);
  *layout = {};
  layout->dwSize = sizeof(DDPIXELFORMAT);
  layout->dwFlags = DDPF_RGB;
  layout->dwRGBBitCount = 16;
  layout->dwRBitMask = 0xF800;
  layout->dwGBitMask = 0x07E0;
  layout->dwBBitMask = 0x001F;
  return true;
}

void SdlHost::CloseDisplay() {
  const EndAtOnceOnLoss ending;
  if (window_ && closingHook_) closingHook_();
  if (window_) ClosingOwnXWindow();
  way_.reset();
  focus_.reset();
  if (window_ && !XDisplayLost()) SDL_DestroyWindow(window_);
  window_ = nullptr;
  shown_ = false;
  pace_.Reset();
  frame_ = nullptr;
}

std::string SdlHost::PresentWay() const {
  return way_ ? way_->Name() : "";
}

void SdlHost::Present(const std::uint8_t* pixels, long pitch) {
  if (!way_) return;
  frame_ = pixels;
  framePitch_ = pitch;
  pace_.Flipped();
  if (!verticalSync_) {
    ShowIfDue();
    return;
  }
  AwaitRefresh();
  ShowWaiting();
}

void SdlHost::SetVerticalSync(bool on) {
  verticalSync_ = on;
  if (way_) way_->SetVerticalSync(on);
}

// A renderer's own vertical sync may be none at all (a software OpenGL draws into an X
// server at once), so the host's clock keeps the refresh beat under it too: where the
// renderer does wait, the two beats at the one rate cost no frame.
void SdlHost::AwaitRefresh() {
  if (way_->TellsRefresh()) {
    way_->AwaitRefresh();
  } else {
    pace_.AwaitDue();
  }
}

void SdlHost::FrontChanging() {
  if (frame_ == kept_.data()) return;
  if (!pace_.Waiting()) {
    frame_ = nullptr;  // shown already; its memory is the program's again
    return;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(frameWidth_) * 2;
  kept_.resize(rowBytes * frameHeight_);
  for (int y = 0; y < frameHeight_; ++y)
    std::memcpy(kept_.data() + rowBytes * y, frame_ + framePitch_ * y, rowBytes);
  frame_ = kept_.data();
  framePitch_ = static_cast<long>(rowBytes);
}

void SdlHost::ShowIfDue() {
  if (!pace_.Waiting()) return;
  const bool due = everyFrame_ || (way_->HasOwnPace() ? way_->WantsFrame() : pace_.Due());
  if (due) ShowWaiting();
}

// A way with no memory free keeps the frame waiting, for the next pump to try again.
void SdlHost::ShowWaiting() {
  if (!CopyToWay()) return;
  if (verticalSync_) {
    pace_.ShownAtRefresh();
  } else {
    pace_.Shown();
  }
  shown_ = true;
}

bool SdlHost::CopyToWay() {
  return ShowCopy(*way_, copier_, frame_, framePitch_, frameWidth_, frameHeight_);
}

void SdlHost::ShowAgain() {
  if (shown_ && way_) way_->ShowAgain();
}

bool SdlHost::Deliver(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      // Auto-repeated presses arrive too, as a held key repeats its key-down message.
      const WPARAM key = VirtualKey(event.key.keysym.sym);
      if (key == 0) return false;
      DeliverKeyDown(key);
      return true;
    }
    case SDL_WINDOWEVENT:
      // A window of a new size gets the last frame scaled to it, while the program may be
      // paused; a way that scales as it shows (the renderer) scales anew anyway.
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && way_ && !way_->ScalesItself() && shown_ &&
          frame_) {
        CopyToWay();
        return false;
      }
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        ShowAgain();
        return false;
      }
      // Mapped (again): SDL 2 tells it as shown, after restored; SDL 3 under SDL2's names
      // tells an unmapped window as minimized and its mapping again only as restored.
      if ((event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_RESTORED) &&
          focus_) {
        focus_->Take();
        return false;
      }
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        DeliverActivation(true);
        return true;
      }
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        DeliverActivation(false);
        return true;
      }
      return false;
    case SDL_MOUSEMOTION:
      DeliverMouseMove();
      return true;
    case SDL_MOUSEBUTTONDOWN:
      if (focus_) focus_->Take();
      return false;
    case SDL_SYSWMEVENT:
      NoteXEvent(*event.syswm.msg);
      return EndIfAsked();
    case kClosingSignalEvent:
      return EndIfAsked();
    case SDL_QUIT:
      if (EndIfAsked()) return true;
      if (DisplayWentAway(window_)) {
        ReportDisplayLoss();
      } else if (WaylandProtocolError(window_)) {
        ReportWaylandProtocolError();
      }
      DeliverClose();
      return true;
    default:
      return false;
  }
}

bool SdlHost::DeliverOptionKeys() {
  bool delivered = false;
  if (options_.method && !methodPressed_ && way_) {
    DeliverKeyDown(VK_F1 + static_cast<WPARAM>(options_.method - 1));
    methodPressed_ = delivered = true;
  }
  if (options_.seconds && !endPressed_ && std::chrono::steady_clock::now() >= EndAt()) {
    DeliverKeyDown(VK_ESCAPE);
    endPressed_ = delivered = true;
  }
  return delivered;
}

std::chrono::steady_clock::time_point SdlHost::EndAt() const {
  return started_ + std::chrono::seconds(options_.seconds);
}

void SdlHost::PumpEvents() {
  if (videoUsers_ == 0) return;
  DeliverOptionKeys();
  SDL_Event event;
  while (SDL_PollEvent(&event)) Deliver(event);
  EndIfAsked();
  ShowIfDue();
}

bool SdlHost::EndIfAsked() {
  if (endAsked_) return false;
  if (ClosingSignal() == 0) return false;
  ReportClosingSignal();
  endAsked_ = true;
  DeliverClose();
  return true;
}

// While a frame waits, the wait ends at its refresh to show it, and goes on; it ends too
// when the time of --seconds is up.
void SdlHost::WaitEvents() {
  // Without video no event can ever come, so there is nothing to wait for.
  if (videoUsers_ == 0) return;
  SDL_Event event;
  for (;;) {
    if (EndIfAsked()) break;
    ShowIfDue();
    if (DeliverOptionKeys()) break;
    std::optional<PresentPace::Clock::time_point> wake;
    if (pace_.Waiting()) wake = pace_.DueAt();
    if (options_.seconds && !endPressed_) wake = std::min(wake.value_or(EndAt()), EndAt());
    int timeout = -1;  // until an event comes
    if (wake) {
      using namespace std::chrono;
      const auto left = ceil<milliseconds>(*wake - PresentPace::Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(left, 1, 1000));
    } else if (!waker_->Running()) {
      timeout = kSignalLookMilliseconds;
    }
    if (!SDL_WaitEventTimeout(&event, timeout)) {
      if (timeout < 0) return;
      continue;
    }
    if (Deliver(event)) break;
  }
  PumpEvents();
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
