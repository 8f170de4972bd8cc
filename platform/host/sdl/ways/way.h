// A way of showing frames in a window. Each way is a file of its own, opened by a function
// that way.cpp declares and chooses among when the display opens; a way is closed by
// destroying it. Two kinds: the framebuffer kind, memory in the screen's own layout at the
// window's size that the screen copy of a frame is drawn into (ScreenCopier): shared
// memory of our own on X11 and Wayland, SDL's window surface; and the renderer, which
// takes the frame as it is, 5-6-5 at the frame's size, and scales it on the GPU.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/screen_copy.h"
#include "platform/host/sdl/process/gpu_probe.h"

struct SDL_Window;

namespace platform {

class Way {
 public:
  virtual ~Way() = default;
  // How frames reach the screen, as the host tells it: "framebuffer", or "renderer <SDL
  // render driver>".
  virtual std::string Name() const = 0;
  // Shows a frame, 5-6-5 pixels of width x height with rows pitch bytes apart. False when
  // the way has no memory for it now.
  virtual bool Show(const std::uint8_t* frame, long pitch, int width, int height) = 0;
  // Shows the last frame once more, after the window was exposed; nothing when the
  // display server keeps it itself.
  virtual void ShowAgain() = 0;
  // Whether the way scales the frame to the window as it shows it, so that a window of a
  // new size needs only ShowAgain; the framebuffer kind needs the frame copied anew.
  virtual bool ScalesItself() const { return false; }
  // Whether the display server asks for frames itself (Wayland's frame callbacks) rather
  // than being given one per refresh interval, and then whether it wants the next one now.
  virtual bool HasOwnPace() const { return false; }
  virtual bool WantsFrame() { return true; }
  // For vertical sync: whether the display server says when the screen refreshes
  // (Wayland's frame callbacks, the X Present extension's notifications), and a wait,
  // asleep, for the refresh after the frame last shown; at once when it has come. A
  // display that says nothing for kLongestRefreshMs (a hidden window's) is waited for no
  // longer. Where it says nothing, the host's own clock gives the refresh.
  virtual bool TellsRefresh() const { return false; }
  virtual void AwaitRefresh() {}
  static constexpr int kLongestRefreshMs = 100;
  // Vertical sync turned on or off, for a way that waits for the refresh as it shows.
  virtual void SetVerticalSync(bool) {}
};

// The framebuffer kind: the frame is copied into the screen's layout in memory the way
// hands out, which it then puts on the screen.
class Framebuffer : public Way {
 public:
  std::string Name() const final { return "framebuffer"; }
  bool Show(const std::uint8_t* frame, long pitch, int width, int height) final;

 protected:
  // Memory for the next frame; null when none can be had now.
  virtual const ScreenBuffer* Acquire() = 0;
  // Puts the memory last acquired on the screen, where it differs from the frame shown
  // before: `changed` (empty when nothing did).
  virtual void Post(const PixelRect& changed) = 0;

 private:
  ScreenCopier copier_;
};

// What a way is opened for: frames of this size, with or without vertical sync.
struct FrameFormat {
  int width = 0, height = 0;
  bool verticalSync = false;
};

// The way the display shows frames on this window: what the user forced with SDL's own
// variables (SDL_FRAMEBUFFER_ACCELERATION=0 the framebuffer kind, =1 or a render driver's
// name the renderer, SDL_RENDER_DRIVER=<name> the renderer), else the framebuffer kind; the
// other kind where the chosen one cannot be had. Null when neither can. Where the picture
// is scaled and nothing was forced, the GPU check is started (*check, gpu_probe.h): the
// framebuffer shows the frames until it answers, and where a GPU scales, OpenGpuWay then
// takes over.
std::unique_ptr<Way> ChooseWay(SDL_Window* window, const FrameFormat& frame,
                               std::unique_ptr<GpuCheck>* check);

// The renderer that uploads and shows a 16-bit frame fastest on this window (SDL's own
// choice where it has none of that kind); null when none opens. An OpenGL renderer makes
// SDL create the window's native window again.
std::unique_ptr<Way> OpenGpuWay(SDL_Window* window, const FrameFormat& frame);

// The framebuffer kind on this window: shared memory of our own on X11 and Wayland,
// SDL's window surface where that cannot be had or on other displays. Null when the
// window's layout has no fast copy.
std::unique_ptr<Way> OpenFramebuffer(SDL_Window* window);

}  // namespace platform
