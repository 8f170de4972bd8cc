// The vector alpha blender: the generic blender's arithmetic, every field mixed as
// d + (s - d) x a / 256 rounded down, on 16 (AVX2) or 8 (SSE2) 16-bit pixels at once, on 8
// or 4 pixels of format 32 and on 16 of format 24, with a branch-free choice per pixel
// between the mix and the destination where the source is the key. Its picture is the
// generic blender's, bit for bit. The instructions are those the processor has (asked
// once), or fewer where a test lowers them; the row's last pixels that fill no whole
// register are mixed one at a time with the generic blender's own pixel rule.
//
// A field of up to 8 bits is mixed in a 16-bit lane: (s - d) x 128 fits a signed lane,
// since |s - d| is at most 255, and the high half of its signed product with 2a (at most
// 512) is (s - d) x a x 256 / 65536 rounded toward minus infinity, which is the generic
// blender's arithmetic shift of (s - d) x a by 8. The mix lies between s and d, so it
// fits its field and the fields join without carries.
#include <cstdint>

#include "blend/blend.h"
#include "blend/blend_frame.h"
#include "blend/field_mix.h"
#include "platform/api/pixel_lanes.h"
#include "platform/api/vector_level.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)

using platform::PackPixels24x16;
using platform::Select;
using platform::SpreadPixels24x16;

// ---- SSE2: 128-bit registers ----

__attribute__((target("sse2"))) inline __m128i MixLanes(__m128i s, __m128i d, __m128i a2) {
  return _mm_add_epi16(d, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(s, d), 7), a2));
}

// Formats 15 (kMask1 0x1F, kShift2 10) and 16 (0x3F, 11): each 16-bit lane a pixel.
template <short kMask1, int kShift2>
__attribute__((target("sse2"))) inline __m128i MixPixels16(__m128i s, __m128i d, __m128i a2) {
  const __m128i m0 = _mm_set1_epi16(0x1F);
  const __m128i m1 = _mm_set1_epi16(kMask1);
  const __m128i f0 = MixLanes(_mm_and_si128(s, m0), _mm_and_si128(d, m0), a2);
  const __m128i f1 =
      MixLanes(_mm_and_si128(_mm_srli_epi16(s, 5), m1), _mm_and_si128(_mm_srli_epi16(d, 5), m1), a2);
  const __m128i f2 = MixLanes(_mm_and_si128(_mm_srli_epi16(s, kShift2), m0),
                              _mm_and_si128(_mm_srli_epi16(d, kShift2), m0), a2);
  return _mm_or_si128(f0, _mm_or_si128(_mm_slli_epi16(f1, 5), _mm_slli_epi16(f2, kShift2)));
}

// Formats 24 and 32: every byte a field, mixed in the 16-bit lanes it is widened to.
__attribute__((target("sse2"))) inline __m128i MixBytes(__m128i s, __m128i d, __m128i a2) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = MixLanes(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(d, z), a2);
  const __m128i hi = MixLanes(_mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(d, z), a2);
  return _mm_packus_epi16(lo, hi);
}

// All ones where a pixel can equal the key at all: a key wider than the pixel's value
// (16 or 24 bits) matches none.
__attribute__((target("sse2"))) inline __m128i KeyCounts(bool counts) {
  return _mm_set1_epi32(counts ? -1 : 0);
}

template <short kMask1, int kShift2>
__attribute__((target("sse2"))) void Rows16Sse2(const BlendRows& rows) {
  const __m128i a2 = _mm_set1_epi16(static_cast<short>(2 * rows.alpha));
  const __m128i key = _mm_set1_epi16(static_cast<short>(rows.colorKey));
  const __m128i counts = KeyCounts(rows.colorKey <= 0xFFFF);
  const std::uint8_t* src = rows.src;
  std::uint8_t* dest = rows.dest;
  for (LONG y = 0; y < rows.height; ++y) {
    LONG x = 0;
    for (; x + 8 <= rows.width; x += 8, src += 16, dest += 16) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest));
      const __m128i keyed = _mm_and_si128(_mm_cmpeq_epi16(s, key), counts);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest),
                       Select(keyed, d, MixPixels16<kMask1, kShift2>(s, d, a2)));
    }
    for (; x < rows.width; ++x, src += 2, dest += 2)
      MixLonePixel16<static_cast<std::uint32_t>(kMask1), kShift2>(src, dest, rows.alpha, rows.colorKey);
    src += rows.srcSkip;
    dest += rows.destSkip;
  }
}

