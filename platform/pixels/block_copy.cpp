#include "platform/pixels/block_copy.h"

#include <algorithm>
#include <cstring>

#include "platform/pixels/keyed_rows.h"

namespace platform {
namespace {

// The rows of the instructions in use, or one pixel at a time.
KeyedRow RowKernel(int bytes, VectorLevel level) {
  const KeyedRows* rows = nullptr;
  switch (level) {
#if defined(__x86_64__) || defined(__i386__)
    case VectorLevel::AVX512:
      rows = &kAvx512KeyedRows;
      break;
    case VectorLevel::AVX2:
      rows = &kAvx2KeyedRows;
      break;
    case VectorLevel::SSE2:
      rows = &kSse2KeyedRows;
      break;
#endif
#if defined(__aarch64__) || defined(__arm__)
    case VectorLevel::NEON:
      rows = &kNeonKeyedRows;
      break;
#endif
    default:
      return bytes == 2 ? KeyedRowScalar<2> : bytes == 3 ? KeyedRowScalar<3> : KeyedRowScalar<4>;
  }
  return bytes == 2 ? rows->row16 : bytes == 3 ? rows->row24 : rows->row32;
}

}  // namespace

void CopyBlock(const PixelBlock& b) {
  const std::size_t rowBytes = static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.bytesPerPixel);
  if (b.srcPitch == static_cast<long>(rowBytes) && b.destPitch == static_cast<long>(rowBytes)) {
    std::memcpy(b.dest, b.src, rowBytes * static_cast<std::size_t>(b.height));
    return;
  }
  for (long y = 0; y < b.height; ++y) std::memcpy(b.dest + y * b.destPitch, b.src + y * b.srcPitch, rowBytes);
}

void CopyBlockKeyed(const PixelBlock& b, const DDCOLORKEY& key, VectorLevel level) {
  // Pixel values go up to the format's all-ones value: a range reaching past it ends
  // there, and one starting past it (or empty) leaves out no pixel.
  const std::uint32_t top = b.bytesPerPixel == 2 ? 0xFFFFu : b.bytesPerPixel == 3 ? 0xFFFFFFu : 0xFFFFFFFFu;
  const std::uint32_t high = std::min(key.dwColorSpaceHighValue, top);
  if (key.dwColorSpaceLowValue > high) return CopyBlock(b);
  const KeyRange range{key.dwColorSpaceLowValue, high - key.dwColorSpaceLowValue};
  const KeyedRow row = RowKernel(b.bytesPerPixel, level);
  for (long y = 0; y < b.height; ++y) row(b.src + y * b.srcPitch, b.dest + y * b.destPitch, b.width, range);
}

}  // namespace platform
