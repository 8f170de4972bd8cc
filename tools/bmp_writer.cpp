#include "tools/bmp_writer.h"

#include <cstdio>

namespace bmp {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch

// Writes little-endian fields into a buffer sized beforehand, from its start on. The buffer
// is never grown while it is written: GCC 14 warned, wrongly, of a free of a non-heap
// pointer where it inlined a growing push_back.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void Put8(std::uint32_t v) { out_[at_++] = static_cast<std::uint8_t>(v); }
  void Put16(std::uint32_t v) {
    Put8(v);
    Put8(v >> 8);
  }
  void Put32(std::uint32_t v) {
    Put16(v & 0xFFFF);
    Put16(v >> 16);
  }
  void Skip(std::size_t n) { at_ += n; }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> Encode24(const Image& image) {
  // Each row holds three bytes per pixel, padded with zeros to a multiple of four.
  const std::size_t rowBytes = (static_cast<std::size_t>(image.width) * 3 + 3) & ~std::size_t{3};
  const std::size_t dataBytes = rowBytes * static_cast<std::size_t>(image.height);
  const std::size_t offset = kFileHeaderSize + kInfoHeaderSize;

  std::vector<std::uint8_t> out(offset + dataBytes, 0);
  ByteWriter w(out);

  // BITMAPFILEHEADER
  w.Put8('B');
  w.Put8('M');
  w.Put32(static_cast<std::uint32_t>(offset + dataBytes));
  w.Put32(0);  // two reserved words
  w.Put32(static_cast<std::uint32_t>(offset));

  // BITMAPINFOHEADER; a positive height means the last row comes first.
  w.Put32(kInfoHeaderSize);
  w.Put32(static_cast<std::uint32_t>(image.width));
  w.Put32(static_cast<std::uint32_t>(image.height));
  w.Put16(1);   // planes
  w.Put16(24);  // bits per pixel
  w.Put32(0);   // BI_RGB, uncompressed
  w.Put32(static_cast<std::uint32_t>(dataBytes));
  w.Put32(kPixelsPerMetre);
  w.Put32(kPixelsPerMetre);
  w.Put32(0);  // colours used
  w.Put32(0);  // important colours

  // Each pixel as blue, green, red; the row's padding stays zero.
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.at(x, y);
      w.Put8(p);
      w.Put8(p >> 8);
      w.Put8(p >> 16);
    }
    w.Skip(rowBytes - static_cast<std::size_t>(image.width) * 3);
  }
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

bool WriteFile24(const std::string& path, const Image& image) {
  return WriteBytes(path, Encode24(image));
}

}  // namespace bmp
