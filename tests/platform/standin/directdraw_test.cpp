// DirectDraw in memory: copies, flips, locks, lost surfaces, injected faults and
// reference counts, on the headless host.
#include "platform/api/directdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/api/gdi.h"
#include "platform/api/window.h"
#include "platform/host/headless/headless_host.h"
#include "platform/host/host.h"
#include "platform/standin/diagnostics.h"
#include "platform/testing/faults.h"
#include "tests/support/pixel_formats.h"
#include "tests/support/test_window.h"

namespace {

using testing_support::kFormat24;
using testing_support::kFormat32;
using testing_support::kFormat555;
using testing_support::kFormat565;

using platform::DDOperation;

// Surfaces with this flag keep their pixels when LoseAllSurfaces takes the display's memory; those
// made with kDisplayMemory do not.
constexpr DWORD kSystemMemory = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
constexpr DWORD kDisplayMemory = DDSCAPS_OFFSCREENPLAIN;

// The size field must be exact: Lock, GetSurfaceDesc and CreateSurface refuse a description with
// another value. Tests reuse a filled one without resetting it, as the size stays valid.
DDSURFACEDESC EmptyDesc() {
  DDSURFACEDESC desc = {};
  desc.dwSize = DDSURFACEDESC_SIZE;
  return desc;
}

// A locked surface's memory, for reading and writing raw pixels; unlocks when it goes.
class Pixels {
 public:
  // Locks the whole surface for as long as the object lives. A second Lock or a Flip meanwhile
  // answers busy, which is why tests put these objects in small blocks of their own.
  explicit Pixels(IDirectDrawSurface* surface) : surface_(surface), desc_(EmptyDesc()) {
    ok_ = surface->Lock(nullptr, &desc_, DDLOCK_WAIT, nullptr) == DD_OK;
    EXPECT_TRUE(ok_) << "surface cannot be locked";
  }
  ~Pixels() {
    // A lock that failed must not be undone: Unlock would answer with an error, or end a lock
    // someone else holds.
    if (ok_) surface_->Unlock(nullptr);
  }
  int bytes() const { return static_cast<int>(desc_.ddpfPixelFormat.dwRGBBitCount / 8); }
  // Steps by the pitch, not by the width, because rows may carry padding.
  std::uint8_t* row(int y) const { return static_cast<std::uint8_t*>(desc_.lpSurface) + y * desc_.lPitch; }
  std::uint32_t get(int x, int y) const {
    // Starts at zero because at 16 or 24 bits only the low two or three bytes are copied in.
    std::uint32_t value = 0;
    std::memcpy(&value, row(y) + x * bytes(), bytes());
    return value;
  }
  // Writes only as many low bytes as a pixel has; higher bits of the value are dropped, which
  // Fill's callers use to wrap large values.
  void set(int x, int y, std::uint32_t value) const { std::memcpy(row(y) + x * bytes(), &value, bytes()); }
  const DDSURFACEDESC& desc() const { return desc_; }
  bool ok() const { return ok_; }

 private:
  IDirectDrawSurface* surface_;
  DDSURFACEDESC desc_;
  bool ok_;
};

// Owns the host, the DirectDraw object and the surfaces its helpers make, and checks at the end
// that no surface, DirectDraw object or device context is left alive.
class DirectDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { UseHost(platform::HeadlessHost::Options()); }

  void TearDown() override {
    for (IDirectDrawSurface* surface : surfaces_) surface->Release();
    if (dd_) dd_->Release();
    // Counted after the fixture dropped its own references and before the reset, so whatever is
    // left was leaked by the test or the code under test.
    platform::LiveObjects live = platform::CountLiveObjects();
    EXPECT_EQ(live.surfaces, 0u);
    EXPECT_EQ(live.directDraws, 0u);
    EXPECT_EQ(live.deviceContexts, 0u);
    platform::ResetPlatformForTest();
    // Detached here, while host_ still exists; the member itself is destroyed only after TearDown.
    platform::SetHost(nullptr);
  }

  // A fresh host and, when it has video, a DirectDraw object; the display is not taken yet.
  void UseHost(const platform::HeadlessHost::Options& options) {
    UseHost(std::make_unique<platform::HeadlessHost>(options));
  }
  // May be called again in the middle of a test. Everything made under the old host is released
  // while that host still exists, and the host is detached before the assignment to host_ destroys
  // it, so the platform never holds a pointer to a dead host.
  void UseHost(std::unique_ptr<platform::HeadlessHost> host) {
    for (IDirectDrawSurface* surface : surfaces_) surface->Release();
    surfaces_.clear();
    if (dd_) dd_->Release();
    dd_ = nullptr;
    platform::SetHost(nullptr);
    host_ = std::move(host);
    platform::SetHost(host_.get());
    // Without video dd_ stays null, and TearDown allows for that.
    if (host_->options().videoAvailable) {
      ASSERT_EQ(DirectDrawCreate(nullptr, &dd_, nullptr), DD_OK);
    }
  }

