// A surface's pixels: rows in ordinary memory with a pitch that may exceed the row's own
// bytes, the source colour key they are copied with, the block copies between two of
// them, and the pattern a restored surface shows.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/api/directdraw.h"
#include "platform/pixels/pixels.h"

namespace platform {

class SurfaceMemory {
 public:
  SurfaceMemory(DWORD width, DWORD height, const DDPIXELFORMAT& format, long pitch);

  // Takes the memory, zero-filled; false when it cannot be had.
  bool Allocate();

  DWORD width() const { return width_; }
  DWORD height() const { return height_; }
  const DDPIXELFORMAT& format() const { return format_; }
  long pitch() const { return pitch_; }
  std::uint8_t* pixels() const { return memory_.get(); }
  PixelBuffer buffer() const;  // as a device context draws into it

  RECT Bounds() const { return RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)}; }
  bool Contains(const RECT& r) const;

  const DDCOLORKEY& key() const { return key_; }
  void SetKey(const DDCOLORKEY* key);  // null: no key

  // Copies `from` of source to `to`, a rectangle of the same size inside this memory;
  // keyed, the pixels of the source's key colour are left out, when the source has a key.
  void CopyFrom(const SurfaceMemory& source, const RECT& from, const RECT& to, bool keyed);
  // A flip: the two trade their pixels, which have the same size and layout.
  void SwapPixels(SurfaceMemory& other) { std::swap(memory_, other.memory_); }
  // Checks of magenta and green, eight pixels a side: plainly not a picture anyone drew,
  // so a surface restored but not refilled shows on the screen.
  void FillRestorePattern();

 private:
  struct FreeMemory {
    void operator()(std::uint8_t* memory) const { std::free(memory); }
  };
  using Memory = std::unique_ptr<std::uint8_t, FreeMemory>;

  std::uint8_t* PixelAt(LONG x, LONG y) const;

  DWORD width_;
  DWORD height_;
  DDPIXELFORMAT format_;
  long pitch_;
  Memory memory_;
  bool hasKey_ = false;
  DDCOLORKEY key_{};
};

}  // namespace platform
