// The framebuffer way on Wayland, which SDL 2 does not offer there (its window surface
// goes through OpenGL): shared-memory buffers of our own, attached to the SDL window's
// Wayland surface. A buffer goes back into use only once the compositor has released
// it; a frame that finds every buffer in use is not shown, so the loop never waits for
// the compositor and its frame rate stays its own. The compositor gives the pace: a new
// frame goes to it once it has asked for one (a frame callback) since the last; with
// vertical sync the flip sleeps until it asks.
//
// Shared memory from memfd_create, one pool cut into equal XRGB8888 buffers; the
// registry, the pool and the buffers live on a queue of our own, dispatched here only,
// so SDL's own dispatching never sees our objects.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cstring>

#include "platform/host/sdl/ways/way.h"

namespace platform {
namespace {

struct Registry {
  wl_shm* shm = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* found = static_cast<Registry*>(data);
  if (std::strcmp(interface, wl_shm_interface.name) == 0 && !found->shm) {
    found->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
}
void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemoved};

class WaylandFramebuffer : public Framebuffer {
 public:
  WaylandFramebuffer() = default;
  ~WaylandFramebuffer() override;
  WaylandFramebuffer(const WaylandFramebuffer&) = delete;
  WaylandFramebuffer& operator=(const WaylandFramebuffer&) = delete;

  // Null, or why not: the window is not on Wayland, the compositor offers no shared
  // memory, none could be had.
  const char* Open(SDL_Window* window);

  // None yet while the compositor holds every buffer.
  Memory Acquire() override;
  bool Post(const PixelRect& changed) override;
  void ShowAgain() override {}  // the compositor keeps what it was given
  bool HasOwnPace() const override { return true; }
  bool WantsFrame() override;
  bool TellsRefresh() const override { return true; }
  void AwaitRefresh() override;

 private:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    bool busy = false;
    ScreenBuffer screen;
  };
  static constexpr int kBuffers = 3;

  void Close();
  bool MakeBuffers(int width, int height);
  void DropBuffers();
  static void Released(void* data, wl_buffer* buffer);
  static void FrameWanted(void* data, wl_callback* callback, std::uint32_t time);
  // Reads what the compositor sent within the time given and dispatches our queue's
  // events; false when the connection broke.
  bool Dispatch(int timeoutMs);
  // A compositor that does not draw the window (hidden, say) asks for no frames; it is
  // still given one after kLongestRefreshMs, so that it holds the newest when it shows the window.
  bool Unanswered() const { return SDL_GetTicks64() - committedAt_ >= kLongestRefreshMs; }

  SDL_Window* window_ = nullptr;
  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_surface* ownSurface_ = nullptr;   // SDL's surface, its new objects on our queue
  wl_callback* frameAsked_ = nullptr;  // the frame callback not yet answered
  std::uint64_t committedAt_ = 0;      // SDL_GetTicks64 at the last frame given
  wl_event_queue* queue_ = nullptr;
  wl_shm* shm_ = nullptr;
  std::array<Buffer, kBuffers> buffers_;
  Buffer* acquired_ = nullptr;
  void* memory_ = nullptr;
  std::size_t size_ = 0;
};

WaylandFramebuffer::~WaylandFramebuffer() {
  Close();
}

const char* WaylandFramebuffer::Open(SDL_Window* window) {
  Close();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
    return "the window is not a Wayland one";
  display_ = info.info.wl.display;
  queue_ = wl_display_create_queue(display_);
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
  wl_registry* registry = wl_display_get_registry(wrapped);
  wl_proxy_wrapper_destroy(wrapped);
  Registry found;
  wl_registry_add_listener(registry, &kRegistryListener, &found);
  wl_display_roundtrip_queue(display_, queue_);
  wl_registry_destroy(registry);
  shm_ = found.shm;
  window_ = window;
  surface_ = info.info.wl.surface;
  ownSurface_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface_));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(ownSurface_), queue_);
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  const char* whyNot = !shm_                         ? "the compositor offers no shared memory (wl_shm)"
                       : !MakeBuffers(width, height) ? "no shared memory for the window's buffers"
                                                     : nullptr;
  if (whyNot) Close();
  return whyNot;
}

void WaylandFramebuffer::Close() {
  DropBuffers();
  if (frameAsked_) wl_callback_destroy(frameAsked_);
  if (ownSurface_) wl_proxy_wrapper_destroy(ownSurface_);
  frameAsked_ = nullptr;
  ownSurface_ = nullptr;
  if (shm_) wl_shm_destroy(shm_);
  if (queue_) wl_event_queue_destroy(queue_);
  shm_ = nullptr;
  queue_ = nullptr;
  surface_ = nullptr;
  display_ = nullptr;
  window_ = nullptr;
}

