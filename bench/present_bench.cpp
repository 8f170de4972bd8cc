// The ways to show one finished 640 x 480 frame on an X display, measured under Xvfb with
// no window manager (make bench runs it on a 640 x 480 and on a 1920 x 1080 screen):
// - the floor: a prepared 32-bit picture put into a plain X window through MIT-SHM
//   (XShmPutImage, then XSync), the least a way to show a frame can cost here;
// - the SDL2 host's own Present, as the program shows its frames, labelled with the way the
//   host chose;
// - SDL2's ways: a streaming 5-6-5 texture filled with SDL_UpdateTexture or through
//   SDL_LockTexture, with each render driver, and the window's surface, with SDL's default
//   framebuffer and with its unaccelerated one;
// - the whole program on the SDL2 host with each method, as frames per second on screen,
//   and the same loop on the headless host in the same run, which shows nothing; both
//   without vertical sync, so that the frame rate is the loop's own;
// - the whole program on the SDL2 host with vertical sync: its frames per second beside the
//   refresh rate the host keeps, and the cores it keeps busy.
// Times are wall-clock times, since part of the work is the X server's; beside them the CPU
// time of all of this process's threads per frame, and the X server's CPU time per second.
// Each way checks its picture once, read back from the X server: on a 640 x 480 screen every
// pixel must give the frame's fields; scaled, the frame pixel under the centre of every 8 x 8
// block of the frame (made of blocks of one colour where it is ours) and the middle of the
// black bars.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/command_line.h"
#include "bench/fastest.h"
#include "bench/methods.h"
#include "bench/rgb565.h"
#include "bench/x_display.h"
#include "blend/blend.h"
#include "platform/api/directdraw.h"
#include "platform/api/kernel.h"
#include "platform/api/window.h"
#include "platform/host/headless/headless_host.h"
#include "platform/host/host.h"
#include "platform/host/present_pace.h"
#include "platform/host/screen_copy.h"
#include "platform/host/sdl/sdl_host.h"
#include "platform/standin/diagnostics.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kBlock = 8;

int screenWidth = 0, screenHeight = 0;

bool Scaled() {
  return screenWidth != kWidth || screenHeight != kHeight;
}

// Without vertical sync unless a run turns it on.
platform::SdlHost& Sdl() {
  static platform::SdlHost host([] {
    platform::SdlHostOptions options;
    options.vsync = false;
    return options;
  }());
  return host;
}

// The frame every way shows, in 5-6-5. On a 640 x 480 screen neighbouring pixels differ in
// every field; scaled, each 8 x 8 block has one colour, so that any filter gives the
// block's colour at its centre.
const std::vector<std::uint16_t>& Frame() {
  static const std::vector<std::uint16_t> frame = [] {
    std::vector<std::uint16_t> f(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int u = Scaled() ? x / kBlock : x, v = Scaled() ? y / kBlock : y;
        f[y * std::size_t(kWidth) + x] = static_cast<std::uint16_t>(u * 2113 + v * 331 + 0x0841);
      }
    return f;
  }();
  return frame;
}

// A 16-bit layout's fields: where each starts and how wide it is.
struct Fields {
  int redShift, redBits, greenShift, greenBits, blueBits;
};
constexpr Fields k565 = {11, 5, 5, 6, 5};

Fields FieldsOf(const DDPIXELFORMAT& layout) {
  auto shift = [](DWORD mask) { return mask ? __builtin_ctz(mask) : 0; };
  auto bits = [](DWORD mask) { return __builtin_popcount(mask); };
  return {shift(layout.dwRBitMask), bits(layout.dwRBitMask), shift(layout.dwGBitMask),
          bits(layout.dwGBitMask), bits(layout.dwBBitMask)};
}

// A 5-6-5 frame in another 16-bit layout, each field keeping its top bits.
std::vector<std::uint16_t> InLayout(const std::vector<std::uint16_t>& frame, const Fields& to) {
  std::vector<std::uint16_t> out(frame.size());
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const unsigned p = frame[i];
    out[i] = static_cast<std::uint16_t>((p >> 11) >> (5 - to.redBits) << to.redShift |
                                        (p >> 5 & 0x3F) >> (6 - to.greenBits) << to.greenShift |
                                        (p & 0x1F) >> (5 - to.blueBits));
  }
  return out;
}

