// GDI: memory device contexts and the bitmaps selected into them, bitmaps loaded from
// files, stretched copies, single pixels, stock objects and text. Every context draws
// into a PixelBuffer, so one copy routine serves surfaces and bitmaps alike.
#include "platform/api/gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/api/kernel.h"
#include "platform/pixels/text.h"
#include "platform/standin/bitmap_file.h"
#include "platform/standin/gdi_objects.h"
#include "platform/testing/faults.h"

using platform::PixelBuffer;

namespace {

DWORD LastErrorFor(platform::BitmapError error) {
  using platform::BitmapError;
  switch (error) {
    case BitmapError::None:
      return ERROR_SUCCESS;
    case BitmapError::Missing:
      return ERROR_FILE_NOT_FOUND;
    case BitmapError::FolderMissing:
      return ERROR_PATH_NOT_FOUND;
    case BitmapError::NotAFolder:
      return ERROR_DIRECTORY;
    case BitmapError::AccessDenied:
      return ERROR_ACCESS_DENIED;
    case BitmapError::TooManyFiles:
      return ERROR_TOO_MANY_OPEN_FILES;
    case BitmapError::Unreadable:
      return ERROR_READ_FAULT;
    case BitmapError::NotABitmap:
      return ERROR_BAD_FORMAT;
    case BitmapError::CutShort:
      return ERROR_HANDLE_EOF;
    case BitmapError::TooLarge:
      return ERROR_FILE_TOO_LARGE;
    case BitmapError::OutOfMemory:
      return ERROR_NOT_ENOUGH_MEMORY;
  }
  return ERROR_BAD_FORMAT;
}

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

// The source index each destination index samples, nearest neighbour at the centre of
// the destination pixel: srcStart + (2 * i + 1) * srcSize / (2 * destSize), stepped from
// one index to the next without dividing. All sizes positive, `first` not negative.
class SampleWalk {
 public:
  SampleWalk(long long first, long long destSize, long long srcStart, long long srcSize)
      : divisor_(2 * destSize),
        stepQuotient_(2 * srcSize / divisor_),
        stepRemainder_(2 * srcSize % divisor_),
        srcStart_(srcStart),
        quotient_((2 * first + 1) * srcSize / divisor_),
        remainder_((2 * first + 1) * srcSize % divisor_) {}

  long long index() const { return srcStart_ + quotient_; }

  void Next() {
    quotient_ += stepQuotient_;
    remainder_ += stepRemainder_;
    if (remainder_ >= divisor_) {
      remainder_ -= divisor_;
      ++quotient_;
    }
  }

