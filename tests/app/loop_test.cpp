// The message loop: keys, activation, the cursor, the frame-rate count, and the end.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/app.h"
#include "blend/blend.h"
#include "platform/api/kernel.h"
#include "platform/api/run_settings.h"
#include "platform/api/window.h"
#include "platform/host/host.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/program_fixture.h"

namespace {

using testing_support::ProgramTest;

int RunProgram() {
  return WinMain(GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
}

TEST_F(ProgramTest, KeysChooseMethodAndColorKey) {
  StartProgram();
  auto press = [](WPARAM key) { EXPECT_EQ(WindowProc(nullptr, WM_KEYDOWN, key, 0), 0) << "key " << key; };
  // Each method's key, from the last to the first, with the colour keys between: a method
  // key leaves the colour key as it was, and F6 and F7 leave the method.
  for (int i = kMethodCount - 1; i >= 0; --i) {
    const int offset = i % 2;
    press(offset ? VK_F7 : VK_F6);
    press(kMethods[i].key);
    EXPECT_EQ(blendMode, kMethods[i].Number()) << "key " << kMethods[i].key;
    EXPECT_EQ(colorKeyOffset, offset) << "key " << kMethods[i].key;
    press(offset ? VK_F6 : VK_F7);
    EXPECT_EQ(blendMode, kMethods[i].Number());
    EXPECT_EQ(colorKeyOffset, 1 - offset);
  }
  // Keys of nothing change neither, whatever was chosen.
  press(kMethods[kMethodCount - 1].key);
  const int method = blendMode, offset = colorKeyOffset;
  for (WPARAM key : testing_support::KeysOfNothing()) {
    press(key);
    EXPECT_EQ(blendMode, method) << "key " << key;
    EXPECT_EQ(colorKeyOffset, offset) << "key " << key;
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

// The run settings press F<N> once the display is open, so the first frame is drawn with
// that method, and Escape once the clock has passed the seconds: the run ends by itself.
TEST_F(ProgramTest, TheRunSettingsPickTheFirstMethodAndEndTheRunInTime) {
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  platform::SetRunSettings({.method = 3, .seconds = 2});
  host().autoAdvanceMs = 100;  // each frame takes a tenth of a second
  int firstFrameMethod = 0;
  host().script = [&](unsigned) {
    if (host().presentCount() == 1 && firstFrameMethod == 0) firstFrameMethod = blendMode;
    if (host().presentCount() == 100) platform::DeliverClose();  // a run that does not end in time
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(firstFrameMethod, 3);
  EXPECT_EQ(blendMode, 3);
  EXPECT_GE(host().presentCount(), 19u) << "two seconds of frames";
  EXPECT_LE(host().presentCount(), 21u) << "two seconds of frames";
  EXPECT_TRUE(host().messageBoxes().empty());
}

TEST_F(ProgramTest, OtherKeysNeitherEndNorChangeAnything) {
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  const std::vector<WPARAM> others = testing_support::KeysOfNothing();
  host().script = [&](unsigned call) {
    if (call >= 2 && call - 2 < others.size()) platform::DeliverKeyDown(others[call - 2]);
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

TEST_F(ProgramTest, FrameRateIsComputedAfterEachSecondFromTheFramesOfThatSecond) {
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  host().autoAdvanceMs = 10;  // every presented frame takes 10 ms
  std::vector<DWORD> shown;   // the figure after each presented frame
  host().script = [&](unsigned) {
    if (host().presentCount() >= shown.size()) shown.resize(host().presentCount() + 1);
    shown[host().presentCount()] = fps;
    if (host().presentCount() == 250) platform::DeliverKeyDown(VK_ESCAPE);
  };
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_GE(shown.size(), 251u);
  // Frame k is shown at k x 10 ms, with k - 1 frames counted before it. 1010 ms > 1000 ms
  // is first reached at frame 101: 100 frames in 1010 ms. The next update is 1010 ms later,
  // at frame 202: the 101 frames since then in 1010 ms.
  EXPECT_EQ(shown[100], 0u);
  EXPECT_EQ(shown[101], 99u);
  EXPECT_EQ(shown[201], 99u);
  EXPECT_EQ(shown[202], 100u);
  EXPECT_EQ(shown[250], 100u);
  EXPECT_EQ(lastTime, 2020u);
}

// Time spent in the back is not counted: back in front, the figure stays what it was
// until a second of new frames has passed, then shows their rate.
TEST_F(ProgramTest, FrameRateAfterComingBackCountsOnlyTheNewFrames) {
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  host().autoAdvanceMs = 10;
  unsigned inactivePasses = 0, presentsAtReturn = 0;
  std::set<DWORD> shownAfterReturn;
  DWORD shownBefore = 0, lastShown = 0;
  host().script = [&](unsigned) {
    if (inactivePasses > 0) {
      host().AdvanceTime(1000);  // five seconds away
      if (--inactivePasses > 0) {
        platform::DeliverKeyDown(testing_support::KeysOfNothing()[0]);  // wakes the loop, changes nothing
      } else {
        platform::DeliverActivation(true);
        presentsAtReturn = host().presentCount();
      }
      return;
    }
    if (host().presentCount() == 150 && presentsAtReturn == 0) {
      shownBefore = fps;
      platform::DeliverActivation(false);
      inactivePasses = 5;
      return;
    }
    if (presentsAtReturn > 0) {
      shownAfterReturn.insert(fps);
      lastShown = fps;
      if (host().presentCount() == presentsAtReturn + 150) platform::DeliverKeyDown(VK_ESCAPE);
    }
  };
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_GT(presentsAtReturn, 0u);
  EXPECT_EQ(shownBefore, 99u);
  // The first frame back restores the lost surfaces and is dropped; 101 presented frames
  // later, 1010 ms have passed: 101 frames counted since the return, 100 frames a second.
  EXPECT_EQ(shownAfterReturn, (std::set<DWORD>{99, 100}));
  EXPECT_EQ(lastShown, 100u);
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
    if (call > 10 && call < 40) platform::DeliverKeyDown(testing_support::KeysOfNothing()[0]);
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

// While inactive the loop sleeps in WaitMessage until a message comes. The headless host
// closes a program that waits with nothing to hand it, so a loop that waits ends a few
// looks for input after losing the focus; one that spins looks again and again, until
// the guard key ends it.
TEST_F(ProgramTest, InactiveProgramWaitsForAMessage) {
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  constexpr unsigned kDeactivated = 10, kGuard = 1000;
  unsigned presentsWhenInactive = 0, lastCall = 0;
  host().script = [&](unsigned call) {
    lastCall = call;
    if (call == kDeactivated) {
      presentsWhenInactive = host().presentCount();
      platform::DeliverActivation(false);
    }
    if (call == kGuard) platform::DeliverKeyDown(VK_ESCAPE);
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_GT(presentsWhenInactive, 0u);
  EXPECT_EQ(host().presentCount(), presentsWhenInactive);
  EXPECT_LT(lastCall, kDeactivated + 10) << "the inactive loop looked for input without waiting";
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
