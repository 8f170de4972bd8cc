// GDI over pixel memory: colour conversion, pixel access, stretched copies, single
// pixels, text, and the lifetimes of contexts and objects.
#include "platform/api/gdi.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/pixels/pixels.h"
#include "platform/pixels/text.h"
#include "platform/standin/diagnostics.h"
#include "platform/standin/gdi_objects.h"
#include "tests/support/emulator.h"
#include "tests/support/pixel_formats.h"
#include "tools/bmp_writer.h"

namespace {

using testing_support::kFormat24;
using testing_support::kFormat32;
using testing_support::kFormat555;
using testing_support::kFormat565;

using platform::PixelBuffer;

// Filler for the padding. A stray write shows only where it changes a byte, so a test colour that
// contained this value could hide one.
constexpr std::uint8_t kGuard = 0xA5;
// Six bytes hold three 16-bit pixels, so a small overrun lands in memory the test owns. They also
// leave 32-bit rows off four-byte boundaries: three such pixels take 12 bytes, the pitch is 18,
// and row 1 starts at offset 18.
constexpr long kPadding = 6;

// Surface-like memory: rows padded past their pixels with guard bytes that no drawing may touch.
struct TestSurface {
  // Guard bytes go everywhere first, then the pixels are overwritten one by one through
  // WritePixel, which leaves the guards only in the padding. A 3 x 2 surface at 16 bits has 6
  // bytes of pixels per row, a pitch of 12 and 24 bytes in all.
  TestSurface(int width, int height, const DDPIXELFORMAT& format, std::uint32_t fill,
              long padding = kPadding) {
    const long bytes = format.dwRGBBitCount / 8;
    rowBytes = width * bytes;
    memory.assign(static_cast<std::size_t>((rowBytes + padding) * height), kGuard);
    // The vector must already have its full size here, because the buffer keeps a raw pointer into
    // it.
    buffer = PixelBuffer{memory.data(), width, height, rowBytes + padding, format};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) platform::WritePixel(buffer, x, y, fill);
    }
  }
  std::uint32_t at(int x, int y) const { return platform::ReadPixel(buffer, x, y); }
  // Walks each row from the end of its pixels to the pitch, the last row included. With a padding
  // of 0 there is nothing to walk and the result is true.
  bool GuardsIntact() const {
    for (int y = 0; y < buffer.height; ++y) {
      for (long i = rowBytes; i < buffer.pitch; ++i) {
        if (memory[static_cast<std::size_t>(y * buffer.pitch + i)] != kGuard) return false;
      }
    }
    return true;
  }

  // Owns the bytes that buffer points into. Do not resize it or copy the surface: a copy's buffer
  // would still point at the original's memory.
  std::vector<std::uint8_t> memory;
  // Bytes of pixels in a row, without the padding; buffer.pitch is the distance between rows.
  long rowBytes = 0;
  PixelBuffer buffer{};
};

// A COLORREF keeps red in its lowest byte, so 0x0000FFFF is yellow, while the pixel formats here
// put red at the top. Both orders appear in the table, so swapped channels would show.
TEST(PixelConversion, ColorToPixelKeepsEachChannelsTopBits) {
  struct Case {
    const char* name;
    DDPIXELFORMAT format;
    COLORREF color;
    std::uint32_t pixel;
  };
  // The mixed colour in 5-6-5: 0x12 >> 3 is 2, 0x34 >> 2 is 13 and 0x56 >> 3 is 10, which pack as
  // 0x1000 + 0x01A0 + 0x000A = 0x11AA. In 5-5-5 green also loses three bits, 0x34 >> 3 is 6,
  // giving 0x0800 + 0x00C0 + 0x000A = 0x08CA.
  const Case cases[] = {
      {"5-6-5 white", kFormat565, RGB(255, 255, 255), 0xFFFF},
      {"5-6-5 yellow", kFormat565, 0x0000FFFF, 0xFFE0},
      {"5-6-5 mixed", kFormat565, RGB(0x12, 0x34, 0x56), 0x11AA},
      {"5-6-5 low bits dropped", kFormat565, RGB(0x07, 0x03, 0x07), 0x0000},
      {"5-5-5 white", kFormat555, RGB(255, 255, 255), 0x7FFF},
      {"5-5-5 yellow", kFormat555, 0x0000FFFF, 0x7FE0},
      {"5-5-5 mixed", kFormat555, RGB(0x12, 0x34, 0x56), 0x08CA},
      {"24 white", kFormat24, RGB(255, 255, 255), 0xFFFFFF},
      {"24 mixed", kFormat24, RGB(0x12, 0x34, 0x56), 0x123456},
      {"32 mixed, flag byte ignored", kFormat32, 0xFF000000u | RGB(0x12, 0x34, 0x56), 0x123456},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ColorToPixel(c.color, c.format), c.pixel) << c.name;
  }
}

// Widening has to map full channels to 255 and still return to the same pixel. Blue 10 of 31
// becomes 0x52, that is 10 << 3 with its own top bits 10 >> 2 filled in below; shifting it back by
// three gives 10 again.
TEST(PixelConversion, PixelToColorWidensSoThatConversionRoundTrips) {
  EXPECT_EQ(platform::PixelToColor(0xFFFF, kFormat565), RGB(255, 255, 255));
  EXPECT_EQ(platform::PixelToColor(0x7FFF, kFormat555), RGB(255, 255, 255));
  EXPECT_EQ(platform::PixelToColor(0x11AA, kFormat565), RGB(0x10, 0x34, 0x52));
  EXPECT_EQ(platform::PixelToColor(0x123456, kFormat32), RGB(0x12, 0x34, 0x56));
  for (const DDPIXELFORMAT& format : {kFormat555, kFormat565, kFormat24, kFormat32}) {
    const std::uint32_t channels = format.dwRBitMask | format.dwGBitMask | format.dwBBitMask;
    // 16-bit formats are tried with each value. For the larger ones a step of 997 keeps the run
    // short, about 16,800 pixels, and as an odd number it still varies the low bits of the
    // channels.
    const std::uint32_t step = format.dwRGBBitCount == 16 ? 1 : 997;
    for (std::uint32_t p = 0; p <= channels; p += step) {
      // Bits outside the three masks carry no colour and could not survive the round trip, so such
      // values are left out.
      if ((p & ~channels) != 0) continue;
      // ASSERT ends the test at the first bad pixel; EXPECT could print thousands of failures from
      // this loop.
      ASSERT_EQ(platform::ColorToPixel(platform::PixelToColor(p, format), format), p)
          << "pixel " << p << " in " << format.dwRGBBitCount << " bits";
    }
  }
}

