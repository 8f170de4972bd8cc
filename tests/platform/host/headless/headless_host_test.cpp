// The in-memory host: its script, its clock, its pictures, and waiting that never hangs.
#include "platform/host/headless/headless_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/api/kernel.h"
#include "platform/api/window.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/test_window.h"

namespace {

class HeadlessHostTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetHost(&host_); }
  // The platform is reset while the host is still installed, and the host is taken out last. host_
  // dies with the fixture, so no pointer to it may stay behind for the next test.
  void TearDown() override {
    platform::ResetPlatformForTest();
    platform::SetHost(nullptr);
  }

  platform::HeadlessHost host_;
};

TEST_F(HeadlessHostTest, WaitingWithNothingScriptedClosesTheWindow) {
  HWND window = testing_support::CreateTestWindow();
  ASSERT_NE(window, nullptr);
  MSG msg = {};
  // With no script and an empty queue a real wait would block for ever; here the host ends it with
  // a close for the window. The result 1 also rules out WM_QUIT, for which GetMessage returns 0.
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_CLOSE);
  EXPECT_EQ(msg.hwnd, window);
  DispatchMessage(&msg);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(HeadlessHostTest, ScriptRunsAtEveryLookWithARunningCount) {
  HWND window = testing_support::CreateTestWindow();
  ASSERT_NE(window, nullptr);
  std::vector<unsigned> calls;
  // The two empty peeks are looks 1 and 2, the wait is look 3 and gets the key, and the removing
  // peek is look 4, which moves the clock to 5.
  host_.script = [&](unsigned call) {
    calls.push_back(call);
    if (call == 3) platform::DeliverKeyDown(VK_F2);
    if (call == 4) host_.AdvanceTime(5);
  };
  MSG msg = {};
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(WaitMessage());
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN) << "the key the script delivered, not a close";
  EXPECT_EQ(msg.wParam, VK_F2);
  EXPECT_EQ(calls, (std::vector<unsigned>{1, 2, 3, 4}));
  EXPECT_EQ(timeGetTime(), 5u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(HeadlessHostTest, ClockMovesOnlyWhenTold) {
  EXPECT_EQ(timeGetTime(), 0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which keeps only 0x10 in 32 bits. The present below then
  // adds autoAdvanceMs: 0x10 + 7 = 0x17.
  host_.SetTime(0xFFFFFFF0u);
  host_.AdvanceTime(0x20);
  EXPECT_EQ(timeGetTime(), 0x10u) << "wraps at 2^32";
  host_.autoAdvanceMs = 7;
  DDPIXELFORMAT layout{};
  ASSERT_TRUE(host_.OpenDisplay(4, 2, 16, &layout));
  // Each row holds six pixels for a display four wide, so the pitch is 12 bytes. The 0xEEEE
  // padding must not turn up in lastFrame.
  const std::uint16_t picture[2][6] = {{1, 2, 3, 4, 0xEEEE, 0xEEEE}, {5, 6, 7, 8, 0xEEEE, 0xEEEE}};
  host_.Present(reinterpret_cast<const std::uint8_t*>(picture), sizeof picture[0]);
  EXPECT_EQ(timeGetTime(), 0x17u);
  EXPECT_EQ(host_.presentCount(), 1u);
  EXPECT_EQ(host_.lastFrame().pixels, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(host_.frames().empty()) << "frames are kept only when asked";
}

TEST_F(HeadlessHostTest, DisplayFollowsTheOptions) {
  platform::HeadlessHost::Options options;
  options.redMask = 0x7C00;
  options.greenMask = 0x03E0;
  options.keepFrames = true;
  platform::HeadlessHost host(options);
  DDPIXELFORMAT layout{};
  // A depth of 32 is refused, while 16 is accepted and reports the masks from the options; blue
  // was not set and keeps its default.
  EXPECT_FALSE(host.OpenDisplay(640, 480, 32, &layout));
  ASSERT_TRUE(host.OpenDisplay(2, 1, 16, &layout));
  EXPECT_EQ(layout.dwRGBBitCount, 16u);
  EXPECT_EQ(layout.dwRBitMask, 0x7C00u);
  EXPECT_EQ(layout.dwGBitMask, 0x03E0u);
  EXPECT_EQ(layout.dwBBitMask, 0x001Fu);
  const std::uint16_t first[2] = {1, 2};
  const std::uint16_t second[2] = {3, 4};
  host.Present(reinterpret_cast<const std::uint8_t*>(first), 4);
  host.Present(reinterpret_cast<const std::uint8_t*>(second), 4);
  ASSERT_EQ(host.frames().size(), 2u);
  EXPECT_EQ(host.frames()[0].at(1, 0), 2);
  EXPECT_EQ(host.frames()[1].at(0, 0), 3);

  // The same depth opened above, so this refusal tests the option.
  options.displayModeAvailable = false;
  platform::HeadlessHost noMode(options);
  EXPECT_FALSE(noMode.OpenDisplay(640, 480, 16, &layout));
}

}  // namespace
