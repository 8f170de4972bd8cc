#include "platform/pixels/block_copy.h"

#include <algorithm>
#include <cstring>

#include "platform/api/pixel_lanes.h"

namespace platform {
namespace {

std::uint32_t LoadPixel(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, p, static_cast<std::size_t>(bytes));  // little-endian, as the pixels are
  return value;
}

// A key's range as the kernels test it: value - low (wrapping) at most range.
struct KeyRange {
  std::uint32_t low;
  std::uint32_t range;
};

using KeyedRow = void (*)(const std::uint8_t* s, std::uint8_t* d, long width, KeyRange key);

// One pixel at a time; the pixel size is fixed per instance so each test and copy is a
// single move.
template <int kBytes>
void KeyedRowScalar(const std::uint8_t* s, std::uint8_t* d, long width, KeyRange key) {
  for (long i = 0; i < width; ++i, s += kBytes, d += kBytes) {
    if (LoadPixel(s, kBytes) - key.low > key.range) std::memcpy(d, s, kBytes);
  }
}

#if defined(__x86_64__) || defined(__i386__)

// Each kernel loads the source and destination pixels, marks the source pixels in the
// key's range (value - low, wrapping, is at most range: for 16-bit lanes a saturating
// subtraction of range leaves 0; wider lanes compare unsigned) and writes back the
// destination with the other pixels taken from the source. The row's last pixels that
// fill no whole register go one at a time.

__attribute__((target("sse2"))) void KeyedRow16Sse2(const std::uint8_t* s, std::uint8_t* d, long width,
                                                    KeyRange key) {
  const __m128i low = _mm_set1_epi16(static_cast<short>(key.low));
  const __m128i range = _mm_set1_epi16(static_cast<short>(key.range));
  long i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
    const __m128i keyed = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, low), range), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), Select(keyed, o, v));
  }
  KeyedRowScalar<2>(s + 2 * i, d + 2 * i, width - i, key);
}

__attribute__((target("avx2"))) void KeyedRow16Avx2(const std::uint8_t* s, std::uint8_t* d, long width,
                                                    KeyRange key) {
  const __m256i low = _mm256_set1_epi16(static_cast<short>(key.low));
  const __m256i range = _mm256_set1_epi16(static_cast<short>(key.range));
  long i = 0;
  for (; i + 16 <= width; i += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 2 * i));
    const __m256i keyed =
        _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_sub_epi16(v, low), range), _mm256_setzero_si256());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), Select(keyed, o, v));
  }
  KeyedRowScalar<2>(s + 2 * i, d + 2 * i, width - i, key);
}

// Unsigned a > b for 32-bit lanes, which SSE2 compares only signed: both flipped at the top bit.
__attribute__((target("sse2"))) __m128i Above32(__m128i a, __m128i b) {
  const __m128i top = _mm_set1_epi32(static_cast<int>(0x80000000u));
  return _mm_cmpgt_epi32(_mm_xor_si128(a, top), _mm_xor_si128(b, top));
}

__attribute__((target("sse2"))) void KeyedRow32Sse2(const std::uint8_t* s, std::uint8_t* d, long width,
                                                    KeyRange key) {
  const __m128i low = _mm_set1_epi32(static_cast<int>(key.low));
  const __m128i range = _mm_set1_epi32(static_cast<int>(key.range));
  long i = 0;
  for (; i + 4 <= width; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    const __m128i outside = Above32(_mm_sub_epi32(v, low), range);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), Select(outside, v, o));
  }
  KeyedRowScalar<4>(s + 4 * i, d + 4 * i, width - i, key);
}

__attribute__((target("avx2"))) void KeyedRow32Avx2(const std::uint8_t* s, std::uint8_t* d, long width,
                                                    KeyRange key) {
  const __m256i low = _mm256_set1_epi32(static_cast<int>(key.low));
  const __m256i range = _mm256_set1_epi32(static_cast<int>(key.range));
  long i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
    const __m256i t = _mm256_sub_epi32(v, low);
    const __m256i keyed = _mm256_cmpeq_epi32(_mm256_max_epu32(t, range), range);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), Select(keyed, o, v));
  }
  KeyedRowScalar<4>(s + 4 * i, d + 4 * i, width - i, key);
}

// Sixteen pixels per step in three registers, with either instruction set.
__attribute__((target("sse2"))) void KeyedRow24(const std::uint8_t* s, std::uint8_t* d, long width,
                                                KeyRange key) {
  const __m128i low = _mm_set1_epi32(static_cast<int>(key.low));
  const __m128i range = _mm_set1_epi32(static_cast<int>(key.range));
  long i = 0;
  for (; i + 16 <= width; i += 16) {
    __m128i v[3], o[3], lanes[4], take[3];
    for (int r = 0; r < 3; ++r) {
      v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i + 16 * r));
      o[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 3 * i + 16 * r));
    }
    SpreadPixels24x16(v, lanes);
    for (__m128i& lane : lanes) lane = Above32(_mm_sub_epi32(lane, low), range);
    PackPixels24x16(lanes, take);
    for (int r = 0; r < 3; ++r)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i + 16 * r), Select(take[r], v[r], o[r]));
  }
  KeyedRowScalar<3>(s + 3 * i, d + 3 * i, width - i, key);
}

#endif

KeyedRow RowKernel(int bytes, VectorLevel level) {
#if defined(__x86_64__) || defined(__i386__)
  if (level == VectorLevel::AVX2)
    return bytes == 2 ? KeyedRow16Avx2 : bytes == 3 ? KeyedRow24 : KeyedRow32Avx2;
  if (level == VectorLevel::SSE2)
    return bytes == 2 ? KeyedRow16Sse2 : bytes == 3 ? KeyedRow24 : KeyedRow32Sse2;
#else
  (void)level;
#endif
  return bytes == 2 ? KeyedRowScalar<2> : bytes == 3 ? KeyedRowScalar<3> : KeyedRowScalar<4>;
}

}  // namespace

void CopyBlock(const PixelBlock& b) {
  const std::size_t rowBytes = static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.bytesPerPixel);
  if (b.srcPitch == static_cast<long>(rowBytes) && b.destPitch == static_cast<long>(rowBytes)) {
    std::memcpy(b.dest, b.src, rowBytes * static_cast<std::size_t>(b.height));
    return;
  }
  for (long y = 0; y < b.height; ++y) std::memcpy(b.dest + y * b.destPitch, b.src + y * b.srcPitch, rowBytes);
}

void CopyBlockKeyed(const PixelBlock& b, const DDCOLORKEY& key, VectorLevel level) {
  // Pixel values go up to the format's all-ones value: a range reaching past it ends
  // there, and one starting past it (or empty) leaves out no pixel.
  const std::uint32_t top = b.bytesPerPixel == 2 ? 0xFFFFu : b.bytesPerPixel == 3 ? 0xFFFFFFu : 0xFFFFFFFFu;
  const std::uint32_t high = std::min(key.dwColorSpaceHighValue, top);
  if (key.dwColorSpaceLowValue > high) return CopyBlock(b);
  const KeyRange range{key.dwColorSpaceLowValue, high - key.dwColorSpaceLowValue};
  const KeyedRow row = RowKernel(b.bytesPerPixel, level);
  for (long y = 0; y < b.height; ++y) row(b.src + y * b.srcPitch, b.dest + y * b.destPitch, b.width, range);
}

}  // namespace platform
