// The framebuffer way on Wayland, which SDL 2 does not offer there (its window surface
// goes through OpenGL): shared-memory buffers of our own, attached to the SDL window's
// Wayland surface. A buffer goes back into use only once the compositor has released
// it; a frame that finds every buffer in use is not shown, so the loop never waits for
// the compositor and its frame rate stays its own.
#pragma once

#include <array>
#include <cstddef>

#include "platform/screen_copy.h"

struct SDL_Window;
struct wl_buffer;
struct wl_display;
struct wl_event_queue;
struct wl_shm;
struct wl_surface;

namespace platform {

class WaylandFramebuffer {
 public:
  WaylandFramebuffer() = default;
  ~WaylandFramebuffer();
  WaylandFramebuffer(const WaylandFramebuffer&) = delete;
  WaylandFramebuffer& operator=(const WaylandFramebuffer&) = delete;

  // False when the window is not on Wayland or the compositor offers no shared memory
  // in a layout with a fast copy.
  bool Open(SDL_Window* window);
  void Close();
  bool open() const { return surface_ != nullptr; }

  // Memory to draw the next frame into, at the window's present size; null when the
  // compositor holds every buffer. Show() then puts it on the screen.
  const ScreenBuffer* Acquire();
  void Show();

 private:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    bool busy = false;
    ScreenBuffer screen;
  };
  static constexpr int kBuffers = 3;

  bool MakeBuffers(int width, int height);
  void DropBuffers();
  static void Released(void* data, wl_buffer* buffer);

  SDL_Window* window_ = nullptr;
  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_event_queue* queue_ = nullptr;  // ours, so SDL's own dispatching never sees our objects
  wl_shm* shm_ = nullptr;
  std::array<Buffer, kBuffers> buffers_;
  Buffer* acquired_ = nullptr;
  void* memory_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform
