// The SDL host on real SDL: keys arriving as SDL key events become the program's key
// messages (SDL's offscreen driver, named explicitly), and each way of presenting, chosen
// by the host, forced with SDL's variables or fallen back to, puts the frame on a private X
// server's screen pixel for pixel, scaled and centred at every size, the newest of two
// frames sent back to back too, also without MIT-SHM, on a 15-bit screen and on Wayland
// through weston nested in that X server, where a protocol error the program causes ends
// it as a closed window does and is named as such, not as a display gone away; an X
// server that goes while the host takes its window down ends the process at once. Frames
// flipped faster than the screen refreshes, without vertical sync: the one waiting is shown
// while the program waits for messages, is shown as flipped when the program writes into
// the front before its refresh, and with every frame shown each flip puts its own on the
// screen. A message box shown while the video is up shows the pointer the program hid.
#include "platform/host/sdl/sdl_host.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/api/run_settings.h"
#include "platform/api/window.h"
#include "platform/host/host.h"
#include "platform/host/screen_copy.h"
#include "platform/standin/diagnostics.h"
#include "tests/platform/host/sdl/wayland_protocol_error.h"
#include "tests/support/emulator.h"
#include "tests/support/test_window.h"

namespace {

class SdlHostKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    host_ = std::make_unique<platform::SdlHost>();
    platform::SetHost(host_.get());
    window_ = testing_support::CreateTestWindow();
  }
  void TearDown() override {
    platform::ResetPlatformForTest();
    platform::SetHost(nullptr);
    host_.reset();  // quits SDL, which forgets the hint
  }

  std::unique_ptr<platform::SdlHost> host_;
  HWND window_ = nullptr;
};

TEST_F(SdlHostKeysTest, SdlKeyEventsBecomeKeyDownMessagesWithTheirVirtualKeys) {
  ASSERT_TRUE(host_->StartVideo()) << SDL_GetError();
  struct Case {
    SDL_Keycode key;
    WPARAM virtualKey;  // 0: the program hears nothing of it
  };
  const Case cases[] = {
      {SDLK_F1, 0x70},  {SDLK_F2, 0x71},  {SDLK_F3, 0x72},     {SDLK_F4, 0x73},     {SDLK_F5, 0x74},
      {SDLK_F6, 0x75},  {SDLK_F7, 0x76},  {SDLK_F8, 0x77},     {SDLK_F9, 0x78},     {SDLK_F10, 0x79},
      {SDLK_F11, 0x7A}, {SDLK_F12, 0x7B}, {SDLK_ESCAPE, 0x1B}, {SDLK_RETURN, 0x0D}, {SDLK_SPACE, 0x20},
      {SDLK_a, 'A'},    {SDLK_7, '7'},    {SDLK_F13, 0},       {SDLK_LSHIFT, 0},
  };
  for (const Case& c : cases) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = c.key;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    MSG msg = {};
    const BOOL got = PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    if (c.virtualKey == 0) {
      EXPECT_FALSE(got) << SDL_GetKeyName(c.key) << " gave message " << msg.message;
      continue;
    }
    ASSERT_TRUE(got) << SDL_GetKeyName(c.key) << " gave no message";
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN)) << SDL_GetKeyName(c.key);
    EXPECT_EQ(msg.hwnd, window_);
    EXPECT_EQ(msg.wParam, c.virtualKey) << SDL_GetKeyName(c.key);
  }
  host_->StopVideo();
}

// The keys the run settings press, through the SDL host on its offscreen driver: F<N>
// once the display is open, before anything else reaches the program, and once only;
// Escape when the time is up, which ends a wait for messages that nothing else would end.
TEST_F(SdlHostKeysTest, TheRunSettingsPressTheMethodKeyAtStartAndEscapeWhenTheTimeIsUp) {
  const auto started = std::chrono::steady_clock::now();
  platform::SetRunSettings({.method = 3, .seconds = 1});
  IDirectDraw* directDraw = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK) << SDL_GetError();
  MSG msg = {};
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "a key before the display opened";
  ASSERT_EQ(directDraw->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 16), DD_OK);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_F3));
  // The window's own events (a few), and no second F3.
  for (int i = 0; i < 100 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
    ASSERT_FALSE(msg.message == WM_KEYDOWN) << "key " << msg.wParam;
  // Nothing else comes: only the time can end the wait.
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  directDraw->Release();
}

// Whether the process listens on the X display's abstract socket, the name clients try
// first, which every server on this network shares, those in chroots with a /tmp of their
// own too (a server started with -displayfd writes no lock file to tell).
bool ListensOnDisplay(pid_t pid, const std::string& number) {
  std::vector<std::string> mine;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) mine.push_back(target.substr(8, target.size() - 9));
  }
  std::ifstream table("/proc/net/unix");
  const std::string path = "@/tmp/.X11-unix/X" + number;
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string field[8];
    for (std::string& f : field) fields >> f;
    if (field[7] == path && std::find(mine.begin(), mine.end(), field[6]) != mine.end()) return true;
  }
  return false;
}

