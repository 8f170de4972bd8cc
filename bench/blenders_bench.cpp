// Each software blender of the method table (F8's vector one too) in each format it handles, on the program's
// own case, at two fixed levels and over a whole fade, the logo's white field keyed. Pixels per second count
// every pixel of the logo's rectangle, keyed or not, so methods compare on the same job. In 5-6-5 also at
// level 130 with the key F7 selects (0xFFFE, which no logo pixel has): every pixel blended, to show what the
// keyed field saves each method.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench_images.h"
#include "bench/fastest.h"
#include "bench/methods.h"
#include "platform/api/vector_level.h"

namespace bench {
namespace {

constexpr WORD kFormats[] = {15, 16, 24, 32};

// The vector blender's rows say which instructions ran.
const char* Instructions() {
  return platform::VectorLevelName(platform::VectorLevelInUse());
}

HRESULT Draw(const BlendMethod& method, const FormatImages& images, WORD level, DWORD key, WORD formatCode) {
  return method.draw(images.logo, images.work, level, key, formatCode);
}

// Runs the blend once outside the timing; a method that fails is reported, not timed.
bool Ready(benchmark::State& state, const BlendMethod& method, const FormatImages& images, WORD formatCode) {
  ResetWork(images);
  const HRESULT status = Draw(method, images, 128, images.whiteKey, formatCode);
  if (status == 0) return true;
  state.SkipWithError((std::string(method.name) + " returned " + std::to_string(status)).c_str());
  return false;
}

void Finish(benchmark::State& state, const BlendMethod& method, const FormatImages& images) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLogoPixels));
  state.counters["keyed"] = images.keyedFraction;
  if (std::string(method.name) == "simd") state.SetLabel(Instructions());
}

constexpr DWORD kNoPixelKey = 0xFFFE;

void BlendAtLevel(benchmark::State& state, const BlendMethod& method, WORD formatCode, WORD level,
                  bool keyed) {
  const FormatImages& images = ImagesIn(formatCode);
  if (!Ready(state, method, images, formatCode)) return;
  const DWORD key = keyed ? images.whiteKey : kNoPixelKey;
  for (auto _ : state) benchmark::DoNotOptimize(Draw(method, images, level, key, formatCode));
  Finish(state, method, images);
  if (!keyed) state.counters["keyed"] = 0;
}

void BlendOverFade(benchmark::State& state, const BlendMethod& method, WORD formatCode) {
  const FormatImages& images = ImagesIn(formatCode);
  if (!Ready(state, method, images, formatCode)) return;
  const std::vector<WORD>& levels = FadeLevels();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Draw(method, images, levels[next], images.whiteKey, formatCode));
    if (++next == levels.size()) next = 0;
  }
  Finish(state, method, images);
}

// Whether the method is measured in this format: a blender that takes only some formats
// (MMX the 16-bit ones) returns 0 and leaves the work surface alone in the others. One that
// fails keeps its rows, so that Ready reports the failure.
bool DrawsIn(const BlendMethod& method, WORD formatCode) {
  const FormatImages& images = ImagesIn(formatCode);
  ResetWork(images);
  return Draw(method, images, 128, images.whiteKey, formatCode) != 0 ||
         Bytes(images.work) != Bytes(images.background);
}

// F8 with one vector kernel forced, at level 130 with the logo's key: the kernels against
// each other and against the generic blender's rows of the same run.
void BlendWithKernel(benchmark::State& state, const BlendMethod& method, WORD formatCode,
                     platform::VectorLevel level) {
  platform::LimitVectorLevel(level);
  BlendAtLevel(state, method, formatCode, 130, true);
  platform::LimitVectorLevel(platform::ProcessorVectorLevel());
}

// kernels/<instructions>/<format>: each kernel this processor runs, in every format.
void RegisterKernelBenchmarks(const BlendMethod& simd) {
  for (platform::VectorLevel level : {platform::VectorLevel::AVX512, platform::VectorLevel::AVX2,
                                      platform::VectorLevel::SSE2, platform::VectorLevel::NEON}) {
    if (!platform::ProcessorHas(level)) continue;
    for (WORD format : kFormats) {
      const std::string name =
          std::string("kernels/") + platform::VectorLevelName(level) + "/" + std::to_string(format);
      WithFastest(benchmark::RegisterBenchmark(name.c_str(), BlendWithKernel, simd, format, level));
    }
  }
}

}  // namespace

void RegisterBlenderBenchmarks() {
  for (int i = 0; i < kMethodCount; ++i) {
    const BlendMethod& method = kMethods[i];
    // F1's keyed copy is the display's, its key the logo's own: the frame benchmarks measure it.
    if (std::string(method.name) == "bltfast") continue;
    if (std::string(method.name) == "simd") RegisterKernelBenchmarks(method);
    for (WORD format : kFormats) {
      if (!DrawsIn(method, format)) continue;
      const std::string prefix = std::string("blend/") + method.name + "/" + std::to_string(format) + "/";
      for (WORD level : {128, 130})
        WithFastest(benchmark::RegisterBenchmark((prefix + std::to_string(level)).c_str(), BlendAtLevel,
                                                 method, format, level, true));
      WithFastest(benchmark::RegisterBenchmark((prefix + "fade").c_str(), BlendOverFade, method, format));
      if (format == 16)
        WithFastest(benchmark::RegisterBenchmark((prefix + "130_F7").c_str(), BlendAtLevel, method, format,
                                                 WORD{130}, false));
    }
  }
}

}  // namespace bench
