/*
 * Holds one Xlib connection and uses it to measure the screen, read it back as 0xRRGGBB and show a
 * shared-memory picture, and reads the X server's CPU clock through the operating system. Open
 * must succeed before the calls that use the connection, and a ShmPicture must be destroyed before
 * Close, since its destructor still sends requests. Channel and Pack convert between 8-bit
 * channels and the fields that an image's colour masks describe.
 */
#include "bench/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench::x {
namespace {

Display* display = nullptr;

// A channel of an X pixel as 8 bits.
unsigned Channel(unsigned long pixel, unsigned long mask) {
  // __builtin_ctzl is undefined for zero, so an absent channel is answered first.
  if (mask == 0) return 0;
  const int bits = __builtin_popcountl(mask);
  const auto v = static_cast<unsigned>((pixel & mask) >> __builtin_ctzl(mask));
  // Narrow fields are filled with zeros below: a full 5-bit field, 31, becomes 248, not 255. A
  // 10-bit 1023 loses its two low bits and becomes 255.
  return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
}

// An 8-bit channel in an X pixel's mask, keeping its top bits.
std::uint32_t Pack(unsigned v, unsigned long mask) {
  if (mask == 0) return 0;
  const int bits = __builtin_popcountl(mask);
  // With mask 0x07E0, 255 drops to 63 and moves up 5 bits to 0x07E0. v must be at most 255, or it
  // would spill past the mask.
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

namespace {

// The process of the local X server of display number n: the one its lock file names, else
// (a server started with -displayfd writes none) the one holding its listening socket.
int ServerPid(int n) {
  int pid = 0;
  if (std::FILE* f = std::fopen(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), "r")) {
    if (std::fscanf(f, "%d", &pid) != 1) pid = 0;
    std::fclose(f);
  }
  if (pid > 0) return pid;
  std::ifstream sockets("/proc/net/unix");
  const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(n);
  std::string line, inode;
  while (inode.empty() && std::getline(sockets, line)) {
    std::istringstream fields(line);
    std::string slot, refs, protocol, flags, type, state, number, path;
    fields >> slot >> refs >> protocol >> flags >> type >> state >> number >> path;
    const bool listening = flags == "00010000";
    // Only the end of the path is compared, so a name with a leading @ (an abstract socket)
    // matches too.
    if (listening && path.size() >= socketPath.size() &&
        path.compare(path.size() - socketPath.size(), socketPath.size(), socketPath) == 0)
      inode = number;
  }
  if (inode.empty()) return 0;
  // Links in /proc/<pid>/fd name a socket by its inode in this form, which ties the listening
  // socket to a process.
  const std::string target = "socket:[" + inode + "]";
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // With error passed, a directory that cannot be opened gives an empty range, so that process
    // is skipped.
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", error)) {
      if (std::filesystem::read_symlink(fd.path(), error).string() == target) return std::stoi(name);
    }
  }
  return 0;
}

}  // namespace

double ServerCpuNs() {
  // Looked up on the first call and kept, so later calls cost one clock read; a failed lookup is
  // kept as -1 too.
  static const clockid_t clock = [] {
    clockid_t id = -1;
    // A local display is ":<number>", perhaps with ".<screen>".
    const char* name = std::getenv("DISPLAY");
    const int pid = name && name[0] == ':' ? ServerPid(std::atoi(name + 1)) : 0;
    if (pid <= 0 || clock_getcpuclockid(pid, &id) != 0) id = -1;
    return id;
  }();
  timespec t;
  if (clock == -1 || clock_gettime(clock, &t) != 0) return -1;
  return t.tv_sec * 1e9 + t.tv_nsec;
}

std::vector<std::uint32_t> ReadScreen() {
  // XSync covers this connection's requests alone, so the pause is what gives other clients'
  // drawing time to arrive.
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

// The zero defaults tell the destructor which resources a constructor that returned early never
// obtained.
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
  // Selected before mapping, so the MapNotify that the loop below waits for cannot be missed.
  XSelectInput(display, s.window, StructureNotifyMask);
  XMapRaised(display, s.window);
  for (XEvent event;;) {
    XWindowEvent(display, s.window, StructureNotifyMask, &event);
    if (event.type == MapNotify) break;
  }
  s.image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                            nullptr, &s.shm, width, height);
  // The fill loop below writes four bytes per pixel.
  if (!s.image || s.image->bits_per_pixel != 32) {
    error_ = "no 32-bit shared-memory image on this screen";
    return;
  }
  // The image is created without data first because its bytes_per_line, which may include padding,
  // sets the segment's size.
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
  // The round trip lets the server process the attach before the segment is marked for removal.
  XSync(display, False);
  shmctl(s.shm.shmid, IPC_RMID, nullptr);  // freed once both sides have let go
  if (!s.attached) {
    error_ = "XShmAttach failed";
    return;
  }
  const XImage& i = *s.image;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // rgb is read row by row without gaps, so it must hold at least width x height values.
      const std::uint32_t c = rgb[y * std::size_t(width) + x];
      const std::uint32_t p =
          Pack(c >> 16 & 0xFF, i.red_mask) | Pack(c >> 8 & 0xFF, i.green_mask) | Pack(c & 0xFF, i.blue_mask);
      std::memcpy(i.data + y * i.bytes_per_line + x * 4, &p, 4);
    }
}

ShmPicture::~ShmPicture() {
  State& s = *state_;
  // The server detaches first, and the sync waits for that, before the image and this process's
  // mapping go.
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
  // Needs the image the constructor made, so call it only when error() is empty. False asks for no
  // completion event; the XSync does the waiting.
  XShmPutImage(display, s.window, DefaultGC(display, DefaultScreen(display)), s.image, 0, 0, 0, 0, s.width,
               s.height, False);
  XSync(display, False);
}

}  // namespace bench::x
