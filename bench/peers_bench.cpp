// What a graphics programmer would otherwise use for the same job, on the same 5-6-5 pixels:
// SDL2's surface blits with alpha modulation (with the white key, with and without run-length
// encoding, and without key) and pixman's OVER (of an a8r8g8b8 copy of the logo whose white
// field is transparent, premultiplied by the level each frame or through a solid mask, and of
// the 5-6-5 logo through a solid mask). Each also reports how
// its picture differs from the generic blender's at the same level: pixels that differ and the
// largest difference of each field in the field's own units.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_images.h"
#include "bench/fastest.h"
#include "bench/rgb565.h"
#include "blend/blend.h"

namespace bench {
namespace {

constexpr std::uint16_t kWhite565 = 0xFFFF;

using Pixels = std::vector<std::uint16_t>;

// A 16-bit value no logo pixel has: a key that leaves every pixel blended.
std::uint16_t UnusedValue(const Pixels& logo) {
  std::vector<bool> used(65536);
  for (std::uint16_t p : logo) used[p] = true;
  std::uint16_t v = 0;
  while (used[v]) ++v;
  return v;
}

// The generic blender's picture of the work surface at this level and key.
Pixels GenericPicture(WORD level, DWORD key) {
  const FormatImages& images = ImagesIn(16);
  ResetWork(images);
  AlphaBlendGeneric(images.logo, images.work, kLogoX, kLogoY, kLogoRect, level, key, 16);
  Pixels picture = Pixels16(images.work);
  ResetWork(images);
  return picture;
}

void ReportDifference(benchmark::State& state, const Pixels& ours, const Pixels& theirs) {
  long differing = 0;
  int maxRed = 0, maxGreen = 0, maxBlue = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == theirs[i]) continue;
    ++differing;
    maxRed = std::max(maxRed, std::abs((ours[i] >> 11) - (theirs[i] >> 11)));
    maxGreen = std::max(maxGreen, std::abs((ours[i] >> 5 & 0x3F) - (theirs[i] >> 5 & 0x3F)));
    maxBlue = std::max(maxBlue, std::abs((ours[i] & 0x1F) - (theirs[i] & 0x1F)));
  }
  state.counters["differing"] = double(differing);
  state.counters["max_red"] = maxRed;
  state.counters["max_green"] = maxGreen;
  state.counters["max_blue"] = maxBlue;
}

// ---- SDL2 ----

struct FreeSurface {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, FreeSurface>;

SurfacePtr Surface565(const Pixels& pixels, int width, int height) {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, width, height, 16, SDL_PIXELFORMAT_RGB565));
  if (!s) return s;
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, &pixels[y * std::size_t(width)],
                width * 2);
  return s;
}

Pixels SurfacePixels(SDL_Surface* s) {
  Pixels pixels(std::size_t(s->w) * s->h);
  for (int y = 0; y < s->h; ++y)
    std::memcpy(&pixels[y * std::size_t(s->w)], static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch,
                s->w * 2);
  return pixels;
}

enum class SdlWay { KeyAlpha, KeyAlphaRle, Alpha };

void SdlBlit(benchmark::State& state, SdlWay way, WORD level) {
  const FormatImages& images = ImagesIn(16);
  const Pixels logo = Pixels16(images.logo), background = Pixels16(images.background);
  SurfacePtr src = Surface565(logo, kLogoWidth, kLogoHeight);
  SurfacePtr dest = Surface565(background, kScreenWidth, kScreenHeight);
  if (!src || !dest) return state.SkipWithError(SDL_GetError());
  const bool keyed = way != SdlWay::Alpha;
  if (keyed) SDL_SetColorKey(src.get(), SDL_TRUE, kWhite565);
  SDL_SetSurfaceRLE(src.get(), way == SdlWay::KeyAlphaRle);
  SDL_SetSurfaceBlendMode(src.get(), SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(src.get(), Alpha8(level));
  SDL_Rect at = {kLogoX, kLogoY, kLogoWidth, kLogoHeight};
  if (SDL_BlitSurface(src.get(), nullptr, dest.get(), &at) != 0) return state.SkipWithError(SDL_GetError());
  ReportDifference(state, GenericPicture(level, keyed ? kWhite565 : UnusedValue(logo)),
                   SurfacePixels(dest.get()));
  for (auto _ : state) {
    at = {kLogoX, kLogoY, kLogoWidth, kLogoHeight};
    benchmark::DoNotOptimize(SDL_BlitSurface(src.get(), nullptr, dest.get(), &at));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLogoPixels));
}

// ---- pixman ----

struct FreeImage {
  void operator()(pixman_image_t* i) const { pixman_image_unref(i); }
};
using ImagePtr = std::unique_ptr<pixman_image_t, FreeImage>;