// Whether a shown 0xRRGGBB colour has the 16-bit pixel's fields as its top bits.
bool Shows(std::uint32_t c, unsigned p, const Fields& f) {
  const unsigned r = p >> f.redShift & ((1u << f.redBits) - 1),
                 g = p >> f.greenShift & ((1u << f.greenBits) - 1), b = p & ((1u << f.blueBits) - 1);
  return (c >> (24 - f.redBits) & ((1u << f.redBits) - 1)) == r &&
         (c >> (16 - f.greenBits) & ((1u << f.greenBits) - 1)) == g &&
         (c >> (8 - f.blueBits) & ((1u << f.blueBits) - 1)) == b;
}

// How many checked places of the screen do not show the frame (16-bit pixels of layout f):
// every pixel at 1:1; scaled (aspect kept, centred), each block's centre and points in the
// middle of the bars, which must be black. -1 when the screen cannot be read.
long WrongOnScreen(const std::uint16_t* frame, const Fields& f) {
  const std::vector<std::uint32_t> screen = bench::x::ReadScreen();
  if (screen.empty()) return -1;
  auto at = [&](double x, double y) { return screen[std::size_t(y) * screenWidth + std::size_t(x)]; };
  long wrong = 0;
  if (!Scaled()) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) wrong += !Shows(at(x, y), frame[y * kWidth + x], f);
    return wrong;
  }
  const platform::Placement p = platform::FitPicture(kWidth, kHeight, screenWidth, screenHeight);
  // Where a frame pixel's centre lands on the screen, and the frame pixel under a screen pixel's centre.
  auto onScreen = [](int i, int from, int to, int start) { return start + int((i + 0.5) * to / from); };
  auto under = [](int i, int to, int from, int start) { return (2 * (i - start) + 1) * from / (2 * to); };
  for (int by = 0; by < kHeight / kBlock; ++by)
    for (int bx = 0; bx < kWidth / kBlock; ++bx) {
      const int sx = onScreen(bx * kBlock + kBlock / 2, kWidth, p.width, p.x),
                sy = onScreen(by * kBlock + kBlock / 2, kHeight, p.height, p.y);
      const int x = under(sx, p.width, kWidth, p.x), y = under(sy, p.height, kHeight, p.y);
      wrong += !Shows(at(sx, sy), frame[y * kWidth + x], f);
    }
  const double left = p.x, top = p.y;
  for (int i = 1; i < 10; ++i) {
    const double y = screenHeight * i / 10.0, x = screenWidth * i / 10.0;
    if (left >= 2) wrong += at(left / 2, y) != 0, wrong += at(screenWidth - left / 2, y) != 0;
    if (top >= 2) wrong += at(x, top / 2) != 0, wrong += at(x, screenHeight - top / 2) != 0;
  }
  return wrong;
}

// The picture of each way is checked in its first run; its repetitions report that run's
// count, since reading the screen back costs more than the runs themselves.
template <typename Check>
void ReportPicture(benchmark::State& state, const std::string& way, Check check) {
  static std::map<std::string, long> checked;
  auto found = checked.find(way);
  if (found == checked.end()) found = checked.emplace(way, check()).first;
  state.counters["wrong"] = double(found->second);
}

double ProcessCpuNs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

// Runs one frame per iteration; adds the CPU time of all the process's threads per frame
// and its ratio to the wall time, and the X server's CPU time over the wall time.
template <typename ShowFrame>
void Measure(benchmark::State& state, ShowFrame show) {
  const double cpuStart = ProcessCpuNs(), serverStart = bench::x::ServerCpuNs();
  const auto wallStart = std::chrono::steady_clock::now();
  for (auto _ : state) show();
  const double cpu = ProcessCpuNs() - cpuStart, server = bench::x::ServerCpuNs() - serverStart;
  const double wall =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - wallStart).count();
  state.counters["cpu_us"] = benchmark::Counter(cpu / 1e3, benchmark::Counter::kAvgIterations);
  state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
  if (serverStart >= 0) state.counters["server_cpu_per_wall"] = wall > 0 ? server / wall : 0;
  state.SetItemsProcessed(state.iterations());
}