  // Exclusive full screen at 640 x 480 x 16 in the host's layout.
  HWND TakeDisplay() {
    // The order matters: SetDisplayMode answers DDERR_NOEXCLUSIVEMODE until the cooperative level
    // is exclusive. A primary surface in turn needs the mode, so tests call this before
    // MakePrimary.
    HWND window = testing_support::CreateTestWindow();
    EXPECT_EQ(dd_->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16), DD_OK);
    return window;
  }

  // Released by the fixture.
  IDirectDrawSurface* MakeSurface(DWORD width, DWORD height, DWORD caps = kSystemMemory,
                                  const DDPIXELFORMAT* format = nullptr) {
    DDSURFACEDESC desc = EmptyDesc();
    // Without a format the flag stays off, and the surface takes the default layout: 5-6-5, or the
    // display's own once the mode is set.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
    desc.ddsCaps.dwCaps = caps;
    desc.dwWidth = width;
    desc.dwHeight = height;
    if (format) desc.ddpfPixelFormat = *format;
    IDirectDrawSurface* surface = nullptr;
    EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DD_OK);
    // A surface that could not be made is kept out of the list, because TearDown releases each
    // entry without a check.
    if (surface) surfaces_.push_back(surface);
    return surface;
  }

  // The flipping primary with one back buffer (both released with the primary).
  IDirectDrawSurface* MakePrimary(IDirectDrawSurface** back) {
    DDSURFACEDESC desc = EmptyDesc();
    // No width or height: the primary takes them from the display mode.
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    IDirectDrawSurface* primary = nullptr;
    EXPECT_EQ(dd_->CreateSurface(&desc, &primary, nullptr), DD_OK);
    if (!primary) return nullptr;
    surfaces_.push_back(primary);
    // The back buffer is looked up on the primary and not added to surfaces_, since the fixture
    // must give up only the primary's reference.
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    EXPECT_EQ(primary->GetAttachedSurface(&caps, back), DD_OK);
    return primary;
  }

  // Calls value once for each pixel, row by row, and unlocks on return, so the surface can be
  // flipped or copied straight afterwards. If the lock failed, Pixels has recorded that already.
  static void Fill(IDirectDrawSurface* surface, const std::function<std::uint32_t(int, int)>& value) {
    Pixels p(surface);
    if (!p.ok()) return;
    for (DWORD y = 0; y < p.desc().dwHeight; ++y)
      for (DWORD x = 0; x < p.desc().dwWidth; ++x)
        p.set(static_cast<int>(x), static_cast<int>(y), value(x, y));
  }

  // The platform is given only the bare pointer, so this must outlive its use there.
  std::unique_ptr<platform::HeadlessHost> host_;
  IDirectDraw* dd_ = nullptr;
  // One reference is held for each entry. A test that releases a surface itself must take it out,
  // or it would be released twice.
  std::vector<IDirectDrawSurface*> surfaces_;
};

// ---- BltFast ----

struct CopyCase {
  const char* name;
  DDPIXELFORMAT format;
  bool setKey;
  DWORD flags;
  // Set only where a key was both set on the source and asked for in the flags.
  bool expectSkips;
  // Names the case in test listings instead of dumping its bytes.
  friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
};

class BltFastCopyTest : public DirectDrawTest, public ::testing::WithParamInterface<CopyCase> {};

// Copies rect (1, 1)-(6, 5) of an 8 x 6 source to (3, 2) of a 12 x 9 destination whose
// rows carry padding; only the pixels of the destination rectangle may change, and with
// the key only those whose source lies outside the key's range.
TEST_P(BltFastCopyTest, CopiesTheRectangleAndNothingElse) {
  const CopyCase& c = GetParam();
  platform::HeadlessHost::Options options;
  UseHost(options);
  // Set before the surfaces are made, so that their rows get it: at 16 bits the destination's
  // pitch is 24 + 6 = 30 bytes.
  platform::PadSurfaceRows(6);
  IDirectDrawSurface* src = MakeSurface(8, 6, kSystemMemory, &c.format);
  IDirectDrawSurface* dst = MakeSurface(12, 9, kSystemMemory, &c.format);
  ASSERT_TRUE(src && dst);
  // A different value for each pixel, from 0x100 to 0x157, small enough for all four formats. (1,
  // 1) gives 0x111.
  auto source = [](int x, int y) { return static_cast<std::uint32_t>(0x100 + x + 16 * y); };
  Fill(src, source);
  constexpr std::uint8_t kGuard = 0x5A;
  {
    Pixels p(dst);
    // Fills the full pitch, padding included, so a copy that runs past a row's last pixel leaves a
    // trace.
    for (int y = 0; y < 9; ++y) std::memset(p.row(y), kGuard, p.desc().lPitch);
  }
  // What Pixels::get returns for an untouched pixel: the guard byte once for each byte of the
  // pixel.
  const std::uint32_t guardPixel = c.format.dwRGBBitCount == 16   ? 0x5A5Au
                                   : c.format.dwRGBBitCount == 24 ? 0x5A5A5Au
                                                                  : 0x5A5A5A5Au;
  // Both ends belong to the range.
  DDCOLORKEY key{0x111, 0x113};  // (1..3, 1) of the source
  if (c.setKey) {
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  }

  // Right and bottom are exclusive: 5 by 4 pixels, landing on x 3 to 7 and y 2 to 5.
  RECT rect{1, 1, 6, 5};
  ASSERT_EQ(dst->BltFast(3, 2, src, &rect, c.flags), DD_OK);

  Pixels p(dst);
  int skipped = 0;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
      std::uint32_t expected = guardPixel;
      if (inside) {
        // Goes back from the destination to the source pixel: (3, 2) came from (1, 1), which is
        // 0x111 and skipped when keyed, while (6, 2) came from (4, 1), 0x114, and is copied.
        const std::uint32_t s = source(x - 3 + 1, y - 2 + 1);
        const bool skip = c.expectSkips && s >= key.dwColorSpaceLowValue && s <= key.dwColorSpaceHighValue;
        skipped += skip ? 1 : 0;
        if (!skip) expected = s;
      }
      ASSERT_EQ(p.get(x, y), expected) << "pixel " << x << "," << y;
    }
    // From the end of the twelfth pixel to the end of the pitch: the guard bytes must still be
    // there.
    for (long i = 12L * p.bytes(); i < p.desc().lPitch; ++i)
      ASSERT_EQ(p.row(y)[i], kGuard) << "padding of row " << y;
  }
  // Shows that the key really took effect, three times in the copied area, and not at all in the
  // unkeyed cases.
  EXPECT_EQ(skipped, c.expectSkips ? 3 : 0);
}

