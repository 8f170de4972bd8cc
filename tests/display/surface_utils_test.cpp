/*
 * Checks the surface helpers by running them against the platform layer on a headless host and
 * comparing raw pixels, return values and counts of live objects. The fixture gives each of its
 * tests a fresh DirectDraw object and a temporary working folder, where the tests write bitmap
 * files that the helpers then open by relative name. Pixels are written and read through locks,
 * apart from the helpers' own GDI drawing, and expected values come from the picture that was
 * written. Surfaces go into a shared list that is released before the DirectDraw object, and two
 * small fakes stand in where a real object cannot show what is needed.
 */
#include "display/surface_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/directdraw.h"
#include "platform/api/gdi.h"
#include "platform/host/headless/headless_host.h"
#include "platform/pixels/pixels.h"
#include "platform/standin/bitmap_file.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/pixel_formats.h"
#include "tools/bmp_layout.h"
#include "tools/bmp_writer.h"

namespace {

using testing_support::kFormat24;
using testing_support::kFormat32;
using testing_support::kFormat555;
using testing_support::kFormat565;

// Masks are given in the order red, green, blue, while PixelFormatInfo and the tables below list
// the channels as blue, green, red.
constexpr DDPIXELFORMAT Rgb(DWORD bits, DWORD r, DWORD g, DWORD b) {
  return {sizeof(DDPIXELFORMAT), DDPF_RGB, bits, r, g, b};
}

// Everything but the size and flags is zero, so a field that a call does not fill in reads as 0 or
// null.
DDSURFACEDESC Description(DWORD flags) {
  DDSURFACEDESC desc{};
  desc.dwSize = DDSURFACEDESC_SIZE;
  desc.dwFlags = flags;
  return desc;
}

// A bitmap file pixel (0x00RRGGBB) as a GDI colour (0x00BBGGRR).
COLORREF FileColor(std::uint32_t rgb) {
  // RGB keeps only the low byte of each argument, so the shifted values need no masks: for
  // 0xC86432, rgb >> 8 is 0xC864 and 0x64 is kept as green.
  return RGB(rgb >> 16, rgb >> 8, rgb);
}

// A surface that only describes itself, for pixel formats the platform cannot create.
class DescribedSurface final : public IDirectDrawSurface {
 public:
  // An answer other than DD_OK makes GetSurfaceDesc fail with that status and write nothing.
  DescribedSurface(HRESULT answer, const DDPIXELFORMAT& format) : answer_(answer), format_(format) {}

  // Insists on the size and the pixel format flag, so a caller that forgets either gets an error
  // instead of a description. Only the pixel format is written.
  HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override {
    if (answer_ != DD_OK) return answer_;
    if (desc->dwSize != DDSURFACEDESC_SIZE || (desc->dwFlags & DDSD_PIXELFORMAT) == 0)
      return DDERR_INVALIDPARAMS;
    desc->ddpfPixelFormat = format_;
    return DD_OK;
  }

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The object lives on the test's stack, so the reference count is a constant and Release deletes
  // nothing.
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT BltFast(DWORD, DWORD, IDirectDrawSurface*, RECT*, DWORD) override { return E_FAIL; }
  HRESULT Flip(IDirectDrawSurface*, DWORD) override { return E_FAIL; }
  HRESULT GetAttachedSurface(DDSCAPS*, IDirectDrawSurface**) override { return E_FAIL; }
  HRESULT GetDC(HDC*) override { return E_FAIL; }
  HRESULT ReleaseDC(HDC) override { return E_FAIL; }
  HRESULT IsLost() override { return DD_OK; }
  HRESULT Lock(RECT*, DDSURFACEDESC*, DWORD, HANDLE) override { return E_FAIL; }
  HRESULT Unlock(void*) override { return E_FAIL; }
  HRESULT Restore() override { return E_FAIL; }
  HRESULT SetColorKey(DWORD, DDCOLORKEY*) override { return E_FAIL; }

 private:
  HRESULT answer_;
  DDPIXELFORMAT format_;
};

// Passes CreateSurface on to the real DirectDraw object and keeps the description it got.
class RecordingDirectDraw final : public IDirectDraw {
 public:
  // The real object is borrowed: no reference is taken, so it must outlive the recorder.
  explicit RecordingDirectDraw(IDirectDraw* real) : real_(real) {}

  HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) override {
    // Copied before the call is passed on, so the record shows what was asked for even if the real
    // call fails or changes the description.
    requests.push_back(*desc);
    return real_->CreateSurface(desc, surface, outer);
  }

  // This hands out an interface of the real object, so surfaces created through that one would not
  // be recorded.
  HRESULT QueryInterface(REFIID iid, void** object) override { return real_->QueryInterface(iid, object); }
  // Reference counting stops here. A stray Release by the code under test cannot free the
  // fixture's DirectDraw object.
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    return real_->SetCooperativeLevel(window, flags);
  }
  HRESULT SetDisplayMode(DWORD w, DWORD h, DWORD bits) override { return real_->SetDisplayMode(w, h, bits); }
  HRESULT RestoreDisplayMode() override { return real_->RestoreDisplayMode(); }

  std::vector<DDSURFACEDESC> requests;

 private:
  IDirectDraw* real_;
};

class SurfaceUtilsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body but TearDown still runs, so each step must leave the
  // members in a state TearDown can undo.
  void SetUp() override {
    platform::SetHost(&host_);
    ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw_, nullptr), DD_OK);
    previousFolder_ = std::filesystem::current_path();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/surface-utils-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Set only once the folder exists. TearDown deletes whatever this names, and an empty path
    // tells it to delete nothing.
    folder_ = pattern;
    std::filesystem::current_path(folder_);
  }

  void TearDown() override {
    // Surfaces go first, then the object that made them, then the platform's state, and the host
    // last. Each surface in the list gives up exactly one reference, so none may be added twice.
    for (IDirectDrawSurface* surface : surfaces_) surface->Release();
    if (directDraw_ != nullptr) directDraw_->Release();
    platform::ResetPlatformForTest();
    platform::SetHost(nullptr);
    // The process leaves the temporary folder before it is deleted, so the next test does not
    // start in a directory that no longer exists.
    if (!previousFolder_.empty()) std::filesystem::current_path(previousFolder_);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // An off-screen surface, released by TearDown.
  IDirectDrawSurface* MakeSurface(int width, int height, const DDPIXELFORMAT& format,
                                  bool inSystemMemory = true) {
    DDSURFACEDESC desc = Description(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT);
    // Without the system memory flag the surface can be lost, which the test of lost surfaces
    // depends on.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (inSystemMemory ? DDSCAPS_SYSTEMMEMORY : 0);
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddpfPixelFormat = format;
    IDirectDrawSurface* surface = nullptr;
    EXPECT_EQ(directDraw_->CreateSurface(&desc, &surface, nullptr), DD_OK);
    if (surface != nullptr) surfaces_.push_back(surface);
    return surface;
  }

  // Takes ownership of a surface made by the code under test.
  IDirectDrawSurface* Keep(IDirectDrawSurface* surface) {
    // Null passes straight through, so a call that is expected to fail can be wrapped as well. If
    // it succeeds after all, the surface is still released.
    if (surface != nullptr) surfaces_.push_back(surface);
    return surface;
  }

  // Raw pixel access through a lock: the pixel's bytes as a little-endian number.
  static DDSURFACEDESC LockDesc(IDirectDrawSurface* surface) {
    // No flags are needed, because Lock fills in the address, pitch and pixel format itself. The
    // caller must check lpSurface for null and unlock the surface when done.
    DDSURFACEDESC desc = Description(0);
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    return desc;
  }
  static std::uint8_t* At(const DDSURFACEDESC& desc, int x, int y) {
    // The row offset uses the pitch and not the width, since rows may be padded. In a 24-bit
    // surface, pixel (2, 1) is one pitch plus 6 bytes from the start.
    return static_cast<std::uint8_t*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch +
           x * static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
  }
  static std::uint32_t ReadRaw(IDirectDrawSurface* surface, int x, int y) {
    DDSURFACEDESC desc = LockDesc(surface);
    std::uint32_t value = 0;
    if (desc.lpSurface != nullptr) {
      const std::uint8_t* p = At(desc, x, y);
      // Starts from the highest byte so that the first byte in memory ends up lowest: 24-bit bytes
      // 00 FF FF read as 0xFFFF00. Going byte by byte also handles 3-byte pixels without reading
      // the neighbour.
      for (int i = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8) - 1; i >= 0; --i)
        value = (value << 8) | p[i];
      surface->Unlock(nullptr);
    }
    // After a failed lock this is 0, but LockDesc has already recorded the failure.
    return value;
  }
  static void WriteRaw(IDirectDrawSurface* surface, int x, int y, std::uint32_t value) {
    DDSURFACEDESC desc = LockDesc(surface);
    if (desc.lpSurface == nullptr) return;
    std::uint8_t* p = At(desc, x, y);
    // Writes just the bytes of this pixel, lowest first, and drops any higher bits of the value.
    for (DWORD i = 0; i < desc.ddpfPixelFormat.dwRGBBitCount / 8; ++i)
      p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    surface->Unlock(nullptr);
  }
  static DDPIXELFORMAT FormatOf(IDirectDrawSurface* surface) {
    DDSURFACEDESC desc = Description(DDSD_PIXELFORMAT);
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    return desc.ddpfPixelFormat;
  }
  // Compares the whole surface, each picture pixel covering scaleX by scaleY surface pixels: at
  // scale 2, surface pixel (5, 3) must match picture pixel (2, 1). The expected colour is
  // converted to the surface's own format. An ASSERT here ends only this helper, and the calling
  // test goes on.
  static void ExpectPicture(IDirectDrawSurface* surface, const bmp::Image& picture, int scaleX = 1,
                            int scaleY = 1) {
    DDSURFACEDESC desc = Description(DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT);
    ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    for (int y = 0; y < static_cast<int>(desc.dwHeight); ++y)
      for (int x = 0; x < static_cast<int>(desc.dwWidth); ++x)
        ASSERT_EQ(ReadRaw(surface, x, y),
                  platform::ColorToPixel(FileColor(picture.at(x / scaleX, y / scaleY)), desc.ddpfPixelFormat))
            << "at (" << x << ", " << y << ")";
  }

  // A picture whose every pixel differs, in both layouts' terms.
  static bmp::Image Distinct(int width, int height) {
    // Red grows with the column and green with the row, in steps of 40 and 60 that stay distinct
    // after reduction to 5 bits. Keep pictures within 7 columns and 4 rows: a fifth row would make
    // green 60 * 4 + 16 = 256, which carries into red.
    bmp::Image image(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        image.at(x, y) = (static_cast<std::uint32_t>(40 * x + 8) << 16) |
                         (static_cast<std::uint32_t>(60 * y + 16) << 8) |
                         static_cast<std::uint32_t>(24 * (x + y));
    return image;
  }

  // The platform is given a pointer to this host, so it has to live until TearDown has set the
  // host back to null.
  platform::HeadlessHost host_;
  IDirectDraw* directDraw_ = nullptr;
  std::vector<IDirectDrawSurface*> surfaces_;

 private:
  std::filesystem::path previousFolder_;
  std::filesystem::path folder_;
};