 private:
  long long divisor_, stepQuotient_, stepRemainder_, srcStart_, quotient_, remainder_;
};

// Whether two buffers' memory overlaps.
bool ShareMemory(const PixelBuffer& a, const PixelBuffer& b) {
  auto begin = [](const PixelBuffer& p) { return reinterpret_cast<std::uintptr_t>(p.pixels); };
  auto end = [&](const PixelBuffer& p) { return begin(p) + static_cast<std::uintptr_t>(p.pitch) * p.height; };
  return begin(a) < end(b) && begin(b) < end(a);
}

// Copies the source rectangle over the destination rectangle (all sizes positive),
// nearest neighbour, clipped to both buffers. Distinct buffers are copied pixel by pixel
// with no memory of its own; when the two share memory the samples are read whole
// before the first write, which needs a buffer: false when it cannot be had.
bool StretchPixels(const PixelBuffer& dest, int x, int y, int width, int height, const PixelBuffer& src,
                   int srcX, int srcY, int srcWidth, int srcHeight) {
  const long long x0 = std::max<long long>(x, 0),
                  x1 = std::min<long long>(static_cast<long long>(x) + width, dest.width);
  const long long y0 = std::max<long long>(y, 0),
                  y1 = std::min<long long>(static_cast<long long>(y) + height, dest.height);
  if (x0 >= x1 || y0 >= y1) return true;
  const bool raw = platform::SameLayout(dest.format, src.format);

  // Calls visit(destX, destY, value) for every destination pixel inside the source.
  auto forEachSample = [&](auto visit) {
    SampleWalk row(y0 - y, height, srcY, srcHeight);
    for (long long dy = y0; dy < y1; ++dy, row.Next()) {
      if (row.index() < 0 || row.index() >= src.height) continue;
      SampleWalk column(x0 - x, width, srcX, srcWidth);
      for (long long dx = x0; dx < x1; ++dx, column.Next()) {
        if (column.index() < 0 || column.index() >= src.width) continue;
        const std::uint32_t p =
            platform::ReadPixel(src, static_cast<int>(column.index()), static_cast<int>(row.index()));
        visit(static_cast<int>(dx), static_cast<int>(dy),
              raw ? p : platform::ColorToPixel(platform::PixelToColor(p, src.format), dest.format));
      }
    }
  };

  if (!ShareMemory(dest, src)) {
    forEachSample([&](int dx, int dy, std::uint32_t value) { platform::WritePixel(dest, dx, dy, value); });
    return true;
  }
  std::vector<std::uint32_t> values;
  if (!platform::TryAssign(values, static_cast<std::size_t>((x1 - x0) * (y1 - y0)), std::uint32_t{0}))
    return false;
  std::size_t next = 0;
  forEachSample([&](int, int, std::uint32_t value) { values[next++] = value; });
  next = 0;
  forEachSample([&](int dx, int dy, std::uint32_t) { platform::WritePixel(dest, dx, dy, values[next++]); });
  return true;
}

bool Inside(const PixelBuffer& buffer, int x, int y) {
  return x >= 0 && y >= 0 && x < buffer.width && y < buffer.height;
}

// Reads a file named without a folder from the program's current folder or, where it is
// not there, from the installed files' folder; a file found only there is named on
// standard error the first time it is read. Where neither folder gives a picture, the
// current folder's answer stands.
std::optional<platform::DecodedBitmap> ReadProgramFile(const char* name, platform::BitmapError* why) {
  const std::filesystem::path folder = platform::FilesFolder();
  std::optional<platform::DecodedBitmap> decoded = platform::ReadBitmapFile((folder / name).c_str(), why);
  const std::string& installed = platform::InstalledFilesFolder();
  if (decoded || installed.empty() || std::filesystem::path(name).has_parent_path() ||
      (*why != platform::BitmapError::Missing && *why != platform::BitmapError::FolderMissing))
    return decoded;
  platform::BitmapError installedWhy = platform::BitmapError::None;
  const std::string path = (std::filesystem::path(installed) / name).string();
  decoded = platform::ReadBitmapFile(path.c_str(), &installedWhy);
  static std::set<std::string> named;
  if (decoded && named.insert(path).second)
    std::fprintf(stderr, "%s is not in %s: read the installed one in %s\n", name,
                 folder.empty() ? "the current folder" : folder.c_str(), installed.c_str());
  if (decoded) *why = installedWhy;
  return decoded;
}

}  // namespace

// Sets the last error on every call: ERROR_SUCCESS, or why nothing was loaded.
HANDLE LoadImage(HINSTANCE, const char* name, UINT type, int width, int height, UINT flags) {
  SetLastError(ERROR_SUCCESS);
  if (name == nullptr || type != IMAGE_BITMAP || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The program's module carries no bitmap resources, so only files can be found.
  if ((flags & LR_LOADFROMFILE) == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  platform::BitmapError why = platform::BitmapError::None;
  std::optional<platform::DecodedBitmap> decoded = ReadProgramFile(name, &why);
  if (!decoded) {
    SetLastError(LastErrorFor(why));
    return nullptr;
  }
  // At the file's own size the decoded pixels become the bitmap's; otherwise they are
  // stretched into a new bitmap and freed.
  const int bitmapWidth = width != 0 ? width : decoded->width;
  const int bitmapHeight = height != 0 ? height : decoded->height;
  if (bitmapWidth == decoded->width && bitmapHeight == decoded->height)
    return platform::AddBitmap(std::move(*decoded));
  HBITMAP bitmap = platform::AddBitmap(bitmapWidth, bitmapHeight);
  if (bitmap == nullptr) {
    SetLastError(bitmapWidth > platform::kMaxBitmapSide || bitmapHeight > platform::kMaxBitmapSide
                     ? ERROR_INVALID_PARAMETER
                     : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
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
  return StretchPixels(dest->target, x, y, width, height, src->target, srcX, srcY, srcWidth, srcHeight)
             ? TRUE
             : FALSE;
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