// ---- the floor: MIT-SHM put of a prepared picture into a plain X window ----

void FloorPut(benchmark::State& state) {
  std::vector<std::uint32_t> rgb(Frame().size());
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = bench::Rgb888From565(Frame()[i]);
  bench::x::ShmPicture picture(rgb, kWidth, kHeight);
  if (!picture.error().empty()) return state.SkipWithError(picture.error().c_str());
  picture.Put();
  ReportPicture(state, "floor", [] { return WrongOnScreen(Frame().data(), k565); });
  Measure(state, [&] { picture.Put(); });
}

// An SDL hint set for one run (null: SDL's default), and what it was put back after it.
class HintForRun {
 public:
  HintForRun(const char* name, const char* value) : name_(name) {
    const char* before = SDL_GetHint(name);
    had_ = before != nullptr;
    if (had_) before_ = before;
    if (value)
      SDL_SetHint(name, value);
    else
      SDL_ResetHint(name);
  }
  ~HintForRun() {
    if (had_)
      SDL_SetHint(name_, before_.c_str());
    else
      SDL_ResetHint(name_);
  }
  HintForRun(const HintForRun&) = delete;
  HintForRun& operator=(const HintForRun&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string before_;
};

// ---- the SDL2 host's Present ----

// Every Present shows its frame here, so that the row is the cost of showing one; the
// program's own rows show frames at the screen's pace.
void HostPresent(benchmark::State& state) {
  const HintForRun everyFrame("ALPHABLEND_SHOW_EVERY_FRAME", "1");
  if (!Sdl().StartVideo()) return state.SkipWithError("StartVideo failed");
  DDPIXELFORMAT layout{};
  if (!Sdl().OpenDisplay(kWidth, kHeight, 16, &layout)) {
    Sdl().StopVideo();
    return state.SkipWithError("OpenDisplay failed");
  }
  const Fields fields = FieldsOf(layout);
  const std::vector<std::uint16_t> frame = InLayout(Frame(), fields);
  auto present = [&] { Sdl().Present(reinterpret_cast<const std::uint8_t*>(frame.data()), kWidth * 2); };
  for (int i = 0; i < 3; ++i) {  // the window's first events: mapping, exposure, focus
    Sdl().PumpEvents();
    present();
  }
  ReportPicture(state, "sdl_host", [&] { return WrongOnScreen(frame.data(), fields); });
  state.SetLabel(Sdl().PresentWay());
  Measure(state, present);
  Sdl().CloseDisplay();
  Sdl().StopVideo();
}

// ---- SDL2's own ways ----

// SDL's video started for one run and ended after it, so that no way inherits another's
// video state (SDL decides how a window surface is drawn once per start of its video).
struct VideoRun {
  VideoRun() { SDL_InitSubSystem(SDL_INIT_VIDEO); }
  ~VideoRun() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  VideoRun(const VideoRun&) = delete;
  VideoRun& operator=(const VideoRun&) = delete;
};

// A desktop full-screen window made the screen's size at its top left: with no window
// manager to do that, SDL would leave it at the size asked for, showing a crop of the picture.
SDL_Window* OpenWindow() {
  return SDL_CreateWindow("present", 0, 0, screenWidth, screenHeight,
                          SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
}

enum class Upload { UpdateTexture, LockTexture };

// With SDL's own choice of how the window's surface is drawn, which the software renderer
// draws into: the SDL2 host chooses for itself.
void StreamingTexture(benchmark::State& state, int driver, Upload upload) {
  const HintForRun framebuffer(SDL_HINT_FRAMEBUFFER_ACCELERATION, nullptr);
  VideoRun video;
  SDL_Window* window = OpenWindow();
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, driver, 0) : nullptr;
  SDL_Texture* texture = nullptr;
  if (renderer && SDL_RenderSetLogicalSize(renderer, kWidth, kHeight) == 0)
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  auto present = [&] {
    const std::uint16_t* pixels = Frame().data();
    if (upload == Upload::UpdateTexture) {
      SDL_UpdateTexture(texture, nullptr, pixels, kWidth * 2);
    } else {
      void* memory;
      int pitch;
      if (SDL_LockTexture(texture, nullptr, &memory, &pitch) == 0) {
        for (int y = 0; y < kHeight; ++y)
          std::memcpy(static_cast<std::uint8_t*>(memory) + y * pitch, pixels + y * kWidth, kWidth * 2);
        SDL_UnlockTexture(texture);
      }
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  };
  if (!texture) {
    state.SkipWithError(SDL_GetError());
  } else {
    for (int i = 0; i < 3; ++i) {
      SDL_PumpEvents();
      present();
    }
    ReportPicture(state, "texture" + std::to_string(driver) + (upload == Upload::UpdateTexture ? "u" : "l"),
                  [] { return WrongOnScreen(Frame().data(), k565); });
    Measure(state, present);
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
}

// The window's own surface, the frame scaled onto it (a plain converting copy at 1:1).
// Unaccelerated: SDL's framebuffer without its hidden OpenGL texture, put with MIT-SHM.
void WindowSurface(benchmark::State& state, bool accelerated) {
  const HintForRun framebuffer(SDL_HINT_FRAMEBUFFER_ACCELERATION, accelerated ? "1" : "0");
  VideoRun video;
  SDL_Window* window = OpenWindow();
  SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : nullptr;
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint16_t*>(Frame().data()), kWidth,
                                                          kHeight, 16, kWidth * 2, SDL_PIXELFORMAT_RGB565);
  if (!screen || !frame) {
    state.SkipWithError(SDL_GetError());
  } else {
    auto present = [&] {
      if (screen->w == kWidth && screen->h == kHeight) {
        SDL_BlitSurface(frame, nullptr, screen, nullptr);
      } else {
        const double scale = std::min(double(screen->w) / kWidth, double(screen->h) / kHeight);
        SDL_Rect to = {int((screen->w - kWidth * scale) / 2), int((screen->h - kHeight * scale) / 2),
                       int(kWidth * scale), int(kHeight * scale)};
        SDL_BlitScaled(frame, nullptr, screen, &to);
      }
      SDL_UpdateWindowSurface(window);
    };
    for (int i = 0; i < 3; ++i) {
      SDL_PumpEvents();
      present();
    }
    ReportPicture(state, accelerated ? "surface" : "surface_unaccelerated",
                  [] { return WrongOnScreen(Frame().data(), k565); });
    Measure(state, present);
  }
  if (frame) SDL_FreeSurface(frame);
  if (window) SDL_DestroyWindow(window);
}

// ---- the whole program on the SDL2 host, and on the headless host ----

platform::HeadlessHost& Headless() {
  static platform::HeadlessHost host;
  return host;
}

// The refresh interval the SDL2 host paces its frames by.
std::chrono::nanoseconds RefreshInterval() {
  SDL_DisplayMode mode;
  return platform::PresentPace::IntervalOf(SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.refresh_rate : 0);
}

enum class Run { Headless, OnScreen, VerticalSync };

// One turn of the program's loop while it is active: its messages, then a frame, on the
// SDL2 host (with vertical sync or without) or on the headless one. The frame rate shown
// stays 1000, four digits as on a real run, whose frame-rate line changes only once a
// second. The program starts afresh for each run, its bitmaps from the current folder.
void ProgramFrame(benchmark::State& state, int method, Run run) {
  const bool onScreen = run != Run::Headless;
  platform::SetHost(onScreen ? static_cast<platform::Host*>(&Sdl()) : &Headless());
  Sdl().SetVerticalSync(run == Run::VerticalSync);
  if (InitApplication(GetModuleHandle(nullptr), SW_SHOWNORMAL) != 0) {
    platform::SetHost(&Sdl());
    return state.SkipWithError("InitApplication failed");
  }
  blendMode = method;
  fps = 1000;
  auto turn = [] {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    UpdateFrame();
  };
  for (int i = 0; i < 3; ++i) turn();
  // The picture on screen must be the frame last flipped to the front, once a refresh has
  // passed in which the program went on looking for messages, as its loop does.
  if (onScreen) {
    ReportPicture(state, (run == Run::VerticalSync ? "vsync" : "onscreen") + std::to_string(method), [] {
      const auto refreshed = std::chrono::steady_clock::now() + RefreshInterval();
      while (std::chrono::steady_clock::now() < refreshed) Sdl().PumpEvents();
      DDSURFACEDESC desc{};
      desc.dwSize = DDSURFACEDESC_SIZE;
      if (!primarySurface || primarySurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return -1L;
      std::vector<std::uint16_t> shown(std::size_t(kWidth) * kHeight);
      for (int y = 0; y < kHeight; ++y)
        std::memcpy(&shown[y * std::size_t(kWidth)],
                    static_cast<const std::uint8_t*>(desc.lpSurface) + y * desc.lPitch, kWidth * 2);
      primarySurface->Unlock(nullptr);
      return WrongOnScreen(shown.data(), FieldsOf(desc.ddpfPixelFormat));
    });
  }
  const unsigned flipsBefore = platform::CallCount(platform::DDOperation::Flip);
  Measure(state, turn);
  if (platform::CallCount(platform::DDOperation::Flip) - flipsBefore != state.iterations())
    state.SkipWithError("frames were abandoned (focus lost?)");
  if (run == Run::VerticalSync)
    state.counters["refresh_hz"] = 1e9 / static_cast<double>(RefreshInterval().count());
  Sdl().SetVerticalSync(false);
  ReleaseAllObjects();
  platform::ResetPlatformForTest();
  platform::SetHost(&Sdl());
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::StartInBitmapFolder(&argc, argv)) return 1;
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (!bench::x::Open()) {
    std::fprintf(stderr, "present_bench: no X display; nothing measured\n");
    return 0;
  }
  screenWidth = bench::x::ScreenWidth();
  screenHeight = bench::x::ScreenHeight();
  platform::SetHost(&Sdl());
  hasMMX = DetectMMX();
  const std::string size = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
  auto add = [&](const std::string& name, auto&&... args) {
    return bench::WithFastest(benchmark::RegisterBenchmark(name.c_str(), args...))->UseRealTime();
  };
  const std::string present = "present/" + size + "/";
  if (!Scaled()) add(present + "floor_xshm_put", FloorPut);
  add(present + "sdl_host", HostPresent);
  for (int driver = 0; driver < SDL_GetNumRenderDrivers(); ++driver) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(driver, &info) != 0) continue;
    add(present + "update_texture/" + info.name, StreamingTexture, driver, Upload::UpdateTexture);
    add(present + "lock_texture/" + info.name, StreamingTexture, driver, Upload::LockTexture);
  }
  add(present + "window_surface", WindowSurface, true);
  add(present + "window_surface_unaccelerated", WindowSurface, false);
  for (int i = 0; i < kMethodCount; ++i) {
    add("onscreen/" + size + "/" + kMethods[i].name, ProgramFrame, kMethods[i].Number(), Run::OnScreen);
    add("headless/" + size + "/" + kMethods[i].name, ProgramFrame, kMethods[i].Number(), Run::Headless);
  }
  // A frame a refresh: a second a repetition, so that the rate is one of many frames.
  for (int i = 0; i < kMethodCount; ++i) {
    add("vsync/" + size + "/" + kMethods[i].name, ProgramFrame, kMethods[i].Number(), Run::VerticalSync)
        ->MinTime(1.0)
        ->Repetitions(3);
  }
  bench::DescribeMethods();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::SetHost(nullptr);
  bench::x::Close();
  return 0;
}
