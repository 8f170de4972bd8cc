// The generic alpha blender against the closed form of its per-field mix:
// floor((a x s + (256 - a) x d) / 256), a limited to 256.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "blend/blend.h"
#include "tests/support/blend_harness.h"

namespace {

using namespace testing_support;

BlendCall Generic(WORD alpha) {
  return [alpha](IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY, RECT srcRect,
                 DWORD colorKey, WORD formatCode) {
    return AlphaBlendGeneric(src, dest, destX, destY, srcRect, alpha, colorKey, formatCode);
  };
}

PixelRule Mix(WORD formatCode, WORD alpha) {
  const std::uint32_t a = std::min<std::uint32_t>(alpha, 256);
  return [formatCode, a](std::uint32_t s, std::uint32_t d) {
    return MapFields(formatCode, s, d, [a](std::uint32_t s, std::uint32_t d, std::uint32_t) {
      return (a * s + (256 - a) * d) / 256;
    });
  };
}

// A pixel whose fields are made from one number n: fields 0 and 1 are n (as far as they
// reach), field 2 runs through its values in another order, so as n runs over the widest
// field's range every field sees each of its values.
std::uint32_t FieldValues(WORD formatCode, std::uint32_t n) {
  const std::uint32_t m = n * 7 + 3;
  switch (formatCode) {
    case 15:
      return (n & 0x1F) | (n & 0x1F) << 5 | (m & 0x1F) << 10;
    case 16:
      return (n & 0x1F) | (n & 0x3F) << 5 | (m & 0x1F) << 11;
    default:
      return (n & 0xFF) | (n & 0xFF) << 8 | (m & 0xFF) << 16;
  }
}

TEST(AlphaBlendGeneric, EveryFieldValuePairAtEveryLevel) {
  for (WORD format : kBlendFormats) {
    // Row s holds source value s in every column, column d destination value d, so the
    // surface holds every pair: 64 x 64 in the 16-bit formats (the 5-bit fields see
    // each of their 32 x 32 pairs four times), 256 x 256 in 24 and 32.
    const int n = BlendBytesPerPixel(format) == 2 ? 64 : 256;
    for (WORD alpha : {0, 1, 2, 4, 127, 128, 130, 254, 255, 256, 300}) {
      BlendPlatform platform(2);
      const auto src = platform.Create(format, n, n);
      const auto dest = platform.Create(format, n, n);
      ASSERT_TRUE(src && dest);
      SurfaceBytes s = src->Snapshot();
      SurfaceBytes d = dest->Snapshot();
      for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
          s.SetPixel(x, y, FieldValues(format, y));
          d.SetPixel(x, y, FieldValues(format, x) | (format == 32 ? 0x5A000000 : 0));
        }
      }
      src->Load(s);
      dest->Load(d);
      // The all-ones value is no pixel's value here: every pair is mixed.
      const DWORD key = PixelValueMask(format);
      const RECT all{0, 0, n, n};
      const SurfaceBytes expected = ExpectedBlend(s, d, 0, 0, all, key, Mix(format, alpha));
      ASSERT_EQ(AlphaBlendGeneric(src->get(), dest->get(), 0, 0, all, alpha, key, format), 0);
      EXPECT_TRUE(SameBytes(expected, dest->Snapshot())) << "format " << format << ", alpha " << alpha;
    }
  }
}

// Each level's cases; every row of three is mixed at that level.
TEST(AlphaBlendGeneric, WholePixelExamples) {
  struct Level {
    WORD alpha;
    std::vector<PixelCase> cases;
  };
  const Level levels[] = {
      {256,
       {{16, 0xFFFF, 0x1234, 0xABCD, 0x1234},
        {24, 0xFFFF, 0x123456, 0xABCDEF, 0x123456},
        {32, 0xFFFF, 0x11223344, 0xAABBCCDD, 0xAA223344},
        {15, 0xFFFF, 0xF234, 0x0000, 0x7234},
        {32, 0xFFFF, 0x00FFFFFF, 0x55123456, 0x55FFFFFF}}},
      {300, {{16, 0xFFFF, 0x1234, 0xABCD, 0x1234}}},
      {0, {{15, 0xFFFE, 0x1234, 0xFFFF, 0x7FFF}, {16, 0xFFFF, 0x1234, 0xABCD, 0xABCD}}},
      {128,
       {{16, 0xFFFE, 0xFFFF, 0x0000, 0x7BEF},
        {16, 0xFFFF, 0x0000, 0xFFFF, 0x7BEF},
        {15, 0xFFFF, 0x7FFF, 0x0000, 0x3DEF},
        {15, 0xFFFF, 0x0000, 0x7FFF, 0x3DEF},
        {24, 0xFFFF, 0xFFFFFF, 0x000000, 0x7F7F7F},
        {24, 0xFFFF, 0x000000, 0xFFFFFF, 0x7F7F7F},
        {32, 0xFFFF, 0x00FFFFFF, 0x99000000, 0x997F7F7F},
        {32, 0xFFFF, 0x66000000, 0x00FFFFFF, 0x007F7F7F},
        // Format 15: the key test includes bit 15.
        {15, 0xFFFF, 0xFFFF, 0x8000, 0x8000},
        {15, 0xFFFF, 0x7FFF, 0x8000, 0x3DEF},
        // Formats 24 and 32: the key 0xFFFF is the bytes FF FF 00, whatever a fourth byte holds.
        {24, 0xFFFF, 0x00FFFF, 0x123456, 0x123456},
        {32, 0xFFFF, 0xEE00FFFF, 0x55123456, 0x55123456}}},
      {2,
       {{16, 0xFFFF, 0x0000, 0xFFFF, 0xF7DE},
        {16, 0xFFFE, 0xFFFF, 0x0000, 0x0000},
        {24, 0xFFFF, 0xFFFFFF, 0x000000, 0x010101},
        {32, 0xFFFF, 0x000000, 0x33FFFFFF, 0x33FDFDFD}}},
      {254, {{16, 0xFFFE, 0xFFFF, 0x0000, 0xF7DE}, {16, 0xFFFF, 0x0000, 0xFFFF, 0x0000}}},
  };
  for (const Level& level : levels) {
    SCOPED_TRACE(::testing::Message() << "alpha " << level.alpha);
    ExpectPixels(Generic(level.alpha), level.cases);
  }
}

