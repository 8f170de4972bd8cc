// AlphaBlendMMX against a reference built from the closed form every pixel of it follows,
// whether in a group of four or past the last group of a row:
// c = d + floor(((s - d) x a + 64 x (a mod 4)) / 256) per field, a source pixel equal to
// the key's low 16 bits leaving its destination pixel as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "blend/blend.h"
#include "platform/api/kernel.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/blend_harness.h"

namespace {

using testing_support::BlendCall;
using testing_support::BlendMatchesReference;
using testing_support::BlendPlatform;
using testing_support::BlendRow;
using testing_support::ExpectedBlend;
using testing_support::LeavesSurfacesAlone;
using testing_support::MapFields;
using testing_support::PixelRule;
using testing_support::RandomCase;
using testing_support::SameBytes;
using testing_support::SurfaceBytes;
using testing_support::UntouchedCase;

bool ProcessorHasMMX() {
  DWORD registers[4];
  return ExecuteCpuid(1, registers) && (registers[3] & 0x00800000) != 0;
}

PixelRule ClosedForm(WORD formatCode, WORD alpha) {
  const int a = std::min<int>(alpha, 256);
  return [=](std::uint32_t s, std::uint32_t d) {
    return MapFields(formatCode, s, d, [a](std::uint32_t s, std::uint32_t d, std::uint32_t) {
      const int sum = (static_cast<int>(s) - static_cast<int>(d)) * a + 64 * (a % 4);
      return static_cast<std::uint32_t>(static_cast<int>(d) + static_cast<int>(std::floor(sum / 256.0)));
    });
  };
}

// The blender with the argument order the harness uses; destRect's right and bottom are
// left at 0, since only its left and top are read.
BlendCall MMXAt(WORD alpha) {
  return [alpha](IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY, RECT srcRect,
                 DWORD colorKey, WORD formatCode) {
    return AlphaBlendMMX(src, dest, srcRect, RECT{destX, destY, 0, 0}, alpha, colorKey, formatCode);
  };
}

// Runs only on processors with MMX, with hasMMX set as start-up would set it.
class AlphaBlendMMXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProcessorHasMMX()) GTEST_SKIP() << "the processor has no MMX";
    savedHasMMX_ = hasMMX;
    hasMMX = TRUE;
  }
  void TearDown() override { hasMMX = savedHasMMX_; }

 private:
  BOOL savedHasMMX_ = 0;
};

constexpr WORD kLevels[] = {0, 2, 4, 128, 130, 254, 256, 300};

// One row holds every (s, d) pair of every field: pixel i carries, in each field of n
// values, the pair (i / n mod n, i mod n), blue with the two swapped. The row's width is
// a multiple of four, so every pixel goes through the group loop. Bit 15 of format 15 is
// random in both surfaces; the key is a value no source pixel has.
TEST_F(AlphaBlendMMXTest, EveryFieldValuePairFollowsTheClosedForm) {
  for (WORD format : {WORD{15}, WORD{16}}) {
    const std::uint32_t green = format == 16 ? 64 : 32;
    const int width = static_cast<int>(green * 32 * 2);
    const unsigned redShift = format == 16 ? 11 : 10;
    BlendPlatform platform;
    const auto src = platform.Create(format, width, 1);
    const auto dest = platform.Create(format, width, 1);
    ASSERT_TRUE(src && dest);
    SurfaceBytes srcBytes = src->Snapshot();
    SurfaceBytes destBytes = dest->Snapshot();
    std::mt19937 rng(format);
    std::vector<bool> used(0x10000);
    for (int x = 0; x < width; ++x) {
      const auto i = static_cast<std::uint32_t>(x);
      const auto pack = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        const std::uint32_t spare = format == 15 ? (rng() & 1) << 15 : 0;
        return spare | r << redShift | g << 5 | b;
      };
      const std::uint32_t s = pack(i / 32 % 32, i / green % green, i % 32);
      used[s] = true;
      srcBytes.SetPixel(x, 0, s);
      destBytes.SetPixel(x, 0, pack(i % 32, i % green, i / 32 % 32));
    }
    const auto key = static_cast<DWORD>(std::find(used.begin(), used.end(), false) - used.begin());
    for (WORD alpha : kLevels) {
      SCOPED_TRACE(::testing::Message() << "format " << format << ", alpha " << alpha);
      src->Load(srcBytes);
      dest->Load(destBytes);
      const SurfaceBytes expected =
          ExpectedBlend(srcBytes, destBytes, 0, 0, RECT{0, 0, width, 1}, key, ClosedForm(format, alpha));
      ASSERT_EQ(MMXAt(alpha)(src->get(), dest->get(), 0, 0, RECT{0, 0, width, 1}, key, format), 0);
      EXPECT_TRUE(SameBytes(expected, dest->Snapshot()));
    }
  }
}