// Beside the plain and keyed copies, two cases separate the key from the request for it: a key
// that is set but not asked for skips nothing, and asking without a key copies everything.
INSTANTIATE_TEST_SUITE_P(
    Cases, BltFastCopyTest,
    ::testing::Values(CopyCase{"Plain565", kFormat565, false, DDBLTFAST_NOCOLORKEY, false},
                      CopyCase{"KeyNotAsked", kFormat565, true, DDBLTFAST_NOCOLORKEY, false},
                      CopyCase{"Keyed565", kFormat565, true, DDBLTFAST_SRCCOLORKEY, true},
                      CopyCase{"KeyAskedNoneSet", kFormat565, false, DDBLTFAST_SRCCOLORKEY, false},
                      CopyCase{"Keyed555", kFormat555, true, DDBLTFAST_SRCCOLORKEY, true},
                      CopyCase{"Keyed24", kFormat24, true, DDBLTFAST_SRCCOLORKEY, true},
                      CopyCase{"Keyed32", kFormat32, true, DDBLTFAST_SRCCOLORKEY, true}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// Surface memory starts on a 64-byte boundary, so rows whose pitch is a multiple of 64
// are aligned too; a host's pitch padding still goes between the rows.
TEST_F(DirectDrawTest, SurfaceMemoryIsAlignedTo64BytesAndPaddingStillApplies) {
  for (long extra : {0L, 6L}) {
    platform::HeadlessHost::Options options;
    // A fresh host for each padding; this also releases the surfaces of the round before.
    UseHost(options);
    platform::PadSurfaceRows(extra);
    for (const DDPIXELFORMAT& format : {kFormat565, kFormat24, kFormat32}) {
      IDirectDrawSurface* surface = MakeSurface(640, 3, kSystemMemory, &format);
      ASSERT_TRUE(surface);
      Pixels p(surface);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.desc().lpSurface) % 64, 0u) << format.dwRGBBitCount;
      // 640 pixels take 1280, 1920 or 2560 bytes, all multiples of 64, so without padding each row
      // is aligned as well as the first. With padding the 16-bit pitch is 1286.
      EXPECT_EQ(p.desc().lPitch, 640 * static_cast<long>(format.dwRGBBitCount / 8) + extra);
    }
  }
}

TEST_F(DirectDrawTest, BltFastRefusesBadRectanglesAndFormats) {
  IDirectDrawSurface* src = MakeSurface(8, 6);
  IDirectDrawSurface* dst = MakeSurface(10, 10);
  IDirectDrawSurface* other = MakeSurface(8, 6, kSystemMemory, &kFormat555);
  ASSERT_TRUE(src && dst && other);
  // Gives the destination a known value, so that a stray copy from src or other can be seen below.
  Fill(dst, [](int, int) { return 0x1234u; });

  struct Case {
    const char* name;
    IDirectDrawSurface* source;
    // False passes a null rectangle, which means the whole source.
    bool useRect;
    RECT rect;
    DWORD x, y;
    HRESULT expected;
  };
  // The 8 x 6 source just fits at (2, 4), where it ends at 10 by 10; one step further right or
  // down is refused. At x = 0xFFFFFFFF a 32-bit sum with the width wraps to 7 and would look as if
  // it fitted. Within one surface, areas from 0 to 4 and 2 to 6 overlap, while 0 to 4 and 5 to 9
  // do not.
  const Case cases[] = {
      {"whole source fits", src, false, {}, 2, 4, DD_OK},
      {"source rect past the right edge", src, true, {0, 0, 9, 6}, 0, 0, DDERR_INVALIDRECT},
      {"source rect past the bottom", src, true, {0, 0, 8, 7}, 0, 0, DDERR_INVALIDRECT},
      {"negative source left", src, true, {-1, 0, 4, 4}, 0, 0, DDERR_INVALIDRECT},
      {"empty source rect", src, true, {3, 3, 3, 5}, 0, 0, DDERR_INVALIDRECT},
      {"inverted source rect", src, true, {5, 0, 2, 4}, 0, 0, DDERR_INVALIDRECT},
      {"destination too far right", src, false, {}, 3, 0, DDERR_INVALIDRECT},
      {"destination too far down", src, false, {}, 0, 5, DDERR_INVALIDRECT},
      {"destination x that wraps", src, false, {}, 0xFFFFFFFFu, 0, DDERR_INVALIDRECT},
      {"different pixel format", other, false, {}, 0, 0, DDERR_INVALIDPIXELFORMAT},
      {"no source", nullptr, false, {}, 0, 0, DDERR_INVALIDPARAMS},
      {"overlapping copy within one surface", dst, true, {0, 0, 4, 4}, 2, 2, DDERR_INVALIDRECT},
      {"separate areas of one surface", dst, true, {0, 0, 4, 4}, 5, 5, DD_OK},
  };
  for (const Case& c : cases) {
    // A copy, because the table is const and the call takes a pointer to a changeable rectangle.
    RECT rect = c.rect;
    EXPECT_EQ(dst->BltFast(c.x, c.y, c.source, c.useRect ? &rect : nullptr, 0), c.expected) << c.name;
  }
  // Refused copies wrote nothing: the only pixels changed are the two accepted copies'.
  Pixels p(dst);
  // The accepted copies start at (2, 4) and (5, 5). A refused copy that wrote at (0, 0), or one
  // that was clipped at x = 3, would have changed one of these two pixels.
  EXPECT_EQ(p.get(0, 0), 0x1234u);
  EXPECT_EQ(p.get(9, 1), 0x1234u);
}

// ---- Flip ----

TEST_F(DirectDrawTest, FlipSwapsMemoryAndPresentsTheNewFront) {
  platform::HeadlessHost::Options options;
  // Keeps every presented frame, so the first can be checked again after the second flip.
  options.keepFrames = true;
  UseHost(options);
  // Makes a row 1290 bytes for 1280 bytes of pixels, so a frame taken without regard to the pitch
  // would come out slanted.
  platform::PadSurfaceRows(10);
  TakeDisplay();
  IDirectDrawSurface* back = nullptr;
  IDirectDrawSurface* primary = MakePrimary(&back);
  ASSERT_TRUE(primary && back);

  void* frontMemory;
  void* backMemory;
  {
    // In a block of its own: the lock has to be gone before Flip, which refuses a busy surface.
    Pixels p(primary);
    frontMemory = p.desc().lpSurface;
  }
  {
    Pixels p(back);
    backMemory = p.desc().lpSurface;
    p.set(0, 0, 0x1111);
    // The first and the last pixel show that the whole area arrives; the one inside depends on the
    // pitch being right.
    p.set(639, 479, 0x2222);
    p.set(17, 3, 0x3333);
  }
  ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
  ASSERT_EQ(host_->presentCount(), 1u);
  const platform::HeadlessHost::Frame& frame = host_->lastFrame();
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  EXPECT_EQ(frame.at(0, 0), 0x1111);
  EXPECT_EQ(frame.at(639, 479), 0x2222);
  EXPECT_EQ(frame.at(17, 3), 0x3333);
  // The neighbour was never written, and new surface memory starts at zero.
  EXPECT_EQ(frame.at(18, 3), 0);
  {
    Pixels p(primary);
    // The flip swaps the memory behind the two surfaces, not the surfaces: the primary pointer
    // stays valid and now shows what was drawn on the back.
    EXPECT_EQ(p.desc().lpSurface, backMemory);
    EXPECT_EQ(p.get(17, 3), 0x3333u);
  }
  {
    Pixels p(back);
    EXPECT_EQ(p.desc().lpSurface, frontMemory);
    // Goes into the memory that was in front a moment ago and reaches the host with the second
    // flip.
    p.set(17, 3, 0x4444);
  }
  ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
  ASSERT_EQ(host_->frames().size(), 2u);
  // The earlier frame is unchanged after its memory was drawn on again, so the host's frames are
  // copies.
  EXPECT_EQ(host_->frames()[0].at(17, 3), 0x3333);
  EXPECT_EQ(host_->frames()[1].at(17, 3), 0x4444);
}

