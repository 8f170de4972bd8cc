// AlphaBlendAdvanced against a reference built from the closed forms: a pixel of a pair
// gets d + floor(((s - d) x a + 64 x (a mod 4)) / 256) per field, a pixel alone (the first
// of an odd row in formats 15 and 16, every pixel in 24 and 32) the plain
// floor((a x s + (256 - a) x d) / 256).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "blend/blend.h"
#include "tests/support/blend_harness.h"

namespace {

using testing_support::BlendPlatform;
using testing_support::BlendSurface;
using testing_support::ExpectedBlend;
using testing_support::MapFields;
using testing_support::PixelRule;
using testing_support::SameBytes;
using testing_support::SurfaceBytes;

std::uint32_t Level(WORD alpha) {
  return std::min<std::uint32_t>(alpha, 256);
}

PixelRule AloneRule(WORD formatCode, WORD alpha) {
  const std::uint32_t a = Level(alpha);
  return [=](std::uint32_t s, std::uint32_t d) {
    return MapFields(formatCode, s, d, [a](std::uint32_t s, std::uint32_t d, std::uint32_t) {
      return (a * s + (256 - a) * d) / 256;
    });
  };
}

PixelRule PairRule(WORD formatCode, WORD alpha) {
  const std::uint32_t a = Level(alpha);
  return [=](std::uint32_t s, std::uint32_t d) {
    return MapFields(formatCode, s, d, [a](std::uint32_t s, std::uint32_t d, std::uint32_t) {
      return (a * s + (256 - a) * d + 64 * (a % 4)) / 256;
    });
  };
}

bool IsPairFormat(WORD formatCode) {
  return formatCode == 15 || formatCode == 16;
}

// The destination the blender should leave: in formats 15 and 16 the first column of an
// odd-width rectangle mixed alone and the rest in pairs; in 24 and 32 every pixel alone.
SurfaceBytes ExpectedAdvanced(const SurfaceBytes& src, const SurfaceBytes& dest, LONG destX, LONG destY,
                              const RECT& r, WORD alpha, DWORD colorKey) {
  const WORD format = dest.formatCode;
  if (!IsPairFormat(format)) {
    return ExpectedBlend(src, dest, destX, destY, r, colorKey, AloneRule(format, alpha));
  }
  const LONG odd = (r.right - r.left) % 2;
  const SurfaceBytes paired =
      ExpectedBlend(src, dest, destX + odd, destY, RECT{r.left + odd, r.top, r.right, r.bottom}, colorKey,
                    PairRule(format, alpha));
  if (!odd) return paired;
  return ExpectedBlend(src, paired, destX, destY, RECT{r.left, r.top, r.left + 1, r.bottom}, colorKey,
                       AloneRule(format, alpha));
}

// Runs the blender and compares the whole destination with the reference; the source
// must not change and the call must return 0.
::testing::AssertionResult BlendsLikeReference(const BlendSurface& src, const BlendSurface& dest, LONG destX,
                                               LONG destY, const RECT& srcRect, WORD alpha, DWORD colorKey) {
  const SurfaceBytes srcBefore = src.Snapshot();
  const SurfaceBytes expected =
      ExpectedAdvanced(srcBefore, dest.Snapshot(), destX, destY, srcRect, alpha, colorKey);
  const HRESULT hr =
      AlphaBlendAdvanced(src.get(), dest.get(), destX, destY, srcRect, alpha, colorKey, dest.formatCode());
  if (hr != 0) return ::testing::AssertionFailure() << "returned 0x" << std::hex << hr;
  if (auto same = SameBytes(srcBefore, src.Snapshot()); !same) {
    return ::testing::AssertionFailure() << "the source changed: " << same.message();
  }
  return SameBytes(expected, dest.Snapshot());
}

constexpr WORD kLevels[] = {0, 2, 4, 128, 130, 254, 256, 300};

// Every value pair of every field, at every listed level: row r holds one (s, d) pair in
// column 0 (mixed alone), column 1 (the left pixel of a pair) and, swapped, column 2 (the
// right pixel); the pixels' other bits are random, bit 15 of format 15 included.
TEST(AlphaBlendAdvanced, EveryFieldValuePairAloneAndInPairs) {
  struct Field {
    WORD formatCode;
    unsigned shift;
    std::uint32_t max;
  };
  constexpr Field kFields[] = {{15, 0, 0x1F}, {15, 5, 0x1F}, {15, 10, 0x1F},
                               {16, 0, 0x1F}, {16, 5, 0x3F}, {16, 11, 0x1F}};
  constexpr DWORD kKey = 0xFFFF;
  for (const Field& field : kFields) {
    BlendPlatform platform;
    const int rows = static_cast<int>((field.max + 1) * (field.max + 1));
    const auto src = platform.Create(field.formatCode, 3, rows);
    const auto dest = platform.Create(field.formatCode, 3, rows);
    ASSERT_TRUE(src && dest);
    SurfaceBytes srcBytes = src->Snapshot();
    SurfaceBytes destBytes = dest->Snapshot();
    std::mt19937 rng(field.formatCode * 100 + field.shift);
    const auto withField = [&](std::uint32_t value) {
      std::uint32_t pixel;
      do {
        pixel = (rng() & 0xFFFF & ~(field.max << field.shift)) | value << field.shift;
      } while (pixel == kKey);
      return pixel;
    };
    for (int y = 0; y < rows; ++y) {
      const std::uint32_t s = static_cast<std::uint32_t>(y) / (field.max + 1);
      const std::uint32_t d = static_cast<std::uint32_t>(y) % (field.max + 1);
      for (int x = 0; x < 2; ++x) {
        srcBytes.SetPixel(x, y, withField(s));
        destBytes.SetPixel(x, y, withField(d));
      }
      srcBytes.SetPixel(2, y, withField(d));
      destBytes.SetPixel(2, y, withField(s));
    }
    for (WORD alpha : kLevels) {
      SCOPED_TRACE(::testing::Message() << "format " << field.formatCode << ", field at bit " << field.shift
                                        << ", alpha " << alpha);
      src->Load(srcBytes);
      dest->Load(destBytes);
      EXPECT_TRUE(BlendsLikeReference(*src, *dest, 0, 0, RECT{0, 0, 3, rows}, alpha, kKey));
    }
  }
}

// Random surfaces with padded pitches, odd and even widths, sprinkled keys, and the
// rectangle placed away from both surfaces' edges.
TEST(AlphaBlendAdvanced, RandomSurfacesMatchReference) {
  struct Case {
    long extraPitchBytes;
    RECT srcRect;
    LONG destX, destY;
    WORD alpha;
    DWORD colorKey;
  };
  constexpr Case kCases[] = {
      {0, {3, 2, 40, 11}, 5, 4, 130, 0xFFFF}, {6, {0, 0, 37, 9}, 11, 1, 2, 0xFFFE},
      {13, {1, 1, 23, 8}, 0, 0, 77, 0xFFFF},  {2, {2, 0, 42, 12}, 7, 6, 254, 0xFFFE},
      {4, {5, 3, 6, 12}, 1, 2, 255, 0xFFFF},  {10, {0, 0, 31, 5}, 20, 12, 0, 0xFFFE},
      {1, {4, 4, 45, 14}, 3, 3, 256, 0xFFFF}, {8, {0, 2, 36, 13}, 9, 0, 300, 0xFFFE},
  };
  std::uint32_t seed = 1;
  for (WORD format : testing_support::kBlendFormats) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message()
                   << "format " << format << ", rectangle (" << c.srcRect.left << ", " << c.srcRect.top
                   << ", " << c.srcRect.right << ", " << c.srcRect.bottom << ") at (" << c.destX << ", "
                   << c.destY << "), pitch + " << c.extraPitchBytes << ", alpha " << c.alpha << ", key "
                   << std::hex << c.colorKey);
      BlendPlatform platform(c.extraPitchBytes);
      const auto src = platform.Create(format, 48, 16);
      const auto dest = platform.Create(format, 64, 20);
      ASSERT_TRUE(src && dest);
      std::mt19937 rng(seed++);
      src->FillRandom(rng);
      src->SprinkleKey(rng, c.colorKey, 4);
      dest->FillRandom(rng);
      EXPECT_TRUE(BlendsLikeReference(*src, *dest, c.destX, c.destY, c.srcRect, c.alpha, c.colorKey));
    }
  }
}