// Checks the raw bytes as well as the value read back, since a reader and a writer that shared the
// same wrong byte order would agree with each other.
TEST(PixelAccess, ReadsAndWritesLittleEndianPixelsWithinTheBuffer) {
  TestSurface s16(3, 2, kFormat565, 0);
  platform::WritePixel(s16.buffer, 1, 1, 0xABCD);
  // Pixel (1, 1) starts one pitch plus one 2-byte pixel into the memory, and its low byte comes
  // first.
  EXPECT_EQ(s16.memory[static_cast<std::size_t>(s16.buffer.pitch + 2)], 0xCD);
  EXPECT_EQ(s16.memory[static_cast<std::size_t>(s16.buffer.pitch + 3)], 0xAB);
  EXPECT_EQ(s16.at(1, 1), 0xABCDu);

  TestSurface s24(3, 2, kFormat24, 0);
  platform::WritePixel(s24.buffer, 2, 0, 0x123456);
  // Pixel 2 of a 24-bit row starts at byte 2 * 3 = 6 and takes three bytes, blue first.
  EXPECT_EQ(std::vector<std::uint8_t>(s24.memory.begin() + 6, s24.memory.begin() + 9),
            (std::vector<std::uint8_t>{0x56, 0x34, 0x12}));
  EXPECT_EQ(s24.at(2, 0), 0x123456u);

  // Filled with all ones because the white written next is 0x00FFFFFF: the fourth byte has to end
  // up zero, which shows that a write stores the whole four bytes.
  TestSurface s32(3, 2, kFormat32, 0xFFFFFFFF);
  platform::WritePixel(s32.buffer, 0, 1, platform::ColorToPixel(RGB(255, 255, 255), kFormat32));
  const auto* p = &s32.memory[static_cast<std::size_t>(s32.buffer.pitch)];
  EXPECT_EQ(std::vector<std::uint8_t>(p, p + 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x00}));

  // Positions one step outside each edge must be ignored when written and read as 0. The whole
  // memory is compared, so a pixel wrongly stored in the padding or at the start of the next row
  // is noticed too.
  for (TestSurface* s : {&s16, &s24, &s32}) {
    const std::vector<std::uint8_t> before = s->memory;
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {3, 1}}) {
      platform::WritePixel(s->buffer, x, y, 0x77777777);
      EXPECT_EQ(platform::ReadPixel(s->buffer, x, y), 0u);
    }
    EXPECT_EQ(s->memory, before);
  }
}

// Every test on this fixture is also a leak check: the numbers of live contexts and objects must
// be back at their starting values when it ends. A test therefore has to release whatever it
// creates, also when it is about something else.
class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counts are compared with the state at the start, not with zero, so objects that already live
    // in the process do not matter.
    contexts_ = platform::LiveDeviceContextCount();
    objects_ = platform::LiveGdiObjectCount();
    std::string pattern = ::testing::TempDir() + "gdi_test_XXXXXX";
    // mkdtemp replaces the X characters inside the string itself, so the pattern must be writable
    // and holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    EXPECT_EQ(platform::LiveDeviceContextCount(), contexts_);
    EXPECT_EQ(platform::LiveGdiObjectCount(), objects_);
  }

  // Goes through a real file so that LoadImage is exercised as well. Each call overwrites the same
  // picture.bmp in the test's own folder. The check is an EXPECT because ASSERT can only be used
  // in functions that return void.
  HBITMAP LoadPicture(const bmp::Image& image) {
    const std::string path = (folder_ / "picture.bmp").string();
    EXPECT_TRUE(bmp::WriteFile24(path, image));
    return static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  }

  // A memory context with a loaded picture selected, undone by Release.
  struct Memory {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // What the bitmap displaced in the context; Release needs it to put the context back as it
    // was.
    HGDIOBJ previous = nullptr;
  };
  // Creates the bitmap and a memory context and joins them. The caller must pass the result to
  // Release, or TearDown reports both as leaked.
  Memory OpenPicture(const bmp::Image& image) {
    Memory m;
    m.bitmap = LoadPicture(image);
    m.dc = CreateCompatibleDC(nullptr);
    EXPECT_NE(m.bitmap, nullptr);
    EXPECT_NE(m.dc, nullptr);
    m.previous = SelectObject(m.dc, m.bitmap);
    EXPECT_NE(m.previous, nullptr);
    return m;
  }
  // The order matters: DeleteObject refuses a bitmap that is still selected, so it is taken out of
  // the context first and deleted last.
  static void Release(const Memory& m) {
    SelectObject(m.dc, m.previous);
    EXPECT_TRUE(DeleteDC(m.dc));
    EXPECT_TRUE(DeleteObject(m.bitmap));
  }

  std::size_t contexts_ = 0;
  std::size_t objects_ = 0;
  std::filesystem::path folder_;
};

// Each of the four source pixels becomes a 2 x 2 block, and the rest of the surface must keep its
// fill.
TEST_F(GdiTest, StretchBltScalesUpOntoASurfaceAndTouchesNothingElse) {
  bmp::Image picture(2, 2);
  // Pixels are 0xRRGGBB, top row first: red and green above blue and white.
  picture.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const std::uint32_t expected[2][2] = {{0xF800, 0x07E0}, {0x001F, 0xFFFF}};
  Memory m = OpenPicture(picture);
  TestSurface surface(8, 6, kFormat565, 0x1234);
  HDC dc = platform::CreateSurfaceDC(surface.buffer);
  ASSERT_NE(dc, nullptr);

  EXPECT_TRUE(StretchBlt(dc, 1, 1, 4, 4, m.dc, 0, 0, 2, 2, SRCCOPY));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
      // Undoes the offset of 1 and the doubling. Destination (3, 2) gives row (2 - 1) / 2 = 0 and
      // column (3 - 1) / 2 = 1, which is green, 0x07E0.
      EXPECT_EQ(surface.at(x, y), inside ? expected[(y - 1) / 2][(x - 1) / 2] : 0x1234u) << x << "," << y;
    }
  }
  EXPECT_TRUE(surface.GuardsIntact());
  platform::ReleaseSurfaceDC(dc);
  Release(m);
}