// A host that shows a flipped front later, as the SDL host does at the display's refresh:
// it keeps the front's address, and copies the picture once told the front is changing.
class LaterShowingHost : public platform::HeadlessHost {
 public:
  // Lets the headless host do its own recording, then keeps the address without copying. The
  // picture read by at is therefore only as good as the memory behind it until FrontChanging is
  // called.
  void Present(const std::uint8_t* pixels, long pitch) override {
    HeadlessHost::Present(pixels, pitch);
    front_ = pixels;
    pitch_ = pitch;
  }
  // Copies row by row to drop any padding, then points at the copy, so at needs no second path.
  // Before the first Present there is nothing to keep.
  void FrontChanging() override {
    if (!front_) return;
    kept_.resize(std::size_t(640) * 480);
    for (int y = 0; y < 480; ++y) std::memcpy(&kept_[std::size_t(y) * 640], front_ + y * pitch_, 640 * 2);
    front_ = reinterpret_cast<const std::uint8_t*>(kept_.data());
    pitch_ = 640 * 2;
  }
  // The pixel it would show now.
  std::uint16_t at(int x, int y) const {
    std::uint16_t value;
    std::memcpy(&value, front_ + y * pitch_ + x * 2, 2);
    return value;
  }

 private:
  const std::uint8_t* front_ = nullptr;
  long pitch_ = 0;
  std::vector<std::uint16_t> kept_;
};

// Whatever writes or frees the front outside a flip, a host still to show the flipped
// picture is told first, so what it shows is the whole flipped frame.
TEST_F(DirectDrawTest, AHostShowingTheFrontLaterKeepsTheFlippedPicture) {
  // Each change runs just after a flip, when the host holds only an address. The picture it would
  // show is then compared with what was drawn before the flip.
  struct Case {
    const char* what;
    std::function<void(IDirectDrawSurface* primary, IDirectDrawSurface* other)> change;
  };
  const Case cases[] = {
      {"lock and write",
       [](IDirectDrawSurface* primary, IDirectDrawSurface*) { Pixels(primary).set(5, 7, 0xBEEF); }},
      {"device context",
       [](IDirectDrawSurface* primary, IDirectDrawSurface*) {
         // Drawing through GDI reaches the same memory without Lock, so GetDC has to warn the host
         // as well.
         HDC dc = nullptr;
         ASSERT_EQ(primary->GetDC(&dc), DD_OK);
         SetPixel(dc, 5, 7, RGB(255, 255, 255));
         primary->ReleaseDC(dc);
       }},
      {"copy into it",
       [](IDirectDrawSurface* primary, IDirectDrawSurface* other) {
         ASSERT_EQ(primary->BltFast(0, 0, other, nullptr, 0), DD_OK);
       }},
      {"restore after loss",
       [](IDirectDrawSurface* primary, IDirectDrawSurface*) {
         // Losing and restoring puts a pattern where the picture was, again without a lock by the
         // caller.
         platform::LoseAllSurfaces();
         ASSERT_EQ(primary->Restore(), DD_OK);
       }},
      {"release", [](IDirectDrawSurface* primary, IDirectDrawSurface*) { primary->Release(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto owned = std::make_unique<LaterShowingHost>();
    // Kept as a plain pointer because ownership moves to the fixture, whose own host_ has the base
    // type and no at.
    LaterShowingHost* host = owned.get();
    UseHost(std::move(owned));
    TakeDisplay();
    IDirectDrawSurface* back = nullptr;
    IDirectDrawSurface* primary = MakePrimary(&back);
    // As large as the primary, so the copy case replaces the whole front.
    IDirectDrawSurface* other = MakeSurface(640, 480, kDisplayMemory);
    ASSERT_TRUE(primary && back && other);
    // Values beyond 16 bits are cut when written, and the comparison below cuts them the same way.
    // (5, 7) holds 10565 + 2317 = 12882, which differs from the 0xBEEF written there.
    Fill(back, [](int x, int y) { return static_cast<std::uint32_t>(x * 2113 + y * 331); });
    Fill(other, [](int, int) { return 0x1234u; });
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    c.change(primary, other);
    // The case gave up the fixture's reference, so the entry must go before the next UseHost or
    // TearDown releases it again. The comparison goes through std::string to compare text and not
    // addresses.
    if (c.what == std::string("release")) std::erase(surfaces_, primary);
    // Counts the mismatches, so a failure gives one number instead of up to 307,200 messages.
    long wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) wrong += host->at(x, y) != static_cast<std::uint16_t>(x * 2113 + y * 331);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(DirectDrawTest, FlipNeedsAnIdleFlippingPrimary) {
  TakeDisplay();
  IDirectDrawSurface* back = nullptr;
  IDirectDrawSurface* primary = MakePrimary(&back);
  IDirectDrawSurface* plain = MakeSurface(4, 4);
  ASSERT_TRUE(primary && back && plain);
  // Neither an off-screen surface nor the back buffer can start a flip; only the primary can.
  EXPECT_NE(plain->Flip(nullptr, 0), DD_OK);
  EXPECT_NE(back->Flip(nullptr, 0), DD_OK);
  // Naming a target surface is refused, even when it is the primary's own back buffer.
  EXPECT_EQ(primary->Flip(back, 0), DDERR_INVALIDPARAMS);
  DDSURFACEDESC desc = EmptyDesc();
  ASSERT_EQ(back->Lock(nullptr, &desc, 0, nullptr), DD_OK);
  // A lock on the back buffer is enough to refuse, since the flip would move the memory the holder
  // is writing to.
  EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACEBUSY);
  ASSERT_EQ(back->Unlock(nullptr), DD_OK);
  EXPECT_EQ(primary->Flip(nullptr, 0), DD_OK);
  // The refused flips presented nothing.
  EXPECT_EQ(host_->presentCount(), 1u);
}

// ---- Lock, GetSurfaceDesc, GetDC ----

struct LockCase {
  const char* name;
  const DDPIXELFORMAT* asked;  // null: the default layout
  DDPIXELFORMAT expected;
  LONG pitch;  // for width 5 with 6 bytes of padding from the host
  // Names the case in test listings instead of dumping its bytes.
  friend void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
};

class LockDescriptionTest : public DirectDrawTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockDescriptionTest, FillsTheDescription) {
  const LockCase& c = GetParam();
  platform::HeadlessHost::Options options;
  UseHost(options);
  platform::PadSurfaceRows(6);
  IDirectDrawSurface* surface = MakeSurface(5, 3, kSystemMemory, c.asked);
  ASSERT_TRUE(surface);
  DDSURFACEDESC desc = EmptyDesc();
  ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  // Masked to the fields checked here, so further flags may be set.
  EXPECT_EQ(desc.dwFlags & (DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_CAPS),
            DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_CAPS);
  EXPECT_EQ(desc.dwWidth, 5u);
  EXPECT_EQ(desc.dwHeight, 3u);
  EXPECT_EQ(desc.lPitch, c.pitch);
  EXPECT_NE(desc.lpSurface, nullptr);
  EXPECT_EQ(desc.ddpfPixelFormat.dwFlags & DDPF_RGB, DDPF_RGB);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, c.expected.dwRGBBitCount);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, c.expected.dwRBitMask);
  EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, c.expected.dwGBitMask);
  EXPECT_EQ(desc.ddpfPixelFormat.dwBBitMask, c.expected.dwBBitMask);
  EXPECT_EQ(desc.ddsCaps.dwCaps, kSystemMemory);
  // The last byte of the last row is addressable memory (the sanitizer build checks it).
  static_cast<std::uint8_t*>(desc.lpSurface)[2 * desc.lPitch + desc.lPitch - 1] = 0;
  // The count follows the lock itself: 1 while it is held and 0 after Unlock.
  EXPECT_EQ(platform::CountLiveObjects().lockedSurfaces, 1u);
  ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
  EXPECT_EQ(platform::CountLiveObjects().lockedSurfaces, 0u);

  DDSURFACEDESC described = EmptyDesc();
  // The layout can be asked for without a lock and agrees with what Lock reported.
  ASSERT_EQ(surface->GetSurfaceDesc(&described), DD_OK);
  EXPECT_EQ(described.lPitch, c.pitch);
  EXPECT_EQ(described.ddpfPixelFormat.dwRBitMask, c.expected.dwRBitMask);
}

