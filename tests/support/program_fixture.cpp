/*
 * Builds the setting in which a test runs the program: generated pictures, a temporary current
 * folder, a headless host and reset application variables. SetUp enters the folder before it
 * installs the host, and StartProgram then writes any default bitmaps still needed and initialises
 * the application. The host and the program's variables are process-wide, so TearDown undoes them
 * after each test.
 */
#include "tests/support/program_fixture.h"

#include <unistd.h>

#include <cstring>

#include "app/app.h"
#include "app/method_costs.h"
#include "blend/blend.h"
#include "platform/api/kernel.h"
#include "platform/api/window.h"
#include "platform/standin/diagnostics.h"

namespace testing_support {

bmp::Image TestLogo(int width, int height) {
  bmp::Image logo(width, height, 0xFFFFFF);
  // At the default 320 x 240 the block covers columns 40 to 279 and rows 40 to 199. Its blue is
  // fixed at 0x40, so no block pixel equals the white field.
  for (int y = height / 6; y < height * 5 / 6; ++y)
    for (int x = width / 8; x < width * 7 / 8; ++x)
      logo.at(x, y) = (static_cast<std::uint32_t>(x * 3 & 0xFF) << 16) |
                      (static_cast<std::uint32_t>(y * 2 & 0xFF) << 8) | 0x40;
  return logo;
}

bmp::Image TestBackground(int width, int height) {
  bmp::Image background(width, height);
  // Channels wrap at 256: pixel (300, 10) gets red 44, green 1550 & 0xFF = 14 and blue 10.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      background.at(x, y) = (static_cast<std::uint32_t>(x & 0xFF) << 16) |
                            (static_cast<std::uint32_t>((x + y) * 5 & 0xFF) << 8) |
                            static_cast<std::uint32_t>(y & 0xFF);
  return background;
}

std::vector<WPARAM> KeysOfNothing() {
  std::vector<WPARAM> keys;
  for (WPARAM key = VK_F1; key <= VK_F11; ++key) {
    // F6 and F7 are excluded by name, as the method lookup alone does not decide for them.
    if (key != VK_F6 && key != VK_F7 && MethodForKey(key) == 0) keys.push_back(key);
  }
  keys.push_back('A');
  return keys;
}

void ResetApplicationState() {
  blendMode = 1;
  alphaStep = kAlphaStep;
  alpha = 0;
  colorKeyOffset = 0;
  isActive = 0;
  hasMMX = 0;
  frameCount = 0;
  lastFrameCount = 0;
  fps = 0;
  lastTime = timeGetTime();
  thisTime = lastTime;
  pixelFormat = {};
  methodCosts = {};
}

void ProgramTest::SetUp() {
  previousFolder_ = std::filesystem::current_path();
  char pattern[] = "/tmp/program-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  std::filesystem::current_path(folder_);
  UseHost(platform::HeadlessHost::Options());
}

// The order matters: objects go while their host is still installed, the host is detached before
// it is destroyed, and the process leaves the folder before it is deleted.
void ProgramTest::TearDown() {
  ReleaseAllObjects();
  platform::ResetPlatformForTest();
  platform::SetHost(nullptr);
  host_.reset();
  std::filesystem::current_path(previousFolder_);
  std::filesystem::remove_all(folder_);
}

// Detaches the old host first, because the assignment destroys it; references obtained from host()
// earlier then dangle. The variables are reset last, so that the clock values come from the new
// host.
platform::HeadlessHost& ProgramTest::UseHost(const platform::HeadlessHost::Options& options) {
  platform::SetHost(nullptr);
  host_ = std::make_unique<platform::HeadlessHost>(options);
  platform::SetHost(host_.get());
  ResetApplicationState();
  return *host_;
}

platform::HeadlessHost& ProgramTest::host() {
  return *host_;
}

void ProgramTest::WriteBitmaps(const bmp::Image& logo, const bmp::Image& background) {
  ASSERT_TRUE(bmp::WriteFile24("qz_logo.bmp", logo));
  ASSERT_TRUE(bmp::WriteFile24("qz_bkgrnd.bmp", background));
  bitmapsWritten_ = true;
}

void ProgramTest::StartProgram() {
  if (!bitmapsWritten_) WriteBitmaps(TestLogo(), TestBackground());
  ASSERT_EQ(InitApplication(GetModuleHandle(nullptr), SW_SHOWNORMAL), 0);
}

std::uint16_t ProgramTest::SurfacePixel(IDirectDrawSurface* surface, int x, int y) {
  DDSURFACEDESC desc = {};
  desc.dwSize = DDSURFACEDESC_SIZE;
  if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) {
    // A non-void function cannot use ASSERT, so the failure is recorded and 0 returned.
    ADD_FAILURE() << "surface cannot be locked";
    return 0;
  }
  std::uint16_t value;
  // Rows are lPitch bytes apart, which may exceed width * 2; the copy must precede Unlock, which
  // ends access to the memory.
  std::memcpy(&value, static_cast<std::uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 2, 2);
  surface->Unlock(nullptr);
  return value;
}

}  // namespace testing_support
