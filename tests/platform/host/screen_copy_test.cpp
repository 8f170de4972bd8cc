// The frame onto a screen's memory: every 5-6-5 value in every layout served against the
// platform's own colour widening, scaling and bars, and the placement of the picture.
#include "platform/host/screen_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pixels/pixels.h"
#include "tests/support/pixel_formats.h"

namespace {

using platform::Placement;
using platform::ScreenBuffer;
using platform::ScreenCopier;

struct Layout {
  const char* name;
  int bytesPerPixel;
  std::uint32_t red, green, blue, alpha;
};

constexpr Layout kLayouts[] = {
    {"xrgb8888", 4, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {"xbgr8888", 4, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {"argb8888", 4, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
    {"rgbx8888", 4, 0xFF000000, 0x00FF0000, 0x0000FF00, 0},
    {"rgb888", 3, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {"bgr888", 3, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {"rgb565", 2, 0xF800, 0x07E0, 0x001F, 0},
    {"bgr565", 2, 0x001F, 0x07E0, 0xF800, 0},
    {"xrgb1555", 2, 0x7C00, 0x03E0, 0x001F, 0},
    {"argb1555", 2, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {"xrgb2101010", 4, 0x3FF00000, 0x000FFC00, 0x000003FF, 0},
};
void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.name;
}

// The screen value of a 5-6-5 pixel, each colour's bits repeated from the top down to fill
// its field as the display widens a 16-bit pixel: the platform's 8-bit colour in a field of
// 8 bits, its top bits in a narrower one, and in one of 10 the two bits that come next in
// the repetition; a 5-6-5 screen shows the pixel itself.
std::uint32_t Expected(std::uint16_t pixel, const Layout& layout) {
  if (layout.bytesPerPixel == 2 && layout.red == 0xF800 && layout.green == 0x07E0) return pixel;
  const COLORREF c = platform::PixelToColor(pixel, testing_support::kFormat565);  // 0x00BBGGRR
  auto place = [](std::uint32_t wide, std::uint32_t nextTwo, std::uint32_t mask) {
    const int width = std::popcount(mask);
    EXPECT_TRUE(width <= 8 || width == 10) << "no rule for a field of " << width << " bits";
    const std::uint32_t value = width <= 8 ? wide >> (8 - width) : wide << 2 | nextTwo;
    return value << std::countr_zero(mask);
  };
  const std::uint32_t r = pixel >> 11, g = pixel >> 5 & 0x3F, b = pixel & 0x1F;
  return place(c & 0xFF, r & 3, layout.red) | place(c >> 8 & 0xFF, g >> 2 & 3, layout.green) |
         place(c >> 16 & 0xFF, b & 3, layout.blue) | layout.alpha;
}

// Screen memory with a padded pitch whose padding holds a guard value.
struct Screen {
  static constexpr std::uint8_t kGuard = 0xA5;
  static constexpr int kPadding = 12;
  std::vector<std::uint8_t> memory;
  ScreenBuffer buffer;

  Screen(const Layout& layout, int width, int height)
      : memory(static_cast<std::size_t>(width * layout.bytesPerPixel + kPadding) * height, kGuard) {
    buffer = {memory.data(),
              width * layout.bytesPerPixel + kPadding,
              width,
              height,
              layout.bytesPerPixel,
              layout.red,
              layout.green,
              layout.blue,
              layout.alpha};
  }
  std::uint32_t at(int x, int y) const {
    std::uint32_t value = 0;
    std::memcpy(&value, memory.data() + y * buffer.pitch + x * buffer.bytesPerPixel, buffer.bytesPerPixel);
    return value;
  }
  bool guardsIntact() const {
    for (int y = 0; y < buffer.height; ++y)
      for (long i = buffer.width * buffer.bytesPerPixel; i < buffer.pitch; ++i)
        if (memory[y * buffer.pitch + i] != kGuard) return false;
    return true;
  }
};

class ScreenCopyTest : public ::testing::TestWithParam<Layout> {};

// Rows of 256 are converted whole in vector groups; rows of 251 end in a few pixels
// converted one by one.
TEST_P(ScreenCopyTest, EveryPixelValueShowsAsTheDisplayWidensIt) {
  const Layout& layout = GetParam();
  for (const int width : {256, 251}) {
    SCOPED_TRACE(testing::Message() << "rows of " << width);
    const int height = (65536 + width - 1) / width;
    std::vector<std::uint16_t> frame(std::size_t(width) * height);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint16_t>(i);
    Screen screen(layout, width, height);
    ScreenCopier copier;
    ASSERT_TRUE(copier.Prepare(screen.buffer, width, height));
    EXPECT_EQ(copier.placement(), (Placement{0, 0, width, height}));
    copier.Copy(reinterpret_cast<const std::uint8_t*>(frame.data()), width * 2);
    int wrong = 0;
    for (int value = 0; value < 65536; ++value) {
      const std::uint32_t want = Expected(static_cast<std::uint16_t>(value), layout);
      const std::uint32_t got = screen.at(value % width, value / width);
      if (got != want && ++wrong <= 5)
        ADD_FAILURE() << std::hex << "pixel " << value << ": " << got << ", want " << want;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(screen.guardsIntact());
  }
}

// A 4 x 3 frame of distinct pixels, its rows 10 bytes apart; another first pixel gives
// another frame.
constexpr int kFrameWidth = 4, kFrameHeight = 3;
constexpr long kFramePitch = 10;
constexpr std::uint16_t kFirstPixel = 0x1234;
std::uint16_t SmallFrameAt(int x, int y, std::uint16_t first = kFirstPixel) {
  return static_cast<std::uint16_t>(first + 0x0841 * (y * kFrameWidth + x));
}
std::vector<std::uint8_t> SmallFrame(std::uint16_t first = kFirstPixel) {
  std::vector<std::uint8_t> frame(kFramePitch * kFrameHeight, 0xEE);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) {
      const std::uint16_t p = SmallFrameAt(x, y, first);
      std::memcpy(&frame[y * kFramePitch + x * 2], &p, 2);
    }
  return frame;
}

// The screen pixels that differ from the small frame placed there: inside the placement,
// the frame pixel whose scaled span holds the screen pixel's centre; black around it.
int WrongPixels(const Screen& screen, const Layout& layout, const Placement& p,
                std::uint16_t first = kFirstPixel) {
  int wrong = 0;
  for (int y = 0; y < screen.buffer.height; ++y)
    for (int x = 0; x < screen.buffer.width; ++x) {
      std::uint32_t want = layout.alpha;  // black
      if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) {
        // The frame pixel sx covers screen columns [sx * w / fw, (sx + 1) * w / fw).
        const double cx = (x - p.x + 0.5) * kFrameWidth / p.width;
        const double cy = (y - p.y + 0.5) * kFrameHeight / p.height;
        want = Expected(SmallFrameAt(static_cast<int>(cx), static_cast<int>(cy), first), layout);
      }
      if (screen.at(x, y) != want && ++wrong <= 3)
        ADD_FAILURE() << std::hex << "at (" << std::dec << x << ", " << y << "): " << std::hex
                      << screen.at(x, y) << ", want " << want;
    }
  return wrong;
}

// Each screen pixel of the picture shows the frame pixel whose scaled span holds the
// screen pixel's centre; every pixel around the picture is black.
TEST_P(ScreenCopyTest, ScaledPictureShowsTheNearestFramePixelInsideBlackBars) {
  const Layout& layout = GetParam();
  struct Case {
    int width, height;
    Placement placement;
  };
  const Case cases[] = {
      {8, 6, {0, 0, 8, 6}},     // twice the size
      {11, 6, {1, 0, 8, 6}},    // bars left and right, one column more on the right
      {7, 9, {0, 2, 7, 5}},     // bars above and below
      {13, 10, {0, 0, 13, 9}},  // a row of bar below, uneven scale
  };
  const std::vector<std::uint8_t> frame = SmallFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Screen screen(layout, c.width, c.height);
    ScreenCopier copier;
    ASSERT_TRUE(copier.Prepare(screen.buffer, kFrameWidth, kFrameHeight));
    EXPECT_EQ(copier.placement(), c.placement);
    copier.Copy(frame.data(), kFramePitch);
    EXPECT_EQ(WrongPixels(screen, layout, c.placement), 0);
    EXPECT_TRUE(screen.guardsIntact());
  }
}

// A display server takes two buffers of one shape in turn: each frame goes into the buffer
// prepared for it, bars and all, and leaves the other one as it was.
TEST_P(ScreenCopyTest, EachFrameGoesIntoTheBufferPreparedForIt) {
  const Layout& layout = GetParam();
  constexpr int kWidth = 11, kHeight = 6;
  const Placement placement{1, 0, 8, 6};
  Screen a(layout, kWidth, kHeight), b(layout, kWidth, kHeight);
  struct Step {
    Screen* into;
    std::uint16_t first;  // the frame
  };
  const Step steps[] = {{&a, 0x1234}, {&b, 0x4321}, {&a, 0x0F0F}, {&b, 0xA5A5}};
  ScreenCopier copier;
  std::uint16_t inA = 0, inB = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "frame " << std::hex << step.first << " into "
                                    << (step.into == &a ? "A" : "B"));
    ASSERT_TRUE(copier.Prepare(step.into->buffer, kFrameWidth, kFrameHeight));
    copier.Copy(SmallFrame(step.first).data(), kFramePitch);
    (step.into == &a ? inA : inB) = step.first;
    EXPECT_EQ(WrongPixels(a, layout, placement, inA), 0) << "buffer A";
    if (inB != 0) {
      EXPECT_EQ(WrongPixels(b, layout, placement, inB), 0) << "buffer B";
    }
    EXPECT_TRUE(a.guardsIntact() && b.guardsIntact());
  }
}

// A series of frames, each from the one before: nothing changed, one row in part, a band
// of whole rows, everything, a rectangle (the logo's) at two levels, the two corners.
std::vector<std::vector<std::uint16_t>> FrameSeries(int width, int height) {
  std::vector<std::uint16_t> frame(std::size_t(width) * height);
  auto at = [&](int x, int y) -> std::uint16_t& { return frame[std::size_t(y) * width + x]; };
  auto fill = [&](int x0, int y0, int x1, int y1, int seed) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) at(x, y) = static_cast<std::uint16_t>(seed + 0x0841 * x + 0x1003 * y);
  };
  std::vector<std::vector<std::uint16_t>> series;
  fill(0, 0, width, height, 0x1234);
  series.push_back(frame);
  series.push_back(frame);  // nothing changed
  fill(10, 7, 21, 8, 0x5555);
  series.push_back(frame);  // part of one row
  fill(0, 20, width, 31, 0x0F0F);
  series.push_back(frame);  // a band
  fill(0, 0, width, height, 0x7A7A);
  series.push_back(frame);  // everything
  for (const int level : {0x2121, 0x4242}) {
    fill(16, 12, 48, 36, level);
    series.push_back(frame);  // the logo's rectangle
  }
  at(0, 0) ^= 0xFFFF;
  at(width - 1, height - 1) ^= 0xFFFF;
  series.push_back(frame);  // the corners
  return series;
}