// Clipping must not change the scale: which source pixel a destination pixel takes follows from
// the full rectangles, not from the parts that remain visible.
TEST_F(GdiTest, StretchBltClipsToTheDestinationAndTheSource) {
  bmp::Image picture(2, 2);
  picture.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  Memory m = OpenPicture(picture);
  TestSurface surface(8, 6, kFormat565, 0x1234);
  HDC dc = platform::CreateSurfaceDC(surface.buffer);

  // Hangs off the left and bottom edges: only the green quadrant's visible part lands.
  EXPECT_TRUE(StretchBlt(dc, -2, 4, 4, 4, m.dc, 0, 0, 2, 2, SRCCOPY));
  // Source rectangle one column past the bitmap: its half of the destination stays.
  EXPECT_TRUE(StretchBlt(dc, 4, 0, 4, 2, m.dc, 1, 0, 2, 2, SRCCOPY));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      std::uint32_t want = 0x1234;
      // The destination spans columns -2 to 1 and rows 4 to 7. Visible column 0 is the third of
      // four, so it takes source column 1, and rows 4 and 5 take source row 0: green.
      if (x < 2 && y >= 4) want = 0x07E0;
      // Source columns 1 and 2 spread over destination columns 4 to 7. Columns 4 and 5 take column
      // 1, green above white; columns 6 and 7 would need column 2, which the bitmap does not have.
      if (x >= 4 && x < 6 && y < 2) want = y == 0 ? 0x07E0 : 0xFFFF;
      EXPECT_EQ(surface.at(x, y), want) << x << "," << y;
    }
  }
  EXPECT_TRUE(surface.GuardsIntact());
  platform::ReleaseSurfaceDC(dc);
  Release(m);
}

// Leaves the rounding open: any source pixel that overlaps the destination pixel is accepted.
// Scaling 7 to 3, destination pixel 1 covers source 2.33 to 4.67, so source columns 2, 3 and 4 all
// pass.
TEST_F(GdiTest, StretchBltTakesForEachPixelASourcePixelItCovers) {
  struct Case {
    int srcWidth, destWidth;
  };
  for (const Case c : {Case{2, 4}, {3, 7}, {7, 3}, {4, 2}, {5, 5}, {1, 6}, {6, 1}, {640, 320}}) {
    SCOPED_TRACE(std::to_string(c.srcWidth) + " to " + std::to_string(c.destWidth));
    bmp::Image row(c.srcWidth, 1);
    // Each column holds its own number plus one, so 0 can only mean a pixel that was never drawn.
    // The 32-bit target keeps all the bits; a 16-bit one would merge neighbouring numbers.
    for (int x = 0; x < c.srcWidth; ++x) row.at(x, 0) = static_cast<std::uint32_t>(x + 1);
    Memory m = OpenPicture(row);
    TestSurface surface(c.destWidth, 2, kFormat32, 0);
    HDC dc = platform::CreateSurfaceDC(surface.buffer);
    EXPECT_TRUE(StretchBlt(dc, 0, 0, c.destWidth, 2, m.dc, 0, 0, c.srcWidth, 1, SRCCOPY));
    for (int i = 0; i < c.destWidth; ++i) {
      // Source column s covers [s, s + 1); destination pixel i covers [i, i + 1) * src / dest.
      const long long s = static_cast<long long>(surface.at(i, 1)) - 1;
      EXPECT_EQ(surface.at(i, 0), surface.at(i, 1));
      // The two checks together say that the intervals overlap. Both sides are multiplied by the
      // destination width, so the comparison is exact in integers.
      EXPECT_LT(s * c.destWidth, static_cast<long long>(i + 1) * c.srcWidth) << i;
      EXPECT_GT((s + 1) * c.destWidth, static_cast<long long>(i) * c.srcWidth) << i;
    }
    platform::ReleaseSurfaceDC(dc);
    Release(m);
  }
}

