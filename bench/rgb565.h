// A 5-6-5 pixel as 0xRRGGBB, each field widened to 8 bits by repeating its top bits, as
// display hardware widens it.
#pragma once

#include <cstdint>

namespace bench {

inline std::uint32_t Rgb888From565(std::uint16_t p) {
  auto widen = [](std::uint32_t field, int bits) { return field << (8 - bits) | field >> (2 * bits - 8); };
  return widen(p >> 11, 5) << 16 | widen(p >> 5 & 0x3F, 6) << 8 | widen(p & 0x1F, 5);
}

}  // namespace bench
