// The framebuffer way of showing frames: memory in the screen's own layout that the
// frame is copied into (ScreenCopier), handed to the display server. One per kind of
// display: our own shared-memory images on X11 and on Wayland, SDL's window surface
// wherever else SDL has one.
#pragma once

#include <memory>

#include "platform/host/screen_copy.h"

struct SDL_Window;

namespace platform {

class Framebuffer {
 public:
  virtual ~Framebuffer() = default;
  // Memory for the next frame at the window's present size; null when none can be had.
  virtual const ScreenBuffer* Acquire() = 0;
  // Puts the memory last acquired on the screen.
  virtual void Show() = 0;
  // Shows the last frame once more, after the window was exposed; nothing when the
  // display server keeps it itself.
  virtual void ShowAgain() = 0;
  // Whether the display server asks for frames itself (Wayland's frame callbacks) rather
  // than being given one per refresh interval, and then whether it wants the next one now.
  virtual bool HasOwnPace() const { return false; }
  virtual bool WantsFrame() { return true; }
  // For vertical sync: whether the display server says when the screen refreshes
  // (Wayland's frame callbacks, the X Present extension's notifications), and a wait,
  // asleep, for the refresh after the frame last shown; at once when it has come. A
  // display that says nothing for kLongestRefreshMs (a hidden window's) is waited for no longer.
  virtual bool TellsRefresh() const { return false; }
  virtual void AwaitRefresh() {}
  static constexpr int kLongestRefreshMs = 100;
};

// Each null when the window is not on that kind of display or its layout has no fast copy.
std::unique_ptr<Framebuffer> OpenX11Framebuffer(SDL_Window* window);
std::unique_ptr<Framebuffer> OpenWaylandFramebuffer(SDL_Window* window);
std::unique_ptr<Framebuffer> OpenSurfaceFramebuffer(SDL_Window* window);

}  // namespace platform
