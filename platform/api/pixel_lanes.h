// The vector registers the program's vector kernels are written over: one set of
// operations per instruction set (SSE2, AVX2, AVX-512, NEON), each register kBytes wide,
// so that a kernel is written once as a template over its lanes and compiled once per
// instruction set, in a file of its own built with that set enabled. A set's lanes exist
// where the compiler has it enabled (__AVX2__ and the like); everything here has internal
// linkage, so a file built for AVX2 never lends its copy to one built for less.
//
// Masks are registers whose lanes are all ones or 0. MulHigh16 is the one operation the
// sets do differently: with the weight Weight16(a) made for it, each 16-bit lane x gives
// floor(x x a / 32768) (x86: the high half of x times 2a; NEON: of 2x times a).
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace platform {
namespace {

#if defined(__SSE2__)
struct Sse2Lanes {
  using Reg = __m128i;
  static constexpr int kBytes = 16;
  static Reg Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(std::uint8_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static Reg Zero() { return _mm_setzero_si128(); }
  static Reg Splat16(std::uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static Reg Splat32(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
  static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
  // Each byte from a where mask's is all ones, from b where it is 0.
  static Reg Select(Reg mask, Reg a, Reg b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }
  static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
  static Reg Sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
  static Reg SubSaturate16(Reg a, Reg b) { return _mm_subs_epu16(a, b); }
  static Reg Sub32(Reg a, Reg b) { return _mm_sub_epi32(a, b); }
  template <int n>
  static Reg ShiftLeft16(Reg v) {
    return _mm_slli_epi16(v, n);
  }
  template <int n>
  static Reg ShiftRight16(Reg v) {
    return _mm_srli_epi16(v, n);
  }
  static Reg Weight16(std::uint16_t a) { return Splat16(static_cast<std::uint16_t>(2 * a)); }
  static Reg MulHigh16(Reg x, Reg weight) { return _mm_mulhi_epi16(x, weight); }
  static Reg Equal8(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
  static Reg Equal16(Reg a, Reg b) { return _mm_cmpeq_epi16(a, b); }
  static Reg Equal32(Reg a, Reg b) { return _mm_cmpeq_epi32(a, b); }
  // Unsigned a > b per 32-bit lane, which SSE2 compares only signed: both flipped at the top bit.
  static Reg Above32(Reg a, Reg b) {
    const __m128i top = _mm_set1_epi32(static_cast<int>(0x80000000u));
    return _mm_cmpgt_epi32(_mm_xor_si128(a, top), _mm_xor_si128(b, top));
  }
  // The bytes of the register's low and high halves (per 128 bits on wider sets) widened
  // to 16-bit lanes, and back: Narrow16(WidenLow8(v), WidenHigh8(v)) is v.
  static Reg WidenLow8(Reg v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  static Reg WidenHigh8(Reg v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
  static Reg Narrow16(Reg lo, Reg hi) { return _mm_packus_epi16(lo, hi); }
  // Bytes n to n + kBytes - 1 of lo followed by hi in memory.
  template <int n>
  static Reg Concat(Reg lo, Reg hi) {
    return _mm_or_si128(_mm_srli_si128(lo, n), _mm_slli_si128(hi, 16 - n));
  }
};
#endif

#if defined(__AVX2__)
struct Avx2Lanes {
  using Reg = __m256i;
  static constexpr int kBytes = 32;
  static Reg Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(std::uint8_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static Reg Zero() { return _mm256_setzero_si256(); }
  static Reg Splat16(std::uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static Reg Splat32(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
  static Reg Select(Reg mask, Reg a, Reg b) { return _mm256_blendv_epi8(b, a, mask); }
  static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
  static Reg Sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
  static Reg SubSaturate16(Reg a, Reg b) { return _mm256_subs_epu16(a, b); }
  static Reg Sub32(Reg a, Reg b) { return _mm256_sub_epi32(a, b); }
  template <int n>
  static Reg ShiftLeft16(Reg v) {
    return _mm256_slli_epi16(v, n);
  }
  template <int n>
  static Reg ShiftRight16(Reg v) {
    return _mm256_srli_epi16(v, n);
  }
  static Reg Weight16(std::uint16_t a) { return Splat16(static_cast<std::uint16_t>(2 * a)); }
  static Reg MulHigh16(Reg x, Reg weight) { return _mm256_mulhi_epi16(x, weight); }
  static Reg Equal8(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
  static Reg Equal16(Reg a, Reg b) { return _mm256_cmpeq_epi16(a, b); }
  static Reg Equal32(Reg a, Reg b) { return _mm256_cmpeq_epi32(a, b); }
  static Reg Above32(Reg a, Reg b) {
    return _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(a, b), b), _mm256_set1_epi32(-1));
  }
  static Reg WidenLow8(Reg v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
  static Reg WidenHigh8(Reg v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
  static Reg Narrow16(Reg lo, Reg hi) { return _mm256_packus_epi16(lo, hi); }
  // The byte shift works per 128-bit half, on a half and the one after it: the halves
  // from the middle of lo and hi (lo's high, hi's low) give those after lo's, or before hi's.
  template <int n>
  static Reg Concat(Reg lo, Reg hi) {
    const __m256i middle = _mm256_permute2x128_si256(lo, hi, 0x21);
    if constexpr (n < 16)
      return _mm256_alignr_epi8(middle, lo, n);
    else
      return _mm256_alignr_epi8(hi, middle, n - 16);
  }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512BW__)
struct Avx512Lanes {
  using Reg = __m512i;
  static constexpr int kBytes = 64;
  static Reg Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  static void Store(std::uint8_t* p, Reg v) { _mm512_storeu_si512(p, v); }
  static Reg Zero() { return _mm512_setzero_si512(); }
  static Reg Splat16(std::uint16_t v) { return _mm512_set1_epi16(static_cast<short>(v)); }
  static Reg Splat32(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  static Reg And(Reg a, Reg b) { return _mm512_and_si512(a, b); }
  static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
  // 0xCA: each bit from the second operand where the first's is 1, else from the third.
  static Reg Select(Reg mask, Reg a, Reg b) { return _mm512_ternarylogic_epi32(mask, a, b, 0xCA); }
  static Reg Add16(Reg a, Reg b) { return _mm512_add_epi16(a, b); }
  static Reg Sub16(Reg a, Reg b) { return _mm512_sub_epi16(a, b); }
  static Reg SubSaturate16(Reg a, Reg b) { return _mm512_subs_epu16(a, b); }
  static Reg Sub32(Reg a, Reg b) { return _mm512_sub_epi32(a, b); }
  template <int n>
  static Reg ShiftLeft16(Reg v) {
    return _mm512_slli_epi16(v, n);
  }
  template <int n>
  static Reg ShiftRight16(Reg v) {
    return _mm512_srli_epi16(v, n);
  }
  static Reg Weight16(std::uint16_t a) { return Splat16(static_cast<std::uint16_t>(2 * a)); }
  static Reg MulHigh16(Reg x, Reg weight) { return _mm512_mulhi_epi16(x, weight); }
  // Comparisons give bit masks; as registers, a lane of ones per bit set.
  static Reg Equal8(Reg a, Reg b) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a, b)); }
  static Reg Equal16(Reg a, Reg b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
  static Reg Equal32(Reg a, Reg b) { return _mm512_maskz_set1_epi32(_mm512_cmpeq_epi32_mask(a, b), -1); }
  static Reg Above32(Reg a, Reg b) { return _mm512_maskz_set1_epi32(_mm512_cmpgt_epu32_mask(a, b), -1); }
  static Reg WidenLow8(Reg v) { return _mm512_unpacklo_epi8(v, _mm512_setzero_si512()); }
  static Reg WidenHigh8(Reg v) { return _mm512_unpackhi_epi8(v, _mm512_setzero_si512()); }
  static Reg Narrow16(Reg lo, Reg hi) { return _mm512_packus_epi16(lo, hi); }
  // The byte shift works per 128-bit quarter, as with AVX2, on the registers that start
  // n / 16 and n / 16 + 1 quarters into lo followed by hi.
  template <int n>
  static Reg Concat(Reg lo, Reg hi) {
    return _mm512_alignr_epi8(Quarters<n / 16 + 1>(lo, hi), Quarters<n / 16>(lo, hi), n % 16);
  }

 private:
  // The 64 bytes that start k quarters into lo followed by hi (the shift's all-lanes-kept
  // masked form: GCC 12 warns of its unmasked one as reading an undefined register).
  template <int k>
  static Reg Quarters(Reg lo, Reg hi) {
    if constexpr (k == 0)
      return lo;
    else if constexpr (k == 4)
      return hi;
    else
      return _mm512_maskz_alignr_epi64(0xFF, hi, lo, 2 * k);
  }
};
#endif

#if defined(__ARM_NEON)
struct NeonLanes {
  using Reg = uint8x16_t;
  static constexpr int kBytes = 16;
  static Reg Load(const std::uint8_t* p) { return vld1q_u8(p); }
  static void Store(std::uint8_t* p, Reg v) { vst1q_u8(p, v); }
  static Reg Zero() { return vdupq_n_u8(0); }
  static Reg Splat16(std::uint16_t v) { return vreinterpretq_u8_u16(vdupq_n_u16(v)); }
  static Reg Splat32(std::uint32_t v) { return vreinterpretq_u8_u32(vdupq_n_u32(v)); }
  static Reg And(Reg a, Reg b) { return vandq_u8(a, b); }
  static Reg Or(Reg a, Reg b) { return vorrq_u8(a, b); }
  static Reg Select(Reg mask, Reg a, Reg b) { return vbslq_u8(mask, a, b); }
  static Reg Add16(Reg a, Reg b) { return U8(vaddq_u16(U16(a), U16(b))); }
  static Reg Sub16(Reg a, Reg b) { return U8(vsubq_u16(U16(a), U16(b))); }
  static Reg SubSaturate16(Reg a, Reg b) { return U8(vqsubq_u16(U16(a), U16(b))); }
  static Reg Sub32(Reg a, Reg b) { return vreinterpretq_u8_u32(vsubq_u32(U32(a), U32(b))); }
  template <int n>
  static Reg ShiftLeft16(Reg v) {
    return U8(vshlq_n_u16(U16(v), n));
  }
  template <int n>
  static Reg ShiftRight16(Reg v) {
    return U8(vshrq_n_u16(U16(v), n));
  }
  // The doubling high half saturates only for -32768 times -32768, which the mix never forms.
  static Reg Weight16(std::uint16_t a) { return Splat16(a); }
  static Reg MulHigh16(Reg x, Reg weight) {
    return vreinterpretq_u8_s16(vqdmulhq_s16(vreinterpretq_s16_u8(x), vreinterpretq_s16_u8(weight)));
  }
  static Reg Equal8(Reg a, Reg b) { return vceqq_u8(a, b); }
  static Reg Equal16(Reg a, Reg b) { return U8(vceqq_u16(U16(a), U16(b))); }
  static Reg Equal32(Reg a, Reg b) { return vreinterpretq_u8_u32(vceqq_u32(U32(a), U32(b))); }
  static Reg Above32(Reg a, Reg b) { return vreinterpretq_u8_u32(vcgtq_u32(U32(a), U32(b))); }
  static Reg WidenLow8(Reg v) { return U8(vmovl_u8(vget_low_u8(v))); }
  static Reg WidenHigh8(Reg v) { return U8(vmovl_u8(vget_high_u8(v))); }
  static Reg Narrow16(Reg lo, Reg hi) { return vcombine_u8(vqmovun_s16(S16(lo)), vqmovun_s16(S16(hi))); }
  template <int n>
  static Reg Concat(Reg lo, Reg hi) {
    return vextq_u8(lo, hi, n);
  }

 private:
  static uint16x8_t U16(Reg v) { return vreinterpretq_u16_u8(v); }
  static uint32x4_t U32(Reg v) { return vreinterpretq_u32_u8(v); }
  static int16x8_t S16(Reg v) { return vreinterpretq_s16_u8(v); }
  static Reg U8(uint16x8_t v) { return vreinterpretq_u8_u16(v); }
};
#endif

}  // namespace
}  // namespace platform
