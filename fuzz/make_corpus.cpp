// Writes the starting inputs of the bitmap fuzzer into a folder: one small file for every
// layout the loader accepts (1, 4, 8, 16, 24 and 32 bits, palettes, bit-field masks,
// run-length data, top-down rows, every header size), the smallest and the largest
// sides, and files cut short in their headers and in their pixels.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/bmp_layout.h"
#include "tools/bmp_writer.h"

namespace {

using bmp::Encode;
using bmp::Layout;
using Bytes = std::vector<std::uint8_t>;

// Each channel steps by an odd multiplier modulo 256, so up to 256 entries differ from one another
// in every channel. Entry 0 is black and entry 1 is 0x255B0D (37, 91, 13).
std::vector<std::uint32_t> Palette(int colours) {
  std::vector<std::uint32_t> palette;
  for (int i = 0; i < colours; ++i)
    palette.push_back(
        static_cast<std::uint32_t>((i * 37 & 0xFF) << 16 | (i * 91 & 0xFF) << 8 | (i * 13 & 0xFF)));
  return palette;
}

// A negative height marks top-down rows: it goes into the layout with its sign, while the rows are
// packed by its absolute value.
Layout Uncompressed(int width, int height, std::uint16_t bits, std::vector<std::uint32_t> palette = {}) {
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = bits;
  // The move empties the parameter, so the colour count has to be taken from layout.palette
  // afterwards.
  layout.palette = std::move(palette);
  // Indices stay inside the palette: the decoder refuses a pixel with no colour.
  const auto colours = static_cast<std::uint32_t>(layout.palette.size());
  layout.pixels = bmp::PackRows(width, height < 0 ? -height : height, bits, [colours](int x, int y) {
    const std::uint32_t value =
        static_cast<std::uint32_t>(x) * 2654435761u + static_cast<std::uint32_t>(y) * 40503u;
    // The products wrap modulo 2^32. With 16 colours, pixel (1, 1) is 0x9E3779B1 + 0x9E37, whose
    // remainder is index 8; without a palette the whole value is passed on.
    return colours != 0 ? value % colours : value;
  });
  return layout;
}

// The data is taken as given and never compared with width and height, so a few bytes can stand
// for a very large picture.
Layout Compressed(int width, int height, std::uint16_t bits, Bytes data) {
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = bits;
  layout.compression = bits == 8 ? 1 : 2;
  // A full palette, 256 or 16 entries, gives every index the data can name a colour.
  layout.palette = Palette(1 << bits);
  layout.pixels = std::move(data);
  return layout;
}

// The pixels stay as they were packed and are only read through other masks. The header size is
// overwritten too, so a size set earlier by WithHeader would be lost.
Layout WithMasks(Layout layout, std::vector<std::uint32_t> masks, std::uint32_t infoSize = 40) {
  layout.compression = 3;
  layout.masks = std::move(masks);
  layout.infoSize = infoSize;
  return layout;
}

Layout WithHeader(Layout layout, std::uint32_t infoSize) {
  layout.infoSize = infoSize;
  return layout;
}

// The size must be below the current one, since resize would otherwise append zeros. Cutting 3
// bytes from the 5-pixel-wide 24-bit file takes more than the single padding byte of its last row
// (15 bytes rounded up to 16), so pixel data is lost too.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];

