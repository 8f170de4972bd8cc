// GDI: memory device contexts and the bitmaps selected into them, bitmaps loaded from
// files, stretched copies, single pixels, stock objects and text. Every context draws
// into a PixelBuffer, so one copy routine serves surfaces and bitmaps alike.
#include "platform/gdi.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bitmap_file.h"
#include "platform/gdi_objects.h"
#include "platform/text.h"

using platform::PixelBuffer;

namespace {

bool IsStock(HGDIOBJ object) {
  return object != nullptr &&
         (object == platform::StockObject(WHITE_BRUSH) || object == platform::StockObject(BLACK_BRUSH) ||
          object == platform::StockObject(SYSTEM_FONT) || object == platform::DefaultBitmap());
}

bool IsKnownObject(HGDIOBJ object) {
  return IsStock(object) || platform::IsLiveGdiObject(object);
}

// Packed rows of 0x00RRGGBB pixels, as bitmaps and decoded files hold them.
PixelBuffer PackedBuffer(std::vector<std::uint32_t>& pixels, int width, int height) {
  return PixelBuffer{reinterpret_cast<std::uint8_t*>(pixels.data()), width, height,
                     static_cast<long>(width) * 4, platform::BitmapPixelFormat()};
}

PixelBuffer BitmapBuffer(HBITMAP bitmap) {
  return PackedBuffer(bitmap->pixels, bitmap->width, bitmap->height);
}

// Makes the memory context draw into bitmap; the stock default bitmap may sit in many
// contexts at once, any other bitmap in one.
void SelectBitmap(HDC dc, HBITMAP bitmap) {
  if (dc->bitmap != nullptr && !dc->bitmap->stock) dc->bitmap->selectedInto = nullptr;
  dc->bitmap = bitmap;
  if (!bitmap->stock) bitmap->selectedInto = dc;
  dc->target = BitmapBuffer(bitmap);
}

bool SameLayout(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
  return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
         a.dwBBitMask == b.dwBBitMask;
}

// For each destination index 0..count-1 from `first` on, the source index it samples
// (nearest neighbour at the centre of the destination pixel), or -1 outside the source.
std::vector<long long> Samples(long long first, long long count, long long destSize, long long srcStart,
                               long long srcSize, long long srcLimit) {
  std::vector<long long> samples(static_cast<std::size_t>(count));
  for (long long i = 0; i < count; ++i) {
    const long long s = srcStart + ((2 * (first + i) + 1) * srcSize) / (2 * destSize);
    samples[static_cast<std::size_t>(i)] = s >= 0 && s < srcLimit ? s : -1;
  }
  return samples;
}

// Copies the source rectangle over the destination rectangle (all sizes positive),
// nearest neighbour, clipped to both buffers. The source is read whole before the first
// write, so the two may share memory.
void StretchPixels(const PixelBuffer& dest, int x, int y, int width, int height, const PixelBuffer& src,
                   int srcX, int srcY, int srcWidth, int srcHeight) {
  const long long x0 = std::max<long long>(x, 0),
                  x1 = std::min<long long>(static_cast<long long>(x) + width, dest.width);
  const long long y0 = std::max<long long>(y, 0),
                  y1 = std::min<long long>(static_cast<long long>(y) + height, dest.height);
  if (x0 >= x1 || y0 >= y1) return;
  const std::vector<long long> columns = Samples(x0 - x, x1 - x0, width, srcX, srcWidth, src.width);
  const std::vector<long long> rows = Samples(y0 - y, y1 - y0, height, srcY, srcHeight, src.height);

  const bool raw = SameLayout(dest.format, src.format);
  std::vector<std::uint32_t> values(columns.size() * rows.size());
  for (std::size_t j = 0; j < rows.size(); ++j) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (rows[j] < 0 || columns[i] < 0) continue;
      const std::uint32_t p =
          platform::ReadPixel(src, static_cast<int>(columns[i]), static_cast<int>(rows[j]));
      values[j * columns.size() + i] =
          raw ? p : platform::ColorToPixel(platform::PixelToColor(p, src.format), dest.format);
    }
  }
  for (std::size_t j = 0; j < rows.size(); ++j) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (rows[j] < 0 || columns[i] < 0) continue;
      platform::WritePixel(dest, static_cast<int>(x0 + static_cast<long long>(i)),
                           static_cast<int>(y0 + static_cast<long long>(j)), values[j * columns.size() + i]);
    }
  }
}

bool Inside(const PixelBuffer& buffer, int x, int y) {
  return x >= 0 && y >= 0 && x < buffer.width && y < buffer.height;
}

}  // namespace