// An X server of its own, on the display number it picks itself (-displayfd), proven its
// own by the display's abstract socket; another is started when it is not. Servers started
// side by side this way were seen to share a number, so these tests run one at a time
// (tests/CMakeLists.txt). Its screen is read through a connection made while the server was
// proven to hold the display: a number is taken again by the next server that starts on
// this machine once the server holding it has ended, so a connection made later by number
// could reach another program's screen.
class PrivateXServer {
 public:
  // depth 24 (a byte per colour) or 15 (five bits per colour, two bytes a pixel).
  PrivateXServer(int width, int height, bool sharedMemory = true, int depth = 24) : depth_(depth) {
    for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) Start(width, height, sharedMemory);
  }
  ~PrivateXServer() { Stop(); }
  const std::string& display() const { return display_; }
  // Ends the server from any process, its parent or not, and returns once it is gone: a
  // connection of its own is then closed.
  void EndAndWaitForIt() const {
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    // A server can miss a SIGTERM that comes just as it goes to sleep, so it is sent again
    // every 0.1 s until the server has closed the connection.
    pollfd readable = {xcb_get_file_descriptor(c), POLLIN, 0};
    while (!xcb_connection_has_error(c)) {
      kill(pid_, SIGTERM);
      if (poll(&readable, 1, 100) <= 0) continue;
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
    }
    xcb_disconnect(c);
  }

  // Whether the server is still running, and so still the one its display number reaches.
  bool Running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

  // The root window's pixels, 0x00RRGGBB, rows packed; empty when it cannot be read (the
  // server has ended).
  std::vector<std::uint32_t> Screenshot(int width, int height) const {
    std::vector<std::uint32_t> pixels;
    xcb_connection_t* c = connection_;
    if (c && !xcb_connection_has_error(c)) {
      const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
      xcb_get_image_reply_t* image = xcb_get_image_reply(
          c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, width, height, ~0u), nullptr);
      const int bytes = depth_ == 15 ? 2 : 4;
      if (image && xcb_get_image_data_length(image) == width * height * bytes) {
        const std::uint8_t* data = xcb_get_image_data(image);
        pixels.resize(std::size_t(width) * height);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
          if (bytes == 4) {
            std::memcpy(&pixels[i], data + 4 * i, 4);
            continue;
          }
          std::uint16_t p;
          std::memcpy(&p, data + 2 * i, 2);
          pixels[i] = (p >> 10 & 0x1Fu) << 19 | (p >> 5 & 0x1Fu) << 11 | (p & 0x1Fu) << 3;
        }
      }
      std::free(image);
    }
    return pixels;
  }

 private:
  void Start(int width, int height, bool sharedMemory) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeFds[0]);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 2);
      const std::string screen =
          std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth_);
      const std::string fd = std::to_string(pipeFds[1]);
      // -noreset: Answers connects and leaves, which must not reset the server.
      std::vector<const char*> args = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                                       screen.c_str(), "-nolisten",  "tcp",      "-noreset"};
      if (!sharedMemory) args.insert(args.end(), {"-extension", "MIT-SHM"});
      args.push_back(nullptr);
      execvp("Xvfb", const_cast<char* const*>(args.data()));
      _exit(127);
    }
    close(pipeFds[1]);
    // The number and its newline come in two writes, and a server whose second write
    // finds the pipe closed ends ("Cannot write display number"), leaving its number to
    // the next server started on this machine: the pipe is read to the newline.
    std::string shown;
    char c = 0;
    while (pid_ > 0 && shown.size() < 16 && read(pipeFds[0], &c, 1) == 1 && c != '\n') shown += c;
    close(pipeFds[0]);
    if (c != '\n') shown.clear();
    // The connection is the server's own when the server listens on the display before
    // and after it is made.
    if (!shown.empty() && ListensOnDisplay(pid_, shown) && Connect(":" + shown) &&
        ListensOnDisplay(pid_, shown)) {
      display_ = ":" + shown;
    } else {
      Stop();
    }
  }
  // Whether a client's connection to the display is taken within 10 s, as the end-to-end
  // scripts wait for before they use a server they started; it is kept for the screenshots.
  bool Connect(const std::string& display) {
    for (int i = 0; i < 100; ++i) {
      connection_ = xcb_connect(display.c_str(), nullptr);
      if (!xcb_connection_has_error(connection_)) return true;
      xcb_disconnect(connection_);
      connection_ = nullptr;
      usleep(100000);
    }
    return false;
  }
  // A server that takes SIGTERM just as it goes to sleep sleeps on until its next timer,
  // minutes later: the signal is sent again every tenth of a second until the server has
  // ended, and after 10 s it is killed.
  void Stop() {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
    for (int i = 0; i < 1000 && Running(); ++i) {
      if (i % 10 == 0) kill(pid_, SIGTERM);
      usleep(10000);
    }
    if (Running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  int depth_;
  pid_t pid_ = -1;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
};

// A Wayland compositor (weston) nested in an X server, its output a window of the given
// size there, its socket in a runtime folder of its own.
class NestedWeston {
 public:
  static constexpr const char* kSocket = "alphablend-test";

  NestedWeston(const std::string& xDisplay, int width, int height) {
    char folder[] = "/tmp/alphablend-weston.XXXXXX";
    if (!mkdtemp(folder)) return;
    runtime_ = folder;
    pid_ = fork();
    if (pid_ == 0) {
      const int log = open((runtime_ + "/weston.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, 1);
      dup2(log, 2);
      setenv("DISPLAY", xDisplay.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
      const std::string w = "--width=" + std::to_string(width), h = "--height=" + std::to_string(height);
      const std::string socket = std::string("--socket=") + kSocket;
      execlp("weston", "weston", "--backend=x11-backend.so", socket.c_str(), w.c_str(), h.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // Its socket, waited for until weston ends or for 90 s at most: a loaded machine was
    // seen to take more than 30 s to start it.
    const std::string path = runtime_ + "/" + kSocket;
    for (int i = 0; i < 1800 && pid_ > 0 && access(path.c_str(), F_OK) != 0; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(50000);
    }
    ready_ = access(path.c_str(), F_OK) == 0;
  }
  ~NestedWeston() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
  }
  bool ready() const { return ready_; }
  const std::string& runtime() const { return runtime_; }
  // Stopped, weston draws nothing and answers nothing, as for a window it does not show.
  void Pause(bool paused) const {
    if (pid_ > 0) kill(pid_, paused ? SIGSTOP : SIGCONT);
  }
  // What weston wrote, for a test that fails with it.
  std::string Log() const {
    std::ifstream file(runtime_ + "/weston.log");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

 private:
  pid_t pid_ = -1;
  std::string runtime_;
  bool ready_ = false;
};

constexpr int kFrameWidth = 640, kFrameHeight = 480;

// A frame whose neighbouring pixels differ in every field.
std::uint16_t FrameAt(int x, int y) {
  return static_cast<std::uint16_t>(x * 2113 + y * 331);
}

struct PresentCase {
  int width, height;
  const char* acceleration;            // SDL_FRAMEBUFFER_ACCELERATION, or null for the host's own choice
  const char* way;                     // what the host reports: in full, or (without a space) its first word
  bool wayland = false;                // through weston nested in the X server
  bool sharedMemory = true;            // the X server offers MIT-SHM
  const char* renderDriver = nullptr;  // SDL_RENDER_DRIVER
  int depth = 24;                      // the X server's: 24, or 15 (5-5-5, two bytes a pixel)
  bool rendererFails = false;          // no SDL renderer can be made
};

void PrintTo(const PresentCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height << " " << (c.acceleration ? c.acceleration : "unset")
       << (c.renderDriver ? std::string(" SDL_RENDER_DRIVER=") + c.renderDriver : "")
       << (c.wayland ? " wayland" : "") << (c.sharedMemory ? "" : " no-shm")
       << (c.depth != 24 ? " depth " + std::to_string(c.depth) : "")
       << (c.rendererFails ? " no renderer" : "");
}

// While set, SDL_CreateRenderer fails as on a display where no renderer can be made. The
// host's calls reach the definition below before SDL's own.
bool renderersFail = false;

}  // namespace

extern "C" SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
  if (renderersFail) {
    SDL_SetError("no renderer can be made here");
    return nullptr;
  }
  using Create = SDL_Renderer* (*)(SDL_Window*, int, Uint32);
  static const auto sdlOwn = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "SDL_CreateRenderer"));
  return sdlOwn(window, index, flags);
}

namespace {

// Fills all of the renderer's output white, in both of its buffers: bars that the host
// does not clear then show white.
void PaintRendererWhite() {
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr;
    if (!renderer) continue;
    for (int buffer = 0; buffer < 2; ++buffer) {
      SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
      SDL_RenderClear(renderer);
      SDL_RenderPresent(renderer);
    }
    return;
  }
  ADD_FAILURE() << "no window of the host has a renderer";
}

// The screen pixels that are not what the frame FrameAt ^ flip should show: black outside
// the placed picture; inside it, the 5-6-5 fields of the frame pixel under it (a renderer
// may sample one pixel beside the exact one), as far as the screen's depth holds them. The
// first few are reported when `report` is set.
// A screen pixel, 0x00RRGGBB, as the 5-6-5 pixel it shows: the top bits of each channel.
std::uint16_t Fields565(std::uint32_t rgb) {
  return static_cast<std::uint16_t>((rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F));
}

long WrongPixels(const std::vector<std::uint32_t>& screen, const PresentCase& c, std::uint16_t flip,
                 bool framebuffer, bool report) {
  if (screen.size() != std::size_t(c.width) * c.height) {
    if (report) ADD_FAILURE() << "no screenshot";
    return -1;
  }
  const platform::Placement p = platform::FitPicture(kFrameWidth, kFrameHeight, c.width, c.height);
  const std::uint16_t kept = c.depth == 15 ? 0xFFDF : 0xFFFF;  // five bits of green
  long wrong = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const std::uint32_t shown = screen[std::size_t(y) * c.width + x] & 0xFFFFFF;
      bool right;
      if (x < p.x || x >= p.x + p.width || y < p.y || y >= p.y + p.height) {
        right = shown == 0;
      } else {
        const int sx = static_cast<int>((x - p.x + 0.5) * kFrameWidth / p.width);
        const int sy = static_cast<int>((y - p.y + 0.5) * kFrameHeight / p.height);
        right = false;
        for (int dy = -1; dy <= 1 && !right; ++dy)
          for (int dx = -1; dx <= 1 && !right; ++dx) {
            if ((dx != 0 || dy != 0) && framebuffer) continue;
            const int fx = sx + dx, fy = sy + dy;
            right = fx >= 0 && fx < kFrameWidth && fy >= 0 && fy < kFrameHeight &&
                    (Fields565(shown) & kept) == ((FrameAt(fx, fy) ^ flip) & kept);
          }
      }
      if (!right && ++wrong <= 3 && report)
        ADD_FAILURE() << "screen (" << x << ", " << y << ") shows " << std::hex << shown;
    }
  return wrong;
}

class SdlHostPresentTest : public ::testing::TestWithParam<PresentCase> {
 protected:
  // Points SDL at the case's display: the X server, or weston nested in it (kept in `weston`).
  static void UseDisplay(const PresentCase& c, const PrivateXServer& server,
                         std::unique_ptr<NestedWeston>& weston) {
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    if (!c.wayland) return;
    weston = std::make_unique<NestedWeston>(server.display(), c.width, c.height);
    ASSERT_TRUE(weston->ready()) << "weston did not start: " << weston->Log();
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", NestedWeston::kSocket, 1);
    setenv("XDG_RUNTIME_DIR", weston->runtime().c_str(), 1);
  }

  void TearDown() override {
    renderersFail = false;
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_RUNTIME_DIR");
    if (saved_) setenv("DISPLAY", saved_->c_str(), 1);
    if (savedRuntime_) setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
  }
  std::unique_ptr<std::string> saved_ =
      getenv("DISPLAY") ? std::make_unique<std::string>(getenv("DISPLAY")) : nullptr;
  std::unique_ptr<std::string> savedRuntime_ =
      getenv("XDG_RUNTIME_DIR") ? std::make_unique<std::string>(getenv("XDG_RUNTIME_DIR")) : nullptr;
};

// The way forced, or the one the host falls back to, is the way used; a frame reaches the
// screen pixel for pixel, scaled and centred, black around it also where the renderer's
// output was white before; and of two different frames sent back to back after it, the
// second is what the screen shows.
TEST_P(SdlHostPresentTest, FrameFillsTheScreenPixelForPixel) {
  const PresentCase& c = GetParam();
  PrivateXServer server(c.width, c.height, c.sharedMemory, c.depth);
  std::unique_ptr<NestedWeston> weston;
  ASSERT_NO_FATAL_FAILURE(UseDisplay(c, server, weston));
  if (c.acceleration) setenv("SDL_FRAMEBUFFER_ACCELERATION", c.acceleration, 1);
  if (c.renderDriver) setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
  renderersFail = c.rendererFails;

  constexpr std::uint16_t kOther = 0xFFFF;  // flips every bit: another frame
  auto frameOf = [](std::uint16_t flip) {
    std::vector<std::uint16_t> pixels(std::size_t(kFrameWidth) * kFrameHeight);
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) pixels[y * kFrameWidth + x] = FrameAt(x, y) ^ flip;
    return pixels;
  };
  const std::vector<std::uint16_t> frame = frameOf(0), other = frameOf(kOther);

  std::vector<std::uint32_t> first, last;
  std::string way;
  {
    platform::SdlHost host;
    host.SetCursorVisible(false);  // a compositor draws the pointer into its output
    ASSERT_TRUE(host.StartVideo());
    DDPIXELFORMAT layout = {};
    ASSERT_TRUE(host.OpenDisplay(kFrameWidth, kFrameHeight, 16, &layout));
    way = host.PresentWay();
    EXPECT_EQ(std::string(c.way).find(' ') == std::string::npos ? way.substr(0, way.find(' ')) : way, c.way);
    if (way.starts_with("renderer")) PaintRendererWhite();
    auto show = [&host](const std::vector<std::uint16_t>& pixels) {
      host.Present(reinterpret_cast<const std::uint8_t*>(pixels.data()), kFrameWidth * 2);
    };
    // The newest frame reaches the screen as long as the host is given events to handle.
    // A compositor takes frames at its own pace, after fading a new window in, and drops
    // a frame that finds its buffers held: there the frame is sent again. The screen as it
    // was when it showed the frame or the wait ended.
    auto shownAfterWaiting = [&](const std::vector<std::uint16_t>& pixels, std::uint16_t flip) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.wayland ? 30 : 10);
      std::vector<std::uint32_t> screen;
      do {
        host.PumpEvents();
        if (c.wayland) show(pixels);
        screen = server.Screenshot(c.width, c.height);
      } while (WrongPixels(screen, c, flip, way == "framebuffer", false) != 0 &&
               std::chrono::steady_clock::now() < deadline);
      return screen;
    };
    show(frame);
    first = shownAfterWaiting(frame, 0);
    show(frame);
    show(other);
    last = shownAfterWaiting(other, kOther);
    host.CloseDisplay();
    host.StopVideo();
  }
  EXPECT_EQ(WrongPixels(first, c, 0, way == "framebuffer", true), 0) << "the first frame";
  EXPECT_EQ(WrongPixels(last, c, kOther, way == "framebuffer", true), 0)
      << "the last of two frames back to back";
  EXPECT_TRUE(server.Running()) << "the X server ended during the test";
}

