// The ways SDL2 offers to show one finished 640 x 480 5-6-5 frame in a desktop-full-screen
// window: a streaming texture filled with SDL_UpdateTexture or through SDL_LockTexture, with
// each render driver this SDL2 has, and the window's own surface. Needs a display (make bench
// runs it under Xvfb). Each way also checks its picture once: the drawn pixels read back
// must give the frame's 5-6-5 fields; "wrong" counts those that do not. Times are wall-clock
// times, since part of the work is the X server's.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/fastest.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A frame whose neighbouring pixels differ in every field.
const std::vector<std::uint16_t>& Frame() {
  static const std::vector<std::uint16_t> frame = [] {
    std::vector<std::uint16_t> f(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        f[y * std::size_t(kWidth) + x] = static_cast<std::uint16_t>(x * 2113 + y * 331);
    return f;
  }();
  return frame;
}

// Pixels of the read-back picture (ARGB8888) whose top bits are not the frame's fields.
long WrongPixels(const std::uint32_t* argb, int pitchPixels) {
  long wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t c = argb[y * std::size_t(pitchPixels) + x];
      const std::uint16_t p = Frame()[y * std::size_t(kWidth) + x];
      const std::uint32_t back = (c >> 19 & 0x1F) << 11 | (c >> 10 & 0x3F) << 5 | (c >> 3 & 0x1F);
      wrong += back != p;
    }
  return wrong;
}

SDL_Window* OpenWindow() {
  return SDL_CreateWindow("present", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight,
                          SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
}

enum class Upload { UpdateTexture, LockTexture };

void StreamingTexture(benchmark::State& state, int driver, Upload upload) {
  SDL_Window* window = OpenWindow();
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, driver, 0) : nullptr;
  SDL_Texture* texture = nullptr;
  if (renderer && SDL_RenderSetLogicalSize(renderer, kWidth, kHeight) == 0)
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  auto present = [&](bool readBack) {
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
    if (readBack) {
      std::vector<std::uint32_t> argb(std::size_t(kWidth) * kHeight);
      SDL_Rect all = {0, 0, kWidth, kHeight};
      if (SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_ARGB8888, argb.data(), kWidth * 4) == 0)
        state.counters["wrong"] = double(WrongPixels(argb.data(), kWidth));
      else
        state.counters["wrong"] = -1;
    }
    SDL_RenderPresent(renderer);
  };
  if (!texture) {
    state.SkipWithError(SDL_GetError());
  } else {
    present(true);
    for (auto _ : state) present(false);
    state.SetItemsProcessed(state.iterations());
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
}

void WindowSurface(benchmark::State& state) {
  SDL_Window* window = OpenWindow();
  SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : nullptr;
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint16_t*>(Frame().data()), kWidth,
                                                          kHeight, 16, kWidth * 2, SDL_PIXELFORMAT_RGB565);
  if (!screen || !frame) {
    state.SkipWithError(SDL_GetError());
  } else {
    // Scaled to fit when the desktop is not the frame's size; a plain converting copy when it is.
    auto present = [&] {
      SDL_BlitScaled(frame, nullptr, screen, nullptr);
      SDL_UpdateWindowSurface(window);
    };
    present();
    if (screen->w == kWidth && screen->h == kHeight && screen->format->BytesPerPixel == 4) {
      std::vector<std::uint32_t> argb(std::size_t(kWidth) * kHeight);
      SDL_ConvertPixels(kWidth, kHeight, screen->format->format, screen->pixels, screen->pitch,
                        SDL_PIXELFORMAT_ARGB8888, argb.data(), kWidth * 4);
      state.counters["wrong"] = double(WrongPixels(argb.data(), kWidth));
    } else {
      state.counters["wrong"] = -1;
    }
    for (auto _ : state) present();
    state.SetItemsProcessed(state.iterations());
  }
  if (frame) SDL_FreeSurface(frame);
  if (window) SDL_DestroyWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "present_bench: no display (%s); nothing measured\n", SDL_GetError());
    return 0;
  }
  for (int driver = 0; driver < SDL_GetNumRenderDrivers(); ++driver) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(driver, &info) != 0) continue;
    const std::string name = info.name;
    bench::WithFastest(benchmark::RegisterBenchmark(("present/update_texture/" + name).c_str(),
                                                    StreamingTexture, driver, Upload::UpdateTexture))
        ->UseRealTime();
    bench::WithFastest(benchmark::RegisterBenchmark(("present/lock_texture/" + name).c_str(),
                                                    StreamingTexture, driver, Upload::LockTexture))
        ->UseRealTime();
  }
  bench::WithFastest(benchmark::RegisterBenchmark("present/window_surface", WindowSurface))->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SDL_Quit();
  return 0;
}
