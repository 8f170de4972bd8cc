// The vector alpha blender against the generic one: the same picture, byte for byte, on
// random surfaces sprinkled with the key, with each instruction set this processor has
// forced in turn (AVX-512, AVX2 and SSE2 on x86, NEON on ARM).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "blend/blend.h"
#include "platform/api/vector_level.h"
#include "tests/support/blend_harness.h"

namespace {

using namespace testing_support;
using platform::VectorLevel;

struct Case {
  WORD formatCode;
  long padding;
  LONG width, height;
  WORD alpha;
  DWORD colorKey;
};

::testing::Message Describe(const Case& c) {
  return ::testing::Message() << "format " << c.formatCode << ", padding " << c.padding << ", " << c.width
                              << " x " << c.height << ", alpha " << c.alpha << ", key 0x" << std::hex
                              << c.colorKey;
}

// The rectangle lies at (2, 1) of its source and goes to (5, 2) of the destination, both
// larger than it, so every row has pixels on both sides that must stay as they were.
::testing::AssertionResult SameAsGeneric(const Case& c, std::uint32_t seed) {
  BlendPlatform platform(c.padding);
  const auto src = platform.Create(c.formatCode, c.width + 5, c.height + 2);
  const auto generic = platform.Create(c.formatCode, c.width + 9, c.height + 3);
  const auto simd = platform.Create(c.formatCode, c.width + 9, c.height + 3);
  if (!src || !generic || !simd) return ::testing::AssertionFailure() << "no surfaces";
  std::mt19937 rng(seed);
  src->FillRandom(rng);
  src->SprinkleKey(rng, c.colorKey, 3);
  generic->FillRandom(rng);
  simd->Load(generic->Snapshot());
  const SurfaceBytes srcBefore = src->Snapshot();
  const RECT rect{2, 1, 2 + c.width, 1 + c.height};
  const HRESULT g =
      AlphaBlendGeneric(src->get(), generic->get(), 5, 2, rect, c.alpha, c.colorKey, c.formatCode);
  const HRESULT v = AlphaBlendSIMD(src->get(), simd->get(), 5, 2, rect, c.alpha, c.colorKey, c.formatCode);
  if (g != 0 || v != 0) return ::testing::AssertionFailure() << "returned " << g << " and " << v;
  if (auto same = SameBytes(srcBefore, src->Snapshot()); !same)
    return ::testing::AssertionFailure() << "the source changed: " << same.message();
  return SameBytes(generic->Snapshot(), simd->Snapshot());
}

// Runs the blender with at most the given instructions while it lives.
class AlphaBlendSIMDTest : public ::testing::TestWithParam<VectorLevel> {
 protected:
  void SetUp() override {
    if (!platform::ProcessorHas(GetParam()))
      GTEST_SKIP() << "the processor lacks " << platform::VectorLevelName(GetParam());
    platform::LimitVectorLevel(GetParam());
    ASSERT_EQ(platform::VectorLevelInUse(), GetParam());
  }
  void TearDown() override { platform::LimitVectorLevel(platform::ProcessorVectorLevel()); }
};

const LONG kWidths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 20, 31, 33, 40, 64, 100, 129};
const long kPaddings[] = {0, 2, 6};

// Every level, each with another width, padding and key, and one-row rectangles among them.
TEST_P(AlphaBlendSIMDTest, EqualsTheGenericBlenderAtEveryLevel) {
  std::uint32_t seed = 1;
  for (WORD format : kBlendFormats) {
    for (int level = 0; level <= 256; ++level) {
      const Case c{format,
                   kPaddings[level % 3],
                   kWidths[level % std::size(kWidths)],
                   level % 4 == 0 ? 1 : 3,
                   static_cast<WORD>(level),
                   level % 2 ? 0xFFFFu : 0xFFFEu};
      ASSERT_TRUE(SameAsGeneric(c, seed++)) << Describe(c);
    }
  }
}

// Every width (the vector steps and what is left of a row), padding and key, at levels at
// the ends, in the middle and out of range; keys wider than a pixel match none.
TEST_P(AlphaBlendSIMDTest, EqualsTheGenericBlenderForEveryWidthPaddingAndKey) {
  std::uint32_t seed = 1000;
  for (WORD format : kBlendFormats) {
    for (long padding : kPaddings) {
      for (LONG width : kWidths) {
        for (WORD alpha : {0, 1, 129, 255, 256, 257, 300, 65535}) {
          for (DWORD key : {0xFFFFu, 0xFFFEu, 0x1FFFFu, 0x1000000u}) {
            const Case c{format, padding, width, 2, alpha, key};
            ASSERT_TRUE(SameAsGeneric(c, seed++)) << Describe(c);
          }
        }
      }
    }
  }
}

// Refused as the generic blender refuses: nothing drawn, 0 or the lock's failure returned.
TEST_P(AlphaBlendSIMDTest, DrawsNothingWhereTheGenericBlenderDrawsNothing) {
  const UntouchedCase cases[] = {
      {"format code 8", 8, {0, 0, 4, 4}, 0, 0, 0, 0},
      {"one pixel in format 16", 16, {0, 0, 1, 4}, 0, 0, 0, 0},
      {"destination past the right edge", 32, {0, 0, 4, 4}, 5, 0, 0, 0},
      {"destination lock lost", 24, {0, 0, 4, 4}, 0, 0, 2, DDERR_SURFACELOST},
  };
  const BlendCall simd = [](IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG x, LONG y, RECT rect,
                            DWORD key,
                            WORD format) { return AlphaBlendSIMD(src, dest, x, y, rect, 128, key, format); };
  for (const UntouchedCase& c : cases) EXPECT_TRUE(LeavesSurfacesAlone(c, simd)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Instructions, AlphaBlendSIMDTest,
                         ::testing::Values(VectorLevel::AVX512, VectorLevel::AVX2, VectorLevel::SSE2,
                                           VectorLevel::NEON),
                         [](const ::testing::TestParamInfo<VectorLevel>& info) {
                           std::string name = platform::VectorLevelName(info.param);
                           std::erase(name, '-');
                           return name;
                         });

// Without vector instructions the blender refuses, as the MMX blender does without MMX.
TEST(AlphaBlendSIMD, FailsWithoutVectorInstructionsLockingNothing) {
  platform::LimitVectorLevel(VectorLevel::Scalar);
  const UntouchedCase refused{"no vector instructions", 16, {0, 0, 4, 4}, 0, 0, 0, E_FAIL};
  EXPECT_TRUE(LeavesSurfacesAlone(
      refused, [](IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG x, LONG y, RECT rect, DWORD key,
                  WORD format) { return AlphaBlendSIMD(src, dest, x, y, rect, 128, key, format); }));
  platform::LimitVectorLevel(platform::ProcessorVectorLevel());
}

}  // namespace