// Four pixels per step; the fourth byte of each is kept as the destination has it.
__attribute__((target("sse2"))) void Rows32Sse2(const BlendRows& rows) {
  const __m128i a2 = _mm_set1_epi16(static_cast<short>(2 * rows.alpha));
  const __m128i key = _mm_set1_epi32(static_cast<int>(rows.colorKey));
  const __m128i counts = KeyCounts(rows.colorKey <= 0xFFFFFF);
  const __m128i value = _mm_set1_epi32(0xFFFFFF);
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const std::uint8_t* src = rows.src;
  std::uint8_t* dest = rows.dest;
  for (LONG y = 0; y < rows.height; ++y) {
    LONG x = 0;
    for (; x + 4 <= rows.width; x += 4, src += 16, dest += 16) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest));
      const __m128i keep =
          _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(s, value), key), counts), fourth);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), Select(keep, d, MixBytes(s, d, a2)));
    }
    for (; x < rows.width; ++x, src += 4, dest += 4) MixPixelBytes(src, dest, rows.alpha, rows.colorKey);
    src += rows.srcSkip;
    dest += rows.destSkip;
  }
}

// Sixteen pixels per step in three registers, with either instruction set: the bytes
// mixed in place, the key tested per pixel in 32-bit lanes.
__attribute__((target("sse2"))) void Rows24(const BlendRows& rows) {
  const __m128i a2 = _mm_set1_epi16(static_cast<short>(2 * rows.alpha));
  const __m128i key = _mm_set1_epi32(static_cast<int>(rows.colorKey));
  const __m128i counts = KeyCounts(rows.colorKey <= 0xFFFFFF);
  const __m128i ones = _mm_set1_epi32(-1);
  const std::uint8_t* src = rows.src;
  std::uint8_t* dest = rows.dest;
  for (LONG y = 0; y < rows.height; ++y) {
    LONG x = 0;
    for (; x + 16 <= rows.width; x += 16, src += 48, dest += 48) {
      __m128i s[3], d[3], lanes[4], mixed[3];
      for (int r = 0; r < 3; ++r) {
        s[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * r));
        d[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + 16 * r));
      }
      SpreadPixels24x16(s, lanes);
      for (__m128i& lane : lanes)
        lane = _mm_xor_si128(_mm_and_si128(_mm_cmpeq_epi32(lane, key), counts), ones);
      PackPixels24x16(lanes, mixed);
      for (int r = 0; r < 3; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16 * r),
                         Select(mixed[r], MixBytes(s[r], d[r], a2), d[r]));
    }
    for (; x < rows.width; ++x, src += 3, dest += 3) MixPixelBytes(src, dest, rows.alpha, rows.colorKey);
    src += rows.srcSkip;
    dest += rows.destSkip;
  }
}

// ---- AVX2: 256-bit registers, the same steps twice as wide ----

__attribute__((target("avx2"))) inline __m256i MixLanes(__m256i s, __m256i d, __m256i a2) {
  return _mm256_add_epi16(d, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(s, d), 7), a2));
}

template <short kMask1, int kShift2>
__attribute__((target("avx2"))) inline __m256i MixPixels16(__m256i s, __m256i d, __m256i a2) {
  const __m256i m0 = _mm256_set1_epi16(0x1F);
  const __m256i m1 = _mm256_set1_epi16(kMask1);
  const __m256i f0 = MixLanes(_mm256_and_si256(s, m0), _mm256_and_si256(d, m0), a2);
  const __m256i f1 = MixLanes(_mm256_and_si256(_mm256_srli_epi16(s, 5), m1),
                              _mm256_and_si256(_mm256_srli_epi16(d, 5), m1), a2);
  const __m256i f2 = MixLanes(_mm256_and_si256(_mm256_srli_epi16(s, kShift2), m0),
                              _mm256_and_si256(_mm256_srli_epi16(d, kShift2), m0), a2);
  return _mm256_or_si256(f0, _mm256_or_si256(_mm256_slli_epi16(f1, 5), _mm256_slli_epi16(f2, kShift2)));
}

