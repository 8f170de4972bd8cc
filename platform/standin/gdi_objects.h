// What GDI handles point to, shared by DirectDraw's surfaces (their device contexts),
// the live counts and the rest of GDI. Every context draws into a PixelBuffer: a
// surface's memory, or the pixels of the bitmap selected into a memory context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/api/gdi.h"
#include "platform/pixels/pixels.h"
#include "platform/standin/bitmap_file.h"

struct GdiObject {
  enum class Kind { Bitmap, Brush, Font };
  Kind kind = Kind::Bitmap;
  bool stock = false;
  // Bitmaps: a DIB section of 0x00RRGGBB pixels, top row first, rows packed.
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  DeviceContext* selectedInto = nullptr;
};

struct DeviceContext {
  bool onSurface = false;
  platform::PixelBuffer target{};  // on a surface: its memory; in memory: the selected bitmap
  GdiObject* bitmap = nullptr;     // memory contexts only
  GdiObject* brush = nullptr;
  GdiObject* font = nullptr;
  int bkMode = OPAQUE;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
};

namespace platform {

// The layout of a bitmap's pixels as a PixelBuffer sees them.
DDPIXELFORMAT BitmapPixelFormat();

// The stock objects: WHITE_BRUSH, BLACK_BRUSH and SYSTEM_FONT, else null; and the 1 x 1
// bitmap a memory context starts with.
HGDIOBJ StockObject(int index);
HBITMAP DefaultBitmap();

// Handles made and not yet freed; stock objects are never among them, so a stale or
// foreign handle is recognised instead of followed.
bool IsLiveDeviceContext(HDC dc);
bool IsLiveGdiObject(HGDIOBJ object);
HDC AddDeviceContext();  // with the stock white brush and system font selected
void RemoveDeviceContext(HDC dc);
// A bitmap of black pixels; null for a side outside 1..kMaxBitmapSide or when memory runs out.
HBITMAP AddBitmap(int width, int height);
// A bitmap that takes over a decoded picture's pixels, so loading makes no second copy.
HBITMAP AddBitmap(DecodedBitmap&& decoded);
void RemoveGdiObject(HGDIOBJ object);

// A device context that draws straight into a surface's memory, for
// IDirectDrawSurface::GetDC; the surface keeps the memory valid until the context is
// released with ReleaseSurfaceDC.
HDC CreateSurfaceDC(const PixelBuffer& buffer);
void ReleaseSurfaceDC(HDC dc);

// Live GDI objects, for CountLiveObjects: device contexts (surface and memory ones) and
// bitmaps (stock objects are not counted).
std::size_t LiveDeviceContextCount();
std::size_t LiveGdiObjectCount();

}  // namespace platform
