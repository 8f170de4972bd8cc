// Start-up: every failing step ends the program with its message, once, in a box
// captioned with the program's title, exit code 0 and nothing left alive.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "blend/blend.h"
#include "platform/api/kernel.h"
#include "platform/api/window.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/program_fixture.h"

namespace {

using platform::DDOperation;
using testing_support::ProgramTest;
using testing_support::TestBackground;
using testing_support::TestLogo;

// Goes through WinMain, so a test sees the exit code and whatever is left after the program's own
// clean-up. A start-up that succeeds goes on into the message loop, so the callers here arrange a
// failure first.
int RunProgram() {
  return WinMain(GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
}

// The counts come from one snapshot and are checked with EXPECT, so one kind of leaked object does
// not hide another.
void ExpectNothingAlive() {
  platform::LiveObjects live = platform::CountLiveObjects();
  EXPECT_EQ(live.directDraws, 0u);
  EXPECT_EQ(live.surfaces, 0u);
  EXPECT_EQ(live.deviceContexts, 0u);
  EXPECT_EQ(live.gdiObjects, 0u);
}

struct FaultCase {
  const char* name;
  DDOperation operation;
  // Which call of the operation fails, counted from 1: CreateSurface with nth 3 lets two surfaces
  // be made and refuses the third.
  unsigned nth;
  // The box's text without its caption; the test puts "Alpha Blending: " in front.
  const char* message;
  // Names the case in test listings instead of dumping its bytes.
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class StartupFaultTest : public ProgramTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(StartupFaultTest, FailingStepShowsItsMessageOnceAndEndsWithZero) {
  const FaultCase& c = GetParam();
  WriteBitmaps(TestLogo(), TestBackground());
  // The fault is tied to a call number, so it must be set before the program makes its first call.
  platform::InjectFault(c.operation, c.nth, DDERR_GENERIC);
  EXPECT_EQ(RunProgram(), 0);
  // ASSERT, because the next line indexes the list and would read past the end of an empty one.
  ASSERT_EQ(host().messageBoxes().size(), 1u);
  EXPECT_EQ(host().messageBoxes()[0], std::string("Alpha Blending: ") + c.message);
  EXPECT_EQ(host().presentCount(), 0u);
  ExpectNothingAlive();
}

// CreateSurface runs in a fixed order: 1 primary, 2 work surface, 3 logo, 4 background. The back
// buffer has no number of its own because it comes with the primary and is fetched by
// GetAttachedSurface. Reordering surface creation in start-up means renumbering these cases.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartupFaultTest,
    ::testing::Values(
        FaultCase{"DirectDrawCreate", DDOperation::DirectDrawCreate, 1, "DirectDrawCreate FAILED"},
        FaultCase{"QueryInterface", DDOperation::QueryInterface, 1, "QueryInterface FAILED"},
        FaultCase{"SetCooperativeLevel", DDOperation::SetCooperativeLevel, 1, "SetCooperativeLevel FAILED"},
        FaultCase{"SetDisplayMode", DDOperation::SetDisplayMode, 1, "SetDisplayMode FAILED"},
        FaultCase{"PrimarySurface", DDOperation::CreateSurface, 1, "CreateSurface FAILED"},
        FaultCase{"GetAttachedSurface", DDOperation::GetAttachedSurface, 1, "GetAttachedSurface FAILED"},
        FaultCase{"WorkSurface", DDOperation::CreateSurface, 2, "CreateSurface FAILED"},
        FaultCase{"LogoSurface", DDOperation::CreateSurface, 3, "DDLoadBitmap FAILED"},
        FaultCase{"BackgroundSurface", DDOperation::CreateSurface, 4, "DDLoadBitmap FAILED"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Reaches the same message as the injected DirectDrawCreate fault, but through a host that has no
// video, so the failure arises in the call itself.
TEST_F(ProgramTest, NoDisplayReportsDirectDrawCreate) {
  platform::HeadlessHost::Options options;
  options.videoAvailable = false;
  UseHost(options);
  WriteBitmaps(TestLogo(), TestBackground());
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(host().messageBoxes().size(), 1u);
  EXPECT_EQ(host().messageBoxes()[0], "Alpha Blending: DirectDrawCreate FAILED");
  ExpectNothingAlive();
}

// The two start-up failures that end the program without a message: no window, and a
// display whose pixel layout cannot be described.
void ExpectSilentEnd(const platform::HeadlessHost& host) {
  EXPECT_TRUE(host.messageBoxes().empty());
  EXPECT_EQ(host.presentCount(), 0u);
  ExpectNothingAlive();
}

TEST_F(ProgramTest, NoWindowEndsSilentlyBeforeTheDisplayIsTouched) {
  WriteBitmaps(TestLogo(), TestBackground());
  platform::FailWindowCreation();
  EXPECT_EQ(RunProgram(), 0);
  ExpectSilentEnd(host());
  // A count of zero shows the order of the steps: the window comes first, and without it
  // DirectDraw is never asked for.
  EXPECT_EQ(platform::CallCount(DDOperation::DirectDrawCreate), 0u);
}

TEST_F(ProgramTest, PixelFormatThatCannotBeDescribedEndsSilently) {
  // The last surface description a good start-up asks for is the pixel format's.
  StartProgram();
  // A good start-up is run first just to learn this number, so the test still hits the right call
  // if start-up gains or loses a description before it.
  const unsigned lastDescription = platform::CallCount(DDOperation::GetSurfaceDesc);
  ASSERT_GT(lastDescription, 0u);
  // The second run needs call counts that start again from zero; otherwise call number
  // lastDescription would already have passed and the fault would not fire.
  ReleaseAllObjects();
  platform::ResetPlatformForTest();
  UseHost(platform::HeadlessHost::Options());

  platform::InjectFault(DDOperation::GetSurfaceDesc, lastDescription, DDERR_GENERIC);
  EXPECT_EQ(RunProgram(), 0);
  ExpectSilentEnd(host());
  // Equality shows that start-up stopped at the failing call and asked for no further description.
  EXPECT_EQ(platform::CallCount(DDOperation::GetSurfaceDesc), lastDescription);
  MSG msg = {};
  // WM_QUIT is still queued because WinMain returned before its loop could take it.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT) << "the window was destroyed";
}

// Files the program cannot use: each ends start-up with the bitmap step's message.
struct BadFilesCase {
  const char* name;
  // False leaves the file absent, and the image beside it is then unused.
  bool writeLogo;
  bmp::Image logo;
  bool writeBackground;
  bmp::Image background;
  // Names the case in test listings instead of dumping its bytes.
  friend void PrintTo(const BadFilesCase& c, std::ostream* os) { *os << c.name; }
};

class BadBitmapTest : public ProgramTest, public ::testing::WithParamInterface<BadFilesCase> {};

TEST_P(BadBitmapTest, RefusedWithBitmapMessage) {
  const BadFilesCase& c = GetParam();
  if (c.writeLogo) {
    ASSERT_TRUE(bmp::WriteFile24("qz_logo.bmp", c.logo));
  }
  if (c.writeBackground) {
    ASSERT_TRUE(bmp::WriteFile24("qz_bkgrnd.bmp", c.background));
  }
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(host().messageBoxes().size(), 1u);
  EXPECT_EQ(host().messageBoxes()[0], "Alpha Blending: DDLoadBitmap FAILED");
  ExpectNothingAlive();
}

// The bad sizes each miss by a single row or column: the logo needs at least 320 x 240 and the
// background 640 x 480, so 319 x 240 and 640 x 479 are refused.
INSTANTIATE_TEST_SUITE_P(
    Files, BadBitmapTest,
    ::testing::Values(BadFilesCase{"MissingBackground", true, TestLogo(), false, {}},
                      BadFilesCase{"MissingLogo", false, {}, true, TestBackground()},
                      BadFilesCase{"LogoTooNarrow", true, TestLogo(319, 240), true, TestBackground()},
                      BadFilesCase{"LogoTooShort", true, TestLogo(320, 239), true, TestBackground()},
                      BadFilesCase{"BackgroundTooSmall", true, TestLogo(), true, TestBackground(640, 479)}),
    [](const ::testing::TestParamInfo<BadFilesCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, TruncatedBackgroundIsRefused) {
  WriteBitmaps(TestLogo(), TestBackground());
  std::vector<std::uint8_t> bytes = bmp::Encode24(TestBackground());
  // Half the file keeps the header at its front, so the picture still claims its full size while
  // the pixel rows run out.
  bytes.resize(bytes.size() / 2);
  ASSERT_TRUE(bmp::WriteBytes("qz_bkgrnd.bmp", bytes));
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(host().messageBoxes().size(), 1u);
  EXPECT_EQ(host().messageBoxes()[0], "Alpha Blending: DDLoadBitmap FAILED");
  ExpectNothingAlive();
}

TEST_F(ProgramTest, LargerBitmapsAreAccepted) {
  WriteBitmaps(TestLogo(400, 300), TestBackground(800, 600));
  StartProgram();
  EXPECT_NE(logoSurface, nullptr);
}

TEST_F(ProgramTest, StartupDescribesTheDisplayAndActivates) {
  struct Layout {
    DWORD red, green, blue, formatCode;
  };
  // The format code equals the number of colour bits in the masks: 5 + 6 + 5 = 16 for the first
  // layout, 5 + 5 + 5 = 15 for the second.
  for (Layout layout : {Layout{0xF800, 0x07E0, 0x001F, 16}, Layout{0x7C00, 0x03E0, 0x001F, 15}}) {
    platform::HeadlessHost::Options options;
    options.redMask = layout.red;
    options.greenMask = layout.green;
    options.blueMask = layout.blue;
    UseHost(options);
    StartProgram();
    EXPECT_EQ(pixelFormat.formatCode, layout.formatCode);
    EXPECT_EQ(hasMMX, DetectMMX());
    EXPECT_TRUE(isActive);
    EXPECT_NE(backBuffer, nullptr);
    // Objects go before the platform is reset, so the second layout starts with nothing left from
    // the first.
    ReleaseAllObjects();
    platform::ResetPlatformForTest();
  }
}

// The second call must find null pointers, so releasing has to clear each global as well as free
// its object; a stale pointer would be released twice.
TEST_F(ProgramTest, ReleaseAllObjectsTwiceIsHarmless) {
  StartProgram();
  ReleaseAllObjects();
  ReleaseAllObjects();
  EXPECT_EQ(directDraw, nullptr);
  EXPECT_EQ(backBuffer, nullptr);
  EXPECT_EQ(platform::CountLiveObjects().surfaces, 0u);
  EXPECT_EQ(platform::CountLiveObjects().directDraws, 0u);
}

TEST(DetectMMXTest, AgreesWithTheProcessor) {
#if defined(__x86_64__) || defined(__i386__)
  // The builtin promises only a nonzero value for a supported feature, so it is reduced to 1
  // before comparing.
  EXPECT_EQ(DetectMMX(), __builtin_cpu_supports("mmx") ? 1 : 0);
#else
  EXPECT_EQ(DetectMMX(), 0);
#endif
}

}  // namespace
