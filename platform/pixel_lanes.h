// What the vector kernels of the keyed copy and of the vector blender share: a choice by
// mask, and three-byte pixels in vector registers, for the kernels that test whole pixels
// of a 24-bit surface: four pixels (12 bytes of a 16-byte load) spread into the four
// 32-bit lanes of a 128-bit register, and a per-lane mask brought back to the pixels'
// bytes. The AVX2 forms do the same in each 128-bit half, which holds its own four pixels.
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

__attribute__((target("avx2"))) inline __m256i SpreadPixels24(__m256i b) {
  const __m256i p01 = _mm256_unpacklo_epi32(b, _mm256_srli_si256(b, 3));
  const __m256i p23 = _mm256_unpacklo_epi32(_mm256_srli_si256(b, 6), _mm256_srli_si256(b, 9));
  return _mm256_and_si256(_mm256_unpacklo_epi64(p01, p23), _mm256_set1_epi32(0xFFFFFF));
}

__attribute__((target("avx2"))) inline __m256i PackPixels24(__m256i lanes) {
  const __m256i m = _mm256_and_si256(lanes, _mm256_set1_epi32(0xFFFFFF));
  const __m256i l0 = _mm256_and_si256(m, _mm256_setr_epi32(-1, 0, 0, 0, -1, 0, 0, 0));
  const __m256i l1 = _mm256_srli_si256(_mm256_and_si256(m, _mm256_setr_epi32(0, -1, 0, 0, 0, -1, 0, 0)), 1);
  const __m256i l2 = _mm256_srli_si256(_mm256_and_si256(m, _mm256_setr_epi32(0, 0, -1, 0, 0, 0, -1, 0)), 2);
  const __m256i l3 = _mm256_srli_si256(_mm256_and_si256(m, _mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1)), 3);
  return _mm256_or_si256(_mm256_or_si256(l0, l1), _mm256_or_si256(l2, l3));
}

// Eight pixels of a 24-bit row: bytes 0 to 15 in the low half, bytes 12 to 27 in the
// high half, so each half holds four whole pixels at its bytes 0 to 11. Reads 28 bytes.
__attribute__((target("avx2"))) inline __m256i LoadPixels24x8(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 12)), 1);
}

// The reverse: the low half first, then the high half over its bytes 12 to 15, so the
// high half's pixels 4 to 7 are what stays. Writes 28 bytes.
__attribute__((target("avx2"))) inline void StorePixels24x8(void* p, __m256i v) {
  auto* b = static_cast<unsigned char*>(p);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 12), _mm256_extracti128_si256(v, 1));
}

}  // namespace platform
#endif
