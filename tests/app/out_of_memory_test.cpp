// Memory running short never ends the program abnormally: each allocation a picture's
// size decides, made to fail in turn, ends start-up with its step's message and exit
// code 0, a reload that finds no memory during a frame only gives the frame up, and
// under a real address-space limit a 4096 x 4096 logo ends in the bitmap step's message
// or loads, however much memory is left.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/api/kernel.h"
#include "platform/api/window.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/emulator.h"
#include "tests/support/program_fixture.h"
#include "tools/bmp_layout.h"
#include "tools/bmp_writer.h"

namespace {

using testing_support::ProgramTest;
using testing_support::TestBackground;
using testing_support::TestLogo;

// Standard error after a bitmap failed for want of memory: the file's line, then the
// box's text, which the hosts also write there.
std::string NoMemoryLines(const char* file) {
  return "cannot use " + std::string(file) + " in " + std::filesystem::current_path().string() +
         ": there is not enough memory to load it\nAlpha Blending: DDLoadBitmap FAILED\n";
}

void ExpectNothingAlive() {
  const platform::LiveObjects live = platform::CountLiveObjects();
  EXPECT_EQ(live.directDraws, 0u);
  EXPECT_EQ(live.surfaces, 0u);
  EXPECT_EQ(live.deviceContexts, 0u);
  EXPECT_EQ(live.gdiObjects, 0u);
}

// The first three allocations are the display's surfaces (primary, back buffer, work
// surface); every one after them belongs to loading the logo or the background.
TEST_F(ProgramTest, EachAllocationThatFailsEndsStartupWithItsStepsMessage) {
  WriteBitmaps(TestLogo(), TestBackground());
  std::vector<std::string> fileLines;
  unsigned nth = 1;
  for (;; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth));
    ASSERT_LT(nth, 20u) << "start-up never got past the injected failure";
    ReleaseAllObjects();
    platform::ResetPlatformForTest();
    UseHost(platform::HeadlessHost::Options());
    platform::InjectAllocationFailure(nth);
    ::testing::internal::CaptureStderr();
    const HRESULT status = InitApplication(GetModuleHandle(nullptr), SW_SHOWNORMAL);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    if (host().messageBoxes().empty()) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(errors, "");
      break;
    }
    ASSERT_EQ(host().messageBoxes().size(), 1u);
    EXPECT_EQ(host().messageBoxes()[0],
              nth <= 3 ? "Alpha Blending: CreateSurface FAILED" : "Alpha Blending: DDLoadBitmap FAILED");
    if (nth > 3) fileLines.push_back(errors);
    ExpectNothingAlive();
  }
  // Each bitmap fails twice: once for its decoded pixels, once for its surface.
  EXPECT_EQ(fileLines,
            (std::vector<std::string>{NoMemoryLines("qz_logo.bmp"), NoMemoryLines("qz_logo.bmp"),
                                      NoMemoryLines("qz_bkgrnd.bmp"), NoMemoryLines("qz_bkgrnd.bmp")}));
}

// Losing the surfaces makes the frame reload both bitmaps; with no memory for them the
// reloads fail, each saying so, the frame is given up, and the next frame, with memory
// back, is drawn.
TEST_F(ProgramTest, ReloadWithoutMemoryGivesOnlyTheFrameUp) {
  StartProgram();
  UpdateFrame();
  ASSERT_EQ(host().presentCount(), 1u);

  platform::InjectAllocationFailure(platform::AllocationCount() + 1, 1000);
  platform::InjectFault(platform::DDOperation::BltFast,
                        platform::CallCount(platform::DDOperation::BltFast) + 1, DDERR_SURFACELOST);
  ::testing::internal::CaptureStderr();
  UpdateFrame();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  const std::string folder = std::filesystem::current_path().string();
  EXPECT_EQ(errors,
            "handle is null\ncannot use qz_logo.bmp in " + folder +
                ": there is not enough memory to load it\nhandle is null\ncannot use qz_bkgrnd.bmp in " +
                folder + ": there is not enough memory to load it\n");
  EXPECT_EQ(host().presentCount(), 1u);

  platform::ClearFaults();
  UpdateFrame();
  EXPECT_EQ(host().presentCount(), 2u);
}

// The process's address space now, in bytes.
rlim_t AddressSpaceInUse() {
  unsigned long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(ProgramTest, UnderAnAddressSpaceLimitAHugeLogoLoadsOrIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
#endif
  if (testing_support::kEmulator)
    GTEST_SKIP() << testing_support::kEmulator
                 << " keeps address-space limits to itself: no limit reaches the program";
  // What start-up does in a child process given `budget` bytes of address space beyond
  // what it already uses.
  enum Outcome { kStarted = 10, kRefused, kOtherFailure, kExceptionEscaped };
  auto startUnderLimit = [this](rlim_t budget) {
    const pid_t child = fork();
    if (child == 0) {
      const rlim_t limit = AddressSpaceInUse() + budget;
      const rlimit bound{limit, limit};
      if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(kOtherFailure);
      ::testing::internal::CaptureStderr();
      try {
        InitApplication(GetModuleHandle(nullptr), SW_SHOWNORMAL);
      } catch (...) {
        _exit(kExceptionEscaped);  // the program itself would abort here
      }
      const std::string errors = ::testing::internal::GetCapturedStderr();
      const std::vector<std::string>& boxes = host().messageBoxes();
      if (boxes.empty()) _exit(kStarted);
      const bool refused = boxes.size() == 1 && boxes[0] == "Alpha Blending: DDLoadBitmap FAILED" &&
                           errors == NoMemoryLines("qz_logo.bmp");
      if (!refused) std::fputs(errors.c_str(), stderr);
      _exit(refused ? kRefused : kOtherFailure);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };

  ASSERT_TRUE(bmp::WriteBytes("qz_logo.bmp", bmp::EncodeBlankRunLength(4096, 4096, 0xFFFFFF)));
  ASSERT_TRUE(bmp::WriteFile24("qz_bkgrnd.bmp", TestBackground()));
  constexpr rlim_t kMiB = 1 << 20;
  // From too little for SDL's 16 MB of indices, through room for them but not for the
  // 64 MB of pixels, or for the pixels but not the 32 MB surface, to plenty.
  const rlim_t budgets[] = {8 * kMiB, 40 * kMiB, 90 * kMiB, 110 * kMiB, 400 * kMiB};
  std::vector<int> outcomes;
  for (rlim_t budget : budgets) outcomes.push_back(startUnderLimit(budget));
  EXPECT_EQ(outcomes.front(), kRefused);
  EXPECT_EQ(outcomes.back(), kStarted);
  for (std::size_t i = 0; i < outcomes.size(); ++i)
    EXPECT_TRUE(outcomes[i] == kStarted || outcomes[i] == kRefused)
        << "budget " << budgets[i] / kMiB << " MiB: " << outcomes[i];
}

}  // namespace