TEST_F(GdiTest, StretchBltCopiesBetweenOtherContextsAndWithinOne) {
  TestSurface surface(4, 1, kFormat565, 0);
  // The pixels are 0x1111, 0x2222, 0x3333 and 0x4444, so each value tells which column it came
  // from.
  for (int x = 0; x < 4; ++x) platform::WritePixel(surface.buffer, x, 0, 0x1111u * (x + 1));
  HDC dc = platform::CreateSurfaceDC(surface.buffer);
  // Overlapping copy one pixel to the right: the source is read before it is overwritten.
  EXPECT_TRUE(StretchBlt(dc, 1, 0, 3, 1, dc, 0, 0, 3, 1, SRCCOPY));
  // A copy that went left to right in place would read back what it had just written and leave
  // 0x1111 in all four columns.
  EXPECT_EQ(
      (std::vector<std::uint32_t>{surface.at(0, 0), surface.at(1, 0), surface.at(2, 0), surface.at(3, 0)}),
      (std::vector<std::uint32_t>{0x1111, 0x1111, 0x2222, 0x3333}));
  // Such a copy needs memory for what it reads; without it, it fails and writes nothing.
  platform::InjectAllocationFailure(platform::AllocationCount() + 1);
  // The fault is set on the number after the current count, so it hits the next allocation.
  EXPECT_FALSE(StretchBlt(dc, 0, 0, 3, 1, dc, 1, 0, 3, 1, SRCCOPY));
  // Has to come before OpenPicture below, whose allocations are meant to succeed.
  platform::ClearFaults();
  EXPECT_EQ(surface.at(0, 0), 0x1111u);
  // The telling pixel: the failed copy would have put 0x2222 here, while column 0 would hold
  // 0x1111 either way.
  EXPECT_EQ(surface.at(1, 0), 0x1111u);

  // Surface to a bitmap: the colour arrives as the surface's pixel reads as a GDI colour.
  Memory m = OpenPicture(bmp::Image(2, 1));
  EXPECT_TRUE(StretchBlt(m.dc, 0, 0, 2, 1, dc, 2, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(GetPixel(m.dc, 0, 0), platform::PixelToColor(0x2222, kFormat565));
  EXPECT_EQ(GetPixel(m.dc, 1, 0), platform::PixelToColor(0x3333, kFormat565));
  platform::ReleaseSurfaceDC(dc);
  Release(m);
}

// Separates calls that fail from calls that succeed without drawing anything. In neither case may
// the surface change, which the loop at the end checks for all of them together.
TEST_F(GdiTest, StretchBltRefusesWhatItCannotDo) {
  Memory m = OpenPicture(bmp::Image(2, 2, 0xFFFFFF));
  TestSurface surface(4, 4, kFormat565, 0x1234);
  HDC dc = platform::CreateSurfaceDC(surface.buffer);
  EXPECT_FALSE(StretchBlt(dc, 0, 0, 4, 4, m.dc, 0, 0, 2, 2, 0x00EE0086));
  // Negative sizes are refused on either side; they do not mirror the picture.
  EXPECT_FALSE(StretchBlt(dc, 0, 0, -4, 4, m.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_FALSE(StretchBlt(dc, 0, 0, 4, 4, m.dc, 0, 0, 2, -2, SRCCOPY));
  EXPECT_FALSE(StretchBlt(dc, 0, 0, 4, 4, nullptr, 0, 0, 2, 2, SRCCOPY));
  EXPECT_FALSE(StretchBlt(nullptr, 0, 0, 4, 4, m.dc, 0, 0, 2, 2, SRCCOPY));
  // An empty destination is a success with nothing to draw.
  EXPECT_TRUE(StretchBlt(dc, 0, 0, 0, 4, m.dc, 0, 0, 2, 2, SRCCOPY));
  // Position plus size is 2^31 here, one more than a 32-bit int can hold, so the clipping has to
  // work with wider numbers. The destination lies far outside the surface and the source ends at
  // column 0, just left of the bitmap.
  EXPECT_TRUE(StretchBlt(dc, 1 << 30, 1 << 30, 1 << 30, 1 << 30, m.dc, -(1 << 30), 0, 1 << 30, 2, SRCCOPY));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(surface.at(x, y), 0x1234u);
  }
  platform::ReleaseSurfaceDC(dc);
  Release(m);
}

// The return value is the colour after it has been reduced to the surface's format, the same one
// GetPixel then reports: 0x12 comes back as 0x10 and 0x56 as 0x52 in 5-6-5.
TEST_F(GdiTest, SetPixelReturnsTheColourTheSurfaceHolds) {
  TestSurface surface(8, 6, kFormat565, 0x1234);
  HDC dc = platform::CreateSurfaceDC(surface.buffer);
  EXPECT_EQ(SetPixel(dc, 3, 2, RGB(0x12, 0x34, 0x56)), RGB(0x10, 0x34, 0x52));
  EXPECT_EQ(surface.at(3, 2), 0x11AAu);
  EXPECT_EQ(GetPixel(dc, 3, 2), RGB(0x10, 0x34, 0x52));
  EXPECT_EQ(GetPixel(dc, 0, 0), platform::PixelToColor(0x1234, kFormat565));

  const std::vector<std::uint8_t> before = surface.memory;
  // One position past each edge and one past the corner. Both calls answer CLR_INVALID, and the
  // unchanged memory proves that SetPixel wrote nothing.
  for (auto [x, y] : {std::pair{-1, 0}, {8, 0}, {0, -1}, {0, 6}, {8, 6}}) {
    EXPECT_EQ(GetPixel(dc, x, y), CLR_INVALID) << x << "," << y;
    EXPECT_EQ(SetPixel(dc, x, y, RGB(1, 2, 3)), CLR_INVALID) << x << "," << y;
  }
  EXPECT_EQ(surface.memory, before);
  platform::ReleaseSurfaceDC(dc);
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);  // a released context is no context

  Memory m = OpenPicture(bmp::Image(3, 3));
  // The loaded bitmap has eight bits per channel, so here the colour comes back unchanged.
  EXPECT_EQ(SetPixel(m.dc, 2, 2, RGB(0x12, 0x34, 0x56)), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(GetPixel(m.dc, 2, 2), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(GetPixel(m.dc, 3, 2), CLR_INVALID);
  Release(m);
}

class TextTest : public GdiTest {
 protected:
  static constexpr int kWidth = 200, kHeight = 40;
  // Differs from the text and background colours these tests use, so an untouched pixel can be
  // told from a drawn one.
  static constexpr std::uint32_t kFill = 0x1234;
  // googletest builds a new fixture for each test, so each one starts on a freshly filled surface.
  TestSurface surface{kWidth, kHeight, kFormat565, kFill};
};

TEST_F(TextTest, TransparentTextIsExactlyTheTextColourNearItsPosition) {
  HDC dc = platform::CreateSurfaceDC(surface.buffer);
  // The setters return the previous value, which also shows the defaults of a new context: opaque
  // background and black text.
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetTextColor(dc, 0x0000FFFF), RGB(0, 0, 0));
  ASSERT_TRUE(TextOut(dc, 10, 5, "FPS : 60", 8));

  // The bounds start inside out, so the first ink pixel sets all four of them.
  int ink = 0, top = kHeight, bottom = -1, left = kWidth, right = -1;
  std::set<std::uint32_t> values;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t p = surface.at(x, y);
      values.insert(p);
      if (p != 0xFFE0) continue;
      ++ink;
      top = std::min(top, y), bottom = std::max(bottom, y);
      left = std::min(left, x), right = std::max(right, x);
    }
  }
  // Only two values may occur. Smoothed edges would add shades between the fill and the text
  // colour.
  EXPECT_EQ(values, (std::set<std::uint32_t>{kFill, 0xFFE0}));
  EXPECT_GT(ink, 40);
  EXPECT_GE(left, 10);
  EXPECT_LT(left, 14);
  EXPECT_LT(right, 10 + 8 * 14);  // eight characters of a 16-pixel font
  EXPECT_GE(top, 5);
  EXPECT_LE(bottom, 5 + 16);
  EXPECT_GE(bottom - top + 1, 8);  // capitals about 9 pixels high
  EXPECT_TRUE(surface.GuardsIntact());
  platform::ReleaseSurfaceDC(dc);
}

TEST_F(TextTest, DrawsOnlyTheGivenLengthAndClipsToTheTarget) {
  HDC dc = platform::CreateSurfaceDC(surface.buffer);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  ASSERT_TRUE(TextOut(dc, 10, 5, "FPS", 3));
  const std::vector<std::uint8_t> fps = surface.memory;
  // The same three letters over themselves change nothing, so any difference would come from
  // characters beyond the given length: the length counts, not the terminating zero.
  ASSERT_TRUE(TextOut(dc, 10, 5, "FPS : 60", 3));
  EXPECT_EQ(surface.memory, fps);
  ASSERT_TRUE(TextOut(dc, 10, 5, "", 0));
  EXPECT_EQ(surface.memory, fps);
  // A negative length is an error and is not taken as a request to measure the string.
  EXPECT_FALSE(TextOut(dc, 10, 5, "FPS", -1));

  // In turn: cut at the top left, cut at the bottom right, wholly off to the left, and so close to
  // the largest int that adding more than 15 to a coordinate would overflow. All of them count as
  // success.
  for (auto [x, y] :
       {std::pair{-7, -9}, {kWidth - 6, kHeight - 5}, {-1000000, 0}, {0x7FFFFFF0, 0x7FFFFFF0}}) {
    EXPECT_TRUE(TextOut(dc, x, y, "Using the generic alpha blender", 31));
  }
  EXPECT_TRUE(surface.GuardsIntact());
  platform::ReleaseSurfaceDC(dc);
}

// SetBkMode is not called, so the default opaque mode applies, with white as the default
// background. That allows exactly three values: fill, red ink and white box.
TEST_F(TextTest, OpaqueTextFillsItsBoxWithTheBackground) {
  HDC dc = platform::CreateSurfaceDC(surface.buffer);
  SetTextColor(dc, RGB(255, 0, 0));
  ASSERT_TRUE(TextOut(dc, 10, 5, "FPS", 3));
  std::set<std::uint32_t> values;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) values.insert(surface.at(x, y));
  }
  EXPECT_EQ(values, (std::set<std::uint32_t>{kFill, 0xF800, 0xFFFF}));
  // The box starts exactly at the given x; the column to its left keeps the fill.
  EXPECT_EQ(surface.at(9, 5), kFill);
  EXPECT_EQ(surface.at(10, 5), 0xFFFFu);  // above the capitals: background
  platform::ReleaseSurfaceDC(dc);
}

