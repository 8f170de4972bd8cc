// The whole frame as the program draws it on the headless host, with each method, and its
// parts one by one on the program's own surfaces: the background copied into the work
// surface, the blend, the two lines of text, the copy to the back buffer and the flip, of
// which the headless host's copy of the presented frame is measured on its own too; and
// the limits of the copies: one copy of the same bytes, the plain copy of the logo.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench_images.h"
#include "bench/fastest.h"
#include "bench/methods.h"
#include "platform/api/gdi.h"
#include "platform/api/kernel.h"
#include "platform/api/window.h"
#include "platform/host/host.h"
#include "platform/standin/diagnostics.h"

namespace bench {
namespace {

// The program started once, on first use, as at process start: bitmaps from the current
// directory, the display in 5-6-5. A frame rate of four digits makes the text as long as
// it is on a real run.
void StartProgramOnce() {
  static const bool started = [] {
    if (InitApplication(GetModuleHandle(nullptr), SW_SHOWNORMAL) != 0) {
      std::fprintf(stderr, "bench: InitApplication failed\n");
      std::exit(1);
    }
    fps = 1000;
    return true;
  }();
  (void)started;
}

void WholeFrame(benchmark::State& state, int method) {
  StartProgramOnce();
  blendMode = method;
  const unsigned flipsBefore = platform::CallCount(platform::DDOperation::Flip);
  for (auto _ : state) UpdateFrame();
  // Every frame must have reached its flip, or the figure measures abandoned frames.
  if (platform::CallCount(platform::DDOperation::Flip) - flipsBefore != state.iterations())
    state.SkipWithError("frames were abandoned");
  state.SetItemsProcessed(state.iterations());
}

void CopyBackground(benchmark::State& state) {
  StartProgramOnce();
  RECT screen = {0, 0, kScreenWidth, kScreenHeight};
  for (auto _ : state)
    benchmark::DoNotOptimize(workSurface->BltFast(0, 0, backgroundSurface, &screen, DDBLTFAST_NOCOLORKEY));
}

void CopyToBackBuffer(benchmark::State& state) {
  StartProgramOnce();
  RECT screen = {0, 0, kScreenWidth, kScreenHeight};
  for (auto _ : state)
    benchmark::DoNotOptimize(backBuffer->BltFast(0, 0, workSurface, &screen, DDBLTFAST_NOCOLORKEY));
}

void Flip(benchmark::State& state) {
  StartProgramOnce();
  for (auto _ : state) benchmark::DoNotOptimize(primarySurface->Flip(nullptr, 0));
}

// The frame's two lines of text. Steady: the same lines every frame, as between the
// frame-rate changes once a second. Changed: a new frame-rate line every call, never one
// still kept, the cost of the frame after the rate changes.
void Text(benchmark::State& state, bool changed) {
  StartProgramOnce();
  char fpsText[32] = "FPS : 1000";
  const char* const methodText = MethodOf(MethodForKey(VK_F5))->text();  // the MMX method's
  int next = 0;
  for (auto _ : state) {
    if (changed) std::snprintf(fpsText, sizeof fpsText, "FPS : %d", 1000 + next++ % 100);
    HDC dc;
    if (workSurface->GetDC(&dc) != DD_OK) return state.SkipWithError("GetDC failed");
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 0));
    TextOut(dc, 100, 20, fpsText, static_cast<int>(std::strlen(fpsText)));
    TextOut(dc, 100, 35, methodText, static_cast<int>(std::strlen(methodText)));
    workSurface->ReleaseDC(dc);
  }
}

// What the headless host does with each flipped frame: copies it into its kept picture.
// The flip's own part, swapping the buffers, is the flip's time less this.
void HostPresent(benchmark::State& state) {
  StartProgramOnce();
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = DDSURFACEDESC_SIZE;
  if (backBuffer->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK)
    return state.SkipWithError("Lock failed");
  const std::vector<std::uint8_t> frame(
      static_cast<const std::uint8_t*>(desc.lpSurface),
      static_cast<const std::uint8_t*>(desc.lpSurface) + desc.lPitch * desc.dwHeight);
  backBuffer->Unlock(nullptr);
  platform::Host* host = platform::CurrentHost();
  for (auto _ : state) host->Present(frame.data(), desc.lPitch);
}

// The limits the frame's copies are held to. The least a full-screen copy can cost: one
// copy of its 614,400 bytes between two other 64-byte aligned memories of that size. The
// least the keyed copy of the logo can cost: the plain BltFast of the same rectangle.
void CopyScreenBytes(benchmark::State& state) {
  const std::size_t bytes = std::size_t{kScreenWidth} * kScreenHeight * 2;
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  const std::unique_ptr<std::uint8_t, Free> from(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
  const std::unique_ptr<std::uint8_t, Free> to(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
  if (!from || !to) return state.SkipWithError("no memory");
  std::memset(from.get(), 0x5A, bytes);
  std::memset(to.get(), 0, bytes);
  for (auto _ : state) {
    std::memcpy(to.get(), from.get(), bytes);
    benchmark::ClobberMemory();
  }
}

void CopyLogoPlain(benchmark::State& state) {
  StartProgramOnce();
  RECT logo = kLogoRect;
  for (auto _ : state)
    benchmark::DoNotOptimize(workSurface->BltFast(kLogoX, kLogoY, logoSurface, &logo, DDBLTFAST_NOCOLORKEY));
}

// The blend step alone on the program's surfaces with the frame's key, through the fade.
void Blend(benchmark::State& state, const BlendMethod* method) {
  StartProgramOnce();
  const std::vector<WORD>& levels = FadeLevels();
  const WORD format = static_cast<WORD>(pixelFormat.formatCode);
  auto step = [&](WORD level) { return method->draw(logoSurface, workSurface, level, 0xFFFF, format); };
  if (step(128) != DD_OK) return state.SkipWithError("the blend step failed");
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(step(levels[next]));
    if (++next == levels.size()) next = 0;
  }
}

}  // namespace

void RegisterFrameBenchmarks() {
  for (int i = 0; i < kMethodCount; ++i)
    WithFastest(benchmark::RegisterBenchmark((std::string("frame/whole/") + kMethods[i].name).c_str(),
                                             WholeFrame, kMethods[i].Number()));
  WithFastest(benchmark::RegisterBenchmark("frame/part/copy_background", CopyBackground));
  for (int i = 0; i < kMethodCount; ++i)
    WithFastest(benchmark::RegisterBenchmark((std::string("frame/part/blend_") + kMethods[i].name).c_str(),
                                             Blend, &kMethods[i]));
  WithFastest(benchmark::RegisterBenchmark("frame/part/text", Text, false));
  WithFastest(benchmark::RegisterBenchmark("frame/part/text_changed", Text, true));
  WithFastest(benchmark::RegisterBenchmark("frame/part/copy_to_back_buffer", CopyToBackBuffer));
  WithFastest(benchmark::RegisterBenchmark("frame/part/flip", Flip));
  WithFastest(benchmark::RegisterBenchmark("frame/part/host_present", HostPresent));
  WithFastest(benchmark::RegisterBenchmark("frame/limit/copy_screen_bytes", CopyScreenBytes));
  WithFastest(benchmark::RegisterBenchmark("frame/limit/copy_logo_plain", CopyLogoPlain));
}

}  // namespace bench
