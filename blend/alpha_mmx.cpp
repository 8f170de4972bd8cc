// The MMX blender mixes four 16-bit pixels at once, one pixel per 16-bit lane of a 64-bit
// MMX register, each colour field taken out of its place, mixed and put back lane by lane.
// Per field, t = (s + 64) - d lies between 1 and 127, so the lane stays non-negative and
// a logical shift right by 8 divides t x a by 256 rounding down; adding d back and taking
// away a / 4 (the bias's share, 64 x a / 256) leaves each lane at
// d + floor(((s - d) x a + 64 x (a mod 4)) / 256), between s and d, so it fits its field.
// The products stay within 127 x 256, so the low half of each lane's product is the whole
// product. A source pixel equal to the key selects its destination pixel, unchanged,
// through a lane mask, so the group loop has no branch per pixel.
// MMX registers are the x87 floating-point registers under another name: after the last
// group of a row EMMS hands them back, so no floating-point code after the call, or
// between rows, ever finds them full. Doing it once per row rather than per group keeps
// its cost out of the loop; the vectors the groups need stay in memory meanwhile.
// Pixels past the last whole group of a row are mixed one at a time with the same
// arithmetic in plain integer code, so any width is drawn exactly.
#include <cstddef>
#include <cstdint>

#include "blend/blend.h"
#include "blend/blend_frame.h"
#include "blend/pixel_access.h"

#if defined(__i386__) || defined(__x86_64__)

