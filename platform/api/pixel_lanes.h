// What the vector kernels of the keyed copy and of the vector blender share: a choice by
// mask, and three-byte pixels in vector registers, for the kernels that test whole pixels
// of a 24-bit surface: four pixels (12 bytes) spread into the four 32-bit lanes of a
// 128-bit register, and a per-lane mask brought back to the pixels' bytes. A kernel takes
// 16 pixels, 48 bytes, at a time in three registers, so that no load reaches bytes it or
// the step before has just stored (a load that overlaps part of a store waits for it).
// Groups of three bytes do not line up with 256-bit halves, so AVX2 kernels use these too.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace platform {

// Each byte from a where mask's byte is all ones, from b where it is 0.
__attribute__((target("sse2"))) inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

__attribute__((target("avx2"))) inline __m256i Select(__m256i mask, __m256i a, __m256i b) {
  return _mm256_blendv_epi8(b, a, mask);
}

// Lane k holds the pixel at bytes 3k to 3k + 2 of b, its top byte 0.
__attribute__((target("sse2"))) inline __m128i SpreadPixels24(__m128i b) {
  const __m128i p01 = _mm_unpacklo_epi32(b, _mm_srli_si128(b, 3));
  const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(b, 6), _mm_srli_si128(b, 9));
  return _mm_and_si128(_mm_unpacklo_epi64(p01, p23), _mm_set1_epi32(0xFFFFFF));
}

// Lane k's low three bytes moved to bytes 3k to 3k + 2; bytes 12 to 15 are 0.
__attribute__((target("sse2"))) inline __m128i PackPixels24(__m128i lanes) {
  const __m128i m = _mm_and_si128(lanes, _mm_set1_epi32(0xFFFFFF));
  const __m128i l0 = _mm_and_si128(m, _mm_setr_epi32(-1, 0, 0, 0));
  const __m128i l1 = _mm_srli_si128(_mm_and_si128(m, _mm_setr_epi32(0, -1, 0, 0)), 1);
  const __m128i l2 = _mm_srli_si128(_mm_and_si128(m, _mm_setr_epi32(0, 0, -1, 0)), 2);
  const __m128i l3 = _mm_srli_si128(_mm_and_si128(m, _mm_setr_epi32(0, 0, 0, -1)), 3);
  return _mm_or_si128(_mm_or_si128(l0, l1), _mm_or_si128(l2, l3));
}

// Sixteen pixels, the 48 bytes of three registers, as four registers of four: lane k of
// register g the pixel at bytes 12g + 3k.
__attribute__((target("sse2"))) inline void SpreadPixels24x16(const __m128i b[3], __m128i lanes[4]) {
  lanes[0] = SpreadPixels24(b[0]);
  lanes[1] = SpreadPixels24(_mm_or_si128(_mm_srli_si128(b[0], 12), _mm_slli_si128(b[1], 4)));
  lanes[2] = SpreadPixels24(_mm_or_si128(_mm_srli_si128(b[1], 8), _mm_slli_si128(b[2], 8)));
  lanes[3] = SpreadPixels24(_mm_srli_si128(b[2], 4));
}

// The reverse: the low three bytes of lane k of register g to bytes 12g + 3k of the 48.
__attribute__((target("sse2"))) inline void PackPixels24x16(const __m128i lanes[4], __m128i b[3]) {
  const __m128i p0 = PackPixels24(lanes[0]), p1 = PackPixels24(lanes[1]);
  const __m128i p2 = PackPixels24(lanes[2]), p3 = PackPixels24(lanes[3]);
  b[0] = _mm_or_si128(p0, _mm_slli_si128(p1, 12));
  b[1] = _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8));
  b[2] = _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4));
}

}  // namespace platform
#endif