// Random surfaces with padded pitches and sprinkled keys, rectangles of every remainder
// of four, placed at odd and even columns away from the edges.
TEST_F(AlphaBlendMMXTest, RandomSurfacesMatchReference) {
  struct Case {
    long extraPitchBytes;
    RECT srcRect;
    LONG destX, destY;
    WORD alpha;
    DWORD colorKey;
  };
  constexpr Case kCases[] = {
      {0, {3, 2, 4, 9}, 5, 4, 130, 0xFFFF},      {6, {0, 0, 2, 9}, 11, 1, 2, 0xFFFE},
      {13, {1, 1, 4, 8}, 0, 0, 77, 0xFFFF},      {2, {2, 0, 6, 12}, 7, 6, 254, 0xFFFE},
      {4, {5, 3, 10, 12}, 1, 2, 255, 0xFFFF},    {10, {0, 0, 7, 5}, 20, 12, 0, 0x1234},
      {1, {4, 4, 324, 14}, 3, 3, 256, 0xFFFF},   {8, {0, 2, 320, 13}, 9, 0, 300, 0xFFFE},
      {14, {7, 1, 327, 16}, 12, 3, 129, 0x7FFF}, {0, {0, 0, 320, 16}, 0, 0, 128, 0x0000},
  };
  std::uint32_t seed = 1;
  for (WORD format : {WORD{15}, WORD{16}}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message()
                   << "format " << format << ", rectangle (" << c.srcRect.left << ", " << c.srcRect.top
                   << ", " << c.srcRect.right << ", " << c.srcRect.bottom << ") at (" << c.destX << ", "
                   << c.destY << "), pitch + " << c.extraPitchBytes << ", alpha " << c.alpha << ", key "
                   << std::hex << c.colorKey);
      const RandomCase random{format,    c.extraPitchBytes, 330,     18,         340,   20,
                              c.srcRect, c.destX,           c.destY, c.colorKey, seed++};
      EXPECT_TRUE(BlendMatchesReference(random, MMXAt(c.alpha), ClosedForm(format, c.alpha)));
    }
  }
}

struct PixelExample {
  WORD formatCode;
  WORD alpha;
  DWORD colorKey;
  std::uint32_t src, dest, result;
};

// Seven copies of the example in a row: one group of four and three pixels past it.
void ExpectRowOfExample(const PixelExample& e) {
  SCOPED_TRACE(::testing::Message() << "format " << e.formatCode << ", alpha " << e.alpha << ", key 0x"
                                    << std::hex << e.colorKey << ", 0x" << e.src << " over 0x" << e.dest);
  const std::vector<std::uint32_t> src(7, e.src);
  const std::vector<std::uint32_t> dest(7, e.dest);
  const std::vector<std::uint32_t> row = BlendRow(MMXAt(e.alpha), e.formatCode, e.colorKey, src, dest);
  EXPECT_EQ(row, std::vector<std::uint32_t>(7, e.result));
}

