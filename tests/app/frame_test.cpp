// One frame: what it puts on the screen, how the blend level moves, and how lost and
// busy surfaces are handled.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "app/app.h"
#include "blend/blend.h"
#include "platform/api/gdi.h"
#include "platform/api/vector_level.h"
#include "platform/api/window.h"
#include "platform/pixels/pixels.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/program_fixture.h"

namespace {

using platform::DDOperation;
using testing_support::ProgramTest;

constexpr std::uint16_t kYellow565 = 0xFFE0;

bool InTextBand(int x, int y) {
  return x >= 100 && y >= 20 && y < 60;
}
bool InLogo(int x, int y) {
  return x >= 160 && x < 480 && y >= 100 && y < 340;
}

// The yellow pixels of a presented frame's text band.
std::set<std::pair<int, int>> YellowPixels(const platform::HeadlessHost::Frame& frame, int top, int bottom) {
  std::set<std::pair<int, int>> yellow;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (frame.at(x, y) == kYellow565) yellow.insert({x, y});
  return yellow;
}

TEST_F(ProgramTest, FirstFrameShowsKeyedLogoOverBackgroundAndYellowText) {
  StartProgram();
  UpdateFrame();
  ASSERT_EQ(host().presentCount(), 1u);
  const platform::HeadlessHost::Frame& frame = host().lastFrame();
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);

  unsigned logoPixels = 0, keyedPixels = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::uint16_t shown = frame.at(x, y);
      const std::uint16_t background = SurfacePixel(backgroundSurface, x, y);
      if (InLogo(x, y)) {
        const std::uint16_t logo = SurfacePixel(logoSurface, x - 160, y - 100);
        const bool keyed = logo == 0xFFFF;
        EXPECT_EQ(shown, keyed ? background : logo) << "at " << x << "," << y;
        (keyed ? keyedPixels : logoPixels)++;
      } else if (!InTextBand(x, y)) {
        ASSERT_EQ(shown, background) << "at " << x << "," << y;
      } else if (shown != background) {
        EXPECT_EQ(shown, kYellow565) << "text at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(logoPixels, 10000u);
  EXPECT_GT(keyedPixels, 10000u);
  EXPECT_GT(YellowPixels(frame, 20, 35).size(), 20u) << "frame-rate text";
  EXPECT_GT(YellowPixels(frame, 35, 60).size(), 50u) << "method text";
}

// The frame-rate line and the method's name as the platform's own text output draws them
// at (100, 20) and (100, 35), in yellow on a black 640 x 480 surface.
platform::HeadlessHost::Frame ReferenceText(const char* methodText) {
  platform::HeadlessHost::Frame reference;
  DDSURFACEDESC desc = {};
  desc.dwSize = DDSURFACEDESC_SIZE;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.dwWidth = 640;
  desc.dwHeight = 480;
  IDirectDrawSurface* surface = nullptr;
  if (directDraw->CreateSurface(&desc, &surface, nullptr) != DD_OK) {
    ADD_FAILURE() << "no surface for the reference text";
    return reference;
  }
  HDC dc = nullptr;
  if (surface->GetDC(&dc) == DD_OK) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 0));
    TextOut(dc, 100, 20, "FPS : 0", 7);
    if (methodText) TextOut(dc, 100, 35, methodText, static_cast<int>(std::strlen(methodText)));
    surface->ReleaseDC(dc);
  }
  DDSURFACEDESC locked = {};
  locked.dwSize = DDSURFACEDESC_SIZE;
  if (surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr) == DD_OK) {
    reference.width = 640;
    reference.height = 480;
    reference.pixels.resize(640 * 480);
    for (int y = 0; y < 480; ++y)
      std::memcpy(&reference.pixels[y * 640],
                  static_cast<std::uint8_t*>(locked.lpSurface) + y * locked.lPitch, 640 * 2);
    surface->Unlock(nullptr);
  }
  surface->Release();
  return reference;
}

