// Bitmap files built field by field, for the layouts and faults the 24-bit writer does
// not make: every header size, palettes, bit-field masks, run-length data, top-down rows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace bmp {

// Everything a bitmap file says about itself; the pixel data comes ready-made.
struct Layout {
  std::uint32_t infoSize = 40;  // 12 (the old core header), 40, 52, 56, 108 or 124
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows top-down
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;       // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::vector<std::uint32_t> masks;    // red, green, blue (, alpha): inside a larger header, else after it
  std::vector<std::uint8_t> pixels;
};

std::vector<std::uint8_t> Encode(const Layout& layout);

// An 8-bit run-length file whose data ends at once, so every pixel is its one palette
// colour: a few bytes, whatever size it claims.
std::vector<std::uint8_t> EncodeBlankRunLength(int width, int height, std::uint32_t colour);

// Uncompressed rows of `bits`-bit values, each row padded to 4 bytes; value(x, row) is
// the value at column x of the row'th row in the file.
std::vector<std::uint8_t> PackRows(int width, int rows, int bits,
                                   const std::function<std::uint32_t(int, int)>& value);

}  // namespace bmp
