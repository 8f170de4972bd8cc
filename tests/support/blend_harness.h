// What the blender suites share: surfaces of every blender format made through the real
// platform on a headless host, their memory filled, read and snapshotted whole, and a
// reference driver that applies a per-pixel rule over a rectangle to give the surface a
// blender should leave. Comparing whole snapshots proves that exactly the rectangle
// changed: every byte before and after each row, the rows above and below and the pitch
// padding stay as they were.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "blend/blend_frame.h"
#include "platform/api/directdraw.h"
#include "platform/host/headless/headless_host.h"

namespace testing_support {

// The format codes the blenders switch on.
inline constexpr WORD kBlendFormats[] = {15, 16, 24, 32};

// A pixel's value as the blenders see it: 16 bits in formats 15 and 16, the first three
// bytes in 24 and 32.
std::uint32_t PixelValueMask(WORD formatCode);

// Applies rule(s, d, fieldMax) to each of the format's three colour fields of s and d
// (5-5-5, 5-6-5, or a byte each) and joins the results; bits outside the fields are 0.
using FieldRule = std::function<std::uint32_t(std::uint32_t s, std::uint32_t d, std::uint32_t fieldMax)>;
std::uint32_t MapFields(WORD formatCode, std::uint32_t s, std::uint32_t d, const FieldRule& rule);

// The whole memory of a surface: height rows of pitch bytes.
struct SurfaceBytes {
  WORD formatCode = 0;
  int width = 0;
  int height = 0;
  long pitch = 0;
  std::vector<std::uint8_t> bytes;

  int bpp() const { return BlendBytesPerPixel(formatCode); }
  std::uint8_t* at(int x, int y) { return bytes.data() + static_cast<std::size_t>(y) * pitch + x * bpp(); }
  const std::uint8_t* at(int x, int y) const {
    return bytes.data() + static_cast<std::size_t>(y) * pitch + x * bpp();
  }
  // All of the pixel's bytes, little-endian (a 32-bit pixel's fourth byte included).
  std::uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, std::uint32_t raw);
};

// A surface of one blender format, released with this object.
class BlendSurface {
 public:
  BlendSurface(IDirectDrawSurface* surface, WORD formatCode, int width, int height);
  ~BlendSurface();
  BlendSurface(const BlendSurface&) = delete;
  BlendSurface& operator=(const BlendSurface&) = delete;

  IDirectDrawSurface* get() const { return surface_; }
  WORD formatCode() const { return formatCode_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The whole memory as it is now, and written back whole.
  SurfaceBytes Snapshot() const;
  void Load(const SurfaceBytes& contents);

  // Every byte random, padding and 32-bit pixels' fourth bytes included.
  void FillRandom(std::mt19937& rng);
  // Then about one pixel in oneIn set to the key (its value bytes; a fourth byte stays).
  void SprinkleKey(std::mt19937& rng, DWORD colorKey, int oneIn);
  // Raw pixels, as SurfaceBytes::Pixel reads them.
  void SetPixel(int x, int y, std::uint32_t raw);
  std::uint32_t Pixel(int x, int y) const;

 private:
  IDirectDrawSurface* surface_;
  WORD formatCode_;
  int width_, height_;
};

// A headless host with the given pitch padding, installed for the object's life, and a
// DirectDraw object that makes system-memory surfaces of every blender format. One at a
// time: the platform has one host, so BlendMatchesReference, BlendRow, ExpectPixels,
// ExpectRows and LeavesSurfacesAlone (which make their own) are called with none alive.
class BlendPlatform {
 public:
  explicit BlendPlatform(long extraPitchBytes = 0);
  ~BlendPlatform();
  BlendPlatform(const BlendPlatform&) = delete;
  BlendPlatform& operator=(const BlendPlatform&) = delete;

  std::unique_ptr<BlendSurface> Create(WORD formatCode, int width, int height);

 private:
  platform::HeadlessHost host_;
  IDirectDraw* directDraw_ = nullptr;
};

// What a blender computes for one pixel: s and d are pixel values (PixelValueMask wide);
// the result's bits beyond the value are not written.
using PixelRule = std::function<std::uint32_t(std::uint32_t s, std::uint32_t d)>;

// The destination a blender should leave: dest with every pixel of srcRect, placed at
// (destX, destY), replaced by rule(s, d) unless s equals colorKey (all 32 bits). Only the
// value's bytes are written, so a 32-bit pixel's fourth byte stays.
SurfaceBytes ExpectedBlend(const SurfaceBytes& src, const SurfaceBytes& dest, LONG destX, LONG destY,
                           const RECT& srcRect, DWORD colorKey, const PixelRule& rule);

// Equal byte for byte; a failure names the first differing pixel (or padding byte), both
// values, and how many bytes differ.
::testing::AssertionResult SameBytes(const SurfaceBytes& expected, const SurfaceBytes& actual);

// A blender as the suites call it, whatever its argument order.
using BlendCall = std::function<HRESULT(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX,
                                        LONG destY, RECT srcRect, DWORD colorKey, WORD formatCode)>;

// One random case: surfaces of the given sizes filled at random from seed (source pixels
// sprinkled with the key), the blender run on srcRect placed at (destX, destY), and the
// destination compared with ExpectedBlend; the source must not change, the call return 0.
struct RandomCase {
  WORD formatCode;
  long extraPitchBytes;
  int srcWidth, srcHeight, destWidth, destHeight;
  RECT srcRect;
  LONG destX, destY;
  DWORD colorKey;
  std::uint32_t seed;
};
::testing::AssertionResult BlendMatchesReference(const RandomCase& c, const BlendCall& blend,
                                                 const PixelRule& rule);

// Hand-picked pixels: one row of source pixels blended over one row of destination pixels
// (raw values, of equal length) lying at (1, 1) of surfaces with a random margin around
// it. Returns the destination row after the call; fails the test if the call returned
// anything but 0 or any byte outside the row changed.
std::vector<std::uint32_t> BlendRow(const BlendCall& blend, WORD formatCode, DWORD colorKey,
                                    const std::vector<std::uint32_t>& src,
                                    const std::vector<std::uint32_t>& dest);

// Hand-picked cases as tables. A pixel case fills a row of three with s over d (the odd
// leading pixel alone, then a pair) and expects all three to become `expected`; a row
// case gives the whole row. Failures name the case.
struct PixelCase {
  WORD formatCode;
  DWORD colorKey;
  std::uint32_t s, d, expected;  // raw pixels; a 32-bit pixel's fourth byte included
};
void ExpectPixels(const BlendCall& blend, const std::vector<PixelCase>& cases);

struct RowCase {
  const char* what;
  WORD formatCode;
  DWORD colorKey;
  std::vector<std::uint32_t> src, dest, expected;
};
void ExpectRows(const BlendCall& blend, const std::vector<RowCase>& cases);

// A call that must draw nothing: random surfaces of 8 x 6 pixels, the lock of the source
// (failLock 1) or of the destination (failLock 2) made to fail with DDERR_SURFACELOST if
// asked; the call must return `status`, leave both surfaces exactly as they were and
// leave neither locked.
struct UntouchedCase {
  const char* what;
  WORD formatCode;
  RECT srcRect;
  LONG destX, destY;
  int failLock;
  HRESULT status;
};
::testing::AssertionResult LeavesSurfacesAlone(const UntouchedCase& c, const BlendCall& blend);

}  // namespace testing_support
