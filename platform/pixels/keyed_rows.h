// The keyed copy's rows (CopyBlockKeyed): one pixel at a time, and written once over the
// lanes of an instruction set (platform/api/pixel_lanes.h), compiled in one file per set.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/api/pixel_lanes.h"

namespace platform {

// A key's range as the rows test it: value - low (wrapping) at most range.
struct KeyRange {
  std::uint32_t low;
  std::uint32_t range;
};

using KeyedRow = void (*)(const std::uint8_t* s, std::uint8_t* d, long width, KeyRange key);

// An instruction set's rows for pixels of 2, 3 and 4 bytes.
struct KeyedRows {
  KeyedRow row16;
  KeyedRow row24;
  KeyedRow row32;
};

// Each set's, in a file of its own built with that set enabled (keyed_rows_avx2.cpp and
// the others); only the architecture's own are built.
extern const KeyedRows kSse2KeyedRows, kAvx2KeyedRows, kAvx512KeyedRows, kNeonKeyedRows;

namespace {

// One pixel at a time; the pixel size is fixed per instance so each test and copy is a
// single move. The pixels are little-endian, as the value is read.
template <int kBytes>
void KeyedRowScalar(const std::uint8_t* s, std::uint8_t* d, long width, KeyRange key) {
  for (long i = 0; i < width; ++i, s += kBytes, d += kBytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, s, kBytes);
    if (value - key.low > key.range) std::memcpy(d, s, kBytes);
  }
}

// Each row loads a register of source and destination pixels, marks the source pixels in
// the key's range (value - low, wrapping, is at most range: for 16-bit lanes a saturating
// subtraction of range leaves 0; wider lanes compare unsigned) and writes back the
// destination with the other pixels taken from the source. The row's last pixels that
// fill no whole register go one at a time.
template <class L>
struct VectorKeyedRows {
  using Reg = typename L::Reg;
  static constexpr int kBytes = L::kBytes;

  static void Row16(const std::uint8_t* s, std::uint8_t* d, long width, KeyRange key) {
    const Reg low = L::Splat16(static_cast<std::uint16_t>(key.low));
    const Reg range = L::Splat16(static_cast<std::uint16_t>(key.range));
    long i = 0;
    for (; i + kBytes / 2 <= width; i += kBytes / 2) {
      const Reg v = L::Load(s + 2 * i);
      const Reg o = L::Load(d + 2 * i);
      const Reg keyed = L::Equal16(L::SubSaturate16(L::Sub16(v, low), range), L::Zero());
      L::Store(d + 2 * i, L::Select(keyed, o, v));
    }
    KeyedRowScalar<2>(s + 2 * i, d + 2 * i, width - i, key);
  }

  static void Row32(const std::uint8_t* s, std::uint8_t* d, long width, KeyRange key) {
    const Reg low = L::Splat32(key.low);
    const Reg range = L::Splat32(key.range);
    long i = 0;
    for (; i + kBytes / 4 <= width; i += kBytes / 4) {
      const Reg v = L::Load(s + 4 * i);
      const Reg o = L::Load(d + 4 * i);
      L::Store(d + 4 * i, L::Select(L::Above32(L::Sub32(v, low), range), v, o));
    }
    KeyedRowScalar<4>(s + 4 * i, d + 4 * i, width - i, key);
  }
};

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
// Three-byte pixels 16 at a time, spread into 32-bit lanes with SSE2, for every x86 set.
void KeyedRow24Sse2(const std::uint8_t* s, std::uint8_t* d, long width, KeyRange key);
#endif

}  // namespace platform
