// Puts a finished 5-6-5 frame onto a screen's own pixel memory: converted to the screen's
// layout, scaled to fill the screen with its aspect kept and centred, black bars around it.
// The SDL host uses it for the window framebuffer, where no library converts for us.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Where a picture of the given size goes on a screen: as large as fits with its aspect
// kept, centred.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};
Placement FitPicture(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight);

// A screen's pixel memory. Layouts with a fast copy: 4 bytes per pixel with one 8-bit
// field per colour (any order; bits of no colour field are set to alphaMask, so a
// layout with alpha shows opaque), and 2 bytes in 5-6-5 itself.
struct ScreenBuffer {
  std::uint8_t* pixels = nullptr;
  long pitch = 0;
  int width = 0, height = 0;
  int bytesPerPixel = 0;
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};
bool HasFastCopy(const ScreenBuffer& screen);

// Copies frames of one size onto screen buffers of one size and layout. The first Copy
// into a buffer also paints its bars black; later ones write the picture only.
class ScreenCopier {
 public:
  // Sets the buffer the next Copy writes; cheap when only the memory differs from the last
  // one, as between the buffers a display server takes in turn. False when the screen's
  // layout has no fast copy (HasFastCopy).
  bool Prepare(const ScreenBuffer& screen, int frameWidth, int frameHeight);
  // frame: frameWidth x frameHeight 5-6-5 pixels, rows `pitch` bytes apart.
  void Copy(const std::uint8_t* frame, long pitch);
  const Placement& placement() const { return placement_; }

 private:
  template <typename Pixel>
  void CopyAs(const std::uint8_t* frame, long pitch);

  ScreenBuffer screen_;
  int frameWidth_ = 0, frameHeight_ = 0;
  Placement placement_;
  std::vector<const std::uint8_t*> barsPainted_;  // the buffers whose bars are black
  int redShift_ = 0, greenShift_ = 0, blueShift_ = 0;
  std::vector<int> sourceColumn_;   // frame column shown in each placed column
  std::vector<std::uint32_t> row_;  // one frame row in the screen's layout, when scaling
};

}  // namespace platform
