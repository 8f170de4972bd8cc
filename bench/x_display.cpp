#include "bench/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>

namespace bench::x {
namespace {

Display* display = nullptr;

// A channel of an X pixel as 8 bits.
unsigned Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int bits = __builtin_popcountl(mask);
  const auto v = static_cast<unsigned>((pixel & mask) >> __builtin_ctzl(mask));
  return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
}

// An 8-bit channel in an X pixel's mask, keeping its top bits.
std::uint32_t Pack(unsigned v, unsigned long mask) {
  if (mask == 0) return 0;
  const int bits = __builtin_popcountl(mask);
  return static_cast<std::uint32_t>((bits <= 8 ? v >> (8 - bits) : v << (bits - 8)) << __builtin_ctzl(mask));
}

}  // namespace

bool Open() {
  display = XOpenDisplay(nullptr);
  return display != nullptr;
}

void Close() {
  if (display) XCloseDisplay(display);
  display = nullptr;
}

int ScreenWidth() {
  return DisplayWidth(display, DefaultScreen(display));
}

int ScreenHeight() {
  return DisplayHeight(display, DefaultScreen(display));
}

std::vector<std::uint32_t> ReadScreen() {
  usleep(150000);
  XSync(display, False);
  const int w = ScreenWidth(), h = ScreenHeight();
  std::vector<std::uint32_t> rgb;
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, w, h, AllPlanes, ZPixmap);
  if (!image) return rgb;
  rgb.resize(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      rgb[y * std::size_t(w) + x] = Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 |
                                    Channel(p, image->blue_mask);
    }
  XDestroyImage(image);
  return rgb;
}

struct ShmPicture::State {
  Window window = 0;
  XShmSegmentInfo shm{};
  bool attached = false;
  XImage* image = nullptr;
  int width = 0, height = 0;
};

ShmPicture::ShmPicture(const std::vector<std::uint32_t>& rgb, int width, int height) : state_(new State) {
  State& s = *state_;
  s.width = width;
  s.height = height;
  if (!XShmQueryExtension(display)) {
    error_ = "the X server has no MIT-SHM";
    return;
  }
  const int screen = DefaultScreen(display);
  s.window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0, 0);
  XSelectInput(display, s.window, StructureNotifyMask);
  XMapRaised(display, s.window);
  for (XEvent event;;) {
    XWindowEvent(display, s.window, StructureNotifyMask, &event);
    if (event.type == MapNotify) break;
  }
  s.image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                            nullptr, &s.shm, width, height);
  if (!s.image || s.image->bits_per_pixel != 32) {
    error_ = "no 32-bit shared-memory image on this screen";
    return;
  }
  s.shm.shmid = shmget(IPC_PRIVATE, std::size_t(s.image->bytes_per_line) * height, IPC_CREAT | 0600);
  void* memory = s.shm.shmid >= 0 ? shmat(s.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (memory == reinterpret_cast<void*>(-1)) {
    if (s.shm.shmid >= 0) shmctl(s.shm.shmid, IPC_RMID, nullptr);
    error_ = "no shared memory";
    return;
  }
  s.shm.shmaddr = s.image->data = static_cast<char*>(memory);
  s.shm.readOnly = False;
  s.attached = XShmAttach(display, &s.shm);
  XSync(display, False);
  shmctl(s.shm.shmid, IPC_RMID, nullptr);  // freed once both sides have let go
  if (!s.attached) {
    error_ = "XShmAttach failed";
    return;
  }
  const XImage& i = *s.image;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = rgb[y * std::size_t(width) + x];
      const std::uint32_t p =
          Pack(c >> 16 & 0xFF, i.red_mask) | Pack(c >> 8 & 0xFF, i.green_mask) | Pack(c & 0xFF, i.blue_mask);
      std::memcpy(i.data + y * i.bytes_per_line + x * 4, &p, 4);
    }
}

ShmPicture::~ShmPicture() {
  State& s = *state_;
  if (s.attached) {
    XShmDetach(display, &s.shm);
    XSync(display, False);
  }
  if (s.image) XDestroyImage(s.image);
  if (s.shm.shmaddr) shmdt(s.shm.shmaddr);
  if (s.window) XDestroyWindow(display, s.window);
  XSync(display, False);
  delete state_;
}

void ShmPicture::Put() {
  State& s = *state_;
  XShmPutImage(display, s.window, DefaultGC(display, DefaultScreen(display)), s.image, 0, 0, 0, 0, s.width,
               s.height, False);
  XSync(display, False);
}

}  // namespace bench::x