// --- DetectPixelFormat ---------------------------------------------------------------

struct FormatCase {
  const char* name;
  DDPIXELFORMAT format;
  int result;
  // Not simply the bit count: full 5-5-5 masks give 15, while the same layout with an empty blue
  // mask gives 16, and an unsupported depth gives 0.
  DWORD formatCode;
  BYTE max[3];    // blue, green, red
  BYTE shift[3];  // blue, green, red
};

void ExpectInfo(const FormatCase& c, int result, const PixelFormatInfo& info) {
  EXPECT_EQ(result, c.result) << c.name;
  EXPECT_EQ(info.formatCode, c.formatCode) << c.name;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(info.channelMax[i], c.max[i]) << c.name << " channel " << i;
    EXPECT_EQ(info.channelShift[i], c.shift[i]) << c.name << " channel " << i;
  }
}

TEST_F(SurfaceUtilsTest, DetectPixelFormatDescribesEverySurfaceLayout) {
  const FormatCase cases[] = {
      {"5-5-5", kFormat555, 1, 15, {31, 31, 31}, {0, 5, 10}},
      {"5-6-5", kFormat565, 1, 16, {31, 63, 31}, {0, 5, 11}},
      {"24-bit", kFormat24, 1, 24, {255, 255, 255}, {0, 8, 16}},
      {"32-bit", kFormat32, 1, 32, {255, 255, 255}, {0, 8, 16}},
  };
  for (const FormatCase& c : cases) {
    IDirectDrawSurface* surface = MakeSurface(4, 2, c.format);
    ASSERT_NE(surface, nullptr) << c.name;
    PixelFormatInfo info;
    // Filled with a pattern so that a field the call forgets to write shows up, above all one that
    // is expected to be 0.
    std::memset(&info, 0xAA, sizeof info);
    ExpectInfo(c, DetectPixelFormat(surface, &info), info);
  }
}

TEST(DetectPixelFormat, FormatsWithoutUsableChannels) {
  // The shift counts the zero bits below a mask and the maximum is what remains: 0x07E0 gives
  // shift 5 and 63. An empty mask ends at shift 32 with maximum 0, and a 10-bit maximum of 1023 is
  // cut to its low 8 bits, 255. The result and the format code are independent: 4-4-4 succeeds
  // with code 0, and without the RGB flag both are 0 though the channels are still filled in.
  const FormatCase cases[] = {
      // A palettised format carries no RGB flag and no masks.
      {"8-bit palettised", {sizeof(DDPIXELFORMAT), 0, 8, 0, 0, 0}, 1, 8, {0, 0, 0}, {0, 0, 0}},
      {"4-bit", {sizeof(DDPIXELFORMAT), 0, 4, 0, 0, 0}, 1, 4, {0, 0, 0}, {0, 0, 0}},
      {"16-bit without the RGB flag",
       {sizeof(DDPIXELFORMAT), 0, 16, 0xF800, 0x07E0, 0x001F},
       0,
       0,
       {31, 63, 31},
       {0, 5, 11}},
      // An empty mask must not hang the shift loop.
      {"16-bit with no blue", Rgb(16, 0x7C00, 0x03E0, 0), 1, 16, {0, 31, 31}, {32, 5, 10}},
      {"4-4-4 in 12 bits", Rgb(12, 0xF00, 0x0F0, 0x00F), 1, 0, {15, 15, 15}, {0, 4, 8}},
      // Only 8 bits of a channel's maximum are kept.
      {"10-bit channels in 32 bits",
       Rgb(32, 0x3FF00000, 0x000FFC00, 0x000003FF),
       1,
       32,
       {255, 255, 255},
       {0, 10, 20}},
  };
  for (const FormatCase& c : cases) {
    DescribedSurface surface(DD_OK, c.format);
    PixelFormatInfo info;
    std::memset(&info, 0xAA, sizeof info);
    ExpectInfo(c, DetectPixelFormat(&surface, &info), info);
  }
}

TEST(DetectPixelFormat, FailedDescriptionLeavesTheRecordUntouched) {
  DescribedSurface surface(DDERR_SURFACELOST, kFormat565);
  PixelFormatInfo info;
  std::memset(&info, 0xAA, sizeof info);
  EXPECT_EQ(DetectPixelFormat(&surface, &info), 0);
  // The fill pattern must survive, so on failure the record is not even cleared, and a caller has
  // to look at the result before using it.
  EXPECT_EQ(info.formatCode, 0xAAAAAAAAu);
  EXPECT_EQ(info.channelMax[0], 0xAA);
  EXPECT_EQ(info.channelShift[2], 0xAA);
}

