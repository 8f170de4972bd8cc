// Copies of pixel blocks between two memories, as BltFast and the hosts' captures make
// them: plain, or leaving out the source pixels whose value lies in a colour key's range.
#pragma once

#include <cstdint>

#include "platform/api/directdraw.h"
#include "platform/api/vector_level.h"

namespace platform {

// height rows of width pixels of bytesPerPixel (2, 3 or 4) bytes; a row of each memory
// starts pitch bytes after the one above it.
struct PixelBlock {
  const std::uint8_t* src;
  long srcPitch;
  std::uint8_t* dest;
  long destPitch;
  long width;
  long height;
  int bytesPerPixel;
};

// One copy of the whole block when both memories' rows are contiguous (each pitch is the
// row's bytes), else one copy per row: bytes between the rows are never touched.
void CopyBlock(const PixelBlock& block);

// Copies the pixels whose value (their bytes as a little-endian number) lies outside
// [key.dwColorSpaceLowValue, key.dwColorSpaceHighValue]; the others leave the destination
// as it was. The vector kernels of `level` compare and select a register of pixels at a
// time without a branch (8 16-bit pixels with SSE2 or NEON, 16 with AVX2, 32 with AVX-512),
// and finish a row one pixel at a time; VectorLevel::Scalar, or a level of another
// architecture, copies one pixel at a time throughout.
void CopyBlockKeyed(const PixelBlock& block, const DDCOLORKEY& key, VectorLevel level = VectorLevelInUse());

}  // namespace platform
