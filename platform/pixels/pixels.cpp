// Conversion between GDI colours and raw pixels, and single-pixel access to a PixelBuffer.
#include "platform/pixels/pixels.h"

#include <algorithm>
#include <cstring>

#include "platform/api/gdi.h"

namespace platform {
namespace {

struct Channel {
  int shift = 0;
  int bits = 0;  // 0: the layout has no such channel
};

// The position and width of a mask's lowest run of set bits.
Channel ChannelOf(DWORD mask) {
  Channel channel;
  if (mask == 0) return channel;
  while ((mask & 1u) == 0) {
    mask >>= 1;
    ++channel.shift;
  }
  while ((mask & 1u) != 0 && channel.bits < 32) {
    mask >>= 1;
    ++channel.bits;
  }
  return channel;
}

// Rescales a value of `from` bits to `to` bits: narrowing keeps the top bits, widening
// repeats them, so narrowing a widened value gives the value back.
std::uint32_t Rescale(std::uint32_t value, int from, int to) {
  if (to <= from) return value >> (from - to);
  std::uint32_t result = 0;
  int filled = 0;
  while (filled < to) {
    int take = to - filled < from ? to - filled : from;
    result = (result << take) | (value >> (from - take));
    filled += take;
  }
  return result;
}

std::uint32_t ChannelLowMask(int bits) {
  return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

std::uint32_t PackChannel(BYTE value, DWORD mask) {
  Channel c = ChannelOf(mask);
  if (c.bits == 0) return 0;
  return (Rescale(value, 8, c.bits) & ChannelLowMask(c.bits)) << c.shift;
}

BYTE UnpackChannel(std::uint32_t pixel, DWORD mask) {
  Channel c = ChannelOf(mask);
  if (c.bits == 0) return 0;
  return static_cast<BYTE>(Rescale((pixel >> c.shift) & ChannelLowMask(c.bits), c.bits, 8));
}

// The address of pixel (x, y), or null outside the buffer.
std::uint8_t* PixelAddress(const PixelBuffer& buffer, int x, int y, int bytes) {
  if (buffer.pixels == nullptr || bytes == 0 || x < 0 || y < 0 || x >= buffer.width || y >= buffer.height) {
    return nullptr;
  }
  return buffer.pixels + static_cast<std::ptrdiff_t>(y) * buffer.pitch +
         static_cast<std::ptrdiff_t>(x) * bytes;
}

}  // namespace

bool SameLayout(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
  return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
         a.dwBBitMask == b.dwBBitMask;
}

int BytesPerPixel(const DDPIXELFORMAT& format) {
  switch (format.dwRGBBitCount) {
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

std::uint32_t ColorToPixel(COLORREF color, const DDPIXELFORMAT& format) {
  return PackChannel(GetRValue(color), format.dwRBitMask) | PackChannel(GetGValue(color), format.dwGBitMask) |
         PackChannel(GetBValue(color), format.dwBBitMask);
}

COLORREF PixelToColor(std::uint32_t pixel, const DDPIXELFORMAT& format) {
  return RGB(UnpackChannel(pixel, format.dwRBitMask), UnpackChannel(pixel, format.dwGBitMask),
             UnpackChannel(pixel, format.dwBBitMask));
}

// Pixels are little-endian numbers of 2, 3 or 4 bytes; outside the buffer a read gives
// 0 and a write does nothing.
std::uint32_t ReadPixel(const PixelBuffer& buffer, int x, int y) {
  int bytes = BytesPerPixel(buffer.format);
  const std::uint8_t* p = PixelAddress(buffer, x, y, bytes);
  if (p == nullptr) return 0;
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// A 32-bit write stores all four bytes of value, so a value from ColorToPixel leaves the
// fourth byte 0.
void WritePixel(const PixelBuffer& buffer, int x, int y, std::uint32_t value) {
  int bytes = BytesPerPixel(buffer.format);
  std::uint8_t* p = PixelAddress(buffer, x, y, bytes);
  if (p == nullptr) return;
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void FillRow(const PixelBuffer& buffer, int x, int y, int count, std::uint32_t value) {
  const long first = std::max<long>(x, 0);
  const long last = std::min<long>(static_cast<long>(x) + count, buffer.width);  // one past the end
  const int bytes = BytesPerPixel(buffer.format);
  std::uint8_t* p = PixelAddress(buffer, static_cast<int>(first), y, bytes);
  if (p == nullptr || first >= last) return;
  const long n = last - first;
  switch (bytes) {
    case 2:
      for (long i = 0; i < n; ++i, p += 2) {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(p, &v, 2);
      }
      break;
    case 3:
      for (long i = 0; i < n; ++i, p += 3) {
        p[0] = static_cast<std::uint8_t>(value);
        p[1] = static_cast<std::uint8_t>(value >> 8);
        p[2] = static_cast<std::uint8_t>(value >> 16);
      }
      break;
    default:
      for (long i = 0; i < n; ++i, p += 4) std::memcpy(p, &value, 4);
      break;
  }
}

}  // namespace platform
