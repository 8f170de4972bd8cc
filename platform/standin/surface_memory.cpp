// A surface's pixels, its colour key and the block copies between surfaces.
#include "platform/standin/surface_memory.h"

#include <cstring>

#include "platform/pixels/block_copy.h"
#include "platform/standin/call_hooks.h"

namespace platform {
namespace {

// Serves as both the alignment and the unit the byte count is rounded up to, because
// std::aligned_alloc wants a size that is a multiple of its alignment.
constexpr std::size_t kAlignment = 64;

}  // namespace

SurfaceMemory::SurfaceMemory(DWORD width, DWORD height, const DDPIXELFORMAT& format, long pitch)
    : width_(width), height_(height), format_(format), pitch_(pitch) {}

bool SurfaceMemory::Allocate() {
  if (!AllocationAllowed()) return false;
  // Zero-filled and 64-byte aligned (a cache line, the widest vector's reach), so rows
  // are aligned too wherever the pitch is a multiple of 64.
  const std::size_t bytes =
      (static_cast<std::size_t>(height_) * static_cast<std::size_t>(pitch_) + kAlignment - 1) / kAlignment *
      kAlignment;
  // Three rows of pitch 100 need 300 bytes, which the rounding turns into 320. The block stays in
  // a local until it is zeroed, so a failure leaves the pixels held before untouched.
  Memory memory(static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, bytes)));
  if (!memory) return false;
  std::memset(memory.get(), 0, bytes);
  memory_ = std::move(memory);
  return true;
}

PixelBuffer SurfaceMemory::buffer() const {
  return PixelBuffer{memory_.get(), static_cast<int>(width_), static_cast<int>(height_), pitch_, format_};
}

// Right and bottom are exclusive: on a width of 640, right 640 passes and 641 fails. Empty and
// inverted rectangles are refused. Both sides are widened to 64 bits so that signed LONG and
// unsigned DWORD compare by value.
bool SurfaceMemory::Contains(const RECT& r) const {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         static_cast<std::int64_t>(r.right) <= static_cast<std::int64_t>(width_) &&
         static_cast<std::int64_t>(r.bottom) <= static_cast<std::int64_t>(height_);
}

void SurfaceMemory::SetKey(const DDCOLORKEY* key) {
  // This flag, not the value in key_, tells CopyFrom whether there is a key.
  hasKey_ = key != nullptr;
  key_ = key ? *key : DDCOLORKEY{};
}

// Nothing is clipped or checked here, so both rectangles must already lie inside their surfaces.
// The size comes from `to` and the pixel width from this format, which the source has to share.
void SurfaceMemory::CopyFrom(const SurfaceMemory& source, const RECT& from, const RECT& to, bool keyed) {
  const PixelBlock block{source.PixelAt(from.left, from.top),
                         source.pitch_,
                         PixelAt(to.left, to.top),
                         pitch_,
                         to.right - to.left,
                         to.bottom - to.top,
                         platform::BytesPerPixel(format_)};
  if (keyed && source.hasKey_)
    CopyBlockKeyed(block, source.key_);
  else
    CopyBlock(block);
}

void SurfaceMemory::FillRestorePattern() {
  const std::uint32_t magenta = format_.dwRBitMask | format_.dwBBitMask;
  const std::uint32_t green = format_.dwGBitMask;
  const PixelBuffer pixels = buffer();
  for (DWORD y = 0; y < height_; ++y) {
    std::memset(PixelAt(0, static_cast<LONG>(y)), 0, static_cast<std::size_t>(pitch_));
    // The parity of the block column plus the block row picks the colour: (0,0) gives 0, magenta;
    // (8,0) gives 1, green; (8,8) gives 2, magenta again.
    for (DWORD x = 0; x < width_; x += 8)
      FillRow(pixels, static_cast<int>(x), static_cast<int>(y), 8, ((x / 8 + y / 8) & 1) ? green : magenta);
  }
}

std::uint8_t* SurfaceMemory::PixelAt(LONG x, LONG y) const {
  return memory_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_) +
         static_cast<std::size_t>(x) * platform::BytesPerPixel(format_);
}

}  // namespace platform
