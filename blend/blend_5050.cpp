// The fast 50/50 blender: half the source plus half the destination, with no
// multiplication. A mask clears the lowest bit of every colour field (and every bit that
// belongs to no field), so shifting the masked pixel right by one halves each field,
// rounding down, with nothing moving into the field below. Two halves of an n-bit field
// add up to at most 2^n - 2, so the sum never carries into the field above: one addition
// joins the halves of all fields at once. In formats 15 and 16 the two pixels of a 32-bit
// word are halved together, the masks doubled; a key pixel's half keeps its destination.
#include <cstdint>

#include "blend/blend.h"
#include "blend/blend_frame.h"
#include "blend/pixel_access.h"
#include "blend/row_walk.h"

namespace {

std::uint32_t HalfSum(std::uint32_t s, std::uint32_t d, std::uint32_t mask) {
  return ((s & mask) >> 1) + ((d & mask) >> 1);
}

// Formats 15 and 16, kMask clearing the lowest bit of each field; a pair's word is read
// and written whole.
template <std::uint32_t kMask>
void BlendRows16(const BlendRows& rows) {
  constexpr std::uint32_t kPairMask = kMask << 16 | kMask;
  const std::uint32_t key = rows.colorKey;
  WalkRows16(
      rows,
      [key](const std::uint8_t* src, std::uint8_t* dest) {
        const std::uint32_t s = Load16(src);
        if (s != key) Store16(dest, HalfSum(s, Load16(dest), kMask));
      },
      [key](const std::uint8_t* src, std::uint8_t* dest) {
        const std::uint32_t S = Load32(src);
        const std::uint32_t D = Load32(dest);
        // Both halves at once: the doubled mask clears bit 16 too, so nothing shifts from
        // the right pixel into the left one, and the left half's sum stays below bit 16.
        // A half whose source pixel is the key keeps its destination pixel.
        const std::uint32_t keep =
            ((S & 0xFFFF) == key ? 0x0000FFFFu : 0u) | ((S >> 16) == key ? 0xFFFF0000u : 0u);
        Store32(dest, (HalfSum(S, D, kPairMask) & ~keep) | (D & keep));
      });
}

// Formats 24 and 32: a field per byte; only the first three bytes are tested, blended
// and written.
template <unsigned kBytesPerPixel>
void BlendRowsBytes(const BlendRows& rows) {
  const std::uint32_t key = rows.colorKey;
  WalkRowsBytes<kBytesPerPixel>(rows, [key](const std::uint8_t* src, std::uint8_t* dest) {
    const std::uint32_t s = Load24(src);
    if (s != key) Store24(dest, HalfSum(s, Load24(dest), 0xFEFEFE));
  });
}

constexpr FormatLoops k5050Loops{BlendRows16<0x7BDE>, BlendRows16<0xF7DE>, BlendRowsBytes<3>,
                                 BlendRowsBytes<4>, 2};

}  // namespace

HRESULT Blend5050(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY, RECT srcRect,
                  DWORD colorKey, WORD formatCode) {
  return BlendWithFrame(src, dest, destX, destY, srcRect, 0, colorKey, formatCode, PitchWidth::Signed32,
                        k5050Loops);
}