  // Column and row each drive their own byte, without carries: (4, 2) gives 0xCCAA11, and no two
  // pixels are equal.
  bmp::Image picture(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      picture.at(x, y) = static_cast<std::uint32_t>(x * 0x330000 + y * 0x005500 + 0x11);
  const Bytes writer24 = bmp::Encode24(picture);
  const Bytes plain8 = Encode(Uncompressed(7, 5, 8, Palette(16)));

  // Run-length data, bottom row first: runs, an absolute stretch, a move, line ends, the end.
  const Bytes rle8 = {2, 1, 0, 3, 2, 3, 4, 0, 0, 0, 5, 9, 0, 0, 0, 2, 1, 1, 2, 7, 0, 1};
  // Six pixels alternating 1 and 2, then 3, 4, 5, 6 as an absolute stretch, whose two bytes need
  // no padding; the last row skips one column and draws A, B, A.
  const Bytes rle4 = {6, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 0, 0, 2, 1, 0, 3, 0xAB, 0, 1};
  // Only the end marker, so the picture can be huge and the file tiny. 4096 x 64 is 262144 pixels,
  // exactly the most that bitmap_fuzzer.cpp still copies.
  const Bytes endAtOnce = {0, 1};

  // The names become file names, so they must be unique. The masks include channels wider than a
  // byte (11 bits in 0xFFE00000) and as narrow as one bit.
  const std::pair<const char*, Bytes> seeds[] = {
      {"24-writer", writer24},
      {"24-top-down", Encode(Uncompressed(5, -3, 24))},
      {"24-core-header", Encode(WithHeader(Uncompressed(5, 3, 24), 12))},
      {"24-header-108", Encode(WithHeader(Uncompressed(5, 3, 24), 108))},
      {"24-header-124", Encode(WithHeader(Uncompressed(5, 3, 24), 124))},
      {"1-bit", Encode(Uncompressed(13, 3, 1, Palette(2)))},
      {"4-bit", Encode(Uncompressed(7, 3, 4, Palette(16)))},
      {"4-bit-short-palette", Encode(Uncompressed(7, 3, 4, Palette(3)))},
      {"8-bit", plain8},
      {"8-bit-top-down", Encode(Uncompressed(7, -5, 8, Palette(256)))},
      {"8-bit-core-header", Encode(WithHeader(Uncompressed(3, 2, 8, Palette(256)), 12))},
      {"16-bit-555", Encode(Uncompressed(5, 3, 16))},
      {"16-bit-565-masks", Encode(WithMasks(Uncompressed(5, 3, 16), {0xF800, 0x07E0, 0x001F}))},
      {"16-bit-masks-header-56",
       Encode(WithMasks(Uncompressed(5, -3, 16), {0x7C00, 0x03E0, 0x001F, 0x8000}, 56))},
      {"32-bit", Encode(Uncompressed(3, 3, 32))},
      {"32-bit-masks", Encode(WithMasks(Uncompressed(3, 2, 32), {0x00FF0000, 0x0000FF00, 0x000000FF}))},
      {"32-bit-swapped-masks",
       Encode(WithMasks(Uncompressed(3, 2, 32), {0x000000FF, 0x0000FF00, 0x00FF0000}))},
      {"32-bit-masks-11-11-10",
       Encode(WithMasks(Uncompressed(3, -2, 32), {0xFFE00000, 0x001FFC00, 0x000003FF}))},
      {"16-bit-masks-2-3-1", Encode(WithMasks(Uncompressed(5, 3, 16), {0x0030, 0x000E, 0x0001}))},
      {"32-bit-masks-alpha-header-108",
       Encode(WithMasks(Uncompressed(3, 2, 32), {0x0000FE00, 0x00000100, 0x000000FF, 0xFF000000}, 108))},
      {"rle8", Encode(Compressed(5, 4, 8, rle8))},
      {"rle4", Encode(Compressed(6, 3, 4, rle4))},
      {"rle8-widest", Encode(Compressed(4096, 64, 8, endAtOnce))},
      {"rle4-tallest", Encode(Compressed(8, 4096, 4, endAtOnce))},
      {"1x1", Encode(Uncompressed(1, 1, 24))},
      {"4096x1", Encode(Uncompressed(4096, 1, 1, Palette(2)))},
      {"1x4096", Encode(Uncompressed(1, -4096, 1, Palette(2)))},
      {"cut-in-file-header", Cut(writer24, 9)},
      {"cut-in-info-header", Cut(writer24, 30)},
      {"cut-in-palette", Cut(plain8, 60)},
      {"cut-in-pixels", Cut(writer24, writer24.size() - 3)},
  };
  for (const auto& [name, bytes] : seeds) {
    const std::string path = folder + "/" + name + ".bmp";
    // The first failed write ends the run with 1, leaving the files already written; wrong usage
    // returns 2.
    if (!bmp::WriteBytes(path, bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