// The table keeps each method's number, key and text: F1 to F5 the five methods, F8 the
// vector blender, named for the instructions the processor gives it.
TEST(MethodTableTest, KeepsTheMethodsNumbersKeysAndTexts) {
  struct Known {
    int number;
    WPARAM key;
    const char* text;
    bool original;
  };
  const std::string simd = std::string("Using the ") +
                           platform::VectorLevelName(platform::ProcessorVectorLevel()) + " alpha blender";
  const Known known[] = {
      {1, VK_F1, "Using DirectX BltFast", true},
      {2, VK_F2, "Using The fast 50/50 function", true},
      {3, VK_F3, "Using the generic alpha blender", true},
      {4, VK_F4, "Using the advanced alpha blender", true},
      {5, VK_F5, "Using the MMX alpha blender", true},
      {8, VK_F8, simd.c_str(), false},
  };
  for (const Known& k : known) {
    const BlendMethod* method = MethodOf(k.number);
    ASSERT_NE(method, nullptr) << "method " << k.number;
    EXPECT_EQ(method->key, k.key) << "method " << k.number;
    EXPECT_STREQ(method->text(), k.text) << "method " << k.number;
    EXPECT_EQ(method->original, k.original) << "method " << k.number;
    EXPECT_EQ(MethodForKey(k.key), k.number);
  }
  // Each key and name their own.
  std::set<WPARAM> keys;
  std::set<std::string> names;
  for (int i = 0; i < kMethodCount; ++i) {
    EXPECT_TRUE(keys.insert(kMethods[i].key).second) << kMethods[i].name;
    EXPECT_TRUE(names.insert(kMethods[i].name).second) << kMethods[i].name;
    EXPECT_GE(kMethods[i].key, VK_F1) << kMethods[i].name;
    EXPECT_LE(kMethods[i].key, VK_F11) << kMethods[i].name;
    EXPECT_NE(kMethods[i].key, VK_F6) << kMethods[i].name;
    EXPECT_NE(kMethods[i].key, VK_F7) << kMethods[i].name;
  }
  EXPECT_EQ(MethodOf(0), nullptr);
  EXPECT_EQ(MethodOf(6), nullptr) << "F6 is the colour key's";
  EXPECT_EQ(MethodOf(13), nullptr);
}

// Every yellow pixel above the logo is the text's, where the platform puts it for the
// given positions; the background there has no yellow (its blue grows with the row).
TEST_F(ProgramTest, EachMethodWritesItsNameAndTheFrameRateInTheirPlaces) {
  StartProgram();
  // Every function key's number, the last (F12's) that of no method.
  for (int method = 1; method <= 12; ++method) {
    blendMode = method;
    const unsigned before = host().presentCount();
    UpdateFrame();
    if (host().presentCount() == before) continue;  // method 5 without MMX
    const BlendMethod* drawn = MethodOf(method);
    const std::set<std::pair<int, int>> expected =
        YellowPixels(ReferenceText(drawn ? drawn->text() : nullptr), 8, 100);
    ASSERT_GT(expected.size(), 50u) << "the platform draws text";
    EXPECT_EQ(YellowPixels(host().lastFrame(), 8, 100), expected) << "method " << method;
  }

  // An unknown method draws no logo.
  const platform::HeadlessHost::Frame& frame = host().lastFrame();
  for (int y = 100; y < 340; y += 7)
    for (int x = 160; x < 480; x += 5) ASSERT_EQ(frame.at(x, y), SurfacePixel(backgroundSurface, x, y));
}

TEST_F(ProgramTest, AlphaRunsUpAndDownByItsStepHoldingTheEnds) {
  static_assert(kAlphaMax % kAlphaStep == 0, "the cases below count the frames to the top exactly");
  constexpr int up = kAlphaMax / kAlphaStep;  // the frames from 0 to the top
  StartProgram();
  std::vector<int> seen;
  for (int i = 0; i < 2 * up + 4; ++i) {
    UpdateFrame();
    seen.push_back(alpha);
  }
  // After frame k (from 1) alpha is k steps up to kAlphaMax, which it holds once more before
  // turning; the same down to 0.
  EXPECT_EQ(seen[0], kAlphaStep);
  EXPECT_EQ(seen[up - 2], kAlphaMax - kAlphaStep);
  EXPECT_EQ(seen[up - 1], kAlphaMax);
  EXPECT_EQ(seen[up], kAlphaMax);
  EXPECT_EQ(seen[up + 1], kAlphaMax - kAlphaStep);
  EXPECT_EQ(seen[2 * up - 1], kAlphaStep);
  EXPECT_EQ(seen[2 * up], 0);
  EXPECT_EQ(seen[2 * up + 1], 0);
  EXPECT_EQ(seen[2 * up + 2], kAlphaStep);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(std::abs(seen[i] - seen[i - 1]), kAlphaStep);
}

// Surfaces lost before or during a frame: the display's own (by an injected loss at a
// step of the frame) or the bitmaps in system memory.
struct LostCase {
  const char* name;
  DDOperation operation;
  unsigned nth;  // counted from the start of the frame; 0: no injected loss
  bool logo, background;
  // Names the case in test listings instead of dumping its bytes.
  friend void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }
};

class LostSurfaceTest : public ProgramTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostSurfaceTest, FrameIsDroppedBitmapsComeBackNextFrameIsTheSame) {
  const LostCase& c = GetParam();
  StartProgram();
  UpdateFrame();
  const platform::HeadlessHost::Frame good = host().lastFrame();

  platform::ClearFaults();
  if (c.nth != 0) platform::InjectFault(c.operation, c.nth, DDERR_SURFACELOST);
  if (c.logo) platform::LoseSurface(logoSurface);
  if (c.background) platform::LoseSurface(backgroundSurface);
  const int alphaBefore = alpha;
  UpdateFrame();
  EXPECT_EQ(host().presentCount(), 1u) << "the frame that met the loss is dropped";
  EXPECT_EQ(alpha, alphaBefore);
  EXPECT_GE(platform::CallCount(DDOperation::Restore), 3u);