// Every row of the README's table of forcing variables, the host's own choice, a 15-bit
// screen, and the fallback: a renderer forced where none can be made gives the framebuffer.
INSTANTIATE_TEST_SUITE_P(
    Ways, SdlHostPresentTest,
    ::testing::Values(
        PresentCase{640, 480, nullptr, "framebuffer"}, PresentCase{640, 480, "1", "renderer"},
        PresentCase{1280, 1024, nullptr, "framebuffer"},
        PresentCase{1280, 1024, "opengles2", "renderer opengles2"},
        PresentCase{1280, 1024, "opengl", "renderer opengl"}, PresentCase{1920, 1080, "0", "framebuffer"},
        PresentCase{1920, 1080, "software", "renderer software"},
        PresentCase{.width = 1280,
                    .height = 1024,
                    .acceleration = nullptr,
                    .way = "renderer software",
                    .renderDriver = "software"},
        PresentCase{
            .width = 640, .height = 480, .acceleration = nullptr, .way = "framebuffer", .wayland = true},
        PresentCase{.width = 640, .height = 480, .acceleration = "1", .way = "renderer", .wayland = true},
        PresentCase{.width = 640,
                    .height = 480,
                    .acceleration = nullptr,
                    .way = "framebuffer",
                    .sharedMemory = false},
        PresentCase{.width = 1280, .height = 1024, .acceleration = "0", .way = "framebuffer", .depth = 15},
        PresentCase{.width = 1280,
                    .height = 1024,
                    .acceleration = "1",
                    .way = "framebuffer",
                    .rendererFails = true}));