// Whole pixels worked out by hand. Every pixel of a 3 x 1 source is src and of the
// destination dest; pixel 0 is mixed alone and pixels 1-2 as a pair (in formats 24 and
// 32 all three alone). A 32-bit destination's fourth byte must stay 0xA5.
TEST(AlphaBlendAdvanced, WholePixelExamples) {
  struct Example {
    WORD formatCode;
    WORD alpha;
    DWORD colorKey;
    std::uint32_t src, dest;
    std::uint32_t pair, alone;
  };
  constexpr Example kExamples[] = {
      {16, 128, 0xFFFE, 0xFFFF, 0x0000, 0x7BEF, 0x7BEF},
      {16, 128, 0xFFFE, 0x0000, 0xFFFF, 0x7BEF, 0x7BEF},
      {15, 128, 0xFFFF, 0x7FFF, 0x0000, 0x3DEF, 0x3DEF},
      {16, 130, 0xFFFE, 0xFFFF, 0x0000, 0x8410, 0x7BEF},
      {15, 130, 0xFFFF, 0x7FFF, 0x0000, 0x4210, 0x3DEF},
      {16, 2, 0xFFFE, 0x0000, 0xFFFF, 0xFFFF, 0xF7DE},
      {16, 2, 0xFFFE, 0xFFFF, 0x0000, 0x0000, 0x0000},
      {16, 254, 0xFFFE, 0xFFFF, 0x0000, 0xFFFF, 0xF7DE},
      {16, 254, 0xFFFE, 0x0000, 0xFFFF, 0x0000, 0x0000},
      {16, 256, 0xFFFF, 0x1234, 0xABCD, 0x1234, 0x1234},
      {16, 300, 0xFFFF, 0x1234, 0xABCD, 0x1234, 0x1234},
      {16, 130, 0xFFFF, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A},   // a pixel over itself stays
      {16, 256, 0x10001, 0x0001, 0x0000, 0x0001, 0x0001},  // a key wider than 16 bits matches no pixel
      {15, 256, 0xFFFE, 0xFFFF, 0x0000, 0x7FFF, 0x7FFF},   // bit 15 cleared
      {15, 0, 0xFFFF, 0x1234, 0xFFFF, 0x7FFF, 0x7FFF},
      {15, 256, 0xFFFF, 0xFFFF, 0x1234, 0x1234, 0x1234},  // the key, bit 15 included
      {15, 256, 0xFFFF, 0x7FFF, 0x1234, 0x7FFF, 0x7FFF},
      {24, 128, 0xFFFF, 0xFFFFFF, 0x000000, 0x7F7F7F, 0x7F7F7F},
      {32, 128, 0xFFFF, 0x000000, 0xFFFFFF, 0x7F7F7F, 0x7F7F7F},
      {24, 2, 0xFFFF, 0xFFFFFF, 0x000000, 0x010101, 0x010101},
      {32, 2, 0xFFFF, 0x000000, 0xFFFFFF, 0xFDFDFD, 0xFDFDFD},
      {32, 130, 0xFFFF, 0xFFFFFF, 0x000000, 0x818181, 0x818181},
      {24, 130, 0xFFFF, 0x000000, 0xFFFFFF, 0x7D7D7D, 0x7D7D7D},
      {24, 256, 0xFFFF, 0x00FFFF, 0x123456, 0x123456, 0x123456},    // bytes FF FF 00: the key
      {32, 256, 0xFFFF, 0x7700FFFF, 0x123456, 0x123456, 0x123456},  // the key, whatever the fourth byte
      {32, 256, 0xFFFF, 0x77FFFFFF, 0x123456, 0xFFFFFF, 0xFFFFFF},
  };
  for (const Example& e : kExamples) {
    SCOPED_TRACE(::testing::Message() << "format " << e.formatCode << ", alpha " << e.alpha << ", key 0x"
                                      << std::hex << e.colorKey << ", 0x" << e.src << " over 0x" << e.dest);
    BlendPlatform platform;
    const auto src = platform.Create(e.formatCode, 3, 1);
    const auto dest = platform.Create(e.formatCode, 3, 1);
    ASSERT_TRUE(src && dest);
    const std::uint32_t fourthByte = e.formatCode == 32 ? 0xA5000000 : 0;
    for (int x = 0; x < 3; ++x) {
      src->SetPixel(x, 0, e.src);
      dest->SetPixel(x, 0, e.dest | fourthByte);
    }
    ASSERT_EQ(AlphaBlendAdvanced(src->get(), dest->get(), 0, 0, RECT{0, 0, 3, 1}, e.alpha, e.colorKey,
                                 e.formatCode),
              0);
    const std::uint32_t pair = IsPairFormat(e.formatCode) ? e.pair : e.alone;
    EXPECT_EQ(dest->Pixel(0, 0), e.alone | fourthByte);
    EXPECT_EQ(dest->Pixel(1, 0), pair | fourthByte);
    EXPECT_EQ(dest->Pixel(2, 0), pair | fourthByte);
  }
}