TEST_F(AlphaBlendMMXTest, WholePixelExamples) {
  constexpr PixelExample kExamples[] = {
      {16, 128, 0xFFFF, 0xF800, 0x001F, 0x780F}, {16, 128, 0xFFFF, 0x0000, 0xFFFF, 0x7BEF},
      {16, 128, 0xFFFE, 0xFFFF, 0x0000, 0x7BEF}, {16, 128, 0xFFFF, 0xFFFF, 0x4210, 0x4210},
      {16, 2, 0xFFFF, 0xF800, 0x001F, 0x001F},   {16, 254, 0xFFFF, 0xF800, 0x001F, 0xF800},
      {15, 128, 0xFFFF, 0x7C00, 0x001F, 0x3C0F}, {15, 128, 0xFFFF, 0x7FFF, 0x0000, 0x3DEF},
  };
  for (const PixelExample& e : kExamples) ExpectRowOfExample(e);
}

// The key is compared on all 16 bits of the source pixel and only on the key's low 16.
TEST_F(AlphaBlendMMXTest, KeyIsTheWhole16BitPixel) {
  constexpr PixelExample kExamples[] = {
      {15, 256, 0xFFFF, 0xFFFF, 0x1234, 0x1234},      // bit 15 set: the key, kept
      {15, 256, 0xFFFF, 0x7FFF, 0x1234, 0x7FFF},      // bit 15 clear: not the key, mixed
      {16, 128, 0xFFFE, 0xFFFF, 0x0000, 0x7BEF},      // white under key 0xFFFE is blended
      {16, 128, 0xFFFE, 0xFFFE, 0x0000, 0x0000},      // 0xFFFE under it is kept
      {16, 256, 0xABCDFFFF, 0xFFFF, 0x8421, 0x8421},  // the key's high bits are not compared
      {16, 0, 0xFFFF, 0xFFFF, 0x8421, 0x8421},
  };
  for (const PixelExample& e : kExamples) ExpectRowOfExample(e);
}

TEST_F(AlphaBlendMMXTest, OtherFormatsDrawNothing) {
  constexpr UntouchedCase kCases[] = {
      {"format 24", 24, {0, 0, 8, 6}, 0, 0, 0, 0},
      {"format 32", 32, {0, 0, 8, 6}, 0, 0, 0, 0},
      {"format 8", 8, {0, 0, 8, 6}, 0, 0, 0, 0},
      {"format 0", 0, {0, 0, 4, 2}, 1, 1, 0, 0},
  };
  for (const auto& c : kCases) EXPECT_TRUE(LeavesSurfacesAlone(c, MMXAt(128))) << c.what;
}

// Without MMX the call fails before it locks either surface.
TEST_F(AlphaBlendMMXTest, WithoutMMXFailsAndLocksNothing) {
  hasMMX = FALSE;
  unsigned locks = 0;
  const BlendCall counted = [&locks](IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX,
                                     LONG destY, RECT srcRect, DWORD colorKey, WORD formatCode) {
    const unsigned before = platform::CallCount(platform::DDOperation::Lock);
    const HRESULT hr = MMXAt(128)(src, dest, destX, destY, srcRect, colorKey, formatCode);
    locks = platform::CallCount(platform::DDOperation::Lock) - before;
    return hr;
  };
  for (WORD format : {WORD{15}, WORD{16}}) {
    EXPECT_TRUE(LeavesSurfacesAlone({"no MMX", format, {0, 0, 8, 6}, 0, 0, 0, E_FAIL}, counted));
    EXPECT_EQ(locks, 0u) << "format " << format;
  }
}

// MMX registers share the x87 registers; the call must hand them back, or the next x87
// arithmetic (long double here) gives nonsense.
TEST_F(AlphaBlendMMXTest, FloatingPointWorksAfterTheCall) {
  const std::vector<std::uint32_t> pixels(8, 0x1234);
  BlendRow(MMXAt(128), 16, 0xFFFF, pixels, pixels);
  volatile long double sum = 0;
  for (int i = 1; i <= 10; ++i) sum = sum + static_cast<long double>(i) / 4;
  EXPECT_EQ(static_cast<double>(sum), 13.75);
}

}  // namespace