  // Refilled from the files, the bitmaps give the very same picture as before.
  UpdateFrame();
  ASSERT_EQ(host().presentCount(), 2u);
  const platform::HeadlessHost::Frame& shown = host().lastFrame();
  ASSERT_EQ(shown.pixels.size(), good.pixels.size());
  int wrong = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (shown.at(x, y) != good.at(x, y) && wrong++ == 0) {
        firstX = x;
        firstY = y;
      }
  EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY;
}

INSTANTIATE_TEST_SUITE_P(Steps, LostSurfaceTest,
                         ::testing::Values(LostCase{"Background", DDOperation::BltFast, 1, false, false},
                                           LostCase{"Logo", DDOperation::BltFast, 2, false, false},
                                           LostCase{"Present", DDOperation::BltFast, 3, false, false},
                                           LostCase{"LogoBitmap", DDOperation::BltFast, 0, true, false},
                                           LostCase{"BackgroundBitmap", DDOperation::BltFast, 0, false, true},
                                           LostCase{"Everything", DDOperation::BltFast, 1, true, true}),
                         [](const ::testing::TestParamInfo<LostCase>& info) {
                           return std::string(info.param.name);
                         });

// A loss met by the first copy, then a restore that does not answer 0: the frame ends
// there, with one copy and one run of RestoreAllSurfaces, and later frames bring the
// picture back.
struct RestoreCase {
  const char* name;
  unsigned nth;  // the Restore call that answers result: 1 the primary, 2 the logo,
                 // 4 the background (3 is the logo's refill restoring it again)
  HRESULT result;
  unsigned restores;  // Restore calls in the frame
  // Names the case in test listings instead of dumping its bytes.
  friend void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }
};

class RestoreFailureTest : public ProgramTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreFailureTest, FrameIsAbandonedWithoutTryingTheStepAgain) {
  const RestoreCase& c = GetParam();
  StartProgram();
  platform::ClearFaults();
  platform::InjectFault(DDOperation::BltFast, 1, DDERR_SURFACELOST);
  platform::InjectFault(DDOperation::Restore, c.nth, c.result);
  UpdateFrame();
  EXPECT_EQ(platform::CallCount(DDOperation::BltFast), 1u);
  EXPECT_EQ(platform::CallCount(DDOperation::Restore), c.restores);
  EXPECT_EQ(platform::CallCount(DDOperation::Flip), 0u);
  EXPECT_EQ(host().presentCount(), 0u);
  EXPECT_EQ(alpha, 0);

  UpdateFrame();
  UpdateFrame();
  EXPECT_EQ(host().presentCount(), c.nth == 1 ? 1u : 2u) << "a primary still lost costs one more frame";
}

INSTANTIATE_TEST_SUITE_P(Restores, RestoreFailureTest,
                         ::testing::Values(RestoreCase{"PrimaryBusy", 1, DDERR_WASSTILLDRAWING, 1},
                                           RestoreCase{"PrimaryFails", 1, DDERR_GENERIC, 1},
                                           RestoreCase{"LogoFails", 2, DDERR_GENERIC, 4},
                                           RestoreCase{"BackgroundBusy", 4, DDERR_WASSTILLDRAWING, 4},
                                           RestoreCase{"BackgroundFails", 4, DDERR_GENERIC, 4}),
                         [](const ::testing::TestParamInfo<RestoreCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ProgramTest, LostPrimaryAtFlipStillEndsTheFrame) {
  StartProgram();
  platform::ClearFaults();
  platform::InjectFault(DDOperation::Flip, 1, DDERR_SURFACELOST);
  UpdateFrame();
  EXPECT_EQ(host().presentCount(), 0u);
  EXPECT_EQ(alpha, kAlphaStep) << "the blend level moves on after a failed flip";
  UpdateFrame();
  EXPECT_EQ(host().presentCount(), 1u);
}

TEST_F(ProgramTest, BusySurfacesAreAskedAgain) {
  StartProgram();
  platform::ClearFaults();
  platform::InjectFault(DDOperation::BltFast, 1, DDERR_WASSTILLDRAWING, 3);
  platform::InjectFault(DDOperation::Flip, 1, DDERR_WASSTILLDRAWING, 2);
  UpdateFrame();
  EXPECT_EQ(host().presentCount(), 1u);
  EXPECT_EQ(alpha, kAlphaStep);
  EXPECT_EQ(platform::CallCount(DDOperation::Flip), 3u);
}

TEST_F(ProgramTest, OtherFailuresDropTheFrameWithoutRestoring) {
  StartProgram();
  platform::ClearFaults();
  platform::InjectFault(DDOperation::BltFast, 1, DDERR_GENERIC);
  UpdateFrame();
  EXPECT_EQ(host().presentCount(), 0u);
  EXPECT_EQ(alpha, 0);
  EXPECT_EQ(platform::CallCount(DDOperation::Restore), 0u);
}

}  // namespace
