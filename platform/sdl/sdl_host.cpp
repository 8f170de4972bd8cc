#include "platform/sdl/sdl_host.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>

#include "platform/window.h"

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

// SDL falls back to drivers that draw into memory when it finds no display; a user
// would see nothing, so they count only when asked for by name (SDL_VIDEODRIVER).
bool ShowsNothing(const char* driver) {
  return driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
         !SDL_GetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace

SdlHost::~SdlHost() {
  CloseDisplay();
  while (videoUsers_ > 0) StopVideo();
  SDL_Quit();
}

bool SdlHost::StartVideo() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    ReportSdlError("no video");
    return false;
  }
  if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::fprintf(stderr, "sdl host: no video: no display found\n");
    return false;
  }
  ++videoUsers_;
  SDL_ShowCursor(cursorVisible_ ? SDL_ENABLE : SDL_DISABLE);
  return true;
}

void SdlHost::StopVideo() {
  if (videoUsers_ == 0) return;
  if (--videoUsers_ == 0) CloseDisplay();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlHost::OpenDisplay(int width, int height, int bitsPerPixel, DDPIXELFORMAT* layout) {
  if (videoUsers_ == 0 || bitsPerPixel != 16 || width <= 0 || height <= 0) return false;
  CloseDisplay();
  // The frame rate is the loop's own, not the monitor's.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  window_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                             SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
  if (window_) {
    // OpenGL ES 2 uploads and shows a 16-bit frame fastest where it was measured (a fifth
    // faster than desktop OpenGL and the software renderer); any other renderer will do.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) {
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  // Scales the picture to the desktop with its aspect kept, black bars around it.
  if (renderer_ && SDL_RenderSetLogicalSize(renderer_, width, height) == 0) {
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width, height);
  }
  if (!texture_) {
    ReportSdlError("cannot open the display");
    CloseDisplay();
    return false;
  }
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
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void SdlHost::Present(const std::uint8_t* pixels, long pitch) {
  if (!texture_) return;
  SDL_UpdateTexture(texture_, nullptr, pixels, static_cast<int>(pitch));
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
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
    case SDL_QUIT:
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
}

void SdlHost::WaitEvents() {
  // Without video no event can ever come, so there is nothing to wait for.
  if (videoUsers_ == 0) return;
  SDL_Event event;
  do {
    if (!SDL_WaitEvent(&event)) return;
  } while (!Deliver(event));
  PumpEvents();
}

void SdlHost::ShowMessageBox(const char* text, const char* caption) {
  // Standard error first: without a display the box cannot appear, and the user still reads it.
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
  // SDL shows the box with or without its video subsystem, whenever there is a display.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, window_);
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

std::uint32_t SdlHost::Milliseconds() {
  // The same monotonic clock the platform reads before any host is installed, so times
  // taken before and after installing this host can be subtracted.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace platform
