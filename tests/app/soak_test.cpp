// The real loop for many frames with every kind of trouble: methods and colour keys
// cycled, the program sent to the back and brought forward again, surfaces lost and
// busy. Every frame drawn after a fault shows the right picture, frames keep coming
// while the program is in front, nothing is left alive, memory does not grow and the
// exit code is 0. SOAK_FRAMES sets the number of presented frames (make soak: 100000);
// without it the run is short enough for every test run.
#include <gtest/gtest.h>
#include <unistd.h>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "blend/blend.h"
#include "platform/api/gdi.h"
#include "platform/api/kernel.h"
#include "platform/api/window.h"
#include "platform/host/host.h"
#include "platform/pixels/pixels.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/pixel_formats.h"
#include "tests/support/program_fixture.h"

namespace {

using platform::DDOperation;
using Frame = platform::HeadlessHost::Frame;

constexpr std::uint16_t kYellow565 = 0xFFE0;
constexpr int kWidth = 640, kHeight = 480;
constexpr int kLogoX = 160, kLogoY = 100, kLogoWidth = 320, kLogoHeight = 240;

// Loop passes in front with no new frame before it counts as a stall: a key press, a
// lost surface and a busy one each cost a pass or two.
constexpr unsigned kMostPassesWithoutFrame = 8;
// Growth of the resident set allowed between a tenth of the run and its end.
constexpr long kMemorySlackBytes = 8L << 20;

unsigned SoakFrames() {
  const char* value = std::getenv("SOAK_FRAMES");
  if (value == nullptr || *value == '\0') return 1500;
  return static_cast<unsigned>(std::strtoul(value, nullptr, 10));
}

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Memory tools keep freed blocks and shadow memory of their own, so there the resident
// set says nothing about the program; they look for leaks themselves.
bool UnderMemoryTool() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
#if defined(RUNNING_ON_VALGRIND)
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

bool InLogo(int x, int y) {
  return x >= kLogoX && x < kLogoX + kLogoWidth && y >= kLogoY && y < kLogoY + kLogoHeight;
}
bool InTextBand(int x, int y) {
  return x >= 100 && y >= 20 && y < 60;
}

std::uint16_t Pixel565(std::uint32_t rgb) {
  return static_cast<std::uint16_t>(
      platform::ColorToPixel(RGB(rgb >> 16, rgb >> 8, rgb), testing_support::kFormat565));
}

// What every frame must show, made from the files' pictures: the background, and the
// background with the logo's non-white pixels over it (method 1); and for each pixel
// whether the text may cover it and whether the logo there is white (the pixels a key
// of 0xFFFF leaves out) or mixed by the software blenders.
class ExpectedPictures {
 public:
  ExpectedPictures(const bmp::Image& logo, const bmp::Image& backgroundImage)
      : background_(kCount), keyedLogo_(kCount), areas_(kCount, 0) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
        background_[i] = Pixel565(backgroundImage.at(x, y));
        keyedLogo_[i] = background_[i];
        if (InTextBand(x, y)) areas_[i] |= kText;
        if (!InLogo(x, y)) continue;
        const std::uint32_t logoPixel = logo.at(x - kLogoX, y - kLogoY);
        if (logoPixel == 0xFFFFFF) {
          areas_[i] |= kWhite;
        } else {
          areas_[i] |= kMixed;
          keyedLogo_[i] = Pixel565(logoPixel);
        }
      }
    }
  }

  // Pixels of the frame unlike what the method must show. The text may cover its band;
  // the software blenders' mixed pixels are the blend tests' business, so only the
  // pixels they leave untouched are compared.
  unsigned WrongPixels(const Frame& frame, int method, bool whiteKeyed) const {
    if (frame.pixels.size() != kCount) return kCount;
    const std::uint16_t* shown = frame.pixels.data();
    const std::uint16_t* want = method == 1 ? keyedLogo_.data() : background_.data();
    const std::uint8_t notCompared = method == 1 ? 0 : whiteKeyed ? kMixed : kMixed | kWhite;
    unsigned wrong = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      if ((areas_[i] & notCompared) != 0 || shown[i] == want[i]) continue;
      if ((areas_[i] & kText) != 0 && shown[i] == kYellow565) continue;
      ++wrong;
    }
    return wrong;
  }

 private:
  static constexpr std::size_t kCount = static_cast<std::size_t>(kWidth) * kHeight;
  static constexpr std::uint8_t kText = 1, kWhite = 2, kMixed = 4;
  std::vector<std::uint16_t> background_, keyedLogo_;
  std::vector<std::uint8_t> areas_;
};

class SoakTest : public testing_support::ProgramTest {};