// --- DDMatchColor and DDSetSourceColorKey --------------------------------------------

TEST_F(SurfaceUtilsTest, MatchColorGivesTheRawPixelAndLeavesTheSurfaceAsItWas) {
  struct Case {
    const char* name;
    DDPIXELFORMAT format;
    int width;
    COLORREF color;
    DWORD expected;
  };
  // Pixel (0, 0) holds a value inside the channels, so that GDI can put it back exactly.
  // The bytes after it up to the fourth (the next pixel, or the row's padding when the
  // surface is 1 pixel wide) are all ones, so an unmasked read shows.
  const Case cases[] = {
      {"5-6-5 white", kFormat565, 3, RGB(255, 255, 255), 0xFFFF},
      {"5-6-5 yellow", kFormat565, 3, RGB(255, 255, 0), 0xFFE0},
      {"5-6-5 black", kFormat565, 3, RGB(0, 0, 0), 0x0000},
      {"5-5-5 white", kFormat555, 3, RGB(255, 255, 255), 0x7FFF},
      {"5-5-5 yellow", kFormat555, 3, RGB(255, 255, 0), 0x7FE0},
      {"5-5-5 black", kFormat555, 3, RGB(0, 0, 0), 0x0000},
      {"5-6-5 one pixel wide", kFormat565, 1, RGB(255, 255, 0), 0xFFE0},
      {"24-bit yellow", kFormat24, 3, RGB(255, 255, 0), 0xFFFF00},
      {"24-bit one pixel wide", kFormat24, 1, RGB(0, 0, 0), 0x000000},
      {"32-bit yellow", kFormat32, 3, RGB(255, 255, 0), 0xFFFF00},
      // No colour: nothing is drawn, and the pixel is read as it is.
      {"5-6-5 no colour", kFormat565, 3, CLR_INVALID, 0x1234},
  };
  for (const Case& c : cases) {
    IDirectDrawSurface* surface = MakeSurface(c.width, 2, c.format);
    ASSERT_NE(surface, nullptr) << c.name;
    const std::uint32_t channels = c.format.dwRBitMask | c.format.dwGBitMask | c.format.dwBBitMask;
    // Bits outside the channels are dropped, because drawing the pixel back through GDI could not
    // restore them. For both 16-bit layouts this leaves 0x1234, which is also what the case
    // without a colour expects.
    const std::uint32_t topLeft = 0x00561234 & channels;
    const DWORD pixelBytes = c.format.dwRGBBitCount / 8;
    WriteRaw(surface, 0, 0, topLeft);
    DDSURFACEDESC desc = LockDesc(surface);
    ASSERT_NE(desc.lpSurface, nullptr) << c.name;
    // Fills the rest of the first four bytes: 2 bytes after a 16-bit pixel, 1 after a 24-bit one
    // and none after a 32-bit one. With a width of 1 this needs a pitch of at least 4 bytes.
    std::memset(static_cast<std::uint8_t*>(desc.lpSurface) + pixelBytes, 0xFF, 4 - pixelBytes);
    surface->Unlock(nullptr);

    EXPECT_EQ(DDMatchColor(surface, c.color), c.expected) << c.name;
    EXPECT_EQ(ReadRaw(surface, 0, 0), topLeft) << c.name;
    desc = LockDesc(surface);
    ASSERT_NE(desc.lpSurface, nullptr) << c.name;
    // The neighbouring bytes must still be all ones, which shows that neither drawing the colour
    // nor putting the old pixel back reached past pixel (0, 0).
    for (DWORD i = pixelBytes; i < 4; ++i)
      EXPECT_EQ(static_cast<std::uint8_t*>(desc.lpSurface)[i], 0xFF) << c.name << " byte " << i;
    surface->Unlock(nullptr);
  }
  EXPECT_EQ(platform::CountLiveObjects().deviceContexts, 0u);
  EXPECT_EQ(platform::CountLiveObjects().lockedSurfaces, 0u);
}

TEST_F(SurfaceUtilsTest, MatchColorWaitsOutABusySurfaceAndFailsOnAFailedLock) {
  IDirectDrawSurface* surface = MakeSurface(2, 2, kFormat565);
  ASSERT_NE(surface, nullptr);
  // In 5-6-5 this is red 1, green 2, blue 1. It is unlike the white that gets matched, so a pixel
  // that was not put back would be noticed.
  WriteRaw(surface, 0, 0, 0x0841);

  // Aimed at the next Lock, which is the one made inside DDMatchColor. WriteRaw has locked as
  // well, so the number is taken from the running count.
  platform::InjectFault(platform::DDOperation::Lock, platform::CallCount(platform::DDOperation::Lock) + 1,
                        DDERR_WASSTILLDRAWING, 3);
  EXPECT_EQ(DDMatchColor(surface, RGB(255, 255, 255)), 0xFFFFu);
  // ReadRaw takes a lock of its own, so this also needs the fault to have been used up by the
  // retries.
  EXPECT_EQ(ReadRaw(surface, 0, 0), 0x0841u);

  platform::InjectFault(platform::DDOperation::Lock, platform::CallCount(platform::DDOperation::Lock) + 1,
                        DDERR_SURFACEBUSY);
  // Only a surface that is still drawing is waited for; another lock error gives CLR_INVALID. By
  // then the colour has been drawn, so the old pixel must be put back on this path too.
  EXPECT_EQ(DDMatchColor(surface, RGB(255, 255, 255)), CLR_INVALID);
  EXPECT_EQ(ReadRaw(surface, 0, 0), 0x0841u);
  EXPECT_EQ(platform::CountLiveObjects().lockedSurfaces, 0u);
}