bool WaylandFramebuffer::MakeBuffers(int width, int height) {
  DropBuffers();
  if (width <= 0 || height <= 0) return false;
  const int pitch = width * 4;
  const std::size_t bufferSize = static_cast<std::size_t>(pitch) * height;
  const int fd = memfd_create("alphablend-frames", MFD_CLOEXEC);
  if (fd < 0) return false;
  size_ = bufferSize * kBuffers;
  if (ftruncate(fd, static_cast<off_t>(size_)) != 0 ||
      (memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) == MAP_FAILED) {
    memory_ = nullptr;
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(size_));
  close(fd);
  for (int i = 0; i < kBuffers; ++i) {
    Buffer& b = buffers_[i];
    b.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(bufferSize * i), width, height,
                                         pitch, WL_SHM_FORMAT_XRGB8888);
    static const wl_buffer_listener listener = {Released};
    wl_buffer_add_listener(b.buffer, &listener, &b);
    b.busy = false;
    b.screen = {static_cast<std::uint8_t*>(memory_) + bufferSize * i,
                pitch,
                width,
                height,
                4,
                0xFF0000,
                0x00FF00,
                0x0000FF,
                0};
  }
  wl_shm_pool_destroy(pool);
  return true;
}

void WaylandFramebuffer::DropBuffers() {
  for (Buffer& b : buffers_) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    b = {};
  }
  if (memory_) munmap(memory_, size_);
  memory_ = nullptr;
  size_ = 0;
  acquired_ = nullptr;
}

void WaylandFramebuffer::Released(void* data, wl_buffer*) {
  static_cast<Buffer*>(data)->busy = false;
}

void WaylandFramebuffer::FrameWanted(void* data, wl_callback* callback, std::uint32_t) {
  wl_callback_destroy(callback);
  static_cast<WaylandFramebuffer*>(data)->frameAsked_ = nullptr;
}

bool WaylandFramebuffer::WantsFrame() {
  wl_display_dispatch_queue_pending(display_, queue_);
  return !frameAsked_ || Unanswered();
}

void WaylandFramebuffer::AwaitRefresh() {
  wl_display_dispatch_queue_pending(display_, queue_);
  while (frameAsked_ && !Unanswered()) {
    const auto left = kLongestRefreshMs - static_cast<int>(SDL_GetTicks64() - committedAt_);
    if (!Dispatch(left < 1 ? 1 : left)) return;
  }
}

bool WaylandFramebuffer::Dispatch(int timeoutMs) {
  while (wl_display_prepare_read_queue(display_, queue_) != 0) {
    if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return false;
  }
  wl_display_flush(display_);
  pollfd fd = {wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) > 0) {
    if (wl_display_read_events(display_) != 0) return false;
  } else {
    wl_display_cancel_read(display_);
  }
  // SDL's own events among them wait on its queue, for its next pump.
  return wl_display_dispatch_queue_pending(display_, queue_) >= 0;
}

Framebuffer::Memory WaylandFramebuffer::Acquire() {
  // The compositor gone: nothing is shown.
  if (wl_display_get_error(display_) != 0) return {nullptr, Shown::kFailed};
  // SDL reads the display's events as it pumps its own; the releases among them wait on our queue.
  wl_display_dispatch_queue_pending(display_, queue_);
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (width != buffers_[0].screen.width || height != buffers_[0].screen.height) {
    // Buffers the compositor still holds may go: it keeps what it has shown.
    if (!MakeBuffers(width, height)) return {nullptr, Shown::kFailed};
  }
  for (Buffer& b : buffers_) {
    if (!b.busy) {
      acquired_ = &b;
      return {&b.screen};
    }
  }
  return {};
}

// False when the connection has broken.
bool WaylandFramebuffer::Post(const PixelRect& changed) {
  acquired_->busy = true;
  if (!frameAsked_) {
    frameAsked_ = wl_surface_frame(ownSurface_);
    static const wl_callback_listener listener = {FrameWanted};
    wl_callback_add_listener(frameAsked_, &listener, this);
  }
  wl_surface_attach(surface_, acquired_->buffer, 0, 0);
  // In the buffer's pixels where the surface has them (version 4); the surface's own are the
  // same at the scale and transform left as they are.
  if (!changed.Empty() && wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= 4) {
    wl_surface_damage_buffer(surface_, changed.x, changed.y, changed.width, changed.height);
  } else if (!changed.Empty()) {
    wl_surface_damage(surface_, changed.x, changed.y, changed.width, changed.height);
  }
  wl_surface_commit(surface_);
  committedAt_ = SDL_GetTicks64();
  wl_display_flush(display_);
  acquired_ = nullptr;
  return wl_display_get_error(display_) == 0;
}

}  // namespace

Opening OpenWaylandFramebuffer(SDL_Window* window, const FrameFormat&) {
  auto framebuffer = std::make_unique<WaylandFramebuffer>();
  if (const char* whyNot = framebuffer->Open(window)) return NotOpened(whyNot);
  return {std::move(framebuffer)};
}

}  // namespace platform
