// Each software blender (and F8's vector one) in each format it handles, on the program's own case, at two
// fixed levels and over a whole fade, the logo's white field keyed. Pixels per second count every pixel of
// the logo's rectangle, keyed or not, so methods compare on the same job. In 5-6-5 also at level 130 with the
// key F7 selects (0xFFFE, which no logo pixel has): every pixel blended, to show what the keyed field saves
// each method.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_images.h"
#include "bench/fastest.h"
#include "blend/blend.h"
#include "platform/api/vector_level.h"

namespace bench {
namespace {

struct Method {
  const char* name;
  HRESULT (*blend)(const FormatImages& images, WORD level, DWORD key, WORD formatCode);
  std::vector<WORD> formats;
};

const Method kMethods[] = {
    {"5050",
     [](const FormatImages& i, WORD, DWORD key, WORD format) {
       return Blend5050(i.logo, i.work, kLogoX, kLogoY, kLogoRect, key, format);
     },
     {15, 16, 24, 32}},
    {"generic",
     [](const FormatImages& i, WORD level, DWORD key, WORD format) {
       return AlphaBlendGeneric(i.logo, i.work, kLogoX, kLogoY, kLogoRect, level, key, format);
     },
     {15, 16, 24, 32}},
    {"advanced",
     [](const FormatImages& i, WORD level, DWORD key, WORD format) {
       return AlphaBlendAdvanced(i.logo, i.work, kLogoX, kLogoY, kLogoRect, level, key, format);
     },
     {15, 16, 24, 32}},
    {"mmx",
     [](const FormatImages& i, WORD level, DWORD key, WORD format) {
       return AlphaBlendMMX(i.logo, i.work, kLogoRect, kLogoDestRect, level, key, format);
     },
     {15, 16}},
    {"simd",
     [](const FormatImages& i, WORD level, DWORD key, WORD format) {
       return AlphaBlendSIMD(i.logo, i.work, kLogoX, kLogoY, kLogoRect, level, key, format);
     },
     {15, 16, 24, 32}},
};

// The vector blender's rows say which instructions ran.
const char* Instructions() {
  return platform::VectorLevelInUse() == platform::VectorLevel::AVX2 ? "AVX2" : "SSE2";
}

// Runs the blend once outside the timing; a method that fails is reported, not timed.
bool Ready(benchmark::State& state, const Method& method, const FormatImages& images, WORD formatCode) {
  ResetWork(images);
  const HRESULT status = method.blend(images, 128, images.whiteKey, formatCode);
  if (status == 0) return true;
  state.SkipWithError((std::string(method.name) + " returned " + std::to_string(status)).c_str());
  return false;
}

void Finish(benchmark::State& state, const Method& method, const FormatImages& images) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLogoPixels));
  state.counters["keyed"] = images.keyedFraction;
  if (std::string(method.name) == "simd") state.SetLabel(Instructions());
}

constexpr DWORD kNoPixelKey = 0xFFFE;

void BlendAtLevel(benchmark::State& state, const Method& method, WORD formatCode, WORD level, bool keyed) {
  const FormatImages& images = ImagesIn(formatCode);
  if (!Ready(state, method, images, formatCode)) return;
  const DWORD key = keyed ? images.whiteKey : kNoPixelKey;
  for (auto _ : state) benchmark::DoNotOptimize(method.blend(images, level, key, formatCode));
  Finish(state, method, images);
  if (!keyed) state.counters["keyed"] = 0;
}

void BlendOverFade(benchmark::State& state, const Method& method, WORD formatCode) {
  const FormatImages& images = ImagesIn(formatCode);
  if (!Ready(state, method, images, formatCode)) return;
  const std::vector<WORD>& levels = FadeLevels();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(method.blend(images, levels[next], images.whiteKey, formatCode));
    if (++next == levels.size()) next = 0;
  }
  Finish(state, method, images);
}

[[maybe_unused]] const bool registered = [] {
  for (const Method& method : kMethods) {
    for (WORD format : method.formats) {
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
  return true;
}();

}  // namespace
}  // namespace bench
