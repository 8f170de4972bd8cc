// The copy of a finished 640 x 480 frame onto a 1920 x 1080 XRGB screen's memory, as the SDL
// host's framebuffer way makes it, into two screen buffers in turn: every pixel changed (two frames that
// differ everywhere, in turn), only the logo's rectangle changed (the demo's frame), and the limit of the
// write, a plain fill of the placed picture's bytes. The pick of each screen column's pixel in a scaled row
// at each level the processor runs, over a whole picture's rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/fastest.h"
#include "platform/host/screen_copy.h"

namespace bench {
namespace {

constexpr int kFrameWidth = 640, kFrameHeight = 480, kScreenWidth = 1920, kScreenHeight = 1080;

struct Screens {
  std::vector<std::uint32_t> memory[2];
  platform::ScreenBuffer buffer[2];
  Screens() {
    for (int i = 0; i < 2; ++i) {
      memory[i].assign(std::size_t(kScreenWidth) * kScreenHeight, 0);
      buffer[i] = {reinterpret_cast<std::uint8_t*>(memory[i].data()),
                   kScreenWidth * 4,
                   kScreenWidth,
                   kScreenHeight,
                   4,
                   0xFF0000,
                   0x00FF00,
                   0x0000FF,
                   0};
    }
  }
};

std::vector<std::uint16_t> Frame(int seed) {
  std::vector<std::uint16_t> frame(std::size_t(kFrameWidth) * kFrameHeight);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint16_t>(seed + i * 2113);
  return frame;
}

// Two frames in turn that differ in the whole frame (whole), else in the logo's 320 x 240
// rectangle only.
void ScaledCopy(benchmark::State& state, bool whole) {
  Screens screens;
  std::vector<std::uint16_t> frames[2] = {Frame(0), Frame(0)};
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) {
      const bool inLogo = x >= 160 && x < 480 && y >= 100 && y < 340;
      if (whole || inLogo) frames[1][y * kFrameWidth + x] ^= 0xFFFF;
    }
  platform::ScreenCopier copier;
  int turn = 0;
  for (auto _ : state) {
    copier.Prepare(screens.buffer[turn], kFrameWidth, kFrameHeight);
    benchmark::DoNotOptimize(
        copier.Copy(reinterpret_cast<const std::uint8_t*>(frames[turn].data()), kFrameWidth * 2));
    benchmark::ClobberMemory();
    turn ^= 1;
  }
  state.SetBytesProcessed(state.iterations() * 1440LL * kScreenHeight * 4);
}

// The placed picture's bytes written, rows of 1440 pixels, as a fill.
void PlainWrite(benchmark::State& state) {
  Screens screens;
  int turn = 0;
  for (auto _ : state) {
    for (int y = 0; y < kScreenHeight; ++y)
      std::memset(screens.memory[turn].data() + std::size_t(y) * kScreenWidth + 240, turn + 1, 1440 * 4);
    benchmark::ClobberMemory();
    turn ^= 1;
  }
  state.SetBytesProcessed(state.iterations() * 1440LL * kScreenHeight * 4);
}

// A converted frame row picked into every row of the picture, 1440 columns from 640.
void Pick(benchmark::State& state, platform::VectorLevel level) {
  if (!platform::ProcessorHas(level)) return state.SkipWithError("not on this processor");
  Screens screens;
  std::vector<std::uint32_t> row(kFrameWidth + platform::kPickSpare);
  for (int x = 0; x < kFrameWidth; ++x) row[x] = static_cast<std::uint32_t>(x * 0x010203);
  std::vector<int> columns(1440);
  for (int x = 0; x < 1440; ++x) columns[x] = static_cast<int>((2LL * x + 1) * kFrameWidth / (2 * 1440));
  int turn = 0;
  for (auto _ : state) {
    for (int y = 0; y < kScreenHeight; ++y)
      platform::PickPixels(row.data(), columns.data(), 1440,
                           screens.memory[turn].data() + std::size_t(y) * kScreenWidth + 240, level);
    benchmark::ClobberMemory();
    turn ^= 1;
  }
  state.SetBytesProcessed(state.iterations() * 1440LL * kScreenHeight * 4);
}

}  // namespace

void RegisterScreenCopyBenchmarks() {
  const std::string prefix = "screen_copy/640x480_to_1920x1080/";
  WithFastest(benchmark::RegisterBenchmark((prefix + "plain_write").c_str(), PlainWrite));
  WithFastest(benchmark::RegisterBenchmark((prefix + "everything_changed").c_str(), ScaledCopy, true));
  WithFastest(benchmark::RegisterBenchmark((prefix + "logo_changed").c_str(), ScaledCopy, false));
  WithFastest(
      benchmark::RegisterBenchmark((prefix + "pick/scalar").c_str(), Pick, platform::VectorLevel::Scalar));
  WithFastest(
      benchmark::RegisterBenchmark((prefix + "pick/avx2").c_str(), Pick, platform::VectorLevel::AVX2));
  WithFastest(
      benchmark::RegisterBenchmark((prefix + "pick/avx512").c_str(), Pick, platform::VectorLevel::AVX512));
}

}  // namespace bench