TEST_F(SurfaceUtilsTest, SourceColorKeyIsHonouredByBltFast) {
  // White is 0xFFFF in one format and 0x7FFF in the other, so a key that is not converted to the
  // surface's own layout would fail in at least one round.
  for (const DDPIXELFORMAT& format : {kFormat565, kFormat555}) {
    IDirectDrawSurface* source = MakeSurface(4, 1, format);
    IDirectDrawSurface* dest = MakeSurface(4, 1, format);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(dest, nullptr);
    const std::uint32_t white = platform::ColorToPixel(RGB(255, 255, 255), format);
    const std::uint32_t red = platform::ColorToPixel(RGB(255, 0, 0), format);
    const std::uint32_t blue = platform::ColorToPixel(RGB(0, 0, 255), format);
    const std::uint32_t sourceRow[4] = {white, red, white, blue};
    for (int x = 0; x < 4; ++x) {
      WriteRaw(source, x, 0, sourceRow[x]);
      // A value unlike the colours in the source row, so that an untouched destination pixel can
      // be told from a copied one.
      WriteRaw(dest, x, 0, 0x0421);
    }

    EXPECT_EQ(DDSetSourceColorKey(source, RGB(255, 255, 255)), DD_OK);
    ASSERT_EQ(dest->BltFast(0, 0, source, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);

    // White matches the key, so columns 0 and 2 keep the destination's value while red and blue
    // are copied.
    const std::uint32_t expected[4] = {0x0421, red, 0x0421, blue};
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(ReadRaw(dest, x, 0), expected[x]) << "x " << x << " white " << white;
  }
}

// --- DDLoadBitmap ----------------------------------------------------------------------

TEST_F(SurfaceUtilsTest, LoadBitmapMakesAnOffscreenSurfaceOfTheBitmap) {
  const bmp::Image picture = Distinct(5, 3);
  ASSERT_TRUE(bmp::WriteFile24("picture.bmp", picture));
  const platform::LiveObjects before = platform::CountLiveObjects();

  for (BOOL inSystemMemory : {TRUE, FALSE}) {
    // Lives for one round only. The surface comes from the real object behind it, so it stays
    // valid after the recorder is gone.
    RecordingDirectDraw recorder(directDraw_);
    IDirectDrawSurface* surface = Keep(DDLoadBitmap(&recorder, "picture.bmp", 0, 0, inSystemMemory));
    ASSERT_NE(surface, nullptr) << inSystemMemory;

    ASSERT_EQ(recorder.requests.size(), 1u);
    const DDSURFACEDESC& request = recorder.requests[0];
    EXPECT_EQ(request.dwSize, DDSURFACEDESC_SIZE);
    // No pixel format is requested, so the loader leaves the choice to DirectDraw, and
    // ExpectPicture asks the surface which one it got. The requested size of 0 by 0 means the
    // bitmap's own, here 5 by 3.
    EXPECT_EQ(request.dwFlags, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH);
    EXPECT_EQ(request.ddsCaps.dwCaps, DDSCAPS_OFFSCREENPLAIN | (inSystemMemory ? DDSCAPS_SYSTEMMEMORY : 0));
    EXPECT_EQ(request.dwWidth, 5u);
    EXPECT_EQ(request.dwHeight, 3u);
    ExpectPicture(surface, picture);
  }

  // The bitmap and the memory context are gone; only the two surfaces remain.
  const platform::LiveObjects after = platform::CountLiveObjects();
  EXPECT_EQ(after.gdiObjects, before.gdiObjects);
  EXPECT_EQ(after.deviceContexts, before.deviceContexts);
  EXPECT_EQ(after.surfaces, before.surfaces + 2);
}

TEST_F(SurfaceUtilsTest, LoadBitmapAtARequestedSizeStretchesThePicture) {
  const bmp::Image picture = Distinct(3, 2);
  ASSERT_TRUE(bmp::WriteFile24("picture.bmp", picture));
  IDirectDrawSurface* surface = Keep(DDLoadBitmap(directDraw_, "picture.bmp", 6, 4, TRUE));
  ASSERT_NE(surface, nullptr);
  DDSURFACEDESC desc = Description(DDSD_WIDTH | DDSD_HEIGHT);
  ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
  EXPECT_EQ(desc.dwWidth, 6u);
  EXPECT_EQ(desc.dwHeight, 4u);
  // Both directions double, so each picture pixel must fill a 2 by 2 block.
  ExpectPicture(surface, picture, 2, 2);
}

// A bit-field channel at its place in the pixel, for a colour channel of 0 to 255: the
// nearest value the field holds.
std::uint32_t Field(std::uint32_t value, std::uint32_t mask) {
  // An empty mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined, so it has
  // to be handled first.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const double top = static_cast<double>(std::uint64_t{mask} >> shift);
  // Rounds to the nearest step and moves it into place. For the mask 0x7C00 the largest value is
  // 31, so a channel of 128 gives 15.56, rounded to 16 and stored as 0x4000.
  return static_cast<std::uint32_t>(std::llround(value * top / 255.0)) << shift;
}

// What a field of a pixel stands for on a scale of 0 to `scale`: the field's value over
// its largest value.
double Level(std::uint32_t pixel, std::uint32_t mask, double scale) {
  // Avoids dividing by zero, as an empty mask has a largest value of 0. Such a channel counts as
  // black.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const double top = static_cast<double>(std::uint64_t{mask} >> shift);
  // The inverse of Field, up to rounding. With a 2-bit field, 128 is stored as 2 of 3, which is
  // 170 on a scale of 255 and about 20.67 on a scale of 31. Expected values therefore come from
  // what the file holds and not from the colour first chosen.
  return static_cast<double>((std::uint64_t{pixel} & mask) >> shift) * scale / top;
}

// Bit-field files in many layouts, each a small picture of known colours with every bit
// outside the colour masks set at random: the loaded surface shows every pixel within one
// step of the 5-6-5 value of the colour its fields hold, and the decoded picture holds
// each field rounded to 8 bits.
TEST_F(SurfaceUtilsTest, LoadBitmapDrawsEveryBitFieldLayout) {
  struct Case {
    const char* name;
    std::uint16_t bits;
    std::vector<std::uint32_t> masks;  // red, green, blue (, alpha)
    std::uint32_t infoSize = 40;       // masks after a 40-byte header, inside a larger one
    bool topDown = false;
  };
  const Case cases[] = {
      {"32-bit 8-8-8 out of order", 32, {0xFF000000, 0x00000FF0, 0x00FF0000}},
      {"32-bit 11-11-10", 32, {0xFFE00000, 0x001FFC00, 0x000003FF}},
      {"16-bit 4-4-4", 16, {0x0F00, 0x00F0, 0x000F}},
      {"16-bit 5-5-5", 16, {0x7C00, 0x03E0, 0x001F}},
      {"16-bit 5-6-5", 16, {0xF800, 0x07E0, 0x001F}},
      {"32-bit 8-8-8 red green blue", 32, {0x00FF0000, 0x0000FF00, 0x000000FF}},
      {"32-bit 8-8-8 red blue green", 32, {0x00FF0000, 0x000000FF, 0x0000FF00}},
      {"32-bit 8-8-8 green red blue", 32, {0x0000FF00, 0x00FF0000, 0x000000FF}},
      {"32-bit 8-8-8 green blue red", 32, {0x000000FF, 0x00FF0000, 0x0000FF00}},
      {"32-bit 8-8-8 blue red green", 32, {0x0000FF00, 0x000000FF, 0x00FF0000}},
      {"32-bit 8-8-8 blue green red", 32, {0x000000FF, 0x0000FF00, 0x00FF0000}},
      {"32-bit 10-10-10", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}},
      {"16-bit 2-3-1", 16, {0x0030, 0x000E, 0x0001}},
      {"16-bit 3-10-3", 16, {0xE000, 0x1FF8, 0x0007}},
      {"32-bit 7-1-8, alpha mask in a 56-byte header",
       32,
       {0x0000FE00, 0x00000100, 0x000000FF, 0xFF000000},
       56},
      {"16-bit 4-4-4, alpha mask after a 40-byte header", 16, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"32-bit red alone, 32 bits wide", 32, {0xFFFFFFFF, 0, 0}},
      {"16-bit 5-6-5 top-down, 124-byte header", 16, {0xF800, 0x07E0, 0x001F}, 124, true},
      {"32-bit 11-11-10 top-down", 32, {0xFFE00000, 0x001FFC00, 0x000003FF}, 40, true},
  };
  // Five columns, so 16-bit rows carry padding.
  const std::vector<std::uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFFFF,
                                              0x000000, 0xC86432, 0x25B4DE, 0x7F8081, 0x010203,
                                              0xFEFDFC, 0x40C020, 0x9A0BE7, 0x123456, 0xEDCBA9};
  constexpr int kWidth = 5;
  constexpr int kHeight = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t red = c.masks[0], green = c.masks[1], blue = c.masks[2];
    // Bits that belong to none of the three colours, limited to the pixel's size. Alpha bits count
    // as unused here, so they get filled with noise as well.
    const std::uint32_t unused = ~(red | green | blue) & (c.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu);
    std::vector<std::uint32_t> pixels;  // top row first
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const std::uint32_t rgb = colours[i];
      // Shifts bind tighter than &, so rgb >> 8 & 0xFF is the green byte. The noise is computed
      // from the index, which makes it the same on each run, and it starts at i + 1 because index
      // 0 would give no noise.
      pixels.push_back(Field(rgb >> 16, red) | Field(rgb >> 8 & 0xFF, green) | Field(rgb & 0xFF, blue) |
                       (static_cast<std::uint32_t>(i + 1) * 2654435761u & unused));
    }
    bmp::Layout layout;
    layout.infoSize = c.infoSize;
    layout.width = kWidth;
    // A negative height is how a BMP header says that the first stored row is the top one.
    layout.height = c.topDown ? -kHeight : kHeight;
    layout.bits = c.bits;
    // In a BMP header 3 is BI_BITFIELDS: the pixel layout is read from the masks.
    layout.compression = 3;
    layout.masks = c.masks;
    layout.pixels = bmp::PackRows(kWidth, kHeight, c.bits, [&](int x, int row) {
      // Rows are packed in file order, while the pixel list is top row first. In a bottom-up file,
      // row 0 is therefore picture row 2.
      return pixels[static_cast<std::size_t>(c.topDown ? row : kHeight - 1 - row) * kWidth + x];
    });
    const std::vector<std::uint8_t> file = bmp::Encode(layout);
    ASSERT_TRUE(bmp::WriteBytes("bit-fields.bmp", file));

    IDirectDrawSurface* surface = Keep(DDLoadBitmap(directDraw_, "bit-fields.bmp", 0, 0, TRUE));
    ASSERT_NE(surface, nullptr);
    // The checks below split each pixel at the 5-6-5 positions, so they mean nothing unless the
    // surface has that format.
    ASSERT_EQ(FormatOf(surface).dwRBitMask, kFormat565.dwRBitMask);
    ASSERT_EQ(FormatOf(surface).dwGBitMask, kFormat565.dwGBitMask);
    // Decodes the same bytes without a surface. This shows the 8-bit values before they are
    // reduced to 5-6-5, so they can be compared exactly.
    const auto decoded = platform::DecodeBitmap(file);
    ASSERT_TRUE(decoded.has_value());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        SCOPED_TRACE(testing::Message() << "at (" << x << ", " << y << ")");
        const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * kWidth + x];
        const std::uint32_t shown = ReadRaw(surface, x, y);
        // One step of tolerance, because the colour is reduced twice on its way to the surface,
        // first to 8 bits and then to 5 or 6.
        EXPECT_NEAR(shown >> 11, std::lround(Level(pixel, red, 31)), 1);
        EXPECT_NEAR(shown >> 5 & 0x3F, std::lround(Level(pixel, green, 63)), 1);
        EXPECT_NEAR(shown & 0x1F, std::lround(Level(pixel, blue, 31)), 1);
        const std::uint32_t rgb = decoded->pixels[static_cast<std::size_t>(y) * kWidth + x];
        EXPECT_EQ(rgb >> 16, std::llround(Level(pixel, red, 255)));
        EXPECT_EQ(rgb >> 8 & 0xFF, std::llround(Level(pixel, green, 255)));
        EXPECT_EQ(rgb & 0xFF, std::llround(Level(pixel, blue, 255)));
      }
    }
  }
}

