// The advanced blender mixes two 16-bit pixels with one 32-bit multiplication per colour
// field. Shifting the word down and masking it with the field mask doubled (0x001F001F,
// 0x003F003F) puts the left pixel's field in the low 16-bit lane and the right pixel's in
// the high lane, every other bit 0. Adding 64 to each lane before subtracting d makes each
// lane's s - d + 64 lie between 1 and 127, so the subtraction never borrows across lanes.
// Times a (at most 256) a lane holds at most 32,512, so the low lane never carries into
// the high one and the word stays below 2^31; one logical shift by 8 then divides both
// lanes by 256. The low lane's quotient (at most 127) is in bits 0-7, the high lane's
// dropped bits fall into bits 8-15. Adding d and taking back a / 4 (the bias's share,
// 64 x a / 256) keeps each lane's low byte between 0 and 190, so neither reaches bit 8,
// and the final mask clears the fallen bits. Each lane ends as
// d + floor(((s - d) x a + 64 x (a mod 4)) / 256): the plain mix when a is a multiple of 4,
// rounded to nearest when a mod 4 is 2. Single pixels use the plain mix.
#include <cstdint>

#include "blend/blend.h"
#include "blend/blend_frame.h"
#include "blend/field_mix.h"
#include "blend/pixel_access.h"
#include "blend/row_walk.h"

namespace {

constexpr std::uint32_t kBiasPair = 0x00400040;  // 64 in each lane

// One field of both pixels of a pair, in its place in the word.
template <unsigned kShift, std::uint32_t kLaneMask>
std::uint32_t MixPairField(std::uint32_t S, std::uint32_t D, std::uint32_t a, std::uint32_t quarterPair) {
  const std::uint32_t s = S >> kShift & kLaneMask;
  const std::uint32_t d = D >> kShift & kLaneMask;
  std::uint32_t t = s + kBiasPair - d;
  t *= a;
  t >>= 8;
  t = t + d - quarterPair;
  return (t & kLaneMask) << kShift;
}

// Formats 15 and 16: fields at bits 0 (5 bits), 5 (kMask1) and kShift2 (5 bits). An odd
// row starts with one pixel alone, mixed with the plain rule; the rest goes in pairs.
template <std::uint32_t kMask1, unsigned kShift2>
void BlendRows16(const BlendRows& rows) {
  const std::uint32_t a = rows.alpha;
  const std::uint32_t key = rows.colorKey;
  const std::uint32_t quarterPair = (a >> 2) * 0x10001u;
  const std::uint32_t keyPair = key | key << 16;
  // A key wider than 16 bits matches no pixel, so no pair is all key.
  const bool pairCanBeKey = key <= 0xFFFF;
  WalkRows16(
      rows,
      [a, key](const std::uint8_t* src, std::uint8_t* dest) {
        MixLonePixel16<kMask1, kShift2>(src, dest, a, key);
      },
      [a, key, quarterPair, keyPair, pairCanBeKey](const std::uint8_t* src, std::uint8_t* dest) {
        const std::uint32_t S = Load32(src);
        if (pairCanBeKey && S == keyPair) return;
        const std::uint32_t D = Load32(dest);
        std::uint32_t R = MixPairField<0, 0x001F001F>(S, D, a, quarterPair) |
                          MixPairField<5, kMask1 * 0x10001u>(S, D, a, quarterPair) |
                          MixPairField<kShift2, 0x001F001F>(S, D, a, quarterPair);
        // A key half keeps its destination pixel, every bit of it.
        if (S >> 16 == key) {
          R = (R & 0x0000FFFF) | (D & 0xFFFF0000);
        } else if ((S & 0xFFFF) == key) {
          R = (R & 0xFFFF0000) | (D & 0x0000FFFF);
        }
        Store32(dest, R);
      });
}

constexpr FormatLoops kAdvancedLoops{BlendRows16<0x1F, 10>, BlendRows16<0x3F, 11>, MixRowsBytes<3>,
                                     MixRowsBytes<4>, 1};

}  // namespace

HRESULT AlphaBlendAdvanced(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY,
                           RECT srcRect, WORD alpha, DWORD colorKey, WORD formatCode) {
  return BlendWithFrame(src, dest, destX, destY, srcRect, alpha, colorKey, formatCode, PitchWidth::Unsigned16,
                        kAdvancedLoops);
}
