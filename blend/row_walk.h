// How every blender walks its rectangle: rows top to bottom, pixels left to right, each
// pointer moved on by its skip after a row so the next row starts at the same column.
// A blender passes what it does for one pixel (and, in formats 15 and 16, for one pair of
// pixels in a 32-bit word); the walk inlines it, so the loops are the blender's own.
#pragma once

#include <cstdint>

#include "blend/blend_frame.h"

// Formats 15 and 16: an odd row starts with its leftmost pixel alone, pixel(src, dest),
// then goes on in pairs, pair(src, dest), the pointers at the pair's lower address.
template <typename Pixel, typename Pair>
void WalkRows16(const BlendRows& rows, Pixel pixel, Pair pair) {
  const bool oddPixel = rows.width % 2 == 1;
  const LONG pairs = rows.width / 2;
  const std::uint8_t* src = rows.src;
  std::uint8_t* dest = rows.dest;
  for (LONG y = 0; y < rows.height; ++y) {
    if (oddPixel) {
      pixel(src, dest);
      src += 2;
      dest += 2;
    }
    for (LONG i = 0; i < pairs; ++i) {
      pair(src, dest);
      src += 4;
      dest += 4;
    }
    src += rows.srcSkip;
    dest += rows.destSkip;
  }
}

// Formats 24 and 32: one pixel at a time, pixel(src, dest).
template <unsigned kBytesPerPixel, typename Pixel>
void WalkRowsBytes(const BlendRows& rows, Pixel pixel) {
  const std::uint8_t* src = rows.src;
  std::uint8_t* dest = rows.dest;
  for (LONG y = 0; y < rows.height; ++y) {
    for (LONG x = 0; x < rows.width; ++x) {
      pixel(src, dest);
      src += kBytesPerPixel;
      dest += kBytesPerPixel;
    }
    src += rows.srcSkip;
    dest += rows.destSkip;
  }
}
