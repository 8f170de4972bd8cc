#include "blend/blend_frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "blend/blend.h"

BOOL hasMMX = 0;

int BlendBytesPerPixel(WORD formatCode) {
  switch (formatCode) {
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 2;
  }
}

namespace {

RowsLoop LoopFor(const FormatLoops& loops, WORD formatCode) {
  switch (formatCode) {
    case 15:
      return loops.format15;
    case 16:
      return loops.format16;
    case 24:
      return loops.format24;
    case 32:
      return loops.format32;
    default:
      return nullptr;
  }
}

// One surface's share of a blend: where the rectangle starts and how far it is from the
// end of one of its rows to the start of the next.
struct Placement {
  std::ptrdiff_t start;
  std::uint16_t skip;
};

// Places a width x height rectangle at (x, y) of a locked surface. Empty when the
// rectangle does not lie inside the surface, its rows do not lie inside the pitch (a
// format code wider than the surface's own pixels), the pitch is out of the blender's
// range, or the skip does not fit in 16 bits: walking such a rectangle would read or
// write outside the surface. All sums are 64-bit, so no argument can overflow them.
std::optional<Placement> Place(const DDSURFACEDESC& desc, PitchWidth pitchWidth, std::int64_t x,
                               std::int64_t y, std::int64_t width, std::int64_t height, int bpp) {
  const std::int64_t pitch = desc.lPitch;
  if (pitchWidth == PitchWidth::Unsigned16 && pitch > 0xFFFF) return std::nullopt;
  if (x < 0 || y < 0 || x + width > desc.dwWidth || y + height > desc.dwHeight) return std::nullopt;
  if ((x + width) * bpp > pitch) return std::nullopt;
  const std::int64_t skip = pitch - width * bpp;
  if (skip > 0xFFFF) return std::nullopt;
  return Placement{static_cast<std::ptrdiff_t>(y * pitch + x * bpp), static_cast<std::uint16_t>(skip)};
}

}  // namespace

HRESULT BlendWithFrame(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY,
                       const RECT& srcRect, WORD alpha, DWORD colorKey, WORD formatCode,
                       PitchWidth pitchWidth, const FormatLoops& loops) {
  if (alpha > 256) alpha = 256;
  const std::int64_t width = std::int64_t{srcRect.right} - srcRect.left;
  const std::int64_t height = std::int64_t{srcRect.bottom} - srcRect.top;

  DDSURFACEDESC srcDesc{};
  srcDesc.dwSize = DDSURFACEDESC_SIZE;
  HRESULT hr = src->Lock(nullptr, &srcDesc, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) return hr;
  DDSURFACEDESC destDesc{};
  destDesc.dwSize = DDSURFACEDESC_SIZE;
  hr = dest->Lock(nullptr, &destDesc, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) {
    src->Unlock(nullptr);
    return hr;
  }

  const RowsLoop loop = LoopFor(loops, formatCode);
  const int bpp = BlendBytesPerPixel(formatCode);
  const bool is16 = bpp == 2;
  if (loop != nullptr && width >= (is16 ? loops.minWidth16 : 1) && width >= 1 && height >= 1) {
    const auto from = Place(srcDesc, pitchWidth, srcRect.left, srcRect.top, width, height, bpp);
    const auto to = Place(destDesc, pitchWidth, destX, destY, width, height, bpp);
    if (from && to) {
      loop(BlendRows{static_cast<const std::uint8_t*>(srcDesc.lpSurface) + from->start,
                     static_cast<std::uint8_t*>(destDesc.lpSurface) + to->start, static_cast<LONG>(width),
                     static_cast<LONG>(height), from->skip, to->skip, alpha, colorKey});
    }
  }

  src->Unlock(nullptr);
  dest->Unlock(nullptr);
  return 0;
}
