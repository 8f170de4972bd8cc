// The SDL host on real SDL: keys arriving as SDL key events become the program's key
// messages (SDL's offscreen driver, named explicitly), and each way of presenting puts the
// frame on a private X server's screen pixel for pixel, scaled and centred at every size,
// also without MIT-SHM and on Wayland through weston nested in that X server.
#include "platform/sdl/sdl_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/screen_copy.h"
#include "platform/window.h"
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
// (tests/CMakeLists.txt).
class PrivateXServer {
 public:
  PrivateXServer(int width, int height, bool sharedMemory = true) {
    for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) Start(width, height, sharedMemory);
  }
  ~PrivateXServer() { Stop(); }
  const std::string& display() const { return display_; }

  // The root window's pixels, 0x00RRGGBB, rows packed; empty when it cannot be read.
  std::vector<std::uint32_t> Screenshot(int width, int height) const {
    std::vector<std::uint32_t> pixels;
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    if (!xcb_connection_has_error(c)) {
      const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
      xcb_get_image_reply_t* image = xcb_get_image_reply(
          c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, width, height, ~0u), nullptr);
      if (image && xcb_get_image_data_length(image) == width * height * 4) {
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
        pixels.assign(data, data + std::size_t(width) * height);
      }
      std::free(image);
    }
    xcb_disconnect(c);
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
      const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
      const std::string fd = std::to_string(pipeFds[1]);
      std::vector<const char*> args = {"Xvfb", "-displayfd",   fd.c_str(),  "-screen",
                                       "0",    screen.c_str(), "-nolisten", "tcp"};
      if (!sharedMemory) args.insert(args.end(), {"-extension", "MIT-SHM"});
      args.push_back(nullptr);
      execvp("Xvfb", const_cast<char* const*>(args.data()));
      _exit(127);
    }
    close(pipeFds[1]);
    char number[16] = {};
    const ssize_t n = pid_ > 0 ? read(pipeFds[0], number, sizeof number - 1) : -1;
    close(pipeFds[0]);
    std::string shown(number, n > 0 ? n : 0);
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    if (!shown.empty() && ListensOnDisplay(pid_, shown)) {
      display_ = ":" + shown;
    } else {
      Stop();
    }
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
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
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 1);
      dup2(devNull, 2);
      setenv("DISPLAY", xDisplay.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
      const std::string w = "--width=" + std::to_string(width), h = "--height=" + std::to_string(height);
      const std::string socket = std::string("--socket=") + kSocket;
      execlp("weston", "weston", "--backend=x11-backend.so", socket.c_str(), w.c_str(), h.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string path = runtime_ + "/" + kSocket;
    for (int i = 0; i < 100 && pid_ > 0 && access(path.c_str(), F_OK) != 0; ++i) usleep(50000);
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
  const char* acceleration;  // SDL_FRAMEBUFFER_ACCELERATION, or null for the host's own choice
  const char* way;           // what the host reports, up to its first space
  bool wayland = false;      // through weston nested in the X server
  bool sharedMemory = true;  // the X server offers MIT-SHM
};

void PrintTo(const PresentCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height << " " << (c.acceleration ? c.acceleration : "unset")
       << (c.wayland ? " wayland" : "") << (c.sharedMemory ? "" : " no-shm");
}

class SdlHostPresentTest : public ::testing::TestWithParam<PresentCase> {
 protected:
  void TearDown() override {
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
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

// Every screen pixel: black outside the placed picture; inside it, the 5-6-5 fields of
// the frame pixel under it (a renderer may sample one pixel beside the exact one).
TEST_P(SdlHostPresentTest, FrameFillsTheScreenPixelForPixel) {
  const PresentCase& c = GetParam();
  PrivateXServer server(c.width, c.height, c.sharedMemory);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  std::unique_ptr<NestedWeston> weston;
  if (c.wayland) {
    weston = std::make_unique<NestedWeston>(server.display(), c.width, c.height);
    ASSERT_TRUE(weston->ready()) << "weston did not start";
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", NestedWeston::kSocket, 1);
    setenv("XDG_RUNTIME_DIR", weston->runtime().c_str(), 1);
  }
  if (c.acceleration) setenv("SDL_FRAMEBUFFER_ACCELERATION", c.acceleration, 1);

  std::vector<std::uint16_t> frame(std::size_t(kFrameWidth) * kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) frame[y * kFrameWidth + x] = FrameAt(x, y);

  std::vector<std::uint32_t> screen;
  {
    platform::SdlHost host;
    host.SetCursorVisible(false);  // a compositor draws the pointer into its output
    ASSERT_TRUE(host.StartVideo());
    DDPIXELFORMAT layout = {};
    ASSERT_TRUE(host.OpenDisplay(kFrameWidth, kFrameHeight, 16, &layout));
    EXPECT_EQ(host.PresentWay().substr(0, host.PresentWay().find(' ')), c.way) << host.PresentWay();
    // Some frames, over time enough for a compositor to take one and repaint, after its
    // fade-in of a new window.
    for (int i = 0; i < (c.wayland ? 50 : 10); ++i) {
      host.Present(reinterpret_cast<const std::uint8_t*>(frame.data()), kFrameWidth * 2);
      host.PumpEvents();
      SDL_Delay(20);
    }
    screen = server.Screenshot(c.width, c.height);
    host.CloseDisplay();
    host.StopVideo();
  }
  ASSERT_EQ(screen.size(), std::size_t(c.width) * c.height) << "no screenshot";

  const platform::Placement p = platform::FitPicture(kFrameWidth, kFrameHeight, c.width, c.height);
  auto fields = [](std::uint32_t rgb) {
    return static_cast<std::uint16_t>((rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F));
  };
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
            const bool exact = dx == 0 && dy == 0;
            if (!exact && c.way == std::string("framebuffer")) continue;
            const int fx = sx + dx, fy = sy + dy;
            right = fx >= 0 && fx < kFrameWidth && fy >= 0 && fy < kFrameHeight &&
                    fields(shown) == FrameAt(fx, fy);
          }
      }
      if (!right && ++wrong <= 3)
        ADD_FAILURE() << "screen (" << x << ", " << y << ") shows " << std::hex << shown;
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, SdlHostPresentTest,
                         ::testing::Values(PresentCase{640, 480, nullptr, "framebuffer"},
                                           PresentCase{640, 480, "1", "renderer"},
                                           PresentCase{1280, 1024, nullptr, "framebuffer"},
                                           PresentCase{1280, 1024, "opengles2", "renderer"},
                                           PresentCase{1920, 1080, "0", "framebuffer"},
                                           PresentCase{1920, 1080, "software", "renderer"},
                                           PresentCase{640, 480, nullptr, "framebuffer", true},
                                           PresentCase{640, 480, "1", "renderer", true},
                                           PresentCase{640, 480, nullptr, "framebuffer", false, false}));

// A frame flipped between two refreshes is not shown by its flip, but it still reaches the
// screen while the program only waits for messages (paused, or inactive): the wait wakes
// at the refresh to show it.
class SdlHostPaceTest : public SdlHostPresentTest {};

TEST_F(SdlHostPaceTest, WaitingForMessagesShowsTheFrameLastFlipped) {
  PrivateXServer server(kFrameWidth, kFrameHeight);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  const std::vector<std::uint16_t> red(std::size_t(kFrameWidth) * kFrameHeight, 0xF800),
      green(red.size(), 0x07E0);
  // Screen pixels showing the 5-6-5 colour, of the whole screen.
  auto showing = [&](std::uint16_t colour) {
    const std::vector<std::uint32_t> screen = server.Screenshot(kFrameWidth, kFrameHeight);
    long count = 0;
    for (std::uint32_t rgb : screen)
      count += ((rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F)) == colour;
    return count;
  };
  platform::SdlHost host;
  ASSERT_TRUE(host.StartVideo());
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
  DDPIXELFORMAT layout = {};
  ASSERT_TRUE(host.OpenDisplay(kFrameWidth, kFrameHeight, 16, &layout));
  // The window's first events.
  for (int i = 0; i < 10; ++i) {
    host.PumpEvents();
    host.Present(reinterpret_cast<const std::uint8_t*>(red.data()), kFrameWidth * 2);
    SDL_Delay(20);
  }
  // Red shown by its flip, green flipped just after it: green waits for the next refresh.
  // (Should the test's thread lose the processor for a refresh between the two flips,
  // green is shown at once; the pair is then flipped again.)
  long redShown = 0;
  for (int attempt = 0; attempt < 5 && redShown != long(kFrameWidth) * kFrameHeight; ++attempt) {
    SDL_Delay(20);
    host.Present(reinterpret_cast<const std::uint8_t*>(red.data()), kFrameWidth * 2);
    host.Present(reinterpret_cast<const std::uint8_t*>(green.data()), kFrameWidth * 2);
    redShown = showing(0xF800);
  }
  ASSERT_EQ(redShown, long(kFrameWidth) * kFrameHeight) << "a flip within the refresh only waits";
  // Several refreshes later, while the host still waits, the screen is read and the wait ended.
  struct Check {
    std::function<long()> count;
    long green = -1;
  } check{[&] { return showing(0x07E0); }};
  const SDL_TimerID timer = SDL_AddTimer(
      200,
      [](Uint32, void* data) -> Uint32 {
        auto* check = static_cast<Check*>(data);
        check->green = check->count();
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return 0;
      },
      &check);
  ASSERT_NE(timer, 0);
  host.WaitEvents();
  EXPECT_EQ(check.green, long(kFrameWidth) * kFrameHeight);
  host.CloseDisplay();
  SDL_QuitSubSystem(SDL_INIT_TIMER);
  host.StopVideo();
}

}  // namespace
