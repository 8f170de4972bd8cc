// Block copies between two memories: the vector kernels of the keyed copy against a
// model of the key's range, and plain copies between rows of every pitch.
#include "platform/pixels/block_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using platform::PixelBlock;
using platform::VectorLevel;

// A memory of `height` rows of `pitch` bytes, every byte random, that ends with the last
// row's rowBytes: a kernel reaching past a row's end shows in the sanitizer build.
std::vector<std::uint8_t> RandomRows(std::mt19937& rng, long pitch, long height, long rowBytes) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pitch * (height - 1) + rowBytes));
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// A pixel's bytes as a little-endian number, as the processors these tests run on read them.
std::uint32_t Value(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, static_cast<std::size_t>(bytes));
  return v;
}

struct KeyCase {
  const char* what;
  DDCOLORKEY key;
};

const KeyCase kKeys[] = {
    {"white", {0xFFFF, 0xFFFF}},
    {"a short range", {0x1234, 0x1240}},
    {"zero", {0, 0}},
    {"around the 16-bit sign bit", {0x7FFE, 0x8001}},
    {"reaching past 16 bits", {0xFF00, 0x1FFFF}},
    {"above 16 bits", {0x10000, 0x20000}},
    {"reaching past 24 bits", {0xFFFFF0, 0x1000010}},
    {"around the 32-bit sign bit", {0x7FFFFFFE, 0x80000001}},
    {"the top of 32 bits", {0xFFFFFF00, 0xFFFFFFFF}},
    {"every value", {0, 0xFFFFFFFF}},
    {"empty (low above high)", {5, 3}},
};

// A value near the key's edges or anywhere, so that pixels just inside and just outside
// the range are common.
std::uint32_t Sprinkled(std::mt19937& rng, const DDCOLORKEY& key) {
  const std::uint32_t low = key.dwColorSpaceLowValue, high = key.dwColorSpaceHighValue;
  switch (rng() % 6) {
    case 0:
      return low;
    case 1:
      return high;
    case 2:
      return low - 1;
    case 3:
      return high + 1;
    case 4:
      return low + static_cast<std::uint32_t>(rng() % 4);
    default:
      return static_cast<std::uint32_t>(rng());
  }
}

// Each kernel of every pixel size against the model: a source pixel whose value lies in
// the key's range leaves the destination pixel as it was, any other is copied; widths 1
// to 40 cover every vector step and every tail; both memories have bytes between their
// rows, which must stay as they were.
TEST(CopyBlockKeyed, EachKernelCopiesExactlyThePixelsOutsideTheKeysRange) {
  std::mt19937 rng(7);
  for (VectorLevel level :
       {VectorLevel::Scalar, VectorLevel::SSE2, VectorLevel::AVX2, VectorLevel::AVX512, VectorLevel::NEON}) {
    if (!platform::ProcessorHas(level)) continue;
    for (int bytes : {2, 3, 4}) {
      for (const KeyCase& k : kKeys) {
        for (long width = 1; width <= 40; ++width) {
          const long height = 3, srcPitch = width * bytes + 5, destPitch = width * bytes + 11;
          std::vector<std::uint8_t> src = RandomRows(rng, srcPitch, height, width * bytes);
          std::vector<std::uint8_t> dest = RandomRows(rng, destPitch, height, width * bytes);
          for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x)
              if (rng() % 2) {
                const std::uint32_t v = Sprinkled(rng, k.key);
                std::memcpy(&src[y * srcPitch + x * bytes], &v, static_cast<std::size_t>(bytes));
              }
          std::vector<std::uint8_t> expected = dest;
          for (long y = 0; y < height; ++y) {
            for (long x = 0; x < width; ++x) {
              const std::uint8_t* s = &src[y * srcPitch + x * bytes];
              const std::uint32_t v = Value(s, bytes);
              if (v < k.key.dwColorSpaceLowValue || v > k.key.dwColorSpaceHighValue)
                std::memcpy(&expected[y * destPitch + x * bytes], s, bytes);
            }
          }
          platform::CopyBlockKeyed(
              PixelBlock{src.data(), srcPitch, dest.data(), destPitch, width, height, bytes}, k.key, level);
          ASSERT_EQ(dest, expected) << platform::VectorLevelName(level) << ", " << bytes
                                    << " bytes a pixel, key " << k.what << ", width " << width;
        }
      }
    }
  }
}

// Plain copies: rows of the block land at their own pitch; one copy of the whole block is
// right only where both memories' rows are contiguous, and any other pitch must be walked
// row by row, leaving the bytes between rows alone.
TEST(CopyBlock, CopiesRowByRowAtEachMemorysPitch) {
  struct PitchCase {
    const char* what;
    long width;
    int bytes;
    long srcPitch, destPitch;
  };
  const PitchCase cases[] = {
      {"both contiguous", 7, 2, 14, 14},
      {"both contiguous, 24-bit", 5, 3, 15, 15},
      {"source padded", 7, 2, 20, 14},
      {"destination padded", 7, 2, 14, 20},
      {"both padded alike", 6, 4, 32, 32},
      {"destination wider than the block", 5, 3, 15, 64},
      {"source wider than the block", 4, 2, 1280, 8},
      {"pitches of 640 x 480 surfaces, 24 bits", 640, 3, 1920, 1920},
  };
  std::mt19937 rng(11);
  for (const PitchCase& c : cases) {
    const long height = 4;
    const std::vector<std::uint8_t> src = RandomRows(rng, c.srcPitch, height, c.width * c.bytes);
    std::vector<std::uint8_t> dest = RandomRows(rng, c.destPitch, height, c.width * c.bytes);
    std::vector<std::uint8_t> expected = dest;
    for (long y = 0; y < height; ++y)
      std::memcpy(&expected[y * c.destPitch], &src[y * c.srcPitch], c.width * c.bytes);
    platform::CopyBlock(
        PixelBlock{src.data(), c.srcPitch, dest.data(), c.destPitch, c.width, height, c.bytes});
    EXPECT_EQ(dest, expected) << c.what;
  }
}

}  // namespace
