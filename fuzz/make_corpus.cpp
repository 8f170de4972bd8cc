// Writes the seed inputs of the bitmap fuzzer into a folder: one small file for every
// layout the loader accepts (1, 4, 8, 16, 24 and 32 bits, palettes, bit-field masks,
// run-length data, top-down rows, every header size), the smallest and the largest
// sides, and files cut short in their headers and in their pixels.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/bmp_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Everything a bitmap file says about itself; the pixel data comes ready-made.
struct Layout {
  std::uint32_t infoSize = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows top-down
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::vector<std::uint32_t> masks;    // red, green, blue; after a 40-byte header
  Bytes pixels;
};

Bytes Encode(const Layout& layout) {
  const bool core = layout.infoSize == 12;
  const std::size_t entry = core ? 3 : 4;
  const std::size_t maskBytes = layout.infoSize == 40 ? 4 * layout.masks.size() : 0;
  const std::size_t offset = 14 + layout.infoSize + maskBytes + entry * layout.palette.size();
  Bytes file(offset, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put(file, 2, static_cast<std::uint32_t>(offset + layout.pixels.size()), 4);
  Put(file, 10, static_cast<std::uint32_t>(offset), 4);
  Put(file, 14, layout.infoSize, 4);
  if (core) {
    Put(file, 18, static_cast<std::uint32_t>(layout.width), 2);
    Put(file, 20, static_cast<std::uint32_t>(layout.height), 2);
    Put(file, 22, 1, 2);
    Put(file, 24, layout.bits, 2);
  } else {
    Put(file, 18, static_cast<std::uint32_t>(layout.width), 4);
    Put(file, 22, static_cast<std::uint32_t>(layout.height), 4);
    Put(file, 26, 1, 2);
    Put(file, 28, layout.bits, 2);
    Put(file, 30, layout.compression, 4);
    Put(file, 34, static_cast<std::uint32_t>(layout.pixels.size()), 4);
    Put(file, 46, static_cast<std::uint32_t>(layout.palette.size()), 4);
    // Larger headers hold the masks themselves, where a 40-byte one is followed by them.
    if (layout.infoSize > 40) {
      const std::size_t room = (layout.infoSize - 40) / 4;
      for (std::size_t i = 0; i < layout.masks.size() && i < room; ++i)
        Put(file, 54 + 4 * i, layout.masks[i], 4);
    }
  }
  std::size_t at = 14 + layout.infoSize;
  if (layout.infoSize == 40) {
    for (std::uint32_t mask : layout.masks) {
      Put(file, at, mask, 4);
      at += 4;
    }
  }
  for (std::uint32_t colour : layout.palette) {
    Put(file, at, colour, 3);  // blue, green, red
    at += entry;
  }
  file.insert(file.end(), layout.pixels.begin(), layout.pixels.end());
  return file;
}

// Uncompressed rows of width values of `bits` bits each, padded to 4 bytes; value(x, y)
// gives the value at column x of file row y.
template <typename Value>
Bytes Rows(int width, int rows, int bits, Value value) {
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  Bytes out(rowBytes * static_cast<std::size_t>(rows), 0);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* row = &out[rowBytes * static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = value(x, y);
      if (bits < 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        row[bit / 8] |= static_cast<std::uint8_t>((v & ((1u << bits) - 1)) << (8 - bits - bit % 8));
      } else {
        for (int i = 0; i < bits / 8; ++i) row[x * (bits / 8) + i] = static_cast<std::uint8_t>(v >> (8 * i));
      }
    }
  }
  return out;
}

std::vector<std::uint32_t> Palette(int colours) {
  std::vector<std::uint32_t> palette;
  for (int i = 0; i < colours; ++i)
    palette.push_back(
        static_cast<std::uint32_t>((i * 37 & 0xFF) << 16 | (i * 91 & 0xFF) << 8 | (i * 13 & 0xFF)));
  return palette;
}

Layout Uncompressed(int width, int height, std::uint16_t bits, std::vector<std::uint32_t> palette = {}) {
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = bits;
  layout.palette = std::move(palette);
  // Indices stay inside the palette: the decoder refuses a pixel with no colour.
  const auto colours = static_cast<std::uint32_t>(layout.palette.size());
  layout.pixels = Rows(width, height < 0 ? -height : height, bits, [colours](int x, int y) {
    const std::uint32_t value =
        static_cast<std::uint32_t>(x) * 2654435761u + static_cast<std::uint32_t>(y) * 40503u;
    return colours != 0 ? value % colours : value;
  });
  return layout;
}

Layout Compressed(int width, int height, std::uint16_t bits, Bytes data) {
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = bits;
  layout.compression = bits == 8 ? 1 : 2;
  layout.palette = Palette(1 << bits);
  layout.pixels = std::move(data);
  return layout;
}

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

  bmp::Image picture(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      picture.at(x, y) = static_cast<std::uint32_t>(x * 0x330000 + y * 0x005500 + 0x11);
  const Bytes writer24 = bmp::Encode24(picture);
  const Bytes plain8 = Encode(Uncompressed(7, 5, 8, Palette(16)));

  // Run-length data, bottom row first: runs, an absolute stretch, a move, line ends, the end.
  const Bytes rle8 = {2, 1, 0, 3, 2, 3, 4, 0, 0, 0, 5, 9, 0, 0, 0, 2, 1, 1, 2, 7, 0, 1};
  const Bytes rle4 = {6, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 0, 0, 2, 1, 0, 3, 0xAB, 0, 1};
  const Bytes endAtOnce = {0, 1};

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
    if (!bmp::WriteBytes(path, bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