// Frames flipped on a private X server of the frame's size, without vertical sync, while
// the host keeps the screen's pace, or shows every frame.
class SdlHostPaceTest : public SdlHostPresentTest {
 protected:
  static constexpr long kAll = long(kFrameWidth) * kFrameHeight;

  void TearDown() override {
    if (host_) {
      host_->CloseDisplay();
      host_->StopVideo();
    }
    host_.reset();
    unsetenv("ALPHABLEND_SHOW_EVERY_FRAME");
    SdlHostPresentTest::TearDown();
  }

  // The host's display open on a server of its own and past the window's first events.
  void Open() {
    server_ = std::make_unique<PrivateXServer>(kFrameWidth, kFrameHeight);
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    platform::SdlHostOptions options;
    options.vsync = false;
    host_ = std::make_unique<platform::SdlHost>(options);
    ASSERT_TRUE(host_->StartVideo());
    DDPIXELFORMAT layout = {};
    ASSERT_TRUE(host_->OpenDisplay(kFrameWidth, kFrameHeight, 16, &layout));
    for (int i = 0; i < 10; ++i) {
      host_->PumpEvents();
      Flip(kRed);
      SDL_Delay(20);
    }
  }

  // Flips a frame of one 5-6-5 colour, whose memory stays as it is until the next flip of
  // that colour.
  void Flip(std::uint16_t colour) {
    std::vector<std::uint16_t>& frame = frames_[colour];
    frame.assign(std::size_t(kAll), colour);
    host_->Present(reinterpret_cast<const std::uint8_t*>(frame.data()), kFrameWidth * 2);
  }