// Rows are rounded up to 4 bytes before the host's padding is added: 5 pixels take 10 bytes at 16
// bits, which become 12; 15 become 16 at 24 bits; 20 stay as they are at 32.
INSTANTIATE_TEST_SUITE_P(Formats, LockDescriptionTest,
                         ::testing::Values(LockCase{"Default565", nullptr, kFormat565, 12 + 6},
                                           LockCase{"Asked555", &kFormat555, kFormat555, 12 + 6},
                                           LockCase{"Asked565", &kFormat565, kFormat565, 12 + 6},
                                           LockCase{"Asked24", &kFormat24, kFormat24, 16 + 6},
                                           LockCase{"Asked32", &kFormat32, kFormat32, 20 + 6}),
                         [](const ::testing::TestParamInfo<LockCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DirectDrawTest, SurfacesTakeTheDisplayLayoutOnceTheModeIsSet) {
  platform::HeadlessHost::Options options;
  // These two masks turn the host's layout into 5-5-5, so a surface that kept the usual 5-6-5
  // would show.
  options.redMask = 0x7C00;
  options.greenMask = 0x03E0;
  UseHost(options);
  TakeDisplay();
  IDirectDrawSurface* back = nullptr;
  IDirectDrawSurface* primary = MakePrimary(&back);
  IDirectDrawSurface* plain = MakeSurface(7, 2);
  ASSERT_TRUE(primary && back && plain);
  // The off-screen surface was made without a format, after the mode was set, and must match the
  // display like the other two.
  for (IDirectDrawSurface* surface : {primary, back, plain}) {
    DDSURFACEDESC desc = EmptyDesc();
    ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0x7C00u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, 0x03E0u);
  }
  DDSURFACEDESC desc = EmptyDesc();
  ASSERT_EQ(primary->GetSurfaceDesc(&desc), DD_OK);
  EXPECT_EQ(desc.dwWidth, 640u);
  EXPECT_EQ(desc.dwHeight, 480u);
  EXPECT_EQ(desc.dwBackBufferCount, 1u);
  EXPECT_NE(desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE, 0u);
  ASSERT_EQ(back->GetSurfaceDesc(&desc), DD_OK);
  EXPECT_NE(desc.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER, 0u);
}

