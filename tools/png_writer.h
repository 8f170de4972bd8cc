// Writes PNG files: the program's icons.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/bmp_writer.h"

namespace png {

// An 8-bit RGBA PNG of a picture in 0xAARRGGBB pixels, top row first, compressed by
// libpng (lossless); empty when libpng fails.
std::vector<std::uint8_t> EncodeRgba(const bmp::Image& image);

}  // namespace png