  // Screen pixels showing the 5-6-5 colour.
  long Showing(std::uint16_t colour) const {
    long count = 0;
    for (std::uint32_t rgb : server_->Screenshot(kFrameWidth, kFrameHeight))
      count += Fields565(rgb) == colour;
    return count;
  }

  // The screen pixels showing the colour once it shows it whole, or after 10 s; `step` is
  // done before every look.
  long ShowingAfterWaiting(std::uint16_t colour, const std::function<void()>& step = {}) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    long shown;
    do {
      if (step) step();
      shown = Showing(colour);
    } while (shown != kAll && std::chrono::steady_clock::now() < deadline);
    return shown;
  }

  // Flips `first` and `second` back to back: `first` is shown by its flip, `second` waits
  // for the next refresh. (Should the test's thread lose the processor for a refresh
  // between the two flips, `second` is shown at once; the pair is flipped again then.)
  // False when the screen never showed `first` after the pair.
  bool FlipSoTheSecondWaits(std::uint16_t first, std::uint16_t second) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      SDL_Delay(20);
      Flip(first);
      Flip(second);
      if (Showing(first) == kAll) return true;
    }
    return false;
  }

  static constexpr std::uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF;
  std::unique_ptr<PrivateXServer> server_;
  std::unique_ptr<platform::SdlHost> host_;
  std::map<std::uint16_t, std::vector<std::uint16_t>> frames_;
};

