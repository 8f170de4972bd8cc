// The generic alpha blender: every colour field is taken out with a shift and a mask and
// mixed on its own as d + (s - d) x a / 256, rounded down, with one multiplication per
// field. s - d lies between -255 and 255 and a between 0 and 256, so the signed product
// stays within +-65,280, far from overflow, and the mix lies between s and d, so putting
// it back never spills into a neighbouring field or pixel. In formats 15 and 16 the two
// pixels of a 32-bit word are mixed from the one read of each surface; a pair whose two
// source pixels are both the key leaves the destination word unread and unwritten.
#include <cstdint>

#include "blend/blend.h"
#include "blend/blend_frame.h"
#include "blend/field_mix.h"
#include "blend/pixel_access.h"
#include "blend/row_walk.h"

namespace {

// Formats 15 and 16; each half of a pair is tested and mixed from the destination word
// as it was read.
template <std::uint32_t kMask1, unsigned kShift2>
void BlendRows16(const BlendRows& rows) {
  const std::uint32_t a = rows.alpha;
  const std::uint32_t key = rows.colorKey;
  // A key wider than 16 bits matches no pixel, so no pair is all key.
  const bool pairCanBeKey = key <= 0xFFFF;
  const std::uint32_t keyPair = key << 16 | key;
  WalkRows16(
      rows,
      [a, key](const std::uint8_t* src, std::uint8_t* dest) {
        MixLonePixel16<kMask1, kShift2>(src, dest, a, key);
      },
      [a, key, pairCanBeKey, keyPair](const std::uint8_t* src, std::uint8_t* dest) {
        const std::uint32_t S = Load32(src);
        if (pairCanBeKey && S == keyPair) return;
        const std::uint32_t D = Load32(dest);
        std::uint32_t R = D;
        if ((S & 0xFFFF) != key) R = (R & 0xFFFF0000) | MixPixel16<kMask1, kShift2>(S, D, a);
        if (S >> 16 != key) R = (R & 0x0000FFFF) | MixPixel16<kMask1, kShift2>(S >> 16, D >> 16, a) << 16;
        Store32(dest, R);
      });
}

constexpr FormatLoops kGenericLoops{BlendRows16<0x1F, 10>, BlendRows16<0x3F, 11>, MixRowsBytes<3>,
                                    MixRowsBytes<4>, 2};

}  // namespace

HRESULT AlphaBlendGeneric(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY,
                          RECT srcRect, WORD alpha, DWORD colorKey, WORD formatCode) {
  return BlendWithFrame(src, dest, destX, destY, srcRect, alpha, colorKey, formatCode, PitchWidth::Unsigned16,
                        kGenericLoops);
}