// A line cut by an edge keeps exactly the pixels inside it. The line is drawn whole into a
// wide surface and cut into small ones by each edge at every column or row it covers, with
// padded rows (a pixel too many lands in the padding) and unpadded ones (it lands at the
// start of the next row): each small surface must hold the wide one's pixels.
TEST_F(TextTest, LineCutByAnEdgeKeepsExactlyThePixelsInside) {
  const char text[] = "Using the MMX alpha blender";
  const int length = static_cast<int>(sizeof text - 1);
  constexpr int kAtX = 100, kAtY = 12;
  // Large enough to hold the whole line with free space around it, so that this drawing is uncut
  // and can serve as the reference.
  TestSurface wide(600, 44, kFormat565, kFill);
  HDC dc = platform::CreateSurfaceDC(wide.buffer);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 0));
  ASSERT_TRUE(TextOut(dc, kAtX, kAtY, text, length));
  platform::ReleaseSurfaceDC(dc);
  int inkRight = 0, inkBottom = 0;
  for (int y = 0; y < wide.buffer.height; ++y)
    for (int x = 0; x < wide.buffer.width; ++x)
      if (wide.at(x, y) != kFill) inkRight = std::max(inkRight, x), inkBottom = std::max(inkBottom, y);
  // Makes sure that there is a line of real width to cut; otherwise the loops below would build
  // few cases and prove little.
  ASSERT_GT(inkRight, kAtX + 100);

  struct Case {
    int width, height, x, y;
  };
  std::vector<Case> cases;
  // The line starts at column 5 and w of its columns fit, from only the first up to the last one
  // with ink.
  for (int w = 1; w <= inkRight - kAtX + 1; ++w) cases.push_back({w + 5, 40, 5, kAtY});  // right edge
  // Starts so far left that only the last ink column is visible. If that column were 290, x would
  // begin at -190, and 290 - 100 - 190 puts it in column 0.
  for (int x = kAtX - inkRight; x <= 0; ++x) cases.push_back({60, 40, x, kAtY});         // left edge
  for (int h = 1; h <= inkBottom - kAtY + 1; ++h) cases.push_back({300, h + 3, 5, 3});   // bottom edge
  // The same idea for rows: the first case leaves only the lowest ink row, on row 0.
  for (int y = kAtY - inkBottom; y <= 0; ++y) cases.push_back({300, 20, 5, y});          // top edge
  for (long padding : {kPadding, 0L}) {
    for (const Case& c : cases) {
      TestSurface small(c.width, c.height, kFormat565, kFill, padding);
      HDC smallDc = platform::CreateSurfaceDC(small.buffer);
      SetBkMode(smallDc, TRANSPARENT);
      SetTextColor(smallDc, RGB(255, 255, 0));
      ASSERT_TRUE(TextOut(smallDc, c.x, c.y, text, length));
      platform::ReleaseSurfaceDC(smallDc);
      int wrong = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          // Translates a pixel of the small surface into the wide one by the difference between
          // the two text positions.
          const int wx = x - c.x + kAtX, wy = y - c.y + kAtY;
          // A small surface may reach past the wide one. The line has no ink there, so the plain
          // fill is expected.
          const bool inWide = wx >= 0 && wy >= 0 && wx < wide.buffer.width && wy < wide.buffer.height;
          // Mismatches are counted, so a bad case gives one message and not one for each pixel.
          wrong += small.at(x, y) != (inWide ? wide.at(wx, wy) : kFill);
        }
      EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " at " << c.x << "," << c.y << ", padding "
                          << padding;
      EXPECT_TRUE(small.GuardsIntact()) << c.width << " x " << c.height << " at " << c.x << "," << c.y;
    }
  }
}