// A frame flipped between two refreshes is not shown by its flip, but it still reaches the
// screen while the program only waits for messages (paused, or inactive): the wait wakes
// at the refresh to show it.
TEST_F(SdlHostPaceTest, WaitingForMessagesShowsTheFrameLastFlipped) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
  ASSERT_TRUE(FlipSoTheSecondWaits(kRed, kGreen)) << "a flip within the refresh only waits";
  // While the host waits, the screen is looked at until it shows green or 10 s have
  // passed; then the wait is ended.
  struct Check {
    std::function<long()> count;
    std::chrono::steady_clock::time_point deadline;
    std::atomic<long> green{-1};
    std::atomic<bool> done{false};
  } check{[this] { return Showing(kGreen); }, std::chrono::steady_clock::now() + std::chrono::seconds(10)};
  const SDL_TimerID timer = SDL_AddTimer(
      20,
      [](Uint32 interval, void* data) -> Uint32 {
        auto* check = static_cast<Check*>(data);
        check->green = check->count();
        if (check->green != kAll && std::chrono::steady_clock::now() < check->deadline) return interval;
        check->done = true;
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return 0;
      },
      &check);
  ASSERT_NE(timer, 0);
  do {
    host_->WaitEvents();
  } while (!check.done);
  EXPECT_EQ(check.green, kAll);
  SDL_QuitSubSystem(SDL_INIT_TIMER);
  EXPECT_TRUE(server_->Running()) << "the X server ended during the test";
}

// When the program is about to write into the front (a lock, a device context, a restore,
// a release) while the frame flipped last still waits for its refresh, the host keeps that
// frame: the screen comes to show what was flipped, not what was written after.
TEST_F(SdlHostPaceTest, AFrameWaitingWhenTheFrontChangesIsShownAsFlipped) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(FlipSoTheSecondWaits(kRed, kGreen)) << "a flip within the refresh only waits";
  host_->FrontChanging();
  std::fill(frames_[kGreen].begin(), frames_[kGreen].end(), kBlue);
  const long green = ShowingAfterWaiting(kGreen, [this] { host_->PumpEvents(); });
  EXPECT_EQ(green, kAll) << Showing(kBlue) << " pixels show what was written after the flip";
  EXPECT_TRUE(server_->Running()) << "the X server ended during the test";
}

// With every frame shown (ALPHABLEND_SHOW_EVERY_FRAME=1), each flip puts its frame on the
// screen: of two frames flipped back to back, with no event handled after them, the second
// is what the screen comes to show.
TEST_F(SdlHostPaceTest, EveryFrameShownLeavesTheSecondOfTwoFlipsOnTheScreen) {
  setenv("ALPHABLEND_SHOW_EVERY_FRAME", "1", 1);
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::uint16_t pairs[][2] = {{kRed, kGreen}, {kGreen, kBlue}, {kBlue, kWhite}};
  for (const auto& pair : pairs) {
    Flip(pair[0]);
    Flip(pair[1]);
    EXPECT_EQ(ShowingAfterWaiting(pair[1]), kAll)
        << std::hex << "flipped " << pair[0] << " then " << pair[1] << "; " << std::dec << Showing(pair[0])
        << " pixels show the first";
  }
  EXPECT_TRUE(server_->Running()) << "the X server ended during the test";
}

// With vertical sync (the default) every flip waits for the display's next refresh and
// shows its frame then, by the flip alone: 60 flips take about a second (60 Hz), without it
// far less, a renderer's own vertical sync on and off with the host's, and on Wayland a
// flip that gets no frame callback is done after about 100 ms all the same; of two frames
// flipped back to back the
// second reaches the screen with no event handled after it. On X11 the refresh is the
// Present extension's, under a renderer and without shared memory the host's clock, on
// Wayland the compositor's frame callbacks.
class SdlHostVerticalSyncTest : public SdlHostPresentTest {};