TEST_F(DirectDrawTest, LockAndDeviceContextRules) {
  IDirectDrawSurface* surface = MakeSurface(4, 4);
  ASSERT_TRUE(surface);
  RECT rect{0, 0, 2, 2};
  DDSURFACEDESC desc = EmptyDesc();
  EXPECT_EQ(surface->Lock(&rect, &desc, 0, nullptr), DDERR_INVALIDPARAMS) << "only whole-surface locks";
  // One byte less and one more than the right size, and none at all: the size has to match
  // exactly.
  for (DWORD size : {0u, 107u, 109u}) {
    desc.dwSize = size;
    EXPECT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), DDERR_INVALIDPARAMS) << "dwSize " << size;
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DDERR_INVALIDPARAMS) << "dwSize " << size;
  }
  EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);

  desc = EmptyDesc();
  ASSERT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), DD_OK);
  DDSURFACEDESC again = EmptyDesc();
  // DDLOCK_WAIT does not wait for a lock already held. The holder is this same thread, so waiting
  // would never end.
  EXPECT_EQ(surface->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  HDC dc = nullptr;
  EXPECT_NE(surface->GetDC(&dc), DD_OK);
  // A refused GetDC leaves no context behind that a caller might use.
  EXPECT_EQ(dc, nullptr);
  ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
  EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);

  ASSERT_EQ(surface->GetDC(&dc), DD_OK);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(platform::CountLiveObjects().deviceContexts, 1u);
  // Lock and device context exclude each other in both directions, and a surface has one context
  // at a time.
  EXPECT_EQ(surface->Lock(nullptr, &again, 0, nullptr), DDERR_SURFACEBUSY) << "a context is out";
  HDC second = nullptr;
  EXPECT_EQ(surface->GetDC(&second), DDERR_DCALREADYCREATED);
  ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);
  // A second release of the same context is refused, and the surface can be locked again
  // afterwards.
  EXPECT_EQ(surface->ReleaseDC(dc), DDERR_NODC);
  EXPECT_EQ(platform::CountLiveObjects().deviceContexts, 0u);
  EXPECT_EQ(surface->Lock(nullptr, &again, 0, nullptr), DD_OK);
  EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
}

TEST_F(DirectDrawTest, CreateSurfaceRefusesBadDescriptions) {
  struct Case {
    const char* name;
    // Spoils a description that was good until then, so the expected error belongs to this change
    // alone.
    std::function<void(DDSURFACEDESC&)> change;
    HRESULT expected;
  };
  auto format = [](DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b) {
    // Captures by value, because the returned function runs after the outer call and its arguments
    // are gone.
    return [=](DDSURFACEDESC& d) {
      d.dwFlags |= DDSD_PIXELFORMAT;
      d.ddpfPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), flags, bits, r, g, b};
    };
  };
  const Case cases[] = {
      {"dwSize 0", [](DDSURFACEDESC& d) { d.dwSize = 0; }, DDERR_INVALIDPARAMS},
      {"dwSize 124", [](DDSURFACEDESC& d) { d.dwSize = 124; }, DDERR_INVALIDPARAMS},
      {"no width", [](DDSURFACEDESC& d) { d.dwFlags &= ~DDSD_WIDTH; }, DDERR_INVALIDPARAMS},
      {"no height", [](DDSURFACEDESC& d) { d.dwFlags &= ~DDSD_HEIGHT; }, DDERR_INVALIDPARAMS},
      {"zero width", [](DDSURFACEDESC& d) { d.dwWidth = 0; }, DDERR_INVALIDPARAMS},
      {"zero height", [](DDSURFACEDESC& d) { d.dwHeight = 0; }, DDERR_INVALIDPARAMS},
      {"huge width", [](DDSURFACEDESC& d) { d.dwWidth = 0x80000000u; }, DDERR_INVALIDPARAMS},
      {"huge height", [](DDSURFACEDESC& d) { d.dwHeight = 16385; }, DDERR_INVALIDPARAMS},
      {"16-bit 4-4-4", format(DDPF_RGB, 16, 0x0F00, 0x00F0, 0x000F), DDERR_INVALIDPIXELFORMAT},
      {"24-bit blue first", format(DDPF_RGB, 24, 0x0000FF, 0x00FF00, 0xFF0000), DDERR_INVALIDPIXELFORMAT},
      {"8-bit", format(DDPF_RGB, 8, 0xE0, 0x1C, 0x03), DDERR_INVALIDPIXELFORMAT},
      {"not RGB", format(0, 16, 0xF800, 0x07E0, 0x001F), DDERR_INVALIDPIXELFORMAT},
      {"flipping off-screen", [](DDSURFACEDESC& d) { d.ddsCaps.dwCaps |= DDSCAPS_FLIP; },
       DDERR_INVALIDPARAMS},
      {"primary before the mode is set",
       [](DDSURFACEDESC& d) {
         // Drops the width and height flags, as a primary has no size of its own; what is missing
         // is the exclusive mode.
         d.dwFlags = DDSD_CAPS;
         d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
       },
       DDERR_NOEXCLUSIVEMODE},
  };
  for (const Case& c : cases) {
    DDSURFACEDESC desc = EmptyDesc();
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = kSystemMemory;
    desc.dwWidth = 16;
    desc.dwHeight = 16;
    c.change(desc);
    // Never followed: it is only a pointer that is not null, so the check below proves that a
    // failed call clears its result.
    IDirectDrawSurface* surface = reinterpret_cast<IDirectDrawSurface*>(&desc);  // must be overwritten
    EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), c.expected) << c.name;
    EXPECT_EQ(surface, nullptr) << c.name;
  }
  EXPECT_EQ(platform::CountLiveObjects().surfaces, 0u);
}

TEST_F(DirectDrawTest, DisplayModeNeedsExclusiveModeAndSixteenBits) {
  HWND window = testing_support::CreateTestWindow();
  // Tried first without exclusive mode, then without a window, then with a colour depth other than
  // 16, and at last with everything right.
  EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(dd_->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_INVALIDPARAMS);
  ASSERT_EQ(dd_->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_EQ(dd_->SetDisplayMode(640, 480, 32), DDERR_INVALIDMODE);
  EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16), DD_OK);

  platform::HeadlessHost::Options options;
  options.displayModeAvailable = false;
  // Brings a new DirectDraw object, so exclusive mode must be taken again. With that in place, a
  // failure to set the mode can only come from the host.
  UseHost(options);
  window = testing_support::CreateTestWindow();
  ASSERT_EQ(dd_->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_NE(dd_->SetDisplayMode(640, 480, 16), DD_OK);
}

// ---- Lost surfaces ----

