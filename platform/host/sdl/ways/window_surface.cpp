// SDL's own window surface, unaccelerated (SDL_FRAMEBUFFER_ACCELERATION "0"): for video
// drivers other than X11 and Wayland. SDL makes the surface again when the window's size
// changes; the last frame is then gone, and the next one fills it.
#include <SDL.h>

#include "platform/host/sdl/ways/way.h"

namespace platform {
namespace {

ScreenBuffer BufferOf(const SDL_Surface& surface) {
  const SDL_PixelFormat& f = *surface.format;
  return {static_cast<std::uint8_t*>(surface.pixels),
          surface.pitch,
          surface.w,
          surface.h,
          f.BytesPerPixel,
          f.Rmask,
          f.Gmask,
          f.Bmask,
          f.Amask};
}

class SurfaceFramebuffer : public Framebuffer {
 public:
  explicit SurfaceFramebuffer(SDL_Window* window) : window_(window) {}

  Memory Acquire() override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return {nullptr, Shown::kFailed};
    if (!Holds(surface)) shown_ = false;
    screen_ = BufferOf(*surface);
    return {&screen_};
  }
  bool Post(const PixelRect& changed) override {
    const SDL_Rect part = {changed.x, changed.y, changed.width, changed.height};
    if (!changed.Empty() && SDL_UpdateWindowSurfaceRects(window_, &part, 1) != 0) return false;
    shown_ = true;
    return true;
  }
  void ShowAgain() override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (shown_ && surface && Holds(surface)) SDL_UpdateWindowSurface(window_);
  }

 private:
  // Whether the surface is the memory the last frame went into.
  bool Holds(const SDL_Surface* surface) const {
    return surface->pixels == screen_.pixels && surface->w == screen_.width && surface->h == screen_.height;
  }

  SDL_Window* window_;
  ScreenBuffer screen_;
  bool shown_ = false;  // the surface holds a frame
};

}  // namespace

Opening OpenSurfaceFramebuffer(SDL_Window* window, const FrameFormat&) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return NotOpened("SDL has no window surface", SDL_GetError());
  if (CanCopyTo(BufferOf(*surface))) return {std::make_unique<SurfaceFramebuffer>(window)};
  Opening none =
      NotOpened("the window surface's layout has no copy", SDL_GetPixelFormatName(surface->format->format));
#if SDL_VERSION_ATLEAST(2, 28, 0)
  // A window that keeps a surface gets no renderer from SDL 3 (under SDL2's names): the
  // surface is given back, so that the renderer can still be the other way.
  SDL_DestroyWindowSurface(window);
#endif
  return none;
}

}  // namespace platform