// One half of each pair random, the other an extreme (all fields 0 over all fields
// maximal, or the reverse, or equal): a lane that borrowed, carried or overflowed into
// its neighbour would change the random half.
TEST(AlphaBlendAdvanced, LanesNeverLeak) {
  constexpr DWORD kKey = 0x1234;
  constexpr std::uint32_t kExtremes[][2] = {
      {0x0000, 0xFFFF}, {0xFFFF, 0x0000}, {0x0000, 0x0000}, {0xFFFF, 0xFFFF}};
  constexpr int kPairs = 256;
  for (WORD format : {WORD{15}, WORD{16}}) {
    BlendPlatform platform(2);
    const auto src = platform.Create(format, 2 * kPairs, 2);
    const auto dest = platform.Create(format, 2 * kPairs, 2);
    ASSERT_TRUE(src && dest);
    SurfaceBytes srcBytes = src->Snapshot();
    SurfaceBytes destBytes = dest->Snapshot();
    std::mt19937 rng(format);
    for (int y = 0; y < 2; ++y) {
      for (int i = 0; i < kPairs; ++i) {
        const int extreme = 2 * i + (y == 0);  // row 0: the right half is extreme, row 1: the left
        const int random = 2 * i + (y == 1);
        std::uint32_t s;
        do {
          s = rng() & 0xFFFF;
        } while (s == kKey);
        srcBytes.SetPixel(random, y, s);
        destBytes.SetPixel(random, y, rng() & 0xFFFF);
        srcBytes.SetPixel(extreme, y, kExtremes[i % 4][0]);
        destBytes.SetPixel(extreme, y, kExtremes[i % 4][1]);
      }
    }
    for (WORD alpha : kLevels) {
      SCOPED_TRACE(::testing::Message() << "format " << format << ", alpha " << alpha);
      src->Load(srcBytes);
      dest->Load(destBytes);
      EXPECT_TRUE(BlendsLikeReference(*src, *dest, 0, 0, RECT{0, 0, 2 * kPairs, 2}, alpha, kKey));
    }
  }
}