TEST_P(SdlHostVerticalSyncTest, EachFlipWaitsForTheRefreshAndShowsItsFrame) {
  const PresentCase& c = GetParam();
  PrivateXServer server(c.width, c.height, c.sharedMemory);
  std::unique_ptr<NestedWeston> weston;
  ASSERT_NO_FATAL_FAILURE(UseDisplay(c, server, weston));
  if (c.acceleration) setenv("SDL_FRAMEBUFFER_ACCELERATION", c.acceleration, 1);
  std::vector<std::uint16_t> frame(std::size_t(kFrameWidth) * kFrameHeight), other(frame.size());
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) {
      frame[y * kFrameWidth + x] = FrameAt(x, y);
      other[y * kFrameWidth + x] = FrameAt(x, y) ^ 0xFFFF;
    }
  platform::SdlHost host;
  ASSERT_TRUE(host.VerticalSync());
  host.SetCursorVisible(false);
  ASSERT_TRUE(host.StartVideo());
  DDPIXELFORMAT layout = {};
  ASSERT_TRUE(host.OpenDisplay(kFrameWidth, kFrameHeight, 16, &layout));
  const std::string way = host.PresentWay();
  EXPECT_EQ(way.substr(0, way.find(' ')), c.way);
  auto show = [&host](const std::vector<std::uint16_t>& pixels) {
    host.Present(reinterpret_cast<const std::uint8_t*>(pixels.data()), kFrameWidth * 2);
  };
  // The window's first events, and the compositor's fading in of a new window.
  for (int i = 0; i < (c.wayland ? 60 : 10); ++i) {
    host.PumpEvents();
    show(frame);
  }
  // 60 flips at 60 Hz: 56 to 63 a second (the X server's timer is coarse, the machine busy).
  // Nested weston draws a frame every 20 ms or so (its X11 output finishes a frame 10 ms
  // after drawing it and draws the next 7 ms before the following refresh), about 48 a
  // second, and fewer when every core is busy (43 seen): at least 36 a second is asked,
  // which a flip that waited for two of its frames (24 a second) does not reach.
  auto sixtyFlips = [&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 60; ++i) show(i % 2 ? frame : other);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double took = sixtyFlips();
  EXPECT_GE(took, 60.0 / 63) << "60 flips, each at a refresh";
  // Under an emulator a frame may take longer to show than a refresh lasts (the renderer's
  // software OpenGL is emulated too), so only the wait is asked of it there.
  if (!testing_support::kEmulator) {
    EXPECT_LE(took, 60.0 / (c.wayland ? 36 : 56)) << "60 flips, each at the next refresh";
  }
  // A renderer follows the host's vertical sync with its own.
  auto rendererSyncs = [] {
    SDL_Renderer* renderer = nullptr;
    for (Uint32 id = 1; id < 64 && !renderer; ++id)
      if (SDL_Window* window = SDL_GetWindowFromID(id)) renderer = SDL_GetRenderer(window);
    SDL_RendererInfo info = {};
    return renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  };
  const bool renderer = way.starts_with("renderer");
  if (renderer) {
    EXPECT_TRUE(rendererSyncs()) << "vertical sync on, the renderer's own off";
  }
  host.SetVerticalSync(false);
  EXPECT_LT(sixtyFlips(), 0.5) << "60 flips without vertical sync";
  if (renderer) {
    EXPECT_FALSE(rendererSyncs()) << "vertical sync off, the renderer's own on";
  }
  host.SetVerticalSync(true);
  if (c.wayland) {
    // No frame callback comes for a window the compositor does not draw: a flip is still
    // done after about 100 ms, so that the program's loop goes on (and sees a signal). A
    // flip that waits on is let go by the compositor going on, and reported.
    weston->Pause(true);
    auto flips = std::async(std::launch::async, [&] {
      std::vector<double> took;
      for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        show(i % 2 ? frame : other);
        took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      return took;
    });
    const bool done = flips.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    weston->Pause(false);
    EXPECT_TRUE(done) << "5 flips without frame callbacks still not done after 3 s";
    for (const double took : flips.get()) EXPECT_LE(took, 0.15) << "a flip without a frame callback";
  }
  show(frame);
  show(other);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.wayland ? 10 : 2);
  std::vector<std::uint32_t> screen;
  do {
    screen = server.Screenshot(c.width, c.height);
  } while (WrongPixels(screen, c, 0xFFFF, way == "framebuffer", false) != 0 &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(WrongPixels(screen, c, 0xFFFF, way == "framebuffer", true), 0) << "the second of two frames";
  host.CloseDisplay();
  host.StopVideo();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SdlHostVerticalSyncTest,
    ::testing::Values(
        PresentCase{640, 480, nullptr, "framebuffer"}, PresentCase{640, 480, "1", "renderer"},
        // SDL's window surface, scaled: each frame takes a while to show.
        PresentCase{
            .width = 1920, .height = 1080, .acceleration = "0", .way = "framebuffer", .sharedMemory = false},
        PresentCase{
            .width = 640, .height = 480, .acceleration = nullptr, .way = "framebuffer", .wayland = true}));

}  // namespace

