// The plain per-field mix every alpha blender shares: the generic blender for all its
// pixels, the advanced blender for its odd leading pixel and for formats 24 and 32.
// Blenders include this header rather than writing the mix again.
#pragma once

#include <cstdint>

#include "blend/blend_frame.h"
#include "blend/pixel_access.h"
#include "blend/row_walk.h"

// d + (s - d) x a / 256 with a from 0 to 256, rounded toward minus infinity: equal to
// floor((a x s + (256 - a) x d) / 256). The product's size is at most 256 x 255, so it
// fits easily; shifting a negative product right is arithmetic (defined since C++20).
// The result lies between s and d, so it always fits the field they came from.
inline std::uint32_t MixField(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
  const std::int32_t diff = static_cast<std::int32_t>(s) - static_cast<std::int32_t>(d);
  return static_cast<std::uint32_t>((diff * static_cast<std::int32_t>(a) >> 8) +
                                    static_cast<std::int32_t>(d));
}

// One pixel: its three fields at bit 0 under kMask0, at kShift1 under kMask1 and at kShift2
// under kMask2 are taken out of s and d, mixed and joined; every other bit of the result is 0.
template <unsigned kShift1, std::uint32_t kMask0, std::uint32_t kMask1, unsigned kShift2,
          std::uint32_t kMask2>
std::uint32_t MixPixel(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
  return MixField(s & kMask0, d & kMask0, a) |
         MixField(s >> kShift1 & kMask1, d >> kShift1 & kMask1, a) << kShift1 |
         MixField(s >> kShift2 & kMask2, d >> kShift2 & kMask2, a) << kShift2;
}

// A 16-bit pixel of format 15 (kMask1 0x1F, kShift2 10) or 16 (0x3F, 11).
template <std::uint32_t kMask1, unsigned kShift2>
std::uint32_t MixPixel16(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
  return MixPixel<5, 0x1F, kMask1, kShift2, 0x1F>(s, d, a);
}

// A lone 16-bit pixel (the first of an odd row): mixed with the plain rule unless its
// source is the key.
template <std::uint32_t kMask1, unsigned kShift2>
void MixLonePixel16(const std::uint8_t* src, std::uint8_t* dest, std::uint32_t a, std::uint32_t key) {
  const std::uint32_t s = Load16(src);
  if (s != key) Store16(dest, MixPixel16<kMask1, kShift2>(s, Load16(dest), a));
}

// A pixel of formats 24 and 32 (a field per byte): unless its first three bytes are the
// key, it gets the mix in its first three bytes, written as 16 bits then a byte; a 32-bit
// pixel's fourth byte is neither tested, mixed nor written. MixRowsBytes is the loop of
// those formats.
inline void MixPixelBytes(const std::uint8_t* src, std::uint8_t* dest, std::uint32_t a, std::uint32_t key) {
  const std::uint32_t s = Load24(src);
  if (s != key) Store24(dest, MixPixel<8, 0xFF, 0xFF, 16, 0xFF>(s, Load24(dest), a));
}

template <unsigned kBytesPerPixel>
void MixRowsBytes(const BlendRows& rows) {
  const std::uint32_t a = rows.alpha;
  const std::uint32_t key = rows.colorKey;
  WalkRowsBytes<kBytesPerPixel>(
      rows, [a, key](const std::uint8_t* src, std::uint8_t* dest) { MixPixelBytes(src, dest, a, key); });
}
