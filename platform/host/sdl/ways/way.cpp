// The choice of the way to show frames, when the display opens.
#include "platform/host/sdl/ways/way.h"

#include <SDL.h>

#include <string>

namespace platform {

// The ways, each in its own file; each null where it cannot show frames on this window.
// Shared-memory images of our own on X11 (x11_shared_memory.cpp).
std::unique_ptr<Way> OpenX11Framebuffer(SDL_Window* window);
// Shared-memory buffers of our own on Wayland (wayland_shared_memory.cpp).
std::unique_ptr<Way> OpenWaylandFramebuffer(SDL_Window* window);
// SDL's window surface, wherever SDL has one (window_surface.cpp).
std::unique_ptr<Way> OpenSurfaceFramebuffer(SDL_Window* window);
// An SDL renderer's streaming texture (renderer.cpp); driver: the index of the render
// driver to try first, -1 for SDL's own choice.
std::unique_ptr<Way> OpenRenderer(SDL_Window* window, const FrameFormat& frame, int driver);

namespace {

// The index of the render driver of that name, or -1 (SDL's own choice).
int RenderDriverIndex(const char* name) {
  for (int i = 0; name && i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, name) == 0) return i;
  }
  return -1;
}

bool IsOff(const char* value) {
  return *value == '0' || SDL_strcasecmp(value, "false") == 0;
}

}  // namespace

std::unique_ptr<Way> ChooseWay(SDL_Window* window, const FrameFormat& frame,
                               std::unique_ptr<GpuCheck>* check) {
  // What the user forced with SDL's own variables, else the framebuffer while the check
  // runs where a GPU might scale.
  const char* acceleration = SDL_getenv("SDL_FRAMEBUFFER_ACCELERATION");
  if (acceleration && !*acceleration) acceleration = nullptr;
  const char* driverNamed = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  int shownWidth = 0, shownHeight = 0;
  SDL_GetWindowSize(window, &shownWidth, &shownHeight);
  if (!acceleration && !driverNamed) {
    std::unique_ptr<Way> way = OpenFramebuffer(window);
    if (!way) return OpenGpuWay(window, frame);
    if (shownWidth != frame.width || shownHeight != frame.height)
      *check = std::make_unique<GpuCheck>(SDL_GetCurrentVideoDriver());
    return way;
  }
  const bool framebuffer = acceleration && IsOff(acceleration);
  const int driver = acceleration ? RenderDriverIndex(acceleration) : -1;
  std::unique_ptr<Way> way = framebuffer ? OpenFramebuffer(window) : OpenRenderer(window, frame, driver);
  if (!way) way = framebuffer ? OpenRenderer(window, frame, driver) : OpenFramebuffer(window);
  return way;
}

// OpenGL ES 2 uploads and shows a 16-bit frame fastest.
std::unique_ptr<Way> OpenGpuWay(SDL_Window* window, const FrameFormat& frame) {
  return OpenRenderer(window, frame, RenderDriverIndex("opengles2"));
}

std::unique_ptr<Way> OpenFramebuffer(SDL_Window* window) {
  const std::string driver = SDL_GetCurrentVideoDriver();
  std::unique_ptr<Way> way;
  if (driver == "x11") way = OpenX11Framebuffer(window);
  if (driver == "wayland") way = OpenWaylandFramebuffer(window);
  if (!way) way = OpenSurfaceFramebuffer(window);
  return way;
}

bool Framebuffer::Show(const std::uint8_t* frame, long pitch, int width, int height) {
  const ScreenBuffer* screen = Acquire();
  if (!screen || !copier_.Prepare(*screen, width, height)) return false;
  Post(copier_.Copy(frame, pitch));
  return true;
}

}  // namespace platform