TEST_F(SurfaceUtilsTest, LoadBitmapFailsWithoutLeavingAnythingBehind) {
  ASSERT_TRUE(bmp::WriteFile24("good.bmp", Distinct(4, 4)));
  std::vector<std::uint8_t> truncated = bmp::Encode24(Distinct(4, 4));
  // Too short for the 14-byte file header and a 40-byte info header, so the file ends before any
  // pixel data.
  truncated.resize(40);
  ASSERT_TRUE(bmp::WriteBytes("truncated.bmp", truncated));
  ASSERT_TRUE(bmp::WriteBytes("garbage.bmp", std::vector<std::uint8_t>(200, 0x5A)));
  ASSERT_TRUE(bmp::WriteBytes("empty.bmp", {}));

  struct Case {
    const char* name;
    const char* file;
    bool failCreateSurface;
  };
  const Case cases[] = {
      {"missing file", "missing.bmp", false},          {"truncated file", "truncated.bmp", false},
      {"not a bitmap", "garbage.bmp", false},          {"empty file", "empty.bmp", false},
      {"surface cannot be created", "good.bmp", true},
  };
  // Taken once for the whole list, so anything a case leaves behind also shows in the cases after
  // it.
  const platform::LiveObjects before = platform::CountLiveObjects();
  for (const Case& c : cases) {
    // The file itself is good here, so the bitmap is already loaded when the surface fails. This
    // is the case that checks the bitmap is freed on that path.
    if (c.failCreateSurface) {
      platform::InjectFault(platform::DDOperation::CreateSurface,
                            platform::CallCount(platform::DDOperation::CreateSurface) + 1, DDERR_OUTOFMEMORY);
    }
    EXPECT_EQ(Keep(DDLoadBitmap(directDraw_, c.file, 0, 0, TRUE)), nullptr) << c.name;
    const platform::LiveObjects after = platform::CountLiveObjects();
    EXPECT_EQ(after.surfaces, before.surfaces) << c.name;
    EXPECT_EQ(after.gdiObjects, before.gdiObjects) << c.name;
    EXPECT_EQ(after.deviceContexts, before.deviceContexts) << c.name;
  }
}