// Pairs with the key on the left only, the right only, both and neither, over destination
// pixels with bit 15 set: a key half keeps all 16 bits, a pair of keys the whole word.
TEST(AlphaBlendAdvanced, KeyHalvesOfAPairKeepTheirDestination) {
  for (WORD format : {WORD{15}, WORD{16}}) {
    for (DWORD key : {DWORD{0xFFFF}, DWORD{0xFFFE}}) {
      SCOPED_TRACE(::testing::Message() << "format " << format << ", key 0x" << std::hex << key);
      BlendPlatform platform;
      const auto src = platform.Create(format, 8, 1);
      const auto dest = platform.Create(format, 8, 1);
      ASSERT_TRUE(src && dest);
      const std::uint32_t other = 0xFC1F;
      const std::uint32_t srcRow[8] = {key, key, key, other, other, key, other, other};
      const std::uint32_t destRow[8] = {0x8001, 0xFFFF, 0x8421, 0x8000, 0xFFFD, 0x9CE7, 0x0000, 0xFFFF};
      const WORD a = 130;
      const PixelRule mix = PairRule(format, a);
      for (int x = 0; x < 8; ++x) {
        src->SetPixel(x, 0, srcRow[x]);
        dest->SetPixel(x, 0, destRow[x]);
      }
      ASSERT_EQ(AlphaBlendAdvanced(src->get(), dest->get(), 0, 0, RECT{0, 0, 8, 1}, a, key, format), 0);
      for (int x = 0; x < 8; ++x) {
        const std::uint32_t expected = srcRow[x] == key ? destRow[x] : mix(srcRow[x], destRow[x]);
        EXPECT_EQ(dest->Pixel(x, 0), expected) << "pixel " << x;
      }
    }
  }
}

}  // namespace
