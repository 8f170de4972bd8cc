// Runs the program on the headless host: a fresh folder holding its two bitmap files,
// a fresh platform, the program's state as at process start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/headless/headless_host.h"
#include "tools/bmp_writer.h"

namespace testing_support {

// The pictures the program tests use: a logo whose white field surrounds a block of
// distinct colours, and a background whose every pixel differs from its neighbours.
bmp::Image TestLogo(int width = 320, int height = 240);
bmp::Image TestBackground(int width = 640, int height = 480);

// Keys the program gives no meaning: the function keys F1 to F11 that select no method
// and set no colour key, and 'A'. Tests of "this key changes nothing" use these, so that
// a method added to the table does not turn them into its key.
std::vector<WPARAM> KeysOfNothing();

// Puts every application variable back to its value at process start (the clock
// values to the headless clock's now).
void ResetApplicationState();

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs a headless host with these options (the default ones unless called).
  platform::HeadlessHost& UseHost(const platform::HeadlessHost::Options& options);
  platform::HeadlessHost& host();

  // Writes the logo and background files into the test's folder (the current directory).
  void WriteBitmaps(const bmp::Image& logo, const bmp::Image& background);

  // InitApplication with the default bitmaps written first if none were; expects success.
  void StartProgram();

  // The 16-bit pixel at (x, y) of a surface of the program.
  static std::uint16_t SurfacePixel(IDirectDrawSurface* surface, int x, int y);

  std::filesystem::path folder_;

 private:
  std::filesystem::path previousFolder_;
  std::unique_ptr<platform::HeadlessHost> host_;
  bool bitmapsWritten_ = false;
};

}  // namespace testing_support