// --- DDReloadBitmap and DDCopyBitmap ---------------------------------------------------

// A picture in 2 x 2 blocks of one colour, so that shrinking it by half keeps one pixel
// of each block whichever pixel the stretch samples.
bmp::Image Blocks(int blocksWide, int blocksHigh) {
  // Dividing by 2 gives both pixels of a block the same value. Four blocks across reach a red of
  // 64 * 3 + 32 = 224; a fifth would overflow the byte.
  bmp::Image image(blocksWide * 2, blocksHigh * 2);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.at(x, y) = (static_cast<std::uint32_t>(64 * (x / 2) + 32) << 16) |
                       (static_cast<std::uint32_t>(96 * (y / 2) + 24) << 8) | 0x80;
  return image;
}

TEST_F(SurfaceUtilsTest, ReloadBitmapStretchesTheFileOverTheWholeSurface) {
  const bmp::Image small = Distinct(4, 2);
  const bmp::Image large = Blocks(4, 2);  // 8 x 4
  ASSERT_TRUE(bmp::WriteFile24("small.bmp", small));
  ASSERT_TRUE(bmp::WriteFile24("large.bmp", large));

  // One surface is larger than its file and one smaller, in two formats, so the reload must fit
  // the picture to the surface and not the other way round.
  IDirectDrawSurface* big = MakeSurface(8, 4, kFormat565);
  IDirectDrawSurface* half = MakeSurface(4, 2, kFormat555);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(half, nullptr);

  EXPECT_EQ(DDReloadBitmap(big, "small.bmp"), DD_OK);
  ExpectPicture(big, small, 2, 2);

  EXPECT_EQ(DDReloadBitmap(half, "large.bmp"), DD_OK);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(ReadRaw(half, x, y), platform::ColorToPixel(FileColor(large.at(2 * x, 2 * y)), kFormat555))
          << "at (" << x << ", " << y << ")";
  // Compared with zero and not with an earlier count, since this test creates no GDI objects of
  // its own.
  EXPECT_EQ(platform::CountLiveObjects().gdiObjects, 0u);
  EXPECT_EQ(platform::CountLiveObjects().deviceContexts, 0u);
}

