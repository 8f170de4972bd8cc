// Puts a finished 5-6-5 frame onto a screen's own pixel memory: converted to the screen's
// layout, scaled to fill the screen with its aspect kept and centred, black bars around it.
// The SDL host uses it for the window framebuffer, where no library converts for us.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/api/vector_level.h"

namespace platform {

// Where a picture of the given size goes on a screen: as large as fits with its aspect
// kept, centred.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};
Placement FitPicture(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight);

// A screen's pixel memory: 2, 3 or 4 bytes a pixel, a pixel's bytes its value's, low byte
// first, each colour one field of 1 to 16 bits (any order; bits of no colour field are set
// to alphaMask, so a layout with alpha shows opaque). 5-6-5 itself, and 8-bit fields from
// bit 16 down, are copied fastest.
struct ScreenBuffer {
  std::uint8_t* pixels = nullptr;
  long pitch = 0;
  int width = 0, height = 0;
  int bytesPerPixel = 0;
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};
// Whether the copy serves the screen's layout.
bool CanCopyTo(const ScreenBuffer& screen);

// A scaled copy picks the frame's pixels for each screen column 16 at once with AVX-512 or
// 8 with AVX2, each group permuted from one register of the row's pixels where its columns
// fit in one, else gathered; at any other vector level, one at a time.
// out[i] = row[columns[i]] for each i below count. Columns that grow (or shrink by little)
// take a register of pixels from the row at once: the row needs kPickSpare readable pixels
// past the last column picked.
constexpr int kPickSpare = 16;
void PickPixels(const std::uint32_t* row, const int* columns, int count, std::uint32_t* out,
                VectorLevel level);

// A rectangle of pixels; empty when it has no width or no height.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// Copies frames of one size onto screen buffers of one size and layout, each a frame
// newer than the last. It keeps, for each buffer, which frame it holds, and for the last
// few frames where each differed from the one before, so that a Copy writes only what
// differs from what the buffer holds: the frame's changes since then, however many frames
// went into other buffers meanwhile. The first Copy into a buffer (and one into a buffer
// too many frames behind) paints its bars black and copies the whole picture.
class ScreenCopier {
 public:
  // Sets the buffer the next Copy writes; cheap when only the memory differs from the last
  // one, as between the buffers a display server takes in turn. Any other change (a new
  // size or layout) forgets what every buffer holds. False for a layout the copy does
  // not serve (CanCopyTo).
  bool Prepare(const ScreenBuffer& screen, int frameWidth, int frameHeight);
  // frame: frameWidth x frameHeight 5-6-5 pixels, rows `pitch` bytes apart. Returns the
  // part of the screen where this frame differs from the one copied before it (all of it
  // for the first): what the display server needs to take from the buffer.
  PixelRect Copy(const std::uint8_t* frame, long pitch);
  const Placement& placement() const { return placement_; }

 private:
  static constexpr std::size_t kChangesKept = 4;
  struct Held {
    const std::uint8_t* pixels;
    std::uint64_t frame;  // the number of the frame it holds, from 1
  };

  PixelRect NoteChanges(const std::uint8_t* frame, long pitch);  // against last_
  PixelRect OnScreen(const PixelRect& inFrame) const;
  template <typename Pixel>
  void CopyAs(const std::uint8_t* frame, long pitch, const PixelRect& part, bool paintBars);

  ScreenBuffer screen_;
  int frameWidth_ = 0, frameHeight_ = 0;
  Placement placement_;
  bool as565_ = false, asXrgb_ = false;  // the layouts copied fastest
  // Each 5-6-5 field's values in the screen's field (red's with alphaMask).
  std::uint32_t red_[32] = {}, green_[64] = {}, blue_[32] = {};
  std::vector<int> sourceColumn_;    // frame column shown in each placed column
  std::vector<int> sourceRow_;       // frame row shown in each placed row
  std::vector<std::uint32_t> row_;   // one frame row in the screen's layout, when scaling
  std::vector<std::uint16_t> last_;  // the frame copied last
  std::uint64_t frames_ = 0;         // frames copied since the shape was set
  std::vector<PixelRect> changes_;   // in the frame: the last frames' changes, newest last
  std::vector<Held> held_;
  VectorLevel pick_ = VectorLevelInUse();
};

}  // namespace platform
