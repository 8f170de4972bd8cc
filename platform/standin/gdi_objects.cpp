// The registry of live device contexts and GDI objects, the stock objects, and the
// contexts that surfaces hand out.
#include "platform/standin/gdi_objects.h"

#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/standin/call_hooks.h"

namespace platform {
namespace {

// Keeps the drawing objects behind GDI handles. A handle is the object's own address, and two maps
// keyed by that address own the contexts and bitmaps, so a handle can be checked by lookup before
// it is followed. Stock brushes, the font and the default bitmap live outside those maps and are
// never freed through them. Surfaces get their contexts from the same registry, marked so that
// their release leaves memory contexts alone.
GdiObject MakeStock(GdiObject::Kind kind) {
  GdiObject object;
  object.kind = kind;
  object.stock = true;
  return object;
}

GdiObject whiteBrush = MakeStock(GdiObject::Kind::Brush);
GdiObject blackBrush = MakeStock(GdiObject::Kind::Brush);
GdiObject systemFont = MakeStock(GdiObject::Kind::Font);

// Shared by every memory context that has no bitmap of its own selected; drawing into it
// is harmless.
GdiObject& DefaultBitmapObject() {
  static GdiObject bitmap = [] {
    GdiObject object = MakeStock(GdiObject::Kind::Bitmap);
    object.width = 1;
    object.height = 1;
    object.pixels.assign(1, 0);
    return object;
  }();
  return bitmap;
}

std::unordered_map<HDC, std::unique_ptr<DeviceContext>>& Contexts() {
  static std::unordered_map<HDC, std::unique_ptr<DeviceContext>> contexts;
  return contexts;
}

std::unordered_map<HGDIOBJ, std::unique_ptr<GdiObject>>& Objects() {
  static std::unordered_map<HGDIOBJ, std::unique_ptr<GdiObject>> objects;
  return objects;
}

}  // namespace

DDPIXELFORMAT BitmapPixelFormat() {
  return DDPIXELFORMAT{32, DDPF_RGB, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
}

HGDIOBJ StockObject(int index) {
  switch (index) {
    case WHITE_BRUSH:
      return &whiteBrush;
    case BLACK_BRUSH:
      return &blackBrush;
    case SYSTEM_FONT:
      return &systemFont;
    default:
      return nullptr;
  }
}

HBITMAP DefaultBitmap() {
  return &DefaultBitmapObject();
}

bool IsLiveDeviceContext(HDC dc) {
  return dc != nullptr && Contexts().contains(dc);
}

bool IsLiveGdiObject(HGDIOBJ object) {
  return object != nullptr && Objects().contains(object);
}

// The raw pointer is read before the move, which empties the unique_ptr. Target and bitmap stay
// unset here; the caller supplies them, as CreateSurfaceDC does with target.
HDC AddDeviceContext() {
  auto context = std::make_unique<DeviceContext>();
  context->brush = &whiteBrush;
  context->font = &systemFont;
  HDC dc = context.get();
  Contexts().emplace(dc, std::move(context));
  return dc;
}

void RemoveDeviceContext(HDC dc) {
  Contexts().erase(dc);
}

HBITMAP AddBitmap(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
  DecodedBitmap black{width, height, {}};
  // Widening both sides before multiplying keeps the product in std::size_t; a 3 x 2 bitmap asks
  // for 6 pixels.
  if (!TryAssign(black.pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                 std::uint32_t{0})) {
    return nullptr;
  }
  return AddBitmap(std::move(black));
}

// Does no size check of its own, so width times height must already match the number of pixels
// handed over.
HBITMAP AddBitmap(DecodedBitmap&& decoded) {
  auto object = std::make_unique<GdiObject>();
  object->width = decoded.width;
  object->height = decoded.height;
  object->pixels = std::move(decoded.pixels);
  HBITMAP bitmap = object.get();
  Objects().emplace(bitmap, std::move(object));
  return bitmap;
}

void RemoveGdiObject(HGDIOBJ object) {
  Objects().erase(object);
}

HDC CreateSurfaceDC(const PixelBuffer& buffer) {
  // Zero bytes per pixel marks a format that cannot be drawn into. The pitch must cover a whole
  // row: 640 pixels of 2 bytes need at least 1280.
  int bytes = BytesPerPixel(buffer.format);
  if (buffer.pixels == nullptr || bytes == 0 || buffer.width < 1 || buffer.height < 1 ||
      buffer.pitch < static_cast<long>(buffer.width) * bytes) {
    return nullptr;
  }
  HDC dc = AddDeviceContext();
  dc->onSurface = true;
  dc->target = buffer;
  return dc;
}

void ReleaseSurfaceDC(HDC dc) {
  // The liveness lookup comes first, so a stale handle is never dereferenced to read onSurface.
  if (IsLiveDeviceContext(dc) && dc->onSurface) RemoveDeviceContext(dc);
}

std::size_t LiveDeviceContextCount() {
  return Contexts().size();
}

std::size_t LiveGdiObjectCount() {
  return Objects().size();
}

}  // namespace platform
