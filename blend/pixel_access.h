// Reads and writes of pixels in locked surface memory, for every blender's loops. Pixels
// and pixel pairs lie at any byte address (16-bit pixels at even ones, not necessarily at
// multiples of 4), so each access is a memcpy, which compiles to one move of that size.
// Values are little-endian, as the pixel formats define them. Blenders include this
// header rather than writing their own accessors.
#pragma once

#include <cstdint>
#include <cstring>

inline std::uint32_t Load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A pixel of formats 24 and 32: its first three bytes; a 32-bit pixel's fourth is not read.
inline std::uint32_t Load24(const std::uint8_t* p) {
  return Load16(p) | std::uint32_t{p[2]} << 16;
}

inline void Store16(std::uint8_t* p, std::uint32_t value) {
  const auto v = static_cast<std::uint16_t>(value);
  std::memcpy(p, &v, sizeof v);
}

inline void Store32(std::uint8_t* p, std::uint32_t value) {
  std::memcpy(p, &value, sizeof value);
}

// The first three bytes, as one 16-bit write and one byte write; a 32-bit pixel's fourth
// byte is never written.
inline void Store24(std::uint8_t* p, std::uint32_t value) {
  Store16(p, value);
  p[2] = static_cast<std::uint8_t>(value >> 16);
}