TEST_F(SoakTest, KeepsDrawingRightThroughLossesBusySurfacesAndSwitches) {
  const unsigned target = SoakFrames();
  const bmp::Image logo = testing_support::TestLogo();
  const bmp::Image background = testing_support::TestBackground();
  WriteBitmaps(logo, background);
  const ExpectedPictures expected(logo, background);

  // Every method's key, and the two colour keys.
  std::vector<WPARAM> methodKeys;
  for (int i = 0; i < kMethodCount; ++i) methodKeys.push_back(kMethods[i].key);
  methodKeys.insert(methodKeys.end(), {VK_F6, VK_F7});
  const DDOperation lossPoints[] = {DDOperation::BltFast, DDOperation::Flip, DDOperation::Lock,
                                    DDOperation::GetDC};
  const DDOperation busyPoints[] = {DDOperation::BltFast, DDOperation::Flip, DDOperation::Lock};

  unsigned presents = 0, keys = 0, losses = 0, busy = 0, switches = 0;
  unsigned wrongFrames = 0, stalls = 0, inactivePasses = 0, lastFramePass = 0;
  std::string firstWrong;
  bool finished = false;
  long residentEarly = 0, residentLate = 0;

  // The next call of the operation answers result, `times` times over.
  auto arm = [](DDOperation operation, HRESULT result, unsigned times) {
    platform::InjectFault(operation, platform::CallCount(operation) + 1, result, times);
  };

  host().script = [&](unsigned pass) {
    if (finished) return;

    // Every presented frame is looked at, so the first one after each fault is too.
    if (host().presentCount() != presents) {
      presents = host().presentCount();
      lastFramePass = pass;
      const unsigned wrong = expected.WrongPixels(host().lastFrame(), blendMode, colorKeyOffset == 0);
      if (wrong != 0 && wrongFrames++ == 0) {
        std::ostringstream what;
        what << "frame " << presents << " (method " << blendMode << ", key offset " << colorKeyOffset
             << "): " << wrong << " wrong pixels";
        firstWrong = what.str();
      }
    } else if (blendMode == 5 && !hasMMX) {
      lastFramePass =
          pass;  // the MMX method's frozen picture without MMX: the next method's count starts here
    } else if (isActive && pass - lastFramePass > kMostPassesWithoutFrame) {
      ++stalls;
      lastFramePass = pass;
    }

    if (presents == target / 10 && residentEarly == 0) residentEarly = ResidentBytes();
    if (presents >= target) {
      residentLate = ResidentBytes();
      platform::DeliverKeyDown(VK_ESCAPE);
      finished = true;
      return;
    }

    // In the back the loop sleeps in WaitMessage; a key that changes nothing wakes it.
    if (inactivePasses > 0) {
      if (--inactivePasses == 0) {
        platform::DeliverActivation(true);
        lastFramePass = pass;
      } else {
        platform::DeliverKeyDown(testing_support::KeysOfNothing()[0]);
      }
      return;
    }

    if (pass % 997 == 0) {
      platform::DeliverActivation(false);  // loses every surface in display memory
      inactivePasses = 5;
      ++switches;
    } else if (pass % 263 == 0) {
      if (losses % 5 == 0) {
        platform::LoseAllSurfaces();
        platform::LoseSurface(logoSurface);  // the bitmaps too, which must be refilled
        platform::LoseSurface(backgroundSurface);
      } else {
        arm(lossPoints[losses % 4], DDERR_SURFACELOST, 1);
      }
      ++losses;
    } else if (pass % 101 == 0) {
      arm(busyPoints[busy % 3], DDERR_WASSTILLDRAWING, 1 + busy % 3);
      ++busy;
    } else if (pass % 53 == 0) {
      platform::DeliverKeyDown(methodKeys[keys++ % methodKeys.size()]);
    }
  };

  const int exitCode = WinMain(GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL);

  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(host().messageBoxes().empty());
  EXPECT_GE(presents, target);
  EXPECT_EQ(wrongFrames, 0u) << "first: " << firstWrong;
  EXPECT_EQ(stalls, 0u) << "passes in front without a frame";
  // Every kind of trouble happened and was met: each switch to the back alone makes the
  // next frame restore three surfaces, and frames that met a lost surface were dropped.
  EXPECT_GT(losses, 0u);
  EXPECT_GT(busy, 0u);
  EXPECT_GT(switches, 0u);
  EXPECT_GE(keys, 7u);
  EXPECT_GE(platform::CallCount(DDOperation::Restore), 3 * switches);
  EXPECT_GT(frameCount, presents);

  const platform::LiveObjects live = platform::CountLiveObjects();
  EXPECT_EQ(live.directDraws, 0u);
  EXPECT_EQ(live.surfaces, 0u);
  EXPECT_EQ(live.deviceContexts, 0u);
  EXPECT_EQ(live.gdiObjects, 0u);
  EXPECT_EQ(live.lockedSurfaces, 0u);

  ASSERT_GT(residentEarly, 0);
  if (UnderMemoryTool()) {
    RecordProperty("memory", "growth not measured under a memory tool");
  } else {
    EXPECT_LE(residentLate - residentEarly, kMemorySlackBytes)
        << "resident set grew from " << residentEarly << " to " << residentLate << " bytes";
  }
  RecordProperty("frames", static_cast<int>(presents));
  RecordProperty("losses", static_cast<int>(losses));
  RecordProperty("busy", static_cast<int>(busy));
  RecordProperty("switches", static_cast<int>(switches));
}

}  // namespace
