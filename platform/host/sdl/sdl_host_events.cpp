// SDL's events as the program's window messages; the waits for them.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "platform/api/window.h"
#include "platform/host/sdl/process/closing_signals.h"
#include "platform/host/sdl/sdl_host.h"
#include "platform/host/sdl/wayland/wayland_probe.h"
#include "platform/host/sdl/x11/display_loss.h"
#include "platform/host/sdl/x11/x11_errors.h"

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

// Pushed by the closing-signal waker to end a wait for events; the host's only user event.
constexpr Uint32 kClosingSignalEvent = SDL_USEREVENT;
// How often a wait for events looks for a closing signal when no thread can wake it.
constexpr int kSignalLookMilliseconds = 100;

// Tells the program it is active or not; true, as a message was delivered.
bool Activate(bool active) {
  DeliverActivation(active);
  return true;
}

}  // namespace

void SdlHost::PushClosingSignalEvent() {
  SDL_Event wake = {};
  wake.type = kClosingSignalEvent;
  SDL_PushEvent(&wake);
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
      switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          presenter_.ShowAgain(event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED);
          return false;
        // Mapped (again): SDL 2 tells it as shown, after restored; SDL 3 under SDL2's names
        // tells an unmapped window as minimized and its mapping again only as restored.
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          if (focus_) focus_->Take();
          return options_.window && Activate(true);
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
          return options_.window && Activate(false);
        // The whole screen is the program's while it has the focus (in exclusive mode it
        // loses its surfaces with it); a window on a desktop is active while it can be seen,
        // whichever window has the focus. A focus that went with the last keyboard went to
        // nobody else (wayland_probe.h).
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          return !options_.window && Activate(true);
        case SDL_WINDOWEVENT_FOCUS_LOST:
          return !options_.window && SeatHasKeyboard(window_) && Activate(false);
        default:
          return false;
      }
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

void SdlHost::PumpEvents() {
  if (videoUsers_ == 0) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) Deliver(event);
  EndIfAsked();
  presenter_.ShowIfDue();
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
// at the time given to WakeBy.
void SdlHost::WaitEvents() {
  // Without video no event can ever come, so there is nothing to wait for.
  if (videoUsers_ == 0) return;
  // The time given to WakeBy on the presenter's clock, which Microseconds reads too.
  std::optional<PresentPace::Clock::time_point> wakeBy;
  if (wakeBy_)
    wakeBy = PresentPace::Clock::time_point(std::chrono::microseconds(*std::exchange(wakeBy_, std::nullopt)));
  SDL_Event event;
  for (;;) {
    if (EndIfAsked()) break;
    presenter_.ShowIfDue();
    if (wakeBy && PresentPace::Clock::now() >= *wakeBy) break;
    std::optional<PresentPace::Clock::time_point> wake = presenter_.DueAt();
    if (wakeBy) wake = std::min(wake.value_or(*wakeBy), *wakeBy);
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

}  // namespace platform
