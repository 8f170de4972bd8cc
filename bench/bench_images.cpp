/*
 * Prepares the pictures the benchmarks blend and reads surfaces back for them to compare.
 * StartBenchPlatform has to run first, since the surfaces are created from its DirectDraw object.
 * ImagesIn then loads a format's surfaces when first asked and keeps them in a map, so later calls
 * share the same work surface and ResetWork clears away what an earlier blend left on it.
 * StopBenchPlatform releases everything, after which references from ImagesIn are no longer valid.
 */
#include "bench/bench_images.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/app.h"
#include "display/surface_utils.h"
#include "platform/api/gdi.h"
#include "platform/host/headless/headless_host.h"
#include "platform/host/host.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/pixel_formats.h"

namespace bench {

namespace {

IDirectDraw* directDraw = nullptr;
// Keyed by format code. Inserting into a std::map does not move its other elements, so references
// handed out earlier stay valid as formats are added.
std::map<WORD, FormatImages> made;

platform::HeadlessHost& Host() {
  // Built on the first call and kept until the process exits, so the pointer given to SetHost
  // outlasts the run.
  static platform::HeadlessHost host;
  return host;
}

// A system-memory surface of the format holding the bitmap file, copied in through GDI
// as the program copies its own bitmaps.
IDirectDrawSurface* LoadIn(WORD formatCode, const char* file, int width, int height) {
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = DDSURFACEDESC_SIZE;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddpfPixelFormat = testing_support::PixelFormatFor(formatCode);
  IDirectDrawSurface* surface = nullptr;
  if (directDraw->CreateSurface(&desc, &surface, nullptr) != DD_OK) {
    std::fprintf(stderr, "bench: cannot create a %d x %d surface of format %d\n", width, height, formatCode);
    std::exit(1);
  }
  // Without a file the surface is returned unfilled; ImagesIn fills the work surface through
  // ResetWork.
  if (!file) return surface;
  auto bitmap = static_cast<HBITMAP>(
      LoadImage(nullptr, file, IMAGE_BITMAP, width, height, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bitmap || DDCopyBitmap(surface, bitmap, 0, 0, 0, 0) != DD_OK) {
    std::fprintf(stderr, "bench: cannot load %s (run tools/make_bitmaps into the current directory)\n", file);
    std::exit(1);
  }
  DeleteObject(bitmap);
  return surface;
}

// Counts the pixels equal to value and divides by the surface's area; a failed Lock gives 0.
double FractionEqual(IDirectDrawSurface* surface, WORD formatCode, DWORD value) {
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = DDSURFACEDESC_SIZE;
  if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return 0;
  // 15 needs its own case, as 15 / 8 would give 1 byte: formats 15 and 16 take 2 bytes, 24 takes 3
  // and 32 takes 4.
  const int bpp = formatCode <= 16 ? 2 : formatCode / 8;
  // In 32-bit pixels the fourth byte is left out of the comparison, so value must fit in the low
  // 24 bits to match.
  const int valueBytes = formatCode <= 16 ? 2 : 3;
  long equal = 0;
  for (DWORD y = 0; y < desc.dwHeight; ++y) {
    // Rows are stepped by lPitch, which may be larger than the width in bytes.
    const auto* row = static_cast<const std::uint8_t*>(desc.lpSurface) + y * desc.lPitch;
    for (DWORD x = 0; x < desc.dwWidth; ++x) {
      DWORD pixel = 0;
      std::memcpy(&pixel, row + x * bpp, valueBytes);
      equal += pixel == value;
    }
  }
  surface->Unlock(nullptr);
  return double(equal) / (double(desc.dwWidth) * desc.dwHeight);
}

}  // namespace

// Built once, on the first call. With a step of 64 it would hold 0, 64, 128, 192, 256, 256, 192,
// 128, 64, 0, and a caller that cycles through it also meets 0 twice in a row.
const std::vector<WORD>& FadeLevels() {
  static const std::vector<WORD> levels = [] {
    std::vector<WORD> v;
    for (int a = 0; a <= 256; a += kAlphaStep) v.push_back(static_cast<WORD>(a));
    for (int a = 256; a >= 0; a -= kAlphaStep) v.push_back(static_cast<WORD>(a));
    return v;
  }();
  return levels;
}

std::uint8_t Alpha8(WORD level) {
  // Adding 128, half the divisor, rounds to nearest: level 130 gives (33150 + 128) / 256 = 129,
  // and 256 gives 255. Levels above 256 count as 256.
  return static_cast<std::uint8_t>((std::min<unsigned>(level, 256) * 255 + 128) / 256);
}

const FormatImages& ImagesIn(WORD formatCode) {
  auto found = made.find(formatCode);
  if (found != made.end()) return found->second;
  FormatImages images;
  images.logo = LoadIn(formatCode, "qz_logo.bmp", kLogoWidth, kLogoHeight);
  images.background = LoadIn(formatCode, "qz_bkgrnd.bmp", kScreenWidth, kScreenHeight);
  images.work = LoadIn(formatCode, nullptr, kScreenWidth, kScreenHeight);
  images.whiteKey = DDMatchColor(images.logo, RGB(255, 255, 255));
  // Needs whiteKey from the line before, in the surface's own pixel format.
  images.keyedFraction = FractionEqual(images.logo, formatCode, images.whiteKey);
  ResetWork(images);
  return made.emplace(formatCode, images).first->second;
}

void ResetWork(const FormatImages& images) {
  RECT screen = {0, 0, kScreenWidth, kScreenHeight};
  images.work->BltFast(0, 0, images.background, &screen, DDBLTFAST_NOCOLORKEY);
}

std::vector<std::uint8_t> Bytes(IDirectDrawSurface* surface) {
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = DDSURFACEDESC_SIZE;
  if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return {};
  // Only the visible pixels are copied, 1280 bytes for a 640-pixel row of 16 bits, so surfaces
  // with different pitches can be compared. A failed Lock has already returned an empty vector.
  const std::size_t row = static_cast<std::size_t>(desc.dwWidth) * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
  std::vector<std::uint8_t> bytes(row * desc.dwHeight);
  for (DWORD y = 0; y < desc.dwHeight; ++y)
    std::memcpy(&bytes[y * row], static_cast<const std::uint8_t*>(desc.lpSurface) + y * desc.lPitch, row);
  surface->Unlock(nullptr);
  return bytes;
}

std::vector<std::uint16_t> Pixels16(IDirectDrawSurface* surface) {
  const std::vector<std::uint8_t> bytes = Bytes(surface);
  std::vector<std::uint16_t> pixels(bytes.size() / 2);
  std::memcpy(pixels.data(), bytes.data(), pixels.size() * 2);
  return pixels;
}

bool StartBenchPlatform() {
  platform::SetHost(&Host());
  if (DirectDrawCreate(nullptr, &directDraw, nullptr) != DD_OK) {
    std::fprintf(stderr, "bench: DirectDrawCreate failed on the headless host\n");
    return false;
  }
  return true;
}

void StopBenchPlatform() {
  // The surfaces go before the DirectDraw object that made them, and the host is uninstalled last,
  // once the platform has been reset.
  for (auto& [format, images] : made) {
    images.logo->Release();
    images.background->Release();
    images.work->Release();
  }
  made.clear();
  if (directDraw) directDraw->Release();
  directDraw = nullptr;
  platform::ResetPlatformForTest();
  platform::SetHost(nullptr);
}

}  // namespace bench
