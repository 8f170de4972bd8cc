// Writes Windows bitmap files: the program's pictures, and test and fuzz inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bmp {

// A picture in 0x00RRGGBB pixels, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  Image() = default;
  Image(int w, int h, std::uint32_t fill = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// An uncompressed 24-bit bottom-up bitmap file (BITMAPFILEHEADER + BITMAPINFOHEADER).
std::vector<std::uint8_t> Encode24(const Image& image);

// Writes the bytes to path; false (and errno set) when the file cannot be written.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool WriteFile24(const std::string& path, const Image& image);

}  // namespace bmp
