// What every benchmark works on: the program's own case (the 320 x 240 logo drawn by
// tools/make_bitmaps over the 640 x 480 background, placed at (160, 100)) as surfaces of
// each blender format, on a headless host installed for the whole run.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/api/directdraw.h"

namespace bench {

constexpr int kLogoWidth = 320, kLogoHeight = 240;
constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr LONG kLogoX = 160, kLogoY = 100;
constexpr RECT kLogoRect = {0, 0, kLogoWidth, kLogoHeight};
constexpr RECT kLogoDestRect = {kLogoX, kLogoY, kLogoX + kLogoWidth, kLogoY + kLogoHeight};
constexpr double kLogoPixels = double(kLogoWidth) * kLogoHeight;

// The blend levels the frame passes through one whole fade, kAlphaStep apart: 0, ...,
// 256, 256, ..., 0, 0.
const std::vector<WORD>& FadeLevels();

// A blend level of 0 to 256 as the nearest 8-bit alpha (0 to 255) the peer libraries take.
std::uint8_t Alpha8(WORD level);

// The logo, the background and a work surface to blend onto, all in one format.
struct FormatImages {
  IDirectDrawSurface* logo;
  IDirectDrawSurface* background;
  IDirectDrawSurface* work;
  DWORD whiteKey;        // white in this format: the logo's field the key removes
  double keyedFraction;  // of the logo's pixels equal to whiteKey
};

// Made on first use from the bitmap files in the current directory; 15, 16, 24 or 32.
const FormatImages& ImagesIn(WORD formatCode);

// Puts the background back into the work surface.
void ResetWork(const FormatImages& images);

// The bytes of a surface's pixels, rows packed.
std::vector<std::uint8_t> Bytes(IDirectDrawSurface* surface);

// The pixels of a 16-bit surface, rows packed.
std::vector<std::uint16_t> Pixels16(IDirectDrawSurface* surface);

// Installs the headless host and creates the DirectDraw object the images come from.
// False, with a message on standard error, when that fails.
bool StartBenchPlatform();
// Releases the images and the DirectDraw object, tears down what the run left in the
// platform and uninstalls the host.
void StopBenchPlatform();

}  // namespace bench