// The logo as a8r8g8b8, made once when the logo is loaded: white transparent (all zero,
// premultiplied or not), every other pixel opaque.
std::vector<std::uint32_t> KeyedLogo(const Pixels& logo) {
  std::vector<std::uint32_t> argb(logo.size());
  for (std::size_t i = 0; i < logo.size(); ++i) {
    const std::uint16_t p = logo[i];
    if (p == kWhite565) continue;
    argb[i] = 0xFF000000u | Rgb888From565(p);
  }
  return argb;
}

// The ways a pixman user can draw the keyed logo at a level onto the 5-6-5 frame:
// - PremultiplyThenOver: each frame, the keyed logo is premultiplied by the level into an
//   a8r8g8b8 copy (pixman's SRC through a solid mask), which OVER then puts on the frame;
// - OverOnly: the same OVER of a copy premultiplied once before the timing. A frame cannot
//   do this, since its level changes every frame: the figure is the composite alone;
// - KeyedArgbSolidMask: one composite, OVER of the keyed logo through a solid mask;
// - SolidMask565: OVER of the 5-6-5 logo through a solid mask, no key.
enum class PixmanWay { PremultiplyThenOver, OverOnly, KeyedArgbSolidMask, SolidMask565 };

void PixmanOver(benchmark::State& state, PixmanWay way, WORD level) {
  const FormatImages& images = ImagesIn(16);
  Pixels logo = Pixels16(images.logo), picture = Pixels16(images.background);
  std::vector<std::uint32_t> keyed = KeyedLogo(logo), premultiplied(keyed.size());
  const pixman_color_t solid = {0, 0, 0, static_cast<std::uint16_t>(Alpha8(level) * 257)};
  ImagePtr dest(pixman_image_create_bits(PIXMAN_r5g6b5, kScreenWidth, kScreenHeight,
                                         reinterpret_cast<std::uint32_t*>(picture.data()), kScreenWidth * 2));
  ImagePtr keyedImage(
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kLogoWidth, kLogoHeight, keyed.data(), kLogoWidth * 4));
  ImagePtr premultipliedImage(pixman_image_create_bits(PIXMAN_a8r8g8b8, kLogoWidth, kLogoHeight,
                                                       premultiplied.data(), kLogoWidth * 4));
  ImagePtr logoImage(pixman_image_create_bits(PIXMAN_r5g6b5, kLogoWidth, kLogoHeight,
                                              reinterpret_cast<std::uint32_t*>(logo.data()), kLogoWidth * 2));
  ImagePtr mask(pixman_image_create_solid_fill(&solid));
  if (!dest || !keyedImage || !premultipliedImage || !logoImage || !mask)
    return state.SkipWithError("pixman image failed");
  auto over = [&](pixman_image_t* src, pixman_image_t* m) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, m, dest.get(), 0, 0, 0, 0, kLogoX, kLogoY, kLogoWidth,
                             kLogoHeight);
  };
  auto premultiply = [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, keyedImage.get(), mask.get(), premultipliedImage.get(), 0, 0, 0,
                             0, 0, 0, kLogoWidth, kLogoHeight);
  };
  auto frame = [&] {
    switch (way) {
      case PixmanWay::PremultiplyThenOver:
        premultiply();
        return over(premultipliedImage.get(), nullptr);
      case PixmanWay::OverOnly:
        return over(premultipliedImage.get(), nullptr);
      case PixmanWay::KeyedArgbSolidMask:
        return over(keyedImage.get(), mask.get());
      case PixmanWay::SolidMask565:
        return over(logoImage.get(), mask.get());
    }
  };
  premultiply();
  frame();
  const DWORD key = way == PixmanWay::SolidMask565 ? UnusedValue(logo) : kWhite565;
  ReportDifference(state, GenericPicture(level, key), picture);
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLogoPixels));
}

[[maybe_unused]] const bool registered = [] {
  for (WORD level : {128, 130}) {
    const std::string suffix = "/16/" + std::to_string(level);
    WithFastest(benchmark::RegisterBenchmark(("peer/sdl_key_alpha" + suffix).c_str(), SdlBlit,
                                             SdlWay::KeyAlpha, level));
    WithFastest(benchmark::RegisterBenchmark(("peer/sdl_key_alpha_rle" + suffix).c_str(), SdlBlit,
                                             SdlWay::KeyAlphaRle, level));
    WithFastest(
        benchmark::RegisterBenchmark(("peer/sdl_alpha" + suffix).c_str(), SdlBlit, SdlWay::Alpha, level));
    const std::pair<const char*, PixmanWay> pixmanWays[] = {
        {"pixman_premultiply_over_argb", PixmanWay::PremultiplyThenOver},
        {"pixman_over_argb_premultiplied_once", PixmanWay::OverOnly},
        {"pixman_over_keyed_argb_solid_mask", PixmanWay::KeyedArgbSolidMask},
        {"pixman_over_565_solid_mask", PixmanWay::SolidMask565},
    };
    for (auto [name, way] : pixmanWays)
      WithFastest(benchmark::RegisterBenchmark(("peer/" + std::string(name) + suffix).c_str(), PixmanOver,
                                               way, level));
  }
  return true;
}();

}  // namespace
}  // namespace bench
