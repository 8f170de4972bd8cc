/*
 * Unpacks 0xAARRGGBB pixels into RGBA bytes, which libpng's simplified API then encodes as a PNG
 * in memory.
 */
#include "tools/png_writer.h"

#include <png.h>

namespace png {

std::vector<std::uint8_t> EncodeRgba(const bmp::Image& image) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.at(x, y);
      // Red, green, blue, then alpha: 0x80FF4020 becomes FF 40 20 80.
      for (const int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<std::uint8_t>(p >> shift));
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  // A row stride of 0 means tightly packed rows, as rgba has.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::vector<std::uint8_t> out(size);
  // size goes in as the buffer's capacity and comes back as the bytes written.
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace png