HANDLE LoadImage(HINSTANCE, const char* name, UINT type, int width, int height, UINT flags) {
  if (name == nullptr || type != IMAGE_BITMAP || width < 0 || height < 0) return nullptr;
  // The program's module carries no bitmap resources, so only files can be found.
  if ((flags & LR_LOADFROMFILE) == 0) return nullptr;
  std::optional<platform::DecodedBitmap> decoded = platform::ReadBitmapFile(name);
  if (!decoded) return nullptr;
  HBITMAP bitmap =
      platform::AddBitmap(width != 0 ? width : decoded->width, height != 0 ? height : decoded->height);
  if (bitmap == nullptr) return nullptr;
  const PixelBuffer file = PackedBuffer(decoded->pixels, decoded->width, decoded->height);
  StretchPixels(BitmapBuffer(bitmap), 0, 0, bitmap->width, bitmap->height, file, 0, 0, file.width,
                file.height);
  return bitmap;
}

HDC CreateCompatibleDC(HDC dc) {
  if (dc != nullptr && !platform::IsLiveDeviceContext(dc)) return nullptr;
  HDC memory = platform::AddDeviceContext();
  SelectBitmap(memory, platform::DefaultBitmap());
  return memory;
}

// Frees a memory context; the bitmap selected into it is not freed, only let go.
BOOL DeleteDC(HDC dc) {
  if (!platform::IsLiveDeviceContext(dc) || dc->onSurface) return FALSE;
  if (!dc->bitmap->stock) dc->bitmap->selectedInto = nullptr;
  platform::RemoveDeviceContext(dc);
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!platform::IsLiveDeviceContext(dc) || !IsKnownObject(object)) return nullptr;
  HGDIOBJ previous = nullptr;
  switch (object->kind) {
    case GdiObject::Kind::Bitmap:
      if (dc->onSurface || (object->selectedInto != nullptr && object->selectedInto != dc)) return nullptr;
      previous = dc->bitmap;
      SelectBitmap(dc, object);
      break;
    case GdiObject::Kind::Brush:
      previous = dc->brush;
      dc->brush = object;
      break;
    case GdiObject::Kind::Font:
      previous = dc->font;
      dc->font = object;
      break;
  }
  return previous;
}

// Stock objects are never freed; a bitmap selected into a context is refused.
BOOL DeleteObject(HGDIOBJ object) {
  if (IsStock(object)) return TRUE;
  if (!platform::IsLiveGdiObject(object) || object->selectedInto != nullptr) return FALSE;
  platform::RemoveGdiObject(object);
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
  if (!IsKnownObject(object) || object->kind != GdiObject::Kind::Bitmap) return 0;
  constexpr int kBytes = static_cast<int>(sizeof(BITMAP));
  if (buffer == nullptr) return kBytes;
  if (size < kBytes) return 0;
  BITMAP* info = static_cast<BITMAP*>(buffer);
  info->bmType = 0;
  info->bmWidth = object->width;
  info->bmHeight = object->height;
  info->bmWidthBytes = object->width * 4;
  info->bmPlanes = 1;
  info->bmBitsPixel = 32;
  info->bmBits = object->pixels.data();
  return kBytes;
}

HGDIOBJ GetStockObject(int index) {
  return platform::StockObject(index);
}

// Sizes of 0 copy nothing; negative sizes (mirrored copies) are not supported.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  if (!platform::IsLiveDeviceContext(dest) || !platform::IsLiveDeviceContext(src) || rop != SRCCOPY)
    return FALSE;
  if (width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0) return FALSE;
  if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return TRUE;
  StretchPixels(dest->target, x, y, width, height, src->target, srcX, srcY, srcWidth, srcHeight);
  return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  if (!platform::IsLiveDeviceContext(dc) || !Inside(dc->target, x, y)) return CLR_INVALID;
  return platform::PixelToColor(platform::ReadPixel(dc->target, x, y), dc->target.format);
}

// Returns the colour the pixel really got, after conversion to the target's layout.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  if (!platform::IsLiveDeviceContext(dc) || !Inside(dc->target, x, y)) return CLR_INVALID;
  const std::uint32_t value = platform::ColorToPixel(color, dc->target.format);
  platform::WritePixel(dc->target, x, y, value);
  return platform::PixelToColor(value, dc->target.format);
}

int SetBkMode(HDC dc, int mode) {
  if (!platform::IsLiveDeviceContext(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->bkMode, mode);
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!platform::IsLiveDeviceContext(dc)) return CLR_INVALID;
  return std::exchange(dc->textColor, color);
}

// Opaque mode fills the line's box behind the glyphs with the background colour (white).
BOOL TextOut(HDC dc, int x, int y, const char* text, int length) {
  if (!platform::IsLiveDeviceContext(dc) || length < 0 || (text == nullptr && length > 0)) return FALSE;
  const DDPIXELFORMAT& format = dc->target.format;
  std::optional<std::uint32_t> background;
  if (dc->bkMode == OPAQUE) background = platform::ColorToPixel(dc->bkColor, format);
  const std::string_view line = length > 0 ? std::string_view(text, static_cast<std::size_t>(length)) : "";
  return platform::DrawDefaultFontText(dc->target, x, y, line, platform::ColorToPixel(dc->textColor, format),
                                       background)
             ? TRUE
             : FALSE;
}