// A line drawn again is written from the kept ink: the same pixels, in whatever colour is
// set now, with nothing rendered; a changed line is rendered afresh, and a line pushed out
// by many others is rendered again when it comes back.
TEST_F(TextTest, LineDrawnAgainIsWrittenFromKeptInk) {
  // Draws on a new surface each time and returns all its bytes, padding included. Comparing two
  // results therefore compares the guard bytes as well.
  auto draw = [](const char* text, COLORREF colour) {
    TestSurface s(kWidth, kHeight, kFormat565, kFill);
    HDC dc = platform::CreateSurfaceDC(s.buffer);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    EXPECT_TRUE(TextOut(dc, 10, 5, text, static_cast<int>(std::strlen(text))));
    platform::ReleaseSurfaceDC(dc);
    return s.memory;
  };
  const std::vector<std::uint8_t> first = draw("Kept line 60", RGB(255, 255, 0));
  // Read after the first drawing, so the checks below count only what is rendered from here on.
  // The counts also rely on the later texts not having been drawn by another test in this process.
  const unsigned long rendered = platform::RasterisedLineCount();
  EXPECT_EQ(draw("Kept line 60", RGB(255, 255, 0)), first);
  const std::vector<std::uint8_t> red = draw("Kept line 60", RGB(255, 0, 0));
  auto at = [](const std::vector<std::uint8_t>& memory, int x, int y) {
    // Rebuilds a pixel view over the saved bytes. The pitch must match the one TestSurface used,
    // 200 * 2 + 6 = 406. The cast is harmless because the view is only read.
    const PixelBuffer view{const_cast<std::uint8_t*>(memory.data()), kWidth, kHeight, kWidth * 2 + kPadding,
                           kFormat565};
    return platform::ReadPixel(view, x, y);
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(at(red, x, y), at(first, x, y) == kFill ? kFill : 0xF800u) << x << "," << y;
  EXPECT_EQ(platform::RasterisedLineCount(), rendered);

  EXPECT_NE(draw("Kept line 61", RGB(255, 255, 0)), first);
  EXPECT_EQ(platform::RasterisedLineCount(), rendered + 1);
  for (int i = 0; i < 20; ++i) draw(("Other line " + std::to_string(i)).c_str(), RGB(255, 255, 0));
  // One for the changed line and twenty for the others. These 21 lines must be enough to push the
  // first one out, which the next drawing confirms by rendering once more.
  EXPECT_EQ(platform::RasterisedLineCount(), rendered + 21);
  EXPECT_EQ(draw("Kept line 60", RGB(255, 255, 0)), first);
  EXPECT_EQ(platform::RasterisedLineCount(), rendered + 22);
}

// The text is SDL_ttf's own solid rendering of 13-point DejaVu Sans Bold, whose lines are 16
// pixels high: every line, drawn the first time and again from the kept ink, in each
// colour, has ink exactly where SDL_ttf's rendering of it has.
TEST_F(TextTest, TextIsTheFontsOwnRenderingAtThirteenPoints) {
  ASSERT_TRUE(platform::DefaultFontAvailable());
  const std::string file = platform::DefaultFontFile();
  ASSERT_FALSE(file.empty()) << "fontconfig finds no DejaVu Sans Bold";
  // SDL_ttf counts its initialisations, so this one and the TTF_Quit at the end form a pair that
  // leaves the library usable for the code that draws text.
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  TTF_Font* font = TTF_OpenFont(file.c_str(), 13);
  ASSERT_NE(font, nullptr) << TTF_GetError();
  EXPECT_STREQ(TTF_FontFaceFamilyName(font), "DejaVu Sans");
  EXPECT_STREQ(TTF_FontFaceStyleName(font), "Bold");
  EXPECT_EQ(TTF_FontHeight(font), 16);
  constexpr int kAtX = 3, kAtY = 4;
  struct Colour {
    COLORREF colour;
    std::uint32_t pixel;
  };
  const Colour colours[] = {
      {RGB(255, 255, 0), 0xFFE0}, {RGB(255, 0, 0), 0xF800}, {RGB(255, 255, 255), 0xFFFF}};
  for (const char* text : {"FPS : 1234567890", "Using the fast 50/50 blender"}) {
    // Solid rendering gives an 8-bit surface in which 0 is background and any other value is ink.
    // The colour passed here plays no part in the comparison.
    SDL_Surface* own = TTF_RenderUTF8_Solid(font, text, SDL_Color{255, 255, 255, 255});
    ASSERT_NE(own, nullptr) << TTF_GetError();
    ASSERT_EQ(SDL_LockSurface(own), 0);
    EXPECT_EQ(own->h, 16) << text;
    // Of the six drawings of a line at most the first has to render it; the later ones, in other
    // colours and in the second round, use the kept ink.
    for (int draw = 0; draw < 2; ++draw) {
      for (const Colour& c : colours) {
        // The margin of 10 leaves 3 columns to the left and 7 to the right, 4 rows above and 6
        // below, so ink outside the font's own box is caught too.
        TestSurface target(own->w + 10, own->h + 10, kFormat565, kFill);
        HDC dc = platform::CreateSurfaceDC(target.buffer);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, c.colour);
        EXPECT_TRUE(TextOut(dc, kAtX, kAtY, text, static_cast<int>(std::strlen(text))));
        platform::ReleaseSurfaceDC(dc);
        int wrong = 0;
        for (int y = 0; y < target.buffer.height; ++y)
          for (int x = 0; x < target.buffer.width; ++x) {
            const int ox = x - kAtX, oy = y - kAtY;
            // Tests the bounds before it touches the pixels, and steps by the surface's pitch,
            // which can be larger than its width.
            const bool ink = ox >= 0 && oy >= 0 && ox < own->w && oy < own->h &&
                             static_cast<const std::uint8_t*>(own->pixels)[oy * own->pitch + ox] != 0;
            wrong += target.at(x, y) != (ink ? c.pixel : kFill);
          }
        EXPECT_EQ(wrong, 0) << "\"" << text << "\" drawn " << draw + 1 << " times, in " << std::hex
                            << c.pixel;
      }
    }
    SDL_UnlockSurface(own);
    SDL_FreeSurface(own);
  }
  TTF_CloseFont(font);
  TTF_Quit();
}