// Buffers a display server takes in turn, two, three or more than the copier keeps changes
// for: after every frame the buffer it went into equals, byte for byte, a buffer that got
// the frame copied whole, at every scale, and the part the copier reports holds every
// screen pixel where the frame differs from the one before.
TEST_P(ScreenCopyTest, EachBufferIsBroughtUpToTheNewestFrameFromWhatItHeld) {
  const Layout& layout = GetParam();
  constexpr int kWidth = 64, kHeight = 48;
  const auto series = FrameSeries(kWidth, kHeight);
  struct Scale {
    int width, height;
  };
  const Scale scales[] = {{64, 48}, {128, 96}, {200, 100}, {97, 61}, {40, 30}};
  for (const Scale& scale : scales) {
    for (const int buffers : {2, 3, 6}) {
      SCOPED_TRACE(testing::Message()
                   << scale.width << " x " << scale.height << ", " << buffers << " buffers");
      std::vector<Screen> screens;
      screens.reserve(buffers);  // each keeps its memory where its buffer points
      for (int b = 0; b < buffers; ++b) screens.emplace_back(layout, scale.width, scale.height);
      Screen before(layout, scale.width, scale.height);
      ScreenCopier copier;
      for (std::size_t i = 0; i < series.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        Screen& screen = screens[i % buffers];
        const auto* frame = reinterpret_cast<const std::uint8_t*>(series[i].data());
        ASSERT_TRUE(copier.Prepare(screen.buffer, kWidth, kHeight));
        const platform::PixelRect part = copier.Copy(frame, kWidth * 2);
        Screen whole(layout, scale.width, scale.height);
        ScreenCopier fresh;
        ASSERT_TRUE(fresh.Prepare(whole.buffer, kWidth, kHeight));
        fresh.Copy(frame, kWidth * 2);
        ASSERT_EQ(screen.memory, whole.memory);
        int outside = 0;
        for (int y = 0; y < scale.height; ++y)
          for (int x = 0; x < scale.width; ++x) {
            const bool inside =
                x >= part.x && x < part.x + part.width && y >= part.y && y < part.y + part.height;
            if (i > 0 && !inside && whole.at(x, y) != before.at(x, y)) ++outside;
          }
        EXPECT_EQ(outside, 0) << "pixels changed outside the part reported (" << part.x << ", " << part.y
                              << ", " << part.width << " x " << part.height << ")";
        if (i == 1) {
          EXPECT_TRUE(part.Empty()) << "nothing changed";
        }
        before = whole;
      }
    }
  }
}

