// The keyed copy's rows with SSE2; this file alone is built with it enabled. Its row of
// three-byte pixels serves every x86 set: groups of three bytes do not line up with wider
// registers' halves.
#include "platform/pixels/keyed_rows.h"

namespace platform {
namespace {

using Lanes = Sse2Lanes;

// Lane k holds the pixel at bytes 3k to 3k + 2 of b, its top byte 0.
__m128i SpreadPixels24(__m128i b) {
  const __m128i p01 = _mm_unpacklo_epi32(b, _mm_srli_si128(b, 3));
  const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(b, 6), _mm_srli_si128(b, 9));
  return _mm_and_si128(_mm_unpacklo_epi64(p01, p23), _mm_set1_epi32(0xFFFFFF));
}

// Lane k's low three bytes moved to bytes 3k to 3k + 2; bytes 12 to 15 are 0.
__m128i PackPixels24(__m128i lanes) {
  const __m128i m = _mm_and_si128(lanes, _mm_set1_epi32(0xFFFFFF));
  const __m128i l0 = _mm_and_si128(m, _mm_setr_epi32(-1, 0, 0, 0));
  const __m128i l1 = _mm_srli_si128(_mm_and_si128(m, _mm_setr_epi32(0, -1, 0, 0)), 1);
  const __m128i l2 = _mm_srli_si128(_mm_and_si128(m, _mm_setr_epi32(0, 0, -1, 0)), 2);
  const __m128i l3 = _mm_srli_si128(_mm_and_si128(m, _mm_setr_epi32(0, 0, 0, -1)), 3);
  return _mm_or_si128(_mm_or_si128(l0, l1), _mm_or_si128(l2, l3));
}

// Sixteen pixels, the 48 bytes of three registers, as four registers of four: lane k of
// register g the pixel at bytes 12g + 3k.
void SpreadPixels24x16(const __m128i b[3], __m128i lanes[4]) {
  lanes[0] = SpreadPixels24(b[0]);
  lanes[1] = SpreadPixels24(_mm_or_si128(_mm_srli_si128(b[0], 12), _mm_slli_si128(b[1], 4)));
  lanes[2] = SpreadPixels24(_mm_or_si128(_mm_srli_si128(b[1], 8), _mm_slli_si128(b[2], 8)));
  lanes[3] = SpreadPixels24(_mm_srli_si128(b[2], 4));
}

// The reverse: the low three bytes of lane k of register g to bytes 12g + 3k of the 48.
void PackPixels24x16(const __m128i lanes[4], __m128i b[3]) {
  const __m128i p0 = PackPixels24(lanes[0]), p1 = PackPixels24(lanes[1]);
  const __m128i p2 = PackPixels24(lanes[2]), p3 = PackPixels24(lanes[3]);
  b[0] = _mm_or_si128(p0, _mm_slli_si128(p1, 12));
  b[1] = _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8));
  b[2] = _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4));
}

}  // namespace

// Sixteen pixels per step in three registers, so that no load reaches bytes the step
// before has just stored (a load that overlaps part of a store waits for it).
void KeyedRow24Sse2(const std::uint8_t* s, std::uint8_t* d, long width, KeyRange key) {
  const __m128i low = _mm_set1_epi32(static_cast<int>(key.low));
  const __m128i range = _mm_set1_epi32(static_cast<int>(key.range));
  long i = 0;
  for (; i + 16 <= width; i += 16) {
    __m128i v[3], o[3], lanes[4], take[3];
    for (int r = 0; r < 3; ++r) {
      v[r] = Lanes::Load(s + 3 * i + 16 * r);
      o[r] = Lanes::Load(d + 3 * i + 16 * r);
    }
    SpreadPixels24x16(v, lanes);
    for (__m128i& lane : lanes) lane = Lanes::Above32(_mm_sub_epi32(lane, low), range);
    PackPixels24x16(lanes, take);
    for (int r = 0; r < 3; ++r) Lanes::Store(d + 3 * i + 16 * r, Lanes::Select(take[r], v[r], o[r]));
  }
  KeyedRowScalar<3>(s + 3 * i, d + 3 * i, width - i, key);
}

const KeyedRows kSse2KeyedRows{VectorKeyedRows<Sse2Lanes>::Row16, KeyedRow24Sse2,
                               VectorKeyedRows<Sse2Lanes>::Row32};

}  // namespace platform