// A frame draws two lines, the frame rate and the method's name: both stay kept, so ten
// frames render each of them once.
TEST_F(TextTest, TheTwoLinesOfEveryFrameAreRenderedOnce) {
  HDC dc = platform::CreateSurfaceDC(surface.buffer);
  SetBkMode(dc, TRANSPARENT);
  // The difference of 2 holds only if neither line is already kept from an earlier test, so keep
  // these texts unique in the program.
  const unsigned long rendered = platform::RasterisedLineCount();
  for (int frame = 0; frame < 10; ++frame) {
    for (const char* text : {"FPS : 4242", "Using the frame's second line"})
      EXPECT_TRUE(TextOut(dc, 0, 0, text, static_cast<int>(std::strlen(text))));
  }
  EXPECT_EQ(platform::RasterisedLineCount(), rendered + 2);
  platform::ReleaseSurfaceDC(dc);
}

// Without the font, text fails visibly: one line on standard error however often it is drawn.
TEST(DefaultFont, MissingFontIsReportedOnceAndTextFails) {
  if (testing_support::kEmulator)
    GTEST_SKIP() << "under " << testing_support::kEmulator << " the test program cannot start itself afresh";
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, in which no font is open yet
  const std::string config = ::testing::TempDir() + "no_fonts.conf";
  std::FILE* file = std::fopen(config.c_str(), "w");
  ASSERT_NE(file, nullptr);
  // A valid configuration that lists no font folders, so no font can be found.
  std::fputs("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n", file);
  std::fclose(file);
  // The child exits with 0 only if both calls fail and the surface is untouched. The pattern has
  // to match the whole of standard error and cannot run past a newline, so a second report would
  // fail it. The environment is changed in the child alone.
  EXPECT_EXIT(
      {
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        TestSurface surface(64, 20, kFormat565, 0);
        HDC dc = platform::CreateSurfaceDC(surface.buffer);
        const std::vector<std::uint8_t> before = surface.memory;
        const bool failed = !TextOut(dc, 0, 0, "FPS", 3) && !TextOut(dc, 0, 0, "FPS", 3);
        platform::ReleaseSurfaceDC(dc);
        std::exit(failed && surface.memory == before ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), ::testing::MatchesRegex("no default font: [^\n]*text is not drawn\n"));
  std::remove(config.c_str());
}

// The face found is bold by its weight, not by the order fontconfig happens to see the
// faces in: with the regular DejaVu Sans in a folder listed before the bold face's, the
// file found is still the bold face.
TEST(DefaultFont, TheFaceFoundIsBoldWhereTheRegularFaceComesFirst) {
  namespace fs = std::filesystem;
  // The installed bold face is looked up first, only to learn the folder that should hold both
  // faces.
  const fs::path found = platform::DefaultFontFile();
  ASSERT_FALSE(found.empty()) << "fontconfig finds no DejaVu Sans";
  const fs::path regular = found.parent_path() / "DejaVuSans.ttf",
                 bold = found.parent_path() / "DejaVuSans-Bold.ttf";
  ASSERT_TRUE(fs::exists(regular) && fs::exists(bold))
      << "no DejaVu Sans and DejaVu Sans Bold in " << found.parent_path() << " (fonts-dejavu-core)";
  std::string made = ::testing::TempDir() + "fonts_regular_first.XXXXXX";
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  const fs::path folder = made;
  // The faces go into separate folders because the order to be tested is the order of the folders
  // in the configuration.
  fs::create_directories(folder / "regular");
  fs::create_directories(folder / "bold");
  fs::copy_file(regular, folder / "regular" / regular.filename());
  fs::copy_file(bold, folder / "bold" / bold.filename());
  const fs::path config = folder / "fonts.conf";
  std::FILE* file = std::fopen(config.c_str(), "w");
  ASSERT_NE(file, nullptr);
  // The regular face's folder is listed first. The cache folder lies inside the temporary one, so
  // nothing is written to the user's font cache.
  std::fprintf(
      file,
      "<?xml version=\"1.0\"?>\n<fontconfig><dir>%s</dir><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n",
      (folder / "regular").c_str(), (folder / "bold").c_str(), (folder / "cache").c_str());
  std::fclose(file);
  const char* previous = std::getenv("FONTCONFIG_FILE");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = previous ? previous : "";
  setenv("FONTCONFIG_FILE", config.c_str(), 1);
  // Has to follow the new configuration, although this test already asked for the file once under
  // the old one.
  const std::string chosen = platform::DefaultFontFile();
  // Restored before any check that could end the test, so later tests see the environment they
  // expect. A variable that was not set is removed, since an empty value is not the same as none.
  if (previous) {
    setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  } else {
    unsetenv("FONTCONFIG_FILE");
  }
  EXPECT_EQ(chosen, (folder / "bold" / bold.filename()).string());
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  if (TTF_Font* font = TTF_OpenFont(chosen.c_str(), 13)) {
    EXPECT_STREQ(TTF_FontFaceStyleName(font), "Bold") << chosen;
    TTF_CloseFont(font);
  } else {
    ADD_FAILURE() << chosen << " does not open: " << TTF_GetError();
  }
  TTF_Quit();
  fs::remove_all(folder);
}

// Other libraries in the process (pango and cairo under a GTK decoration plugin) hold
// fonts from fontconfig's default configuration until the process ends: a process that
// drew text with the default font then still ends normally. The ending under test is a
// child's, run to its end through exit and its static destructors.
TEST(DefaultFont, ProcessEndsNormallyWhileAnotherLibraryHoldsFontconfigFonts) {
  // Output still in the buffers would be copied by fork and printed a second time when the child
  // exits.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
#ifdef __SANITIZE_ADDRESS__
    __lsan_disable();  // what the other library keeps is not this process's leak (the parent's is)
#endif
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcResult result = FcResultNoMatch;
    // Kept to the end where the other library would keep it, in a global.
    static FcFontSet* held = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    // Only the pattern used for the search is freed. The sorted set stays alive on purpose: its
    // fonts are the ones held when the process ends.
    FcPatternDestroy(pattern);
    TestSurface target(64, 20, kFormat565, 0);
    HDC dc = platform::CreateSurfaceDC(target.buffer);
    const bool drawn = TextOut(dc, 0, 0, "FPS", 3);
    platform::ReleaseSurfaceDC(dc);
    // exit and not _exit, because the static destructors and exit handlers are what is being
    // tested. It also keeps the child from returning into the test runner.
    std::exit(held != nullptr && held->nfont > 0 && drawn ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A crash during the ending arrives here as a signal and not as an exit code, and the message
  // tells the two apart.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                              : "exit code " + std::to_string(WEXITSTATUS(status)));
}

// Follows handles through their whole life: a bitmap is in one context at a time, cannot be
// deleted while selected, and every use of a deleted handle is refused. Stock objects and surface
// contexts are the exceptions, tested at the end.
TEST_F(GdiTest, ContextsAndObjectsLiveUntilFreedAndNoLonger) {
  HBITMAP bitmap = LoadPicture(bmp::Image(3, 2, 0x123456));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(platform::LiveGdiObjectCount(), objects_ + 1);
  BITMAP info{};
  // A buffer too small for a BITMAP gives 0; otherwise the result is the number of bytes filled
  // in.
  EXPECT_EQ(GetObject(bitmap, 2, &info), 0);
  ASSERT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmType, 0);
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  // Three pixels of four bytes: the 24-bit file is held as 32 bits per pixel once loaded.
  EXPECT_EQ(info.bmWidthBytes, 12);
  EXPECT_EQ(info.bmPlanes, 1);
  EXPECT_EQ(info.bmBitsPixel, 32);
  // Index 5 is the last pixel of the 3 x 2 bitmap, row 1 * 3 + column 2.
  EXPECT_EQ(static_cast<const std::uint32_t*>(info.bmBits)[5], 0x123456u);

  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(first);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(platform::LiveDeviceContextCount(), contexts_ + 2);
  EXPECT_NE(GetPixel(first, 0, 0), CLR_INVALID);  // the 1 x 1 bitmap a memory context starts with
  EXPECT_EQ(GetPixel(first, 1, 0), CLR_INVALID);

  HGDIOBJ initial = SelectObject(first, bitmap);
  ASSERT_NE(initial, nullptr);
  EXPECT_EQ(GetObject(initial, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 1);
  EXPECT_EQ(GetPixel(first, 2, 1), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);  // already in another context
  EXPECT_FALSE(DeleteObject(bitmap));                // selected: refused
  EXPECT_EQ(SelectObject(first, initial), bitmap);
  // The second context gives back the same handle as the first one did, so the 1 x 1 starting
  // bitmap is shared by memory contexts and is not bound to one at a time.
  EXPECT_EQ(SelectObject(second, bitmap), initial);
  EXPECT_TRUE(DeleteDC(second));  // lets the bitmap go without freeing it
  EXPECT_FALSE(DeleteDC(second));
  EXPECT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetObject(bitmap, sizeof info, &info), 0);
  EXPECT_EQ(SelectObject(first, bitmap), nullptr);

  HGDIOBJ white = GetStockObject(WHITE_BRUSH), black = GetStockObject(BLACK_BRUSH);
  HGDIOBJ font = GetStockObject(SYSTEM_FONT);
  ASSERT_NE(white, nullptr);
  ASSERT_NE(black, nullptr);
  ASSERT_NE(font, nullptr);
  EXPECT_NE(white, black);
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
  EXPECT_EQ(GetStockObject(7), nullptr);
  EXPECT_EQ(SelectObject(first, black), white);  // a context starts with the white brush
  // Returning the same font shows that a context starts with the system font.
  EXPECT_EQ(SelectObject(first, font), font);
  EXPECT_TRUE(DeleteObject(white));
  EXPECT_TRUE(DeleteObject(black));  // even while selected: stock objects are never freed
  // White can still be selected after DeleteObject reported success on it, so that call had no
  // effect.
  EXPECT_EQ(SelectObject(first, white), black);
  EXPECT_TRUE(DeleteDC(first));

  TestSurface surface(2, 2, kFormat565, 0);
  HDC onSurface = platform::CreateSurfaceDC(surface.buffer);
  ASSERT_NE(onSurface, nullptr);
  // Both memory contexts are gone by now, so only the surface's own context is counted.
  EXPECT_EQ(platform::LiveDeviceContextCount(), contexts_ + 1);
  HBITMAP other = LoadPicture(bmp::Image(1, 1));
  EXPECT_EQ(SelectObject(onSurface, other), nullptr);  // a surface's context draws on the surface only
  EXPECT_TRUE(DeleteObject(other));
  EXPECT_FALSE(DeleteDC(onSurface));  // released by the surface, not deleted
  platform::ReleaseSurfaceDC(onSurface);
  // Null is accepted as the model for a new context, but a handle that has been released is not.
  EXPECT_EQ(CreateCompatibleDC(onSurface), nullptr);
}

// Each case breaks one condition and is otherwise usable: 4 x 4 pixels of 16 bits need 8 bytes per
// row and 32 in all, well within the 64 here. A refusal must not leave a context behind, hence the
// count at the end.
TEST(SurfaceContext, RefusesMemoryItCannotDrawOn) {
  std::vector<std::uint8_t> memory(64);
  struct Case {
    const char* name;
    PixelBuffer buffer;
  };
  const Case cases[] = {
      {"no memory", {nullptr, 4, 4, 8, kFormat565}},
      {"pitch shorter than a row", {memory.data(), 4, 4, 7, kFormat565}},
      {"no width", {memory.data(), 0, 4, 8, kFormat565}},
      {"negative height", {memory.data(), 4, -1, 8, kFormat565}},
      {"8 bits per pixel", {memory.data(), 4, 4, 8, {sizeof(DDPIXELFORMAT), DDPF_RGB, 8, 0, 0, 0}}},
  };
  const std::size_t before = platform::LiveDeviceContextCount();
  for (const Case& c : cases) EXPECT_EQ(platform::CreateSurfaceDC(c.buffer), nullptr) << c.name;
  EXPECT_EQ(platform::LiveDeviceContextCount(), before);
}

}  // namespace