// A protocol error on the program's Wayland connection (a buffer scale of 0, which the
// compositor refuses) is no lost display: the window gets WM_CLOSE, and standard error names
// the error with the Wayland library's message, which the library's own line, no longer
// kept silently once video is up, gives as well.
TEST(SdlHostWaylandTest, AProtocolErrorClosesTheWindowAndIsNamedAsSuch) {
  PrivateXServer server(kFrameWidth, kFrameHeight);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  NestedWeston weston(server.display(), kFrameWidth, kFrameHeight);
  ASSERT_TRUE(weston.ready()) << "weston did not start: " << weston.Log();
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", NestedWeston::kSocket, 1);
  setenv("XDG_RUNTIME_DIR", weston.runtime().c_str(), 1);

  // Standard error goes to a file while the host runs.
  char errors[] = "/tmp/alphablend-stderr.XXXXXX";
  const int errorFile = mkstemp(errors);
  ASSERT_GE(errorFile, 0);
  const int savedError = dup(2);
  dup2(errorFile, 2);
  bool closed = false;
  {
    platform::SdlHost host;
    platform::SetHost(&host);
    HWND window = testing_support::CreateTestWindow();
    DDPIXELFORMAT layout = {};
    if (host.StartVideo() && host.OpenDisplay(kFrameWidth, kFrameHeight, 16, &layout)) {
      SDL_Window* sdlWindow = SDL_GetKeyboardFocus();
      for (Uint32 id = 1; !sdlWindow && id < 64; ++id) sdlWindow = SDL_GetWindowFromID(id);
      if (sdlWindow && testing_support::CauseWaylandProtocolError(sdlWindow)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        MSG msg = {};
        while (!closed && std::chrono::steady_clock::now() < deadline) {
          if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            closed = msg.message == WM_CLOSE && msg.hwnd == window;
          } else {
            usleep(10000);
          }
        }
      }
    }
    host.CloseDisplay();
    host.StopVideo();
    platform::ResetPlatformForTest();
    platform::SetHost(nullptr);
  }
  dup2(savedError, 2);
  close(savedError);
  close(errorFile);
  std::ifstream file(errors);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(errors);
  EXPECT_TRUE(closed) << "no WM_CLOSE within 30 s; standard error: " << written;
  // With video up, the library's own line names the error, written the host's way; the
  // host's line follows it.
  const std::size_t library = written.find("sdl host: the Wayland library: wl_surface");
  EXPECT_NE(library, std::string::npos) << written;
  EXPECT_NE(written.find("sdl host: a Wayland protocol error (above)", library), std::string::npos)
      << written;
  EXPECT_EQ(written.find("the display went away"), std::string::npos) << written;
  EXPECT_TRUE(server.Running()) << "the X server ended during the test";
}

// The X server going while the host takes its window down (a session that ends, the
// program and its server told to end together) ends the process at once, with exit code 0
// and the line saying so: SDL's waits on that server would never end. The loss is put
// inside the close on purpose; a close that went on and waited for the two-second alarm
// that ends other losses is killed by a timer a second and a half after the server went.
TEST(SdlHostEndingTest, TheServerGoingWhileTheWindowClosesEndsTheProcessAtOnce) {
  // The child is the test program started afresh: a host's earlier tests leave state of
  // the parent process (its display watch) that a forked child would inherit.
  if (testing_support::kEmulator)
    GTEST_SKIP() << "under " << testing_support::kEmulator << " the test program cannot start itself afresh";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PrivateXServer server(kFrameWidth, kFrameHeight);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EXIT(
      {
        platform::SdlHost host;
        DDPIXELFORMAT layout = {};
        if (!host.StartVideo() || !host.OpenDisplay(kFrameWidth, kFrameHeight, 16, &layout)) _exit(2);
        host.RunWhenClosing([&server] {
          server.EndAndWaitForIt();
          sigevent expiry = {};
          expiry.sigev_notify = SIGEV_SIGNAL;
          expiry.sigev_signo = SIGUSR1;  // whose default ends the process
          timer_t timer;
          const itimerspec once = {{0, 0}, {1, 500'000'000}};
          if (timer_create(CLOCK_MONOTONIC, &expiry, &timer) != 0 ||
              timer_settime(timer, 0, &once, nullptr) != 0)
            _exit(4);
        });
        host.CloseDisplay();
        _exit(3);  // the close went on as if the server were there
      },
      ::testing::ExitedWithCode(0), "sdl host: the display went away");
}

// The failure box shown while the program's video is up, after the program hid the cursor
// over its window: the box shows the pointer while it waits for the user (it has taken
// the keyboard focus); Return then closes it.
TEST(SdlHostMessageBoxTest, TheBoxShowsThePointerTheProgramHid) {
  PrivateXServer server(kFrameWidth, kFrameHeight);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  platform::SdlHost host;
  DDPIXELFORMAT layout = {};
  ASSERT_TRUE(host.StartVideo());
  ASSERT_TRUE(host.OpenDisplay(kFrameWidth, kFrameHeight, 16, &layout));
  host.SetCursorVisible(false);
  host.PumpEvents();
  constexpr const char* kCaption = "Pointer check";
  std::atomic<int> shown{-1};  // SDL_ShowCursor's answer while the box is up
  std::thread look([&] {
    xcb_connection_t* c = xcb_connect(server.display().c_str(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!xcb_connection_has_error(c) && std::chrono::steady_clock::now() < deadline) {
      xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
      xcb_get_property_reply_t* name =
          focus ? xcb_get_property_reply(
                      c, xcb_get_property(c, 0, focus->focus, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
                      nullptr)
                : nullptr;
      const bool boxFocused = name && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                                  xcb_get_property_value_length(name)) == kCaption;
      std::free(name);
      std::free(focus);
      // The focus may come before the box has shown the pointer (SDL 3 gives it itself).
      if (boxFocused && (shown = SDL_ShowCursor(SDL_QUERY)) == SDL_ENABLE) break;
      usleep(20000);
    }
    xcb_disconnect(c);
    // Closes the box whatever was seen, so that the test goes on.
    [[maybe_unused]] const int status = std::system("xdotool key Return");
  });
  host.ShowMessageBox("the text", kCaption);
  look.join();
  EXPECT_EQ(shown, SDL_ENABLE);
  host.CloseDisplay();
  host.StopVideo();
}