// Every way of picking the scaled row's pixels this processor runs gives the pixel of each
// column, for runs that end inside a group of 8 or 16 and outside, columns repeated
// (growing), skipped (shrinking) and out of order.
TEST(ScreenCopy, EveryPickLevelPicksTheColumnsPixels) {
  std::vector<std::uint32_t> row(700 + platform::kPickSpare);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint32_t>(i * 0x01020305u);
  std::vector<std::vector<int>> maps;
  for (const int count : {1440, 1001, 37, 15, 7}) {
    std::vector<int> growing(count), shrinking(count), scattered(count);
    for (int i = 0; i < count; ++i) {
      growing[i] = i * 640 / count;
      shrinking[i] = std::min(699, i * 7 / 4);
      scattered[i] = (i * 389) % 700;
    }
    maps.insert(maps.end(), {growing, shrinking, scattered});
  }
  for (const auto level :
       {platform::VectorLevel::Scalar, platform::VectorLevel::AVX2, platform::VectorLevel::AVX512}) {
    if (!platform::ProcessorHas(level)) continue;
    SCOPED_TRACE(testing::Message() << "level " << static_cast<int>(level));
    for (const std::vector<int>& columns : maps) {
      std::vector<std::uint32_t> out(columns.size() + 1, 0xDEADBEEF);
      platform::PickPixels(row.data(), columns.data(), static_cast<int>(columns.size()), out.data(), level);
      for (std::size_t i = 0; i < columns.size(); ++i)
        ASSERT_EQ(out[i], row[columns[i]]) << "column " << i << " of " << columns.size();
      EXPECT_EQ(out.back(), 0xDEADBEEF) << "written past the run";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScreenCopyTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenCopy, LayoutsTheCopyDoesNotServeAreRefused) {
  std::vector<std::uint8_t> memory(64 * 4);
  const ScreenBuffer refused[] = {
      {memory.data(), 8, 8, 8, 1, 0xE0, 0x1C, 0x03, 0},                     // one byte a pixel
      {memory.data(), 24, 8, 8, 3, 0xFF000000, 0x00FF0000, 0x0000FF00, 0},  // fields past three bytes
      {memory.data(), 32, 8, 8, 4, 0xFF0000, 0xFFFF00, 0x0000FF, 0},        // fields that overlap
      {memory.data(), 16, 8, 8, 2, 0xF00F, 0x07E0, 0x0010, 0},              // a field in two runs
      {memory.data(), 16, 8, 8, 2, 0xF800, 0x07E0, 0, 0},                   // no blue
      {memory.data(), 16, 8, 8, 4, 0xFF0000, 0x00FF00, 0x0000FF, 0},        // pitch below a row
  };
  ScreenCopier copier;
  for (const ScreenBuffer& screen : refused) EXPECT_FALSE(copier.Prepare(screen, 4, 3));
}

TEST(ScreenCopy, PictureFillsTheScreenWithItsAspectKeptAndCentred) {
  struct Case {
    int width, height;
    Placement placement;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 1024, {0, 32, 1280, 960}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {1366, 768, {171, 0, 1024, 768}},
      {800, 600, {0, 0, 800, 600}},
      {300, 1000, {0, 387, 300, 225}},
      {0, 480, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::FitPicture(640, 480, c.width, c.height), c.placement) << c.width << " x " << c.height;
  }
}

}  // namespace
