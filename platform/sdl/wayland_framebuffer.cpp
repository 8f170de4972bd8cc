// Shared memory from memfd_create, one pool cut into equal XRGB8888 buffers; the
// registry, the pool and the buffers live on a queue of our own, dispatched here only.
#include "platform/sdl/wayland_framebuffer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

namespace platform {
namespace {

// Filled in by Global while Open waits in its round trip. It lives on Open's stack, so Open
// destroys the registry, and with it the listener, before returning.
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

}  // namespace

WaylandFramebuffer::~WaylandFramebuffer() {
  Close();
}

bool WaylandFramebuffer::Open(SDL_Window* window) {
  Close();
  SDL_SysWMinfo info;
  // SDL reads the version to learn which layout of the struct the caller was built with, so it
  // must be set before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
  display_ = info.info.wl.display;
  queue_ = wl_display_create_queue(display_);
  // A new object inherits the queue of the proxy that makes it. Asking through a wrapper puts the
  // registry on our queue from birth, and the shm, pool and buffers after it, while SDL's display
  // proxy keeps its own queue.
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
  wl_registry* registry = wl_display_get_registry(wrapped);
  wl_proxy_wrapper_destroy(wrapped);
  Registry found;
  wl_registry_add_listener(registry, &kRegistryListener, &found);
  // The globals announced so far have reached Global once this returns, so a null shm afterwards
  // means none was offered.
  wl_display_roundtrip_queue(display_, queue_);
  wl_registry_destroy(registry);
  shm_ = found.shm;
  window_ = window;
  surface_ = info.info.wl.surface;
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if (!shm_ || !MakeBuffers(width, height)) {
    Close();
    return false;
  }
  return true;
}

// The queue goes after the objects attached to it. Fields are nulled, so closing twice, or after a
// failed Open, does no harm.
void WaylandFramebuffer::Close() {
  DropBuffers();
  if (shm_) wl_shm_destroy(shm_);
  if (queue_) wl_event_queue_destroy(queue_);
  shm_ = nullptr;
  queue_ = nullptr;
  surface_ = nullptr;
  display_ = nullptr;
  window_ = nullptr;
}

// Cuts one mapping into kBuffers equal slices: at 1920 x 1080 the pitch is 7680, a slice 8294400
// bytes and the whole 24883200, with slices starting at 0, 8294400 and 16588800.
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
    // MAP_FAILED is not null, and DropBuffers would try to unmap it.
    memory_ = nullptr;
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(size_));
  // The mapping and the pool request each keep the memory alive without this descriptor.
  close(fd);
  for (int i = 0; i < kBuffers; ++i) {
    Buffer& b = buffers_[i];
    b.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(bufferSize * i), width, height,
                                         pitch, WL_SHM_FORMAT_XRGB8888);
    static const wl_buffer_listener listener = {Released};
    // Released gets this address back, which holds because buffers_ is a member array that never
    // moves.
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
  // The buffers keep the pool's memory in the compositor until they are destroyed themselves.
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
  // It pointed at a buffer just destroyed; null makes a later Show do nothing.
  acquired_ = nullptr;
}

// Runs during Acquire's dispatch, on the caller's thread, so busy needs no lock.
void WaylandFramebuffer::Released(void* data, wl_buffer*) {
  static_cast<Buffer*>(data)->busy = false;
}

const ScreenBuffer* WaylandFramebuffer::Acquire() {
  if (!surface_) return nullptr;
  // SDL reads the display's events as it pumps its own; the releases among them wait on our queue.
  wl_display_dispatch_queue_pending(display_, queue_);
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (width != buffers_[0].screen.width || height != buffers_[0].screen.height) {
    // Buffers the compositor still holds may go: it keeps what it has shown.
    if (!MakeBuffers(width, height)) return nullptr;
  }
  // Acquiring does not mark the buffer busy; only Show does, so a frame drawn but never shown
  // leaves its buffer free.
  for (Buffer& b : buffers_) {
    if (!b.busy) {
      acquired_ = &b;
      return &b.screen;
    }
  }
  return nullptr;
}

void WaylandFramebuffer::Show() {
  if (!acquired_) return;
  acquired_->busy = true;
  wl_surface_attach(surface_, acquired_->buffer, 0, 0);
  wl_surface_damage(surface_, 0, 0, acquired_->screen.width, acquired_->screen.height);
  // Attach and damage take effect together at the commit; the flush then sends them without
  // waiting for an answer.
  wl_surface_commit(surface_);
  wl_display_flush(display_);
  acquired_ = nullptr;
}

}  // namespace platform