TEST_F(DirectDrawTest, LostSurfacesRefuseWorkUntilRestored) {
  TakeDisplay();
  IDirectDrawSurface* back = nullptr;
  IDirectDrawSurface* primary = MakePrimary(&back);
  IDirectDrawSurface* video = MakeSurface(16, 16, kDisplayMemory);
  IDirectDrawSurface* system = MakeSurface(16, 16, kSystemMemory);
  ASSERT_TRUE(primary && back && video && system);
  Fill(video, [](int, int) { return 0x1234u; });
  Fill(system, [](int, int) { return 0x4321u; });
  // Locked through the raw call and left locked, to see what a loss does to a lock that is still
  // held.
  DDSURFACEDESC locked = EmptyDesc();
  ASSERT_EQ(video->Lock(nullptr, &locked, 0, nullptr), DD_OK);

  platform::LoseAllSurfaces();

  // The system memory surface is left out of this list: it must survive, as checked further down.
  for (IDirectDrawSurface* surface : {primary, back, video}) {
    EXPECT_EQ(surface->IsLost(), DDERR_SURFACELOST);
    DDSURFACEDESC desc = EmptyDesc();
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // Even the surface that was locked answers that it is lost, so a caller cannot take the unlock
    // for a success.
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_SURFACELOST);
    HDC dc = nullptr;
    EXPECT_EQ(surface->GetDC(&dc), DDERR_SURFACELOST);
    DDCOLORKEY key{1, 1};
    EXPECT_EQ(surface->SetColorKey(DDCKEY_SRCBLT, &key), DDERR_SURFACELOST);
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK) << "a lost surface still describes itself";
  }
  // A copy fails when either end is lost, although the other one is intact.
  EXPECT_EQ(video->BltFast(0, 0, system, nullptr, 0), DDERR_SURFACELOST) << "lost destination";
  EXPECT_EQ(system->BltFast(0, 0, video, nullptr, 0), DDERR_SURFACELOST) << "lost source";
  EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACELOST);
  DDSCAPS caps{DDSCAPS_BACKBUFFER};
  IDirectDrawSurface* attached = nullptr;
  EXPECT_EQ(primary->GetAttachedSurface(&caps, &attached), DDERR_SURFACELOST);
  EXPECT_EQ(system->IsLost(), DD_OK) << "system memory keeps its pixels";
  // The temporary object unlocks at the end of the statement, so the count of locks below is not
  // disturbed.
  EXPECT_EQ(Pixels(system).get(5, 5), 0x4321u);
  EXPECT_EQ(platform::CountLiveObjects().lockedSurfaces, 0u) << "the lock went with the memory";

  // Restore brings back a pattern, never the old picture; the primary brings its back
  // buffer along.
  ASSERT_EQ(video->Restore(), DD_OK);
  // The back buffer has no Restore call of its own here and must be usable after the primary's.
  ASSERT_EQ(primary->Restore(), DD_OK);
  EXPECT_EQ(back->IsLost(), DD_OK);
  for (IDirectDrawSurface* surface : {video, back}) {
    Pixels p(surface);
    ASSERT_TRUE(p.ok());
    std::vector<std::uint32_t> seen;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        EXPECT_NE(p.get(x, y), 0x1234u);
        // Collects the distinct values in the top left 16 x 16 pixels; two are enough to tell a
        // pattern from a fill.
        if (std::find(seen.begin(), seen.end(), p.get(x, y)) == seen.end()) seen.push_back(p.get(x, y));
      }
    EXPECT_GE(seen.size(), 2u) << "a pattern, not a flat fill";
  }
  EXPECT_EQ(primary->Flip(nullptr, 0), DD_OK);
}