__attribute__((target("avx2"))) inline __m256i MixBytes(__m256i s, __m256i d, __m256i a2) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i lo = MixLanes(_mm256_unpacklo_epi8(s, z), _mm256_unpacklo_epi8(d, z), a2);
  const __m256i hi = MixLanes(_mm256_unpackhi_epi8(s, z), _mm256_unpackhi_epi8(d, z), a2);
  return _mm256_packus_epi16(lo, hi);  // per 128-bit half, as the unpacking was
}

__attribute__((target("avx2"))) inline __m256i KeyCounts256(bool counts) {
  return _mm256_set1_epi32(counts ? -1 : 0);
}

template <short kMask1, int kShift2>
__attribute__((target("avx2"))) void Rows16Avx2(const BlendRows& rows) {
  const __m256i a2 = _mm256_set1_epi16(static_cast<short>(2 * rows.alpha));
  const __m256i key = _mm256_set1_epi16(static_cast<short>(rows.colorKey));
  const __m256i counts = KeyCounts256(rows.colorKey <= 0xFFFF);
  const std::uint8_t* src = rows.src;
  std::uint8_t* dest = rows.dest;
  for (LONG y = 0; y < rows.height; ++y) {
    LONG x = 0;
    for (; x + 16 <= rows.width; x += 16, src += 32, dest += 32) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest));
      const __m256i keyed = _mm256_and_si256(_mm256_cmpeq_epi16(s, key), counts);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest),
                          Select(keyed, d, MixPixels16<kMask1, kShift2>(s, d, a2)));
    }
    for (; x < rows.width; ++x, src += 2, dest += 2)
      MixLonePixel16<static_cast<std::uint32_t>(kMask1), kShift2>(src, dest, rows.alpha, rows.colorKey);
    src += rows.srcSkip;
    dest += rows.destSkip;
  }
}

__attribute__((target("avx2"))) void Rows32Avx2(const BlendRows& rows) {
  const __m256i a2 = _mm256_set1_epi16(static_cast<short>(2 * rows.alpha));
  const __m256i key = _mm256_set1_epi32(static_cast<int>(rows.colorKey));
  const __m256i counts = KeyCounts256(rows.colorKey <= 0xFFFFFF);
  const __m256i value = _mm256_set1_epi32(0xFFFFFF);
  const __m256i fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const std::uint8_t* src = rows.src;
  std::uint8_t* dest = rows.dest;
  for (LONG y = 0; y < rows.height; ++y) {
    LONG x = 0;
    for (; x + 8 <= rows.width; x += 8, src += 32, dest += 32) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest));
      const __m256i keep = _mm256_or_si256(
          _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(s, value), key), counts), fourth);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), Select(keep, d, MixBytes(s, d, a2)));
    }
    for (; x < rows.width; ++x, src += 4, dest += 4) MixPixelBytes(src, dest, rows.alpha, rows.colorKey);
    src += rows.srcSkip;
    dest += rows.destSkip;
  }
}

constexpr FormatLoops kSse2Loops{Rows16Sse2<0x1F, 10>, Rows16Sse2<0x3F, 11>, Rows24, Rows32Sse2, 2};
constexpr FormatLoops kAvx2Loops{Rows16Avx2<0x1F, 10>, Rows16Avx2<0x3F, 11>, Rows24, Rows32Avx2, 2};

#endif

// The loops of the instructions in use; null on a processor with neither.
const FormatLoops* LoopsInUse() {
#if defined(__x86_64__) || defined(__i386__)
  switch (platform::VectorLevelInUse()) {
    case platform::VectorLevel::AVX2:
      return &kAvx2Loops;
    case platform::VectorLevel::SSE2:
      return &kSse2Loops;
    case platform::VectorLevel::Scalar:
      break;
  }
#endif
  return nullptr;
}

}  // namespace

HRESULT AlphaBlendSIMD(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY,
                       RECT srcRect, WORD alpha, DWORD colorKey, WORD formatCode) {
  const FormatLoops* loops = LoopsInUse();
  if (!loops) return E_FAIL;
  return BlendWithFrame(src, dest, destX, destY, srcRect, alpha, colorKey, formatCode, PitchWidth::Unsigned16,
                        *loops);
}