TEST_F(SurfaceUtilsTest, ReloadBitmapRefillsALostSurface) {
  const bmp::Image picture = Distinct(3, 3);
  ASSERT_TRUE(bmp::WriteFile24("picture.bmp", picture));
  // Leaving the display loses the surfaces in display memory.
  IDirectDrawSurface* surface = MakeSurface(3, 3, kFormat565, false);
  ASSERT_NE(surface, nullptr);

  platform::LoseAllSurfaces();
  // Makes sure the surface really is lost; otherwise the reload would prove nothing about
  // restoring.
  ASSERT_EQ(surface->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(DDReloadBitmap(surface, "picture.bmp"), DD_OK);
  // The reload has to restore the surface before drawing, as a lost surface does not come back by
  // itself.
  EXPECT_EQ(surface->IsLost(), DD_OK);
  ExpectPicture(surface, picture);
}

TEST_F(SurfaceUtilsTest, ReloadBitmapReportsItsFailures) {
  ASSERT_TRUE(bmp::WriteFile24("picture.bmp", Distinct(2, 2)));
  IDirectDrawSurface* surface = MakeSurface(2, 2, kFormat565);
  ASSERT_NE(surface, nullptr);
  // A marker pixel: if a failed reload had drawn anything, this value would most likely have
  // changed.
  WriteRaw(surface, 1, 1, 0x4321);

  testing::internal::CaptureStderr();
  EXPECT_EQ(DDReloadBitmap(surface, "missing.bmp"), E_FAIL);
  // The message is compared in full, line break included, so changing its wording in the helper
  // breaks this test. Reading the text also ends the capture, which must happen before the next
  // one starts.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "handle is null\n");
  EXPECT_EQ(ReadRaw(surface, 1, 1), 0x4321u);

  // Lets the file load and then fails the copy, so the status of GetDC must come back unchanged
  // through both helpers, and the loaded bitmap must still be freed.
  platform::InjectFault(platform::DDOperation::GetDC, platform::CallCount(platform::DDOperation::GetDC) + 1,
                        DDERR_SURFACEBUSY);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DDReloadBitmap(surface, "picture.bmp"), DDERR_SURFACEBUSY);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ddcopybitmap failed\n");
  EXPECT_EQ(ReadRaw(surface, 1, 1), 0x4321u);

  EXPECT_EQ(platform::CountLiveObjects().gdiObjects, 0u);
  EXPECT_EQ(platform::CountLiveObjects().deviceContexts, 0u);
}

TEST_F(SurfaceUtilsTest, CopyBitmapStretchesTheSourceRectangle) {
  const bmp::Image picture = Distinct(6, 4);
  ASSERT_TRUE(bmp::WriteFile24("picture.bmp", picture));
  // Unlike DDReloadBitmap, DDCopyBitmap works on a bitmap the caller owns, so the test has to
  // delete this one itself.
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImage(nullptr, "picture.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  ASSERT_NE(bitmap, nullptr);
  IDirectDrawSurface* surface = MakeSurface(4, 2, kFormat565);
  ASSERT_NE(surface, nullptr);

  // (3, 1, 2, 1) doubled over the 4 x 2 surface.
  EXPECT_EQ(DDCopyBitmap(surface, bitmap, 3, 1, 2, 1), DD_OK);
  // x / 2 turns surface columns 0 to 3 into picture columns 3, 3, 4, 4. Both rows come from
  // picture row 1, as the rectangle is one row high.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(ReadRaw(surface, x, y),
                platform::ColorToPixel(FileColor(picture.at(3 + x / 2, 1)), kFormat565))
          << "at (" << x << ", " << y << ")";

  // A missing surface or bitmap is refused with E_FAIL, and the counts at the end show that
  // neither call left a device context behind.
  EXPECT_EQ(DDCopyBitmap(nullptr, bitmap, 0, 0, 0, 0), E_FAIL);
  EXPECT_EQ(DDCopyBitmap(surface, nullptr, 0, 0, 0, 0), E_FAIL);

  // The copy leaves the bitmap deselected, so the caller can delete it.
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(platform::CountLiveObjects().gdiObjects, 0u);
  EXPECT_EQ(platform::CountLiveObjects().deviceContexts, 0u);
}

}  // namespace