TEST_F(DirectDrawTest, ASystemMemorySurfaceIsLostOnlyWhenToldTo) {
  IDirectDrawSurface* system = MakeSurface(16, 16, kSystemMemory);
  IDirectDrawSurface* other = MakeSurface(16, 16, kSystemMemory);
  ASSERT_TRUE(system && other);
  Fill(system, [](int, int) { return 0x4321u; });
  // Aimed at one surface, this takes system memory as well, which LoseAllSurfaces leaves alone.
  platform::LoseSurface(system);
  EXPECT_EQ(system->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(other->IsLost(), DD_OK) << "one surface only";
  DDSURFACEDESC desc = EmptyDesc();
  EXPECT_EQ(system->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  // The destination is intact, so the answer comes from the source.
  EXPECT_EQ(other->BltFast(0, 0, system, nullptr, 0), DDERR_SURFACELOST);
  ASSERT_EQ(system->Restore(), DD_OK);
  Pixels p(system);
  ASSERT_TRUE(p.ok());
  // Every pixel is compared, since a single old value would mean that part of the former picture
  // came back.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_NE(p.get(x, y), 0x4321u) << "restored to a pattern at " << x << "," << y;
}

TEST_F(DirectDrawTest, RestoringASurfaceThatIsNotLostKeepsItsPixels) {
  IDirectDrawSurface* surface = MakeSurface(4, 4, kDisplayMemory);
  ASSERT_TRUE(surface);
  Fill(surface, [](int x, int y) { return static_cast<std::uint32_t>(x * 4 + y); });
  EXPECT_EQ(surface->Restore(), DD_OK);
  Pixels p(surface);
  // 3 * 4 + 2 = 14 was there before. Restore succeeds on a healthy surface and must not put the
  // pattern over it.
  EXPECT_EQ(p.get(3, 2), 14u);
}

TEST_F(DirectDrawTest, DeactivationLosesSurfacesOnlyInExclusiveMode) {
  HWND window = testing_support::CreateTestWindow();
  IDirectDrawSurface* video = MakeSurface(8, 8, kDisplayMemory);
  ASSERT_TRUE(video);
  ASSERT_EQ(dd_->SetCooperativeLevel(window, 0), DD_OK);
  // The window is told it was deactivated. At cooperative level 0 the display is not owned, so
  // there is nothing to lose; the same message in exclusive mode takes the surface's memory.
  platform::DeliverActivation(false);
  EXPECT_EQ(video->IsLost(), DD_OK);
  ASSERT_EQ(dd_->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  platform::DeliverActivation(false);
  EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
}

// ---- Fault injection ----

TEST_F(DirectDrawTest, InjectedFaultsHitTheNthCallForTheirCount) {
  IDirectDrawSurface* src = MakeSurface(4, 4);
  IDirectDrawSurface* dst = MakeSurface(4, 4);
  ASSERT_TRUE(src && dst);
  // Also sets the call counts to zero, from which the call number given below is counted.
  platform::ClearFaults();
  // Starts at the second call and lasts for two, so calls 2 and 3 fail and the fourth works again.
  platform::InjectFault(DDOperation::BltFast, 2, DDERR_GENERIC, 2);
  const HRESULT expected[] = {DD_OK, DDERR_GENERIC, DDERR_GENERIC, DD_OK, DD_OK};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // Alternating objects: the count is per operation, not per surface.
    IDirectDrawSurface* target = i % 2 ? dst : src;
    IDirectDrawSurface* source = i % 2 ? src : dst;
    EXPECT_EQ(target->BltFast(0, 0, source, nullptr, 0), expected[i]) << "call " << i + 1;
  }
  // Calls that were made to fail are counted like the others.
  EXPECT_EQ(platform::CallCount(DDOperation::BltFast), 5u);
  EXPECT_EQ(platform::CallCount(DDOperation::Lock), 0u);
  platform::ClearFaults();
  EXPECT_EQ(platform::CallCount(DDOperation::BltFast), 0u);
}

TEST_F(DirectDrawTest, LockWithWaitWaitsOutBusyAnswersOtherCallsReturnThem) {
  IDirectDrawSurface* src = MakeSurface(4, 4);
  IDirectDrawSurface* dst = MakeSurface(4, 4);
  ASSERT_TRUE(src && dst);
  platform::ClearFaults();
  // Three busy answers in a row, all used up inside the one waiting Lock.
  platform::InjectFault(DDOperation::Lock, 1, DDERR_WASSTILLDRAWING, 3);
  DDSURFACEDESC desc = EmptyDesc();
  ASSERT_EQ(src->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(platform::CallCount(DDOperation::Lock), 1u) << "the waiting is one call";
  ASSERT_EQ(src->Unlock(nullptr), DD_OK);

  // Number 2, because the Lock above was the first since the counts were cleared.
  platform::InjectFault(DDOperation::Lock, 2, DDERR_WASSTILLDRAWING, 1);
  EXPECT_EQ(src->Lock(nullptr, &desc, 0, nullptr), DDERR_WASSTILLDRAWING) << "no wait flag";
  EXPECT_EQ(src->Lock(nullptr, &desc, 0, nullptr), DD_OK);
  ASSERT_EQ(src->Unlock(nullptr), DD_OK);

  // Each operation has its own count. BltFast has not been called yet, so its next call is number
  // 1, and a plain repeat then succeeds.
  platform::InjectFault(DDOperation::BltFast, 1, DDERR_WASSTILLDRAWING, 1);
  EXPECT_EQ(dst->BltFast(0, 0, src, nullptr, 0), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(dst->BltFast(0, 0, src, nullptr, 0), DD_OK);
}

TEST_F(DirectDrawTest, InjectedLossLosesEverySurface) {
  IDirectDrawSurface* first = MakeSurface(4, 4, kDisplayMemory);
  IDirectDrawSurface* second = MakeSurface(4, 4, kDisplayMemory);
  ASSERT_TRUE(first && second);
  // An injected loss is more than a return value: the surfaces really lose their memory, including
  // one that took no part in the failing call.
  platform::InjectFault(DDOperation::GetDC, 1, DDERR_SURFACELOST);
  HDC dc = nullptr;
  EXPECT_EQ(first->GetDC(&dc), DDERR_SURFACELOST);
  EXPECT_EQ(dc, nullptr);
  EXPECT_EQ(second->IsLost(), DDERR_SURFACELOST);
  // Restoring is done surface by surface: the first stays lost until its own call.
  EXPECT_EQ(second->Restore(), DD_OK);
  EXPECT_EQ(second->IsLost(), DD_OK);
  EXPECT_EQ(first->IsLost(), DDERR_SURFACELOST);
}

// ---- Creation and reference counts ----

TEST_F(DirectDrawTest, ReferencesFreeObjectsAtZero) {
  IDirectDraw* viaQuery = nullptr;
  // Hands out the same object with one more reference, so the Release below leaves 1, the
  // fixture's own.
  ASSERT_EQ(dd_->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&viaQuery)), DD_OK);
  EXPECT_EQ(viaQuery, dd_);
  void* unknown = nullptr;
  const GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // An identifier it does not know gives an error and a null result, with no reference added.
  EXPECT_EQ(dd_->QueryInterface(other, &unknown), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  EXPECT_EQ(viaQuery->Release(), 1u);

  TakeDisplay();
  IDirectDrawSurface* back = nullptr;
  IDirectDrawSurface* primary = MakePrimary(&back);
  ASSERT_TRUE(primary && back);
  // The back buffer counts as a surface of its own.
  EXPECT_EQ(platform::CountLiveObjects().surfaces, 2u);
  EXPECT_EQ(primary->AddRef(), 2u);
  EXPECT_EQ(primary->Release(), 1u);
  // The primary is the only entry so far. It has to leave the list before its last Release, or
  // TearDown would use freed memory.
  surfaces_.clear();
  EXPECT_EQ(primary->Release(), 0u);
  EXPECT_EQ(platform::CountLiveObjects().surfaces, 0u) << "the back buffer goes with its primary";
  EXPECT_EQ(platform::CountLiveObjects().directDraws, 1u);

  // A surface may outlive the object that made it.
  IDirectDrawSurface* plain = MakeSurface(4, 4);
  ASSERT_TRUE(plain);
  EXPECT_EQ(dd_->Release(), 0u);
  // Set to null so that TearDown does not release it again.
  dd_ = nullptr;
  EXPECT_EQ(platform::CountLiveObjects().directDraws, 0u);
  // The surface can still be locked without its maker, and pixels that were never written read as
  // zero.
  EXPECT_EQ(Pixels(plain).get(0, 0), 0u);
}

TEST_F(DirectDrawTest, CreationNeedsVideo) {
  platform::HeadlessHost::Options options;
  options.videoAvailable = false;
  UseHost(options);  // its own DirectDrawCreate fails, so dd_ stays null
  ASSERT_EQ(dd_, nullptr);
  // A pointer that is not null but never used, so that the null afterwards must have been written
  // by the failing call.
  IDirectDraw* dd = reinterpret_cast<IDirectDraw*>(&options);
  EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DDERR_NODIRECTDRAWHW);
  EXPECT_EQ(dd, nullptr);
  // Having no host at all gives the same answer as a host without video.
  platform::SetHost(nullptr);
  EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DDERR_NODIRECTDRAWHW);
  EXPECT_EQ(platform::CountLiveObjects().directDraws, 0u);
}

}  // namespace