namespace {

// Each vector holds one 16-bit value in all four lanes (weight and key, until the first
// row spreads them, in the low lane only).
struct alignas(8) Vectors {
  std::uint64_t bias;
  std::uint64_t weight;
  std::uint64_t quarterWeight;
  std::uint64_t key;
  std::uint64_t redMask;
  std::uint64_t greenMask;
  std::uint64_t blueMask;
};

constexpr std::uint64_t kLanes = 0x0001000100010001u;

// A 16-bit layout: red at redShift under redMask, green at bit 5 under greenMask, blue at bit 0.
struct Layout {
  std::uint16_t redMask;
  unsigned redShift;
  std::uint16_t greenMask;
};

constexpr Layout kLayout565{0xF800, 11, 0x07E0};
constexpr Layout kLayout555{0x7C00, 10, 0x03E0};
constexpr unsigned kGreenShift = 5;
constexpr std::uint16_t kBlueMask = 0x001F;

// A vector as the group loop's memory operand: its offset from the vectors' address.
#define VEC(name) "%c[" #name "](%[vec])"

// Blends `groups` groups of four pixels, advancing both pointers past them, and leaves
// the MMX state. On the first row of a call, weight and key hold their value in the low
// lane only; they are spread over the four lanes by unpacking each with itself, word by
// word then double word by double word, and the quarter weight is made from the weight.
// MMX is enabled for this function alone: i686's baseline has none, and the rest of the
// program keeps its architecture's instructions.
template <Layout kLayout>
__attribute__((target("mmx"))) void BlendGroups(const std::uint8_t*& src, std::uint8_t*& dest, LONG groups,
                                                Vectors* v, bool firstRow) {
  // mm0 S, then the key mask; mm1 D; mm7 weight; mm2/mm3 red d and t (mm3 collects the
  // blended pixels), mm4/mm5 green, mm2/mm6 blue.
  asm volatile(
      "testl %k[firstRow], %k[firstRow]\n\t"
      "jz 1f\n\t"
      "movq " VEC(weight) ", %%mm0\n\t"
      "punpcklwd %%mm0, %%mm0\n\t"
      "punpckldq %%mm0, %%mm0\n\t"
      "movq %%mm0, " VEC(weight) "\n\t"
      "psrlw $2, %%mm0\n\t"
      "movq %%mm0, " VEC(quarterWeight) "\n\t"
      "movq " VEC(key) ", %%mm0\n\t"
      "punpcklwd %%mm0, %%mm0\n\t"
      "punpckldq %%mm0, %%mm0\n\t"
      "movq %%mm0, " VEC(key) "\n"
      "1:\n\t"
      "movq (%[src]), %%mm0\n\t"
      "movq (%[dest]), %%mm1\n\t"
      "movq " VEC(weight) ", %%mm7\n\t"
      // red d, red s
      "movq %%mm1, %%mm2\n\t"
      "pand " VEC(redMask) ", %%mm2\n\t"
      "psrlw %[redShift], %%mm2\n\t"
      "movq %%mm0, %%mm3\n\t"
      "pand " VEC(redMask) ", %%mm3\n\t"
      "movq %%mm1, %%mm4\n\t"
      "psrlw %[redShift], %%mm3\n\t"
      // red t = (s + 64) - d, times the weight, over 256; green d and s between
      "pand " VEC(greenMask) ", %%mm4\n\t"
      "paddw " VEC(bias) ", %%mm3\n\t"
      "psrlw %[greenShift], %%mm4\n\t"
      "movq %%mm0, %%mm5\n\t"
      "psubsw %%mm2, %%mm3\n\t"
      "pand " VEC(greenMask) ", %%mm5\n\t"
      "pmullw %%mm7, %%mm3\n\t"
      "psrlw %[greenShift], %%mm5\n\t"
      "psrlw $8, %%mm3\n\t"
      // red c = t + d - a / 4, back in its field
      "paddw %%mm2, %%mm3\n\t"
      "psubw " VEC(quarterWeight) ", %%mm3\n\t"
      "psllw %[redShift], %%mm3\n\t"
      // green t
      "paddw " VEC(bias) ", %%mm5\n\t"
      "psubsw %%mm4, %%mm5\n\t"
      "pmullw %%mm7, %%mm5\n\t"
      "psrlw $8, %%mm5\n\t"
      // green c, blue d and s between
      "movq %%mm1, %%mm2\n\t"
      "paddw %%mm4, %%mm5\n\t"
      "pand " VEC(blueMask) ", %%mm2\n\t"
      "movq %%mm0, %%mm6\n\t"
      "psubw " VEC(quarterWeight) ", %%mm5\n\t"
      "pand " VEC(blueMask) ", %%mm6\n\t"
      "psllw %[greenShift], %%mm5\n\t"
      "por %%mm5, %%mm3\n\t"
      // blue t, with the key mask between
      "paddw " VEC(bias) ", %%mm6\n\t"
      "psubsw %%mm2, %%mm6\n\t"
      "pmullw %%mm7, %%mm6\n\t"
      "pcmpeqw " VEC(key) ", %%mm0\n\t"
      "psrlw $8, %%mm6\n\t"
      "paddw %%mm2, %%mm6\n\t"
      "psubw " VEC(quarterWeight) ", %%mm6\n\t"
      "por %%mm6, %%mm3\n\t"
      // key lanes keep D, the others take the blend
      "pand %%mm0, %%mm1\n\t"
      "pandn %%mm3, %%mm0\n\t"
      "por %%mm1, %%mm0\n\t"
      "movq %%mm0, (%[dest])\n\t"
      "add $8, %[src]\n\t"
      "add $8, %[dest]\n\t"
      "subl $1, %k[groups]\n\t"
      "jnz 1b\n\t"
      "emms"
      : [src] "+r"(src), [dest] "+r"(dest), [groups] "+r"(groups)
      : [vec] "r"(v), [firstRow] "r"(static_cast<std::uint32_t>(firstRow)),
        [bias] "i"(offsetof(Vectors, bias)), [weight] "i"(offsetof(Vectors, weight)),
        [quarterWeight] "i"(offsetof(Vectors, quarterWeight)), [key] "i"(offsetof(Vectors, key)),
        [redMask] "i"(offsetof(Vectors, redMask)), [greenMask] "i"(offsetof(Vectors, greenMask)),
        [blueMask] "i"(offsetof(Vectors, blueMask)), [redShift] "i"(kLayout.redShift),
        [greenShift] "i"(kGreenShift)
      : "memory", "cc", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7");
}

#undef VEC

// One field as a lane computes it: ((s + 64 - d) x a / 256) + d - a / 4.
std::uint32_t MixLane(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
  return ((s + 64 - d) * a >> 8) + d - (a >> 2);
}

template <Layout kLayout>
void BlendPixel(const std::uint8_t* src, std::uint8_t* dest, std::uint32_t a, std::uint32_t key) {
  const std::uint32_t s = Load16(src);
  if (s == key) return;
  const std::uint32_t d = Load16(dest);
  constexpr unsigned rs = kLayout.redShift;
  constexpr std::uint32_t gm = kLayout.greenMask;
  Store16(dest, MixLane((s & kLayout.redMask) >> rs, (d & kLayout.redMask) >> rs, a) << rs |
                    MixLane((s & gm) >> kGreenShift, (d & gm) >> kGreenShift, a) << kGreenShift |
                    MixLane(s & kBlueMask, d & kBlueMask, a));
}

template <Layout kLayout>
void BlendRowsMMX(const BlendRows& rows) {
  const std::uint32_t a = rows.alpha;
  const std::uint32_t key = rows.colorKey & 0xFFFF;
  Vectors v{};
  v.bias = 0x0040 * kLanes;
  v.weight = a;
  v.key = key;
  v.redMask = kLayout.redMask * kLanes;
  v.greenMask = kLayout.greenMask * kLanes;
  v.blueMask = kBlueMask * kLanes;
  const LONG tail = rows.width % 4;
  const std::uint8_t* src = rows.src;
  std::uint8_t* dest = rows.dest;
  for (LONG y = 0; y < rows.height; ++y) {
    const LONG groups = rows.width / 4;
    if (groups > 0) BlendGroups<kLayout>(src, dest, groups, &v, y == 0);
    for (LONG x = 0; x < tail; ++x) {
      BlendPixel<kLayout>(src, dest, a, key);
      src += 2;
      dest += 2;
    }
    src += rows.srcSkip;
    dest += rows.destSkip;
  }
}

constexpr FormatLoops kMMXLoops{BlendRowsMMX<kLayout555>, BlendRowsMMX<kLayout565>, nullptr, nullptr, 1};

}  // namespace

HRESULT AlphaBlendMMX(IDirectDrawSurface* src, IDirectDrawSurface* dest, RECT srcRect, RECT destRect,
                      WORD alpha, DWORD colorKey, WORD formatCode) {
  if (!hasMMX) return E_FAIL;
  return BlendWithFrame(src, dest, destRect.left, destRect.top, srcRect, alpha, colorKey, formatCode,
                        PitchWidth::Unsigned16, kMMXLoops);
}

#else

// Without the MMX instruction set there is nothing to run the blend on.
HRESULT AlphaBlendMMX(IDirectDrawSurface*, IDirectDrawSurface*, RECT, RECT, WORD, DWORD, WORD) {
  return E_FAIL;
}

#endif
