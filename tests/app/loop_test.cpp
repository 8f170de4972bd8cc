// The message loop: keys, activation, the cursor, the frame-rate count, and the end.
#include <gtest/gtest.h>

#include "app/app.h"
#include "blend/blend.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "tests/support/program_fixture.h"

namespace {

using testing_support::ProgramTest;

int RunProgram() {
  return WinMain(GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
}

TEST_F(ProgramTest, KeysChooseMethodAndColorKey) {
  struct KeyCase {
    WPARAM key;
    int blendMode, colorKeyOffset;
  };
  const KeyCase cases[] = {{VK_F3, 3, 0}, {VK_F7, 3, 1},  {VK_F5, 5, 1},  {VK_F6, 5, 0},
                           {VK_F2, 2, 0}, {VK_F4, 4, 0},  {VK_F1, 1, 0},  {VK_F8, 1, 0},
                           {VK_F9, 1, 0}, {VK_F10, 1, 0}, {VK_F11, 1, 0}, {'A', 1, 0}};
  StartProgram();
  for (const KeyCase& c : cases) {
    EXPECT_EQ(WindowProc(nullptr, WM_KEYDOWN, c.key, 0), 0);
    EXPECT_EQ(blendMode, c.blendMode) << "key " << c.key;
    EXPECT_EQ(colorKeyOffset, c.colorKeyOffset) << "key " << c.key;
  }
}

TEST_F(ProgramTest, EscapeAndF12EndTheProgramWithZero) {
  for (WPARAM key : {VK_ESCAPE, VK_F12}) {
    UseHost(platform::HeadlessHost::Options());
    WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
    host().script = [key](unsigned call) {
      if (call == 5) platform::DeliverKeyDown(key);
    };
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_GE(host().presentCount(), 3u);
    EXPECT_TRUE(host().messageBoxes().empty());
    EXPECT_EQ(directDraw, nullptr) << "WM_DESTROY releases everything";
    platform::ResetPlatformForTest();
  }
}

TEST_F(ProgramTest, OtherKeysNeitherEndNorChangeAnything) {
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  host().script = [](unsigned call) {
    if (call >= 2 && call <= 5) platform::DeliverKeyDown(VK_F8 + (call - 2));
    if (call == 20) platform::DeliverKeyDown(VK_ESCAPE);
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(blendMode, 1);
  EXPECT_EQ(colorKeyOffset, 0);
  EXPECT_GE(host().presentCount(), 14u);
}

TEST_F(ProgramTest, ActivationFollowsWParam) {
  StartProgram();
  for (WPARAM w : {0, 1, 0, 2}) {
    EXPECT_EQ(WindowProc(nullptr, WM_ACTIVATEAPP, w, 0), 0);
    EXPECT_EQ(isActive, w != 0 ? 1 : 0);
  }
}

// The window procedure itself sets no cursor, whatever cursor was there before.
TEST_F(ProgramTest, CursorIsHiddenOverTheWindow) {
  StartProgram();
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  for (int move = 0; move < 2; ++move) {
    SetCursor(arrow);
    ASSERT_TRUE(host().cursorVisible());
    platform::DeliverMouseMove();
    EXPECT_FALSE(host().cursorVisible()) << "move " << move;
  }
  SetCursor(arrow);
  EXPECT_EQ(WindowProc(nullptr, WM_SETCURSOR, 0, 0), 1);
  EXPECT_FALSE(host().cursorVisible());
}

TEST_F(ProgramTest, FrameRateIsFirstComputedAfterMoreThanASecond) {
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  host().autoAdvanceMs = 10;  // every presented frame takes 10 ms
  DWORD fpsAt100 = 1, fpsAt101 = 0;
  host().script = [&](unsigned) {
    if (host().presentCount() == 100) fpsAt100 = fps;
    if (host().presentCount() == 101) fpsAt101 = fps;
    if (host().presentCount() == 150) platform::DeliverKeyDown(VK_ESCAPE);
  };
  EXPECT_EQ(RunProgram(), 0);
  // Frame k is shown at k x 10 ms; 1010 ms > 1000 ms is first reached at frame 101,
  // when 100 frames had been counted: 100 x 1000 / 1010.
  EXPECT_EQ(fpsAt100, 0u);
  EXPECT_EQ(fpsAt101, 99u);
  EXPECT_EQ(lastTime, 1010u);
}

TEST_F(ProgramTest, InactiveProgramDrawsAndCountsNothing) {
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  unsigned presentsWhenInactive = 0;
  DWORD framesWhenInactive = 0, framesBeforeActive = 0;
  host().script = [&](unsigned call) {
    if (call == 10) {
      platform::DeliverActivation(false);
      presentsWhenInactive = host().presentCount();
      framesWhenInactive = frameCount;
    }
    // While inactive the loop sleeps in WaitMessage; a key keeps it waking (the headless
    // host closes a program that waits for nothing).
    if (call > 10 && call < 40) platform::DeliverKeyDown(VK_F9);
    if (call == 40) {
      framesBeforeActive = frameCount;
      EXPECT_EQ(host().presentCount(), presentsWhenInactive);
      platform::DeliverActivation(true);
    }
    if (call == 60) platform::DeliverKeyDown(VK_ESCAPE);
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_GT(presentsWhenInactive, 0u);
  EXPECT_EQ(framesBeforeActive, framesWhenInactive);
  // Back in front, the lost surfaces are restored and frames are drawn again.
  EXPECT_GT(host().presentCount(), presentsWhenInactive + 5);
}

TEST_F(ProgramTest, MMXMethodWithoutMMXFreezesThePicture) {
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  unsigned presentsAtF5 = 0;
  int alphaAtF5 = -1;
  DWORD framesAtF5 = 0;
  host().script = [&](unsigned call) {
    if (call == 10) {
      hasMMX = 0;
      platform::DeliverKeyDown(VK_F5);
    }
    if (call == 11) {
      presentsAtF5 = host().presentCount();
      alphaAtF5 = alpha;
      framesAtF5 = frameCount;
    }
    if (call == 30) {
      EXPECT_EQ(host().presentCount(), presentsAtF5);
      EXPECT_EQ(alpha, alphaAtF5);
      EXPECT_GT(frameCount, framesAtF5 + 10) << "the loop still counts frames";
      platform::DeliverKeyDown(VK_F1);
    }
    if (call == 40) platform::DeliverKeyDown(VK_ESCAPE);
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_GT(host().presentCount(), presentsAtF5 + 5) << "F1 brings the picture back";
}

}  // namespace
