/*
 * Turns a field-by-field description into the bytes of a bitmap file: headers, masks, palette,
 * then pixel data. Encode computes the sizes and offsets but takes the other fields as given,
 * without checking that they agree, so contradictory files can be built too. PackRows prepares
 * uncompressed data for a Layout, while EncodeBlankRunLength fills in a Layout itself and passes
 * it to Encode.
 */
#include "tools/bmp_layout.h"

namespace bmp {
namespace {

// Little-endian, lowest byte first; the buffer must already reach at + size. A negative height
// arrives as its two's complement, so -2 is stored as FE FF FF FF.
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> Encode(const Layout& layout) {
  const bool core = layout.infoSize == 12;
  const std::size_t entry = core ? 3 : 4;
  // Only a 40-byte header has its masks behind it, pushing the palette and pixels back: three
  // masks put the pixels at 14 + 40 + 12 = 66 when there is no palette.
  const std::size_t maskBytes = layout.infoSize == 40 ? 4 * layout.masks.size() : 0;
  const std::size_t offset = 14 + layout.infoSize + maskBytes + entry * layout.palette.size();
  std::vector<std::uint8_t> file(offset, 0);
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
    // A 52-byte header has room for three masks and a 56-byte one for four; any beyond that are
    // dropped. At 40 the room is 0 and the masks are written after the header below.
    const std::size_t room = layout.infoSize > 40 ? (layout.infoSize - 40) / 4 : 0;
    for (std::size_t i = 0; i < layout.masks.size() && i < room; ++i)
      Put(file, 54 + 4 * i, layout.masks[i], 4);
  }
  std::size_t at = 14 + layout.infoSize;
  if (layout.infoSize == 40) {
    for (std::uint32_t mask : layout.masks) {
      Put(file, at, mask, 4);
      at += 4;
    }
  }
  for (std::uint32_t colour : layout.palette) {
    // With four-byte entries the last byte keeps the zero from the initial fill.
    Put(file, at, colour, 3);  // blue, green, red
    at += entry;
  }
  file.insert(file.end(), layout.pixels.begin(), layout.pixels.end());
  return file;
}

std::vector<std::uint8_t> EncodeBlankRunLength(int width, int height, std::uint32_t colour) {
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = 8;
  layout.compression = 1;
  layout.palette = {colour};
  // A zero count followed by 1 is the run-length code for the end of the bitmap.
  layout.pixels = {0, 1};
  return Encode(layout);
}

std::vector<std::uint8_t> PackRows(int width, int rows, int bits,
                                   const std::function<std::uint32_t(int, int)>& value) {
  // Rounds the row's bits up to whole 32-bit words: three 24-bit pixels are 72 bits, so 3 words or
  // 12 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(rows), 0);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* row = &out[rowBytes * static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = value(x, y);
      if (bits < 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        // Or-ing keeps the neighbours already in the byte.
        row[bit / 8] |= static_cast<std::uint8_t>((v & ((1u << bits) - 1)) << (8 - bits - bit % 8));
      } else {
        for (int i = 0; i < bits / 8; ++i) row[x * (bits / 8) + i] = static_cast<std::uint8_t>(v >> (8 * i));
      }
    }
  }
  return out;
}

}  // namespace bmp
