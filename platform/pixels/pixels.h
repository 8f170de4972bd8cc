// Pixel memory as the platform's parts share it (a surface's memory, a bitmap's pixels,
// a host's frame), and the conversion between GDI colours and raw pixels.
#pragma once

#include <cstdint>

#include "platform/api/directdraw.h"
#include "platform/api/types.h"

namespace platform {

struct PixelBuffer {
  std::uint8_t* pixels;
  int width;
  int height;
  long pitch;
  DDPIXELFORMAT format;  // dwRGBBitCount 16, 24 or 32 and the RGB masks
};

// The raw pixel value for a GDI colour: each 8-bit channel keeps its top bits, so white
// is 0xFFFF in 5-6-5 and 0x7FFF in 5-5-5. Bits of no channel are 0.
std::uint32_t ColorToPixel(COLORREF color, const DDPIXELFORMAT& format);
// The GDI colour of a raw pixel, each channel widened by repeating its top bits, so
// that ColorToPixel(PixelToColor(p)) == p for every p with no bits outside the channels.
COLORREF PixelToColor(std::uint32_t pixel, const DDPIXELFORMAT& format);

// Bytes per pixel of a layout (2, 3 or 4), or 0 when pixels cannot be read in it.
int BytesPerPixel(const DDPIXELFORMAT& format);
// Whether two layouts hold the same pixels: the same bits per pixel and channel masks.
bool SameLayout(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b);

// 5-6-5, the layout the program's frames come in and every host shows.
inline constexpr DDPIXELFORMAT kFormat565{sizeof(DDPIXELFORMAT), DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F};

std::uint32_t ReadPixel(const PixelBuffer& buffer, int x, int y);
void WritePixel(const PixelBuffer& buffer, int x, int y, std::uint32_t value);
// Writes value into `count` pixels of row y from column x on, the part outside the
// buffer left out.
void FillRow(const PixelBuffer& buffer, int x, int y, int count, std::uint32_t value);

}  // namespace platform