TEST(AlphaBlendGeneric, PairHalvesAreKeyedApart) {
  // At alpha 128: 0x0000 over 0xFFFF gives 0x7BEF in format 16, 0x3DEF over 0x7FFF or 0xFFFF in 15.
  ExpectRows(Generic(128),
             {
                 {"left key, right mixed", 16, 0xFFFF, {0xFFFF, 0x0000}, {0x1234, 0xFFFF}, {0x1234, 0x7BEF}},
                 {"left mixed, right key", 16, 0xFFFF, {0x0000, 0xFFFF}, {0xFFFF, 0x1234}, {0x7BEF, 0x1234}},
                 {"both key", 16, 0xFFFE, {0xFFFE, 0xFFFE}, {0x1234, 0x5678}, {0x1234, 0x5678}},
                 {"format 15 key half keeps bit 15",
                  15,
                  0xFFFF,
                  {0xFFFF, 0x0000},
                  {0xFFFF, 0xFFFF},
                  {0xFFFF, 0x3DEF}},
                 {"format 15 other half keeps bit 15",
                  15,
                  0xFFFF,
                  {0x0000, 0xFFFF},
                  {0xFFFF, 0xFFFF},
                  {0x3DEF, 0xFFFF}},
                 {"odd row: leading key, pair mixed",
                  16,
                  0xFFFF,
                  {0xFFFF, 0x0000, 0x0000},
                  {0xFFFF, 0xFFFF, 0xFFFF},
                  {0xFFFF, 0x7BEF, 0x7BEF}},
                 {"odd row: leading mixed, pair key",
                  16,
                  0xFFFF,
                  {0x0000, 0xFFFF, 0xFFFF},
                  {0xFFFF, 0xFFFF, 0xFFFF},
                  {0x7BEF, 0xFFFF, 0xFFFF}},
                 {"a key wider than 16 bits matches no pair",
                  16,
                  0x1FFFF,
                  {0xFFFF, 0xFFFF},
                  {0x0000, 0x0000},
                  {0x7BEF, 0x7BEF}},
             });
}

TEST(AlphaBlendGeneric, RandomSurfacesMatchTheReferenceAndNothingOutsideTheRectangleChanges) {
  std::uint32_t seed = 100;
  for (WORD format : kBlendFormats) {
    for (long padding : {0L, 2L, 6L}) {
      for (LONG width : {1, 2, 3, 17, 30}) {
        if (width < 2 && BlendBytesPerPixel(format) == 2) continue;
        for (WORD alpha : {0, 3, 128, 201, 256, 300}) {
          const DWORD key = seed % 2 ? 0xFFFF : 0xFFFE;
          const RandomCase c{format, padding, 40, 12, 45, 15, {3, 2, 3 + width, 11}, 7, 4, key, seed++};
          EXPECT_TRUE(BlendMatchesReference(c, Generic(alpha), Mix(format, alpha)))
              << "format " << format << ", padding " << padding << ", width " << width << ", alpha " << alpha;
        }
      }
    }
  }
}

TEST(AlphaBlendGeneric, DrawsNothingWhenRefusedOrWhenALockFails) {
  const UntouchedCase cases[] = {
      {"format code 0", 0, {0, 0, 4, 4}, 0, 0, 0, 0},
      {"format code 8", 8, {0, 0, 4, 4}, 0, 0, 0, 0},
      {"one pixel in format 15", 15, {0, 0, 1, 4}, 0, 0, 0, 0},
      {"no columns in format 32", 32, {2, 0, 2, 4}, 0, 0, 0, 0},
      {"source past the bottom", 24, {0, 3, 4, 7}, 0, 0, 0, 0},
      {"source lock lost", 24, {0, 0, 4, 4}, 0, 0, 1, DDERR_SURFACELOST},
      {"destination lock lost", 16, {0, 0, 4, 4}, 0, 0, 2, DDERR_SURFACELOST},
  };
  for (const UntouchedCase& c : cases) EXPECT_TRUE(LeavesSurfacesAlone(c, Generic(128))) << c.what;
}

}  // namespace
